#include "dialogs/tips_dialog.h"

// STAND-IN: there are no tips yet.
void tips_dialog_show() {}
