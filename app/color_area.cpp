#include "app/color_area.h"

int active_color = 0;
// STAND-IN: the toolbox has no colour area yet.
void color_area_update() {}
