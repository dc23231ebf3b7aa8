// The colours the displays draw with, allocated once the toolkit is up.
#pragma once

#include <glib.h>

// Allocates the display colours; only with an interface.
void display_colours_setup();

// The display's pixel values of the painting colours.
extern gulong foreground_pixel;
extern gulong background_pixel;
// Stores the display's pixel value for the colour into *pixel.
void display_colour_store(gulong* pixel, guchar r, guchar g, guchar b);
