// The colours the displays draw with, allocated once the toolkit is up.
#pragma once

// Allocates the display colours; only with an interface.
void display_colours_setup();
