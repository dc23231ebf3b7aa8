#include "resources/gradient_select.h"

#include <glib.h>

#include "base/intl.h"

GradientSelect* gradient_select_dialog = nullptr;
GSList* gradient_select_active_dialogs = nullptr;

// STAND-IN: no window whose geometry to record.
void gradient_dialog_save_session() {}
// STAND-IN: there is no gradient selection dialog yet.
void gradient_dialog_create() { g_message(_("The Gradient Editor is not available yet.")); }
