#include "widgets/color_select.h"

// STAND-IN: the colour notebook is not built yet.
void color_select_register_builtin() {}
