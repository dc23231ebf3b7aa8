/*
 * Turns a rectangle of pixels into averaged colours by probing grid points through the caller's
 * function, dividing further only where the corners of an area disagree. adaptive_supersample_area
 * walks the rectangle with one block of grid points for the current pixel, which the recursion in
 * sub_pixel fills on demand. The entries' ready flags are the shared state: the block's top edge
 * comes from the row above and its left edge from the previous pixel, so the copies between pixels
 * must keep their order.
 */
#include "paint/ops/supersample.h"

#include <math.h>

#include <algorithm>
#include <vector>

#include "base/check.h"
#include "base/intl.h"

double sample_color_distance(const SupersampleColor* c1, const SupersampleColor* c2) {
  return fabs(c1->r - c2->r) + fabs(c1->g - c2->g) + fabs(c1->b - c2->b) + fabs(c1->a - c2->a);
}

namespace {

// render_sub_pixel, noting in touched (when given) the block index of every
// entry it renders, so that the area can clear just those for the next
// pixel instead of the whole block (2^(2 · depth) entries a pixel).
gint64 sub_pixel(int max_depth, int level, SupersampleEntry* block, int x, int y, int bx1, int by1,
                 int bx3, int by3, double threshold, int s, SupersampleRenderFunc render_func,
                 SupersampleColor* color, gpointer render_data, std::vector<size_t>* touched) {
  const int half = s / 2;
  const size_t stride = size_t(s) + 1;
  gint64 calls = 0;
  SupersampleColor c[4];
  const int corners[4][2] = {{bx1, by1}, {bx3, by1}, {bx1, by3}, {bx3, by3}};
  for (int i = 0; i < 4; i++) {
    const int col = corners[i][0], row = corners[i][1];
    SupersampleEntry* e = &block[size_t(row) * stride + col];
    if (!e->ready) {
      render_func(x + double(col - half) / s, y + double(row - half) / s, &e->color, render_data);
      e->ready = 1;
      calls++;
      if (touched) touched->push_back(size_t(row) * stride + col);
    }
    c[i] = e->color;
  }

  // The side halves with each level: at depth 2, level 1 spans 4 grid steps, level 2 spans 2 and
  // level 3 spans 1, where no midpoint is left to split at.
  if (level <= max_depth) {
    static const int pairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    bool split = false;
    for (const auto& p : pairs)
      if (sample_color_distance(&c[p[0]], &c[p[1]]) >= threshold) {
        split = true;
        break;
      }
    if (split) {
      const int bx2 = (bx1 + bx3) / 2, by2 = (by1 + by3) / 2;
      const int quarters[4][4] = {
          {bx1, by1, bx2, by2}, {bx2, by1, bx3, by2}, {bx1, by2, bx2, by3}, {bx2, by2, bx3, by3}};
      // Each quarter writes its mean over c[i], which is free by now because the corner colours
      // live on in block. The mean below is then one of four quarters instead of four corners.
      for (int i = 0; i < 4; i++)
        calls += sub_pixel(max_depth, level + 1, block, x, y, quarters[i][0], quarters[i][1],
                           quarters[i][2], quarters[i][3], threshold, s, render_func, &c[i],
                           render_data, touched);
    }
  }

  color->r = (c[0].r + c[1].r + c[2].r + c[3].r) * 0.25;
  color->g = (c[0].g + c[1].g + c[2].g + c[3].g) * 0.25;
  color->b = (c[0].b + c[1].b + c[2].b + c[3].b) * 0.25;
  color->a = (c[0].a + c[1].a + c[2].a + c[3].a) * 0.25;
  return calls;
}

}  // namespace

gint64 render_sub_pixel(int max_depth, int level, SupersampleEntry* block, int x, int y, int bx1,
                        int by1, int bx3, int by3, double threshold, int s,
                        SupersampleRenderFunc render_func, SupersampleColor* color,
                        gpointer render_data) {
  return sub_pixel(max_depth, level, block, x, y, bx1, by1, bx3, by3, threshold, s, render_func,
                   color, render_data, nullptr);
}

gint64 adaptive_supersample_area(int x1, int y1, int x2, int y2, int max_depth, double threshold,
                                 SupersampleRenderFunc render_func, gpointer render_data,
                                 SupersamplePutPixelFunc put_pixel_func, gpointer put_pixel_data,
                                 SupersampleProgressFunc progress_func, gpointer progress_data) {
  kesp_return_val_if_fail(render_func != nullptr, 0);
  kesp_return_val_if_fail(max_depth >= 0 && max_depth <= 30, 0);
  if (x2 < x1 || y2 < y1) return 0;

  const int s = 1 << max_depth;
  const guint64 width = guint64(gint64(x2) - x1 + 1);
  const guint64 row_len = guint64(s) * width + 1;
  const guint64 block_len = (guint64(s) + 1) * (guint64(s) + 1);
  const guint64 entries = 2 * row_len + block_len;
  // Both rows and the block in one allocation, refused whole when it cannot be had.
  SupersampleEntry* store = nullptr;
  if (entries <= G_MAXSIZE / sizeof(SupersampleEntry))
    store = static_cast<SupersampleEntry*>(g_try_malloc0(entries * sizeof(SupersampleEntry)));
  if (!store) {
    g_message(_("Not enough memory to supersample %" G_GUINT64_FORMAT
                " pixels across at depth %d."),
              width, max_depth);
    return -1;
  }
  SupersampleEntry* top_row = store;
  SupersampleEntry* bot_row = store + row_len;
  SupersampleEntry* block = store + 2 * row_len;
  const size_t stride = size_t(s) + 1;

  gint64 calls = 0;
  // Block entries rendered since they were last cleared: the only ones
  // with row and column ≥ 1 that can be ready at a pixel's start.
  std::vector<size_t> touched;
  for (int y = y1;; y++) {
    for (guint64 i = 0; i < row_len; i++) bot_row[i].ready = 0;
    // From the second row on, the left column still holds the right edge of the previous row's
    // last pixel, which is no neighbour of this row's first one.
    for (int r = 0; r <= s; r++) block[r * stride].ready = 0;
    for (int x = x1;; x++) {
      // Row 0 is overwritten just below and column 0 carries the previous pixel's right edge, so
      // both are skipped. With stride 5, index 7 (row 1, column 2) is cleared and 10 (row 2,
      // column 0) stays.
      for (size_t i : touched)
        if (i >= stride && i % stride != 0) block[i].ready = 0;
      touched.clear();
      const size_t at = size_t(guint64(gint64(x) - x1) * guint64(s));
      std::copy(top_row + at, top_row + at + s + 1, block);
      SupersampleColor color;
      calls += sub_pixel(max_depth, 1, block, x, y, 0, 0, s, s, threshold, s, render_func, &color,
                         render_data, &touched);
      if (put_pixel_func) put_pixel_func(x, y, color, put_pixel_data);
      // The next pixel reloads its top row from here, so a corner rendered just now must be
      // written back or it would be lost.
      top_row[at + s] = block[s];
      // The bottom edge must be saved before the loop below overwrites column 0 with column s.
      std::copy(block + s * stride, block + s * stride + s + 1, bot_row + at);
      for (int r = 0; r <= s; r++) block[r * stride] = block[r * stride + s];
      // Leaving here instead of in the loop condition keeps x from being incremented past INT_MAX
      // when x2 is that value.
      if (x == x2) break;
    }
    std::swap(top_row, bot_row);
    if (progress_func && (y & 15) == 0) progress_func(y1, y2, y, progress_data);
    if (y == y2) break;
  }
  g_free(store);
  return calls;
}
