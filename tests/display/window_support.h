// Image windows under the X server: opening one for an image, waiting until
// it is drawn, and reading its canvas back from the server.
#pragma once

#include <gtk/gtk.h>

#include "display/display_colours.h"
#include "display/rgb_buffer.h"
#include "display/image_render.h"
#include "tests/display/canvas_events.h"
#include "tests/display/display_fixture.h"

namespace display_test {

// The program's display set-up: visual and colours, staging buffer, tables.
inline void display_setup() {
  static bool done = false;
  if (done) return;
  done = true;
  display_colours_setup();
  rgb_buffer_init();
}

// Runs the main loop until the display is complete and nothing is pending.
inline void settle_display(QDisplay* d) {
  for (int i = 0; i < 2000; i++) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (d->select && !d->idle.active) break;
    g_usleep(1000);
  }
  qdisplays_finish_idle_render();
  gdk_display_sync(gdk_display_get_default());
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// The canvas's pixels as R G B, as the screen shows them: read from the
// root window at the canvas's place and decoded through the visual's masks.
inline Bytes read_canvas(QDisplay* d) {
  int w = d->disp_width, h = d->disp_height;
  int ox = 0, oy = 0;
  gdk_window_get_origin(d->canvas->window, &ox, &oy);
  GdkImage* image = gdk_drawable_get_image(gdk_get_default_root_window(), ox, oy, w, h);
  Bytes out(size_t(w) * h * 3);
  if (!image) return out;
  GdkVisual* v = gdk_drawable_get_visual(d->canvas->window);
  auto channel = [](guint32 pixel, guint32 mask, int shift, int prec) {
    guint32 value = (pixel & mask) >> shift;
    return guchar(prec >= 8 ? value >> (prec - 8) : (value * 255) / ((1u << prec) - 1));
  };
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      guint32 p = gdk_image_get_pixel(image, x, y);
      guchar* o = &out[(size_t(y) * w + x) * 3];
      o[0] = channel(p, v->red_mask, v->red_shift, v->red_prec);
      o[1] = channel(p, v->green_mask, v->green_shift, v->green_prec);
      o[2] = channel(p, v->blue_mask, v->blue_shift, v->blue_prec);
    }
  g_object_unref(image);
  return out;
}

}  // namespace display_test
