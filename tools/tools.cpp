#include "tools/tools.h"

// STAND-IN: there are no tools yet.
void tools_select(int) {}
