#include "resources/patterns.h"

// STAND-IN: no patterns are loaded yet.
void patterns_init(gboolean) {}
// STAND-IN: no active pattern.
void patterns_get_active() {}
// STAND-IN: nothing to free.
void patterns_free() {}
// STAND-IN: there is no pattern dialog.
void pattern_dialog_free() {}
