#include "resources/brush_select.h"

// STAND-IN: the brush selection dialog is not built yet; there is none.
BrushSelect* brush_select_new(const char*, const char*, double, int, int) { return nullptr; }
// STAND-IN: no dialog to frame a brush in.
void brush_select_select(BrushSelect*, int) {}
// STAND-IN: no dialog to free.
void brush_select_free(BrushSelect*) {}
