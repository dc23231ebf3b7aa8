// Operations on the displays as a whole.
#pragma once

// The monitor resolution in dots per inch as the window system reports it
// (72 × 72 when it reports no physical size). Needs an open display.
void qdisplay_screen_resolution(double* xres, double* yres);
