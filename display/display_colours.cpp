#include "display/display_colours.h"

// STAND-IN: nothing draws yet.
void display_colours_setup() {}

gulong foreground_pixel = 0;
gulong background_pixel = 0;
// STAND-IN: there are no display colours yet; the pixel stays as it is.
void display_colour_store(gulong*, guchar, guchar, guchar) {}
