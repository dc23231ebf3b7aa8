// Operations on a display as a whole: another view of its image, closing
// its window (asking first when the last view of a changed image closes),
// dot-for-dot, the monitor resolution, and the image menu's entries kept in
// step with the active display's image.
#pragma once

#include <gtk/gtk.h>

struct QDisplay;

// A new window on the display's image at the same zoom and scroll offsets
// (kept even where the new window would have lowered the zoom to fit the
// screen). A display without an image returns itself.
QDisplay* qdisplay_new_view(QDisplay* display);

// Closes the display's window. With kill FALSE, when it is the image's only
// display, the image has unsaved changes and "confirm-on-close" is on, the
// question opens instead and the window closes only on its Close button.
void qdisplay_close_window(QDisplay* display, int kill);
// The question "Changes were made to <name>. Close anyway?" for the
// display; at most one exists, and a second request raises it.
void qdisplay_close_confirm(const char* name, QDisplay* display);
// The open question's window, or none.
GtkWidget* qdisplay_close_confirm_dialog();

// Switches dot-for-dot; the pointer readout and the window follow. Setting
// the value it has does nothing.
void qdisplay_set_dot_for_dot(QDisplay* display, int dot_for_dot);

// The monitor resolution in dots per inch as the window system reports it
// (72 for an axis whose physical size it does not report). Needs an open
// display.
void qdisplay_screen_resolution(double* xres, double* yres);

// Switches the image menu's entries and toggles for the display's image
// (none: there is no display), then the plug-ins' entries for the type of
// the image's active drawable. The user context calls it when its display
// changes, and every flush of the active display does.
void qdisplay_set_menu_sensitivity(QDisplay* display);
