#include "color/color_transfer.h"

// STAND-IN: the colour tools are not built yet.
void color_transfer_init() {}
