#include "widgets/widgets_ports.h"

#include <vector>

#include "base/port_table.h"

namespace {

void toolkit_rect(GdkDrawable* drawable, GdkGC* gc, int x, int y, int w, int h, guchar r,
                  guchar g, guchar b) {
  std::vector<guchar> rgb(size_t(w) * h * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = r, rgb[i + 1] = g, rgb[i + 2] = b;
  gdk_draw_rgb_image(drawable, gc, x, y, w, h, GDK_RGB_DITHER_MAX, rgb.data(), w * 3);
}
void toolkit_pixel(gulong* pixel, int r, int g, int b) {
  *pixel = gdk_rgb_xpixel_from_rgb(((guint32)(r & 0xff) << 16) | ((g & 0xff) << 8) | (b & 0xff));
}
void no_geometry(GtkWidget*) {}

const WidgetsPorts defaults = {toolkit_rect, toolkit_pixel, no_geometry, no_geometry};
const char* const slot_names[] = {"colour_rect_draw", "colour_pixel_store",
                                  "info_restore_geometry", "info_record_geometry"};
WidgetsPorts current = defaults;

}  // namespace

void widgets_ports_install(const WidgetsPorts& ports) {
  port_table::fill(current, ports, defaults);
}
const WidgetsPorts& widgets_ports() { return current; }
std::vector<std::string> widgets_ports_unfilled() {
  return port_table::unfilled(current, defaults, slot_names);
}

void kesp_widgets_draw_rect(GdkDrawable* drawable, GdkGC* gc, int x, int y, int w, int h,
                            guchar r, guchar g, guchar b) {
  if (w <= 0 || h <= 0) return;
  current.colour_rect_draw(drawable, gc, x, y, w, h, r, g, b);
}

gulong kesp_widgets_colour_pixel(int r, int g, int b) {
  gulong pixel = 0;
  current.colour_pixel_store(&pixel, r, g, b);
  return pixel;
}
