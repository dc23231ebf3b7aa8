// Cursors of windows.
#pragma once

#include <gtk/gtk.h>

// Puts the cursor of that type on the widget's window: 0 to 153 are the
// window system's cursor-font shapes (150 the watch).
void change_win_cursor(GdkWindow* window, int cursor_type);
// Takes the window's own cursor off, so its parent's shows again.
void unset_win_cursor(GdkWindow* window);

struct QDisplay;

// The display's pair of cursors on its canvas: the tool cursor, and an
// override (the busy watch) shown over it. While an override is shown, a
// tool cursor install only records the type; removing the override shows
// the latest tool cursor. Installing the type already recorded does nothing.
void qdisplay_install_tool_cursor(QDisplay* display, int cursor_type);
void qdisplay_install_override_cursor(QDisplay* display, int cursor_type);
void qdisplay_remove_override_cursor(QDisplay* display);
