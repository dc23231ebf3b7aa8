#include "display/qdisplay_ops.h"

#include <gtk/gtk.h>

#include "display/qdisplay.h"

// STAND-IN: the screen resolution from the default screen's size in
// millimetres, until the display operations are built.
void qdisplay_screen_resolution(double* xres, double* yres) {
  GdkScreen* screen = gdk_screen_get_default();
  double x = 72.0, y = 72.0;
  if (screen) {
    int wmm = gdk_screen_get_width_mm(screen), hmm = gdk_screen_get_height_mm(screen);
    if (wmm > 0) x = gdk_screen_get_width(screen) * 25.4 / wmm;
    if (hmm > 0) y = gdk_screen_get_height(screen) * 25.4 / hmm;
  }
  *xres = x;
  *yres = y;
}

// STAND-IN: the image menu keeps its entries as they are until the display
// operations are built.
void qdisplay_set_menu_sensitivity(QDisplay*) {}

// STAND-IN: closes without the confirmation until the display operations
// are built.
void qdisplay_close_window(QDisplay* display, int) {
  if (display && display->shell) gtk_widget_destroy(display->shell);
}
