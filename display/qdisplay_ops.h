// Operations on the displays as a whole.
#pragma once

struct QDisplay;

// The monitor resolution in dots per inch as the window system reports it
// (72 × 72 when it reports no physical size). Needs an open display.
void qdisplay_screen_resolution(double* xres, double* yres);

// Switches the image menu's entries for the display's image (none: most
// entries off). The user context calls it when its display changes.
void qdisplay_set_menu_sensitivity(QDisplay* display);

// Closes the display's window; kill FALSE may first ask about unsaved
// changes of the image's last view.
void qdisplay_close_window(QDisplay* display, int kill);
