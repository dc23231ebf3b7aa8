#include "resources/gradient_editor.h"

// STAND-IN: the gradient editor is not built yet; it never exists.
GradientEditor* gradient_editor = nullptr;
// STAND-IN: no list to select a row in.
void gradient_editor_select(GradientEditor*, Gradient*) {}
// STAND-IN: no window whose geometry to record.
void gradient_dialog_save_session() {}
