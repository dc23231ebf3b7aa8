#include "color/levels.h"

// STAND-IN: the tool is not built yet.
void levels_free() {}
