#include "dialogs/tips_dialog.h"

#include <glib.h>

#include "base/intl.h"

// STAND-IN: there are no tips yet. Where the tip window would appear (from
// the menu, or at start-up with "show-tips"), the user is told so instead.
void tips_dialog_show() { g_message(_("The Tip of the Day is not available yet.")); }
