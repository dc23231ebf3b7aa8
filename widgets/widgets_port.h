// Port: the services the colour widgets need from the layers above them,
// filled in by the shell at start-up (kesp_widgets_port_install). Every
// slot may be null, and before anything is installed all are: the widgets
// then use the toolkit directly, which gives the same colours on the
// screen.
//
// - color_area_draw_rect: the toolbox colour area's one-colour rectangle
//   fill (w and h positive), used for the selector's swatches.
// - display_colour_store: the display's pixel value for a colour, used by
//   the colour panel's swatch.
#pragma once

#include <gtk/gtk.h>

struct KespWidgetsPort {
  void (*color_area_draw_rect)(GdkDrawable* drawable, GdkGC* gc, int x, int y, int w, int h,
                               guchar r, guchar g, guchar b);
  void (*display_colour_store)(gulong* pixel, int r, int g, int b);
};

// The table stays the caller's and must outlive its use; null restores the
// toolkit fallbacks.
void kesp_widgets_port_install(const KespWidgetsPort* port);

// Through the port, or the fallbacks.
void kesp_widgets_draw_rect(GdkDrawable* drawable, GdkGC* gc, int x, int y, int w, int h,
                            guchar r, guchar g, guchar b);
gulong kesp_widgets_colour_pixel(int r, int g, int b);
