#include "resources/gradient_editor.h"

#include <glib.h>

#include "base/intl.h"

// STAND-IN: the gradient editor is not built yet; it never exists.
GradientEditor* gradient_editor = nullptr;
// STAND-IN: no list to select a row in.
void gradient_editor_select(GradientEditor*, Gradient*) {}
// STAND-IN: no window whose geometry to record.
void gradient_dialog_save_session() {}
// STAND-IN: there is no gradient editor yet.
void gradient_dialog_create() { g_message(_("The Gradient Editor is not available yet.")); }
