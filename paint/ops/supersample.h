// Adaptive supersampling: renders a rectangle of pixels through a caller's
// colour function, splitting a pixel into quarters (down to a maximum
// depth) wherever its corner colours differ by at least a threshold. Grid
// points shared by neighbouring pixels are rendered once. The routine knows
// nothing of what it renders and writes nothing itself: every finished
// pixel goes to the caller's put-pixel function.
#pragma once

#include <glib.h>

struct SupersampleColor {
  double r, g, b, a;  // not clamped
};

struct SupersampleEntry {
  guchar ready;  // rendered since the entry was last cleared
  SupersampleColor color;
};

using SupersampleRenderFunc = void (*)(double x, double y, SupersampleColor* color,
                                       gpointer render_data);
using SupersamplePutPixelFunc = void (*)(int x, int y, SupersampleColor color,
                                         gpointer put_pixel_data);
using SupersampleProgressFunc = void (*)(int min, int max, int current, gpointer progress_data);

// Renders the pixels x1..x2 × y1..y2 (both ends included), rows top to
// bottom, each row left to right, handing each to put_pixel (when given) in
// that order; progress (when given) gets (y1, y2, y) after every row y that
// is a multiple of 16. Pixel (x, y) is covered by a grid of 2^max_depth + 1
// points each way, spanning x − 0.5 .. x + 0.5 from depth 1 on (depth 0:
// the four points x, x + 1 and y, y + 1).
//
// Returns the number of render calls, or −1 when the working rows (sized in
// 64 bits: two of 2^max_depth · width + 1 entries) cannot be allocated; then
// a message says so and no pixel is rendered or put. max_depth is 0..30;
// an empty rectangle renders nothing and returns 0.
gint64 adaptive_supersample_area(int x1, int y1, int x2, int y2, int max_depth, double threshold,
                                 SupersampleRenderFunc render_func, gpointer render_data,
                                 SupersamplePutPixelFunc put_pixel_func, gpointer put_pixel_data,
                                 SupersampleProgressFunc progress_func, gpointer progress_data);

// The recursive step over the block area from grid corner (bx1, by1) to
// (bx3, by3) of pixel (x, y); block holds (s + 1) rows of s + 1 entries
// (rows along y). The mean colour goes to *color; returns the render calls.
gint64 render_sub_pixel(int max_depth, int level, SupersampleEntry* block, int x, int y, int bx1,
                        int by1, int bx3, int by3, double threshold, int s,
                        SupersampleRenderFunc render_func, SupersampleColor* color,
                        gpointer render_data);

// |r1 − r2| + |g1 − g2| + |b1 − b2| + |a1 − a2|.
double sample_color_distance(const SupersampleColor* c1, const SupersampleColor* c2);
