#include "resources/brushes.h"

// STAND-IN: no brushes are loaded yet.
void brushes_init(gboolean) {}
// STAND-IN: no active brush.
void brushes_get_active() {}
// STAND-IN: nothing to free.
void brushes_free() {}
// STAND-IN: there is no brush dialog.
void brush_dialog_free() {}
