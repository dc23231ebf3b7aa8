/*
 * Both calls look up the installed table and their own slot on every use, so one can go through
 * the port while the other falls back to GdkRGB.
 */
#include "widgets/widgets_port.h"

#include <string.h>

#include <vector>

namespace {
const KespWidgetsPort* installed = nullptr;
}

void kesp_widgets_port_install(const KespWidgetsPort* port) { installed = port; }

void kesp_widgets_draw_rect(GdkDrawable* drawable, GdkGC* gc, int x, int y, int w, int h,
                            guchar r, guchar g, guchar b) {
  if (w <= 0 || h <= 0) return;
  if (installed && installed->color_area_draw_rect) {
    installed->color_area_draw_rect(drawable, gc, x, y, w, h, r, g, b);
    return;
  }
  // Rows are packed with no padding, hence the w * 3 stride below: a 2 by 2 fill takes 12 bytes.
  std::vector<guchar> rgb(size_t(w) * h * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = r, rgb[i + 1] = g, rgb[i + 2] = b;
  gdk_draw_rgb_image(drawable, gc, x, y, w, h, GDK_RGB_DITHER_MAX, rgb.data(), w * 3);
}

gulong kesp_widgets_colour_pixel(int r, int g, int b) {
  gulong pixel = 0;
  if (installed && installed->display_colour_store) {
    installed->display_colour_store(&pixel, r, g, b);
    return pixel;
  }
  // The masks keep each channel inside its own byte: (255, 128, 0) packs to 0xff8000.
  return gdk_rgb_xpixel_from_rgb(((guint32)(r & 0xff) << 16) | ((g & 0xff) << 8) | (b & 0xff));
}
