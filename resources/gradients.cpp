#include "resources/gradients.h"

// STAND-IN: no gradients are loaded yet.
void gradients_init(gboolean) {}
// STAND-IN: nothing to free.
void gradients_free() {}
// STAND-IN: there is no gradient editor.
void gradient_dialog_save_session() {}
