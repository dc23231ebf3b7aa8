/*
 * Reduces a display pointer to its ID and looks that ID up again at each get().
 */
#include "display/display_handle.h"

#include "display/qdisplay.h"

DisplayHandle::DisplayHandle(const QDisplay* display) : ID_(display ? display->ID : 0) {}

DisplayHandle DisplayHandle::find(const QDisplay* display) {
  if (display && g_slist_find(qdisplay_list(), display)) return DisplayHandle(display);
  return DisplayHandle();
}

QDisplay* DisplayHandle::get() const { return ID_ ? qdisplay_get_by_ID(ID_) : nullptr; }

bool DisplayHandle::is(const QDisplay* display) const {
  // Testing ID_ keeps an empty handle from matching a display.
  return display && ID_ && display->ID == ID_;
}
