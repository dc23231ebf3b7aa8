// Every window cursor of the program: the window system's cursor-font
// shapes, the program's own bitmap cursors, each display's tool cursor with
// an override over it, and the busy watch that long operations put on every
// display and registered dialog at once. Main thread only.
//
// Cursor types: 0 to 153 the cursor-font shapes (132 the top-left arrow,
// 150 the watch, 52 the fleur); 154 no cursor; 155 to 166 the own bitmaps.
#pragma once

#include <gtk/gtk.h>

constexpr int kCursorArrow = 132;
constexpr int kCursorWatch = 150;
constexpr int KESP_FIRST_OWN_CURSOR = 155;
constexpr int KESP_LAST_CURSOR_ENTRY = 167;  // one past the last own type

// One own cursor. The bitmaps are rows of whole bytes, least significant
// bit leftmost; a source 1 shows black, 0 white, where the mask is 1. The
// window-system cursor is made on first use and kept for the program's life.
struct BitmapCursor {
  const guchar* bits;
  const guchar* mask;
  int width, height;
  int x_hot, y_hot;
  GdkCursor* cursor;
};
// The entry of an own type (155..166), its bitmaps drawn; none otherwise.
BitmapCursor* kesp_bitmap_cursor(int cursor_type);

// Puts the cursor of that type on the window: the own bitmaps through
// kesp_change_win_cursor, a font cursor made and released at once.
void change_win_cursor(GdkWindow* window, int cursor_type);
// An own cursor on the window; a type past the last, or one without an
// entry, logs the assertion and leaves the window's cursor.
void kesp_change_win_cursor(GdkWindow* window, int cursor_type);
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

// The watch on every display and registered dialog, shown before the call
// returns; around a long operation inside one handler.
void kesp_add_busy_cursors();
// Takes them off again. Returns FALSE, so as an idle callback it runs once.
gboolean kesp_remove_busy_cursors(gpointer data);
// The watch until the main loop is idle again (removed ahead of every other
// idle work); a second call before then does nothing.
void kesp_add_busy_cursors_until_idle();
