// Cursors of windows.
#pragma once

#include <gtk/gtk.h>

// Puts the cursor of that type on the widget's window: 0 to 153 are the
// window system's cursor-font shapes (150 the watch).
void change_win_cursor(GdkWindow* window, int cursor_type);
// Takes the window's own cursor off, so its parent's shows again.
void unset_win_cursor(GdkWindow* window);
