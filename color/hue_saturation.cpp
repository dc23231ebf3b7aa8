#include "color/hue_saturation.h"

// STAND-IN: the tool is not built yet.
void hue_saturation_free() {}
