#include "dialogs/layer_select.h"

// STAND-IN: there is no layer-cycling popup yet; the key does nothing.
void layer_select_open(KespImage*, int, guint32) {}
