#include "display/cursor_util.h"

// STAND-IN: the cursor-font shapes only, without the program's own bitmaps,
// until the display's cursors are built.
void change_win_cursor(GdkWindow* window, int cursor_type) {
  if (!window || cursor_type < 0 || cursor_type > 153) return;
  GdkCursor* cursor = gdk_cursor_new(GdkCursorType(cursor_type));
  gdk_window_set_cursor(window, cursor);
  gdk_cursor_unref(cursor);
}

// STAND-IN: as above.
void unset_win_cursor(GdkWindow* window) {
  if (window) gdk_window_set_cursor(window, nullptr);
}
