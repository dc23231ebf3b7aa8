// What the brush and pattern selection dialogs share on the screen: the
// borderless window that shows a large item whole while the button is held,
// and the drawing of a grid buffer into its preview.
#pragma once

#include <gtk/gtk.h>

// Shows pixels (w × h, bpp 1 gray or 3 RGB, rows packed) in the popup window
// centred on the point (x, y) of grid_window, kept on the screen. The window
// and its preview are made on first use and belong to the caller.
void select_popup_show(GtkWidget** window, GtkWidget** preview, GdkWindow* grid_window, int x,
                       int y, const guchar* pixels, int w, int h, int bpp);

// Draws a grid buffer (bpp 1 gray or 3 RGB) at the widget's origin.
void select_canvas_draw(GtkWidget* widget, const guchar* pixels, int w, int h, int bpp);
