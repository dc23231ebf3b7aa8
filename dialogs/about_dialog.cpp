#include "dialogs/about_dialog.h"

#include <glib.h>

#include "base/intl.h"

// STAND-IN: there is no about window yet.
void about_dialog_show(void*) { g_message(_("The About window is not available yet.")); }
