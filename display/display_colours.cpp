#include "display/display_colours.h"

// STAND-IN: nothing draws yet.
void display_colours_setup() {}
