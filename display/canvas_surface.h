// PORT: where a display's pixels go. The display draws its canvas through
// these calls: the rendered blocks of the staging buffer, the margins
// around an image smaller than the canvas and the copy that scrolls it. By
// default they draw on the canvas window with GDK (rgb_buffer_put, the
// canvas style's normal background, the scroll GC); a caller that renders
// off screen installs its own table, for example an in-memory raster.
#pragma once

#include <glib.h>

struct QDisplay;

struct CanvasSurface {
  // Puts the top-left w × h pixels of the staging buffer (data, rows of
  // rowstride bytes, R G B) at (x, y) of the display's canvas, with the
  // dither origin (xdith, ydith).
  void (*put_rgb)(QDisplay* display, int x, int y, int w, int h, const guchar* data,
                  int rowstride, int xdith, int ydith);
  // Fills the canvas rectangle with the canvas background.
  void (*fill_background)(QDisplay* display, int x, int y, int w, int h);
  // Moves the w × h canvas pixels at (sx, sy) to (dx, dy) (scrolling).
  // TRUE when the window system will answer with graphics exposes (at
  // least the one that says there are none), which the caller then reads.
  gboolean (*copy_area)(QDisplay* display, int sx, int sy, int dx, int dy, int w, int h);
};

// Copies the table; null members and a null table keep the GDK drawing.
void canvas_surface_install(const CanvasSurface* surface);
const CanvasSurface& canvas_surface();
