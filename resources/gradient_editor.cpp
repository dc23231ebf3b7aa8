#include "resources/gradient_editor.h"

// STAND-IN: the gradient editor is not built yet; it never exists.
GradientEditor* gradient_editor = nullptr;
// STAND-IN: no list to select a row in.
void gradient_editor_select(GradientEditor*, Gradient*) {}
// STAND-IN: no list row to redraw.
void ed_update_current_row(GradientEditor*) {}
