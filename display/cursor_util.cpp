#include "display/cursor_util.h"

#include "display/qdisplay.h"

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

namespace {

GdkWindow* canvas_window(QDisplay* d) { return d->canvas ? d->canvas->window : nullptr; }

}  // namespace

void qdisplay_install_tool_cursor(QDisplay* d, int type) {
  if (type == d->current_cursor) return;
  d->current_cursor = type;
  if (!d->using_override_cursor) change_win_cursor(canvas_window(d), type);
}

void qdisplay_install_override_cursor(QDisplay* d, int type) {
  if (d->using_override_cursor && d->override_cursor == type) return;
  d->override_cursor = type;
  d->using_override_cursor = TRUE;
  change_win_cursor(canvas_window(d), type);
}

void qdisplay_remove_override_cursor(QDisplay* d) {
  if (!d->using_override_cursor) return;
  d->using_override_cursor = FALSE;
  change_win_cursor(canvas_window(d), d->current_cursor);
}
