// Operations on the displays as a whole.
#pragma once

// The monitor resolution in dots per inch as the window system reports it
// (72 × 72 when it reports no physical size). Needs an open display.
void qdisplay_screen_resolution(double* xres, double* yres);

struct QDisplay;
// Switches the image menu's entries for the display's image (none: most
// entries off). The user context calls it when its display changes.
void qdisplay_set_menu_sensitivity(QDisplay* display);
