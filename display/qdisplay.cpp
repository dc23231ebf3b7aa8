#include "display/qdisplay.h"

// STAND-IN: there are no displays yet, so none is dirty and none to close.
gboolean qdisplays_dirty() { return FALSE; }
// STAND-IN: nothing to close.
void qdisplays_delete() {}
