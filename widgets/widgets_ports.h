// PORTS: what the widgets need of the layers above them: the toolbox colour
// area's swatch drawing (app/) and the display's pixel values (display/)
// for the colour widgets, and the session's window places ("sessionrc",
// app/) for the information dialogs. The shell fills this table at start-up
// (install_ports, app/ports.h) and it stays. Null slots, and everything
// before installation, take the defaults: the colour widgets use the
// toolkit directly, which gives the same colours on the screen, and
// information dialogs open where the toolkit puts them and record nothing.
// Installing copies the table.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

struct WidgetsPorts {
  // Fills a one-colour rectangle (w and h positive), as the toolbox's
  // colour area does: the selector's swatches.
  void (*colour_rect_draw)(GdkDrawable* drawable, GdkGC* gc, int x, int y, int w, int h,
                           guchar r, guchar g, guchar b);
  // The display's pixel value for a colour: the colour panel's swatch.
  void (*colour_pixel_store)(gulong* pixel, int r, int g, int b);
  // Moves a new information dialog to the place recorded under
  // "info-dialog", and records its place when it is freed.
  void (*info_restore_geometry)(GtkWidget* window);
  void (*info_record_geometry)(GtkWidget* window);
};

void widgets_ports_install(const WidgetsPorts& ports);
const WidgetsPorts& widgets_ports();
std::vector<std::string> widgets_ports_unfilled();

// Through the port.
void kesp_widgets_draw_rect(GdkDrawable* drawable, GdkGC* gc, int x, int y, int w, int h,
                            guchar r, guchar g, guchar b);
gulong kesp_widgets_colour_pixel(int r, int g, int b);
