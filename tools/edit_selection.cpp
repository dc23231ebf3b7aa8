#include "tools/edit_selection.h"

#include "tools/tools.h"

// STAND-IN: there are no edit-selection drags yet: the drag ends at once,
// the pointer is let go and the tool is idle again.
void edit_select_start(Tool* tool, QDisplay*, GdkEventButton* event, int) {
  gdk_pointer_ungrab(event->time);
  tool->state = INACTIVE;
}
