// Reading back what the X server shows. Header-only; only tests that open
// a display include it.
#pragma once

#include <gtk/gtk.h>

#include <vector>

namespace screen_pixels {

// The w × h pixels at (x, y) of the window as R G B, as the screen shows
// them: read from the root window at the window's place (child windows are
// the toolkit's own, not the server's, since GTK 2.18) and decoded through
// the visual's masks; visual null means the read image's own, else the
// root window's. The window must be on the screen and not covered; all
// zeros when nothing could be read.
inline std::vector<guchar> read_rgb(GdkWindow* window, int x, int y, int w, int h,
                                    GdkVisual* visual = nullptr) {
  int ox = 0, oy = 0;
  gdk_window_get_origin(window, &ox, &oy);
  GdkImage* image = gdk_drawable_get_image(gdk_get_default_root_window(), ox + x, oy + y, w, h);
  std::vector<guchar> out(size_t(w) * h * 3);
  if (!image) return out;
  GdkVisual* v = visual ? visual : gdk_image_get_visual(image);
  if (!v) v = gdk_drawable_get_visual(gdk_get_default_root_window());
  auto channel = [](guint32 pixel, guint32 mask, int shift, int prec) {
    guint32 value = (pixel & mask) >> shift;
    return guchar(prec >= 8 ? value >> (prec - 8) : (value * 255) / ((1u << prec) - 1));
  };
  for (int j = 0; j < h; j++)
    for (int i = 0; i < w; i++) {
      const guint32 p = gdk_image_get_pixel(image, i, j);
      guchar* o = &out[(size_t(j) * w + i) * 3];
      o[0] = channel(p, v->red_mask, v->red_shift, v->red_prec);
      o[1] = channel(p, v->green_mask, v->green_shift, v->green_prec);
      o[2] = channel(p, v->blue_mask, v->blue_shift, v->blue_prec);
    }
  g_object_unref(image);
  return out;
}

}  // namespace screen_pixels
