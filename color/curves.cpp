#include "color/curves.h"

// STAND-IN: the tool is not built yet.
void curves_free() {}
