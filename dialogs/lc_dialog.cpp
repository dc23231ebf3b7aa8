#include "dialogs/lc_dialog.h"

// STAND-IN: there is no layers and channels dialog yet.
void lc_dialog_free() {}
