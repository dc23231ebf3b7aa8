// Drags that move the selection outline, the selected pixels, layers or the
// floating selection, started by the tools' presses.
#pragma once

#include <gdk/gdk.h>

struct Tool;
struct QDisplay;

enum EditMoveMode {
  EDIT_MOVE_MASK = 0,
  EDIT_FLOAT_AND_MOVE = 1,
  EDIT_MOVE_LAYERS = 2,
  EDIT_MOVE_FLOATING = 3
};

// Begins a drag of the tool on the display from the press; the caller has
// set the tool ACTIVE and grabbed the pointer.
void edit_select_start(Tool* tool, QDisplay* display, GdkEventButton* event, int mode);
