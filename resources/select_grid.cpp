/*
 * Does the arithmetic and painting of selection grids on plain byte canvases, without touching any
 * widget. The layout functions turn counts, clicks and scroll offsets into rows and indexes; the
 * drawing functions place cells from the same cell size and offset, so a click and a drawn cell
 * agree. Painting is clipped to the canvas, so a row scrolled halfway out may be drawn like any
 * other.
 */
#include "resources/select_grid.h"

#include <string.h>

#include <algorithm>

// Rounds up, so a partly filled last row counts: 40 patterns in 6 columns give 45 / 6 = 7 rows.
int select_grid_rows_for(int count, int columns) {
  if (columns <= 0 || count <= 0) return 0;
  return (count + columns - 1) / columns;
}

// With 32-pixel cells, 6 columns and a scroll offset of 64, a click at (70, 10) is column 2, row
// 74 / 32 = 2, index 14. Empty places after the last item give -1.
int select_grid_index_at(const SelectGrid& grid, int x, int y, int count) {
  if (x < 0 || y < 0 || grid.cell_width <= 0 || grid.cell_height <= 0) return -1;
  const int column = x / grid.cell_width;
  // The strip to the right of the last column belongs to no cell; without this test it would count
  // as the next row.
  if (column >= grid.columns) return -1;
  const long long row = (static_cast<long long>(grid.scroll_offset) + y) / grid.cell_height;
  const long long index = column + row * grid.columns;
  return index < count ? static_cast<int>(index) : -1;
}

// Gives a half-open range that includes rows cut off at either edge. Offset 40, height 192 and
// 32-pixel cells give rows 1 to 7 with last = 8, or less when the grid has fewer rows.
void select_grid_visible_rows(const SelectGrid& grid, int height, int* first, int* last) {
  *first = *last = 0;
  if (grid.cell_height <= 0 || height <= 0) return;
  const int top = std::max(0, grid.scroll_offset);
  *first = std::min(grid.rows, top / grid.cell_height);
  *last = std::min(grid.rows, (grid.scroll_offset + height + grid.cell_height - 1) / grid.cell_height);
  if (*last < *first) *last = *first;
}

// Picks the cell width from 32 to 44 that leaves the narrowest strip unused; on a tie the smaller
// one stays. A width of 200 leaves 8 pixels with 32, 2 with 33 and none with 40, so 40 is chosen.
int pattern_cell_size(int preview_width) {
  int cell = 32;
  for (int c = 32; c <= 44; ++c) {
    if (preview_width % c < preview_width % cell) cell = c;
    if (preview_width % cell == 0) break;
  }
  return cell;
}

void grid_canvas_fill(GridCanvas& canvas, guchar value) {
  memset(canvas.data, value, size_t(canvas.width) * canvas.height * canvas.bpp);
}

namespace {
// Checks no bounds; callers clip first.
guchar* pixel_at(GridCanvas& canvas, int x, int y) {
  return canvas.data + (size_t(y) * canvas.width + x) * canvas.bpp;
}

void put(GridCanvas& canvas, int x, int y, guchar value) {
  if (x < 0 || y < 0 || x >= canvas.width || y >= canvas.height) return;
  memset(pixel_at(canvas, x, y), value, canvas.bpp);
}
}  // namespace

// Centres a mask in its cell, or shows the top left part of a larger one. Mask values are
// inverted, so 255 is drawn black.
void brush_select_draw_brush(GridCanvas& canvas, const SelectGrid& grid, const guchar* mask,
                             int mask_w, int mask_h, int column, int row) {
  const int w = std::min(grid.cell_width, mask_w), h = std::min(grid.cell_height, mask_h);
  const int x0 = column * grid.cell_width + (grid.cell_width - w) / 2;
  const int y0 = row * grid.cell_height + (grid.cell_height - h) / 2 - grid.scroll_offset;
  // The clipped span of every row, once.
  const int c0 = std::max(0, -x0), c1 = std::min(w, canvas.width - x0);
  const int r0 = std::max(0, -y0), r1 = std::min(h, canvas.height - y0);
  for (int r = r0; r < r1; ++r) {
    const guchar* src = mask + size_t(r) * mask_w;
    guchar* dst = pixel_at(canvas, x0, y0 + r);
    for (int c = c0; c < c1; ++c)
      for (int k = 0; k < canvas.bpp; ++k) dst[c * canvas.bpp + k] = guchar(255 - src[c]);
  }
}

void pattern_cell_draw(GridCanvas& canvas, const SelectGrid& grid, const guchar* data, int w,
                       int h, int bpp, int column, int row) {
  // Two pixels less than the cell in each direction leave a free ring for select_grid_frame. In a
  // 32-pixel cell a 16-pixel pattern starts at 8, and a 64-pixel one shows its first 30 pixels
  // from 1.
  const int vw = std::min(w, grid.cell_width - 2), vh = std::min(h, grid.cell_height - 2);
  const int x0 = column * grid.cell_width + (grid.cell_width - 2 - vw) / 2 + 1;
  const int y0 = row * grid.cell_height + (grid.cell_height - 2 - vh) / 2 + 1 - grid.scroll_offset;
  for (int r = 0; r < vh; ++r) {
    const int y = y0 + r;
    if (y < 0 || y >= canvas.height) continue;
    const guchar* src = data + size_t(r) * w * bpp;
    for (int c = 0; c < vw; ++c) {
      const int x = x0 + c;
      if (x < 0 || x >= canvas.width) continue;
      guchar* dst = pixel_at(canvas, x, y);
      const guchar* s = src + size_t(c) * bpp;
      // Two-byte patterns show their gray byte; three and more their RGB.
      if (bpp < 3)
        dst[0] = dst[1] = dst[2] = s[0];
      else
        dst[0] = s[0], dst[1] = s[1], dst[2] = s[2];
    }
  }
}

void select_grid_frame(GridCanvas& canvas, const SelectGrid& grid, int row, int column,
                       guchar value) {
  const int x0 = column * grid.cell_width, x1 = x0 + grid.cell_width - 1;
  const int y0 = row * grid.cell_height - grid.scroll_offset, y1 = y0 + grid.cell_height - 1;
  for (int x = x0; x <= x1; ++x) {
    put(canvas, x, y0, value);
    put(canvas, x, y1, value);
  }
  // The corners are already painted by the rows above.
  for (int y = y0 + 1; y < y1; ++y) {
    put(canvas, x0, y, value);
    put(canvas, x1, y, value);
  }
}

// Shrinks the mask by a whole factor until it fits, taking every scale-th pixel, and never
// enlarges it. A 250 x 100 mask on a 100 x 100 canvas gives scale 3 and an image of 83 x 33 at (9,
// 34). The scale is returned, 1 when there is nothing to draw.
int brush_edit_preview_draw(GridCanvas& canvas, const guchar* mask, int mask_w, int mask_h) {
  grid_canvas_fill(canvas, 255);
  const int pw = canvas.width, ph = canvas.height;
  if (!mask || pw <= 0 || ph <= 0 || mask_w <= 0 || mask_h <= 0) return 1;
  const int scale = std::max({1, (mask_w + pw - 1) / pw, (mask_h + ph - 1) / ph});
  const int w = std::min(pw, mask_w / scale), h = mask_h / scale;
  const int x0 = pw / 2 - mask_w / (2 * scale), y0 = ph / 2 - mask_h / (2 * scale);
  for (int r = 0; r < h; ++r) {
    const int y = y0 + r;
    if (y < 0 || y >= ph) continue;
    const guchar* src = mask + size_t(r) * scale * mask_w;
    for (int c = 0; c < w; ++c) put(canvas, x0 + c, y, guchar(255 - src[size_t(c) * scale]));
  }
  return scale;
}
