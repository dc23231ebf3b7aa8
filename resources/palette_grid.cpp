/*
 * Turns a palette and a zoom factor into pixels, and a point back into a colour index. Sizing, hit
 * testing and drawing share the same truncated cell size and each add one pixel of line to it, so
 * a change to the spacing must be made in all three. Nothing is kept between calls.
 */
#include "resources/palette_grid.h"

#include <math.h>

#include <algorithm>

#include "resources/palettes.h"

int palette_grid_cell_width(double zoom) { return int(zoom * 12); }
int palette_grid_cell_height(double zoom) { return int(zoom * 10); }

void palette_grid_size(double zoom, int n_colors, int* width, int* height) {
  const int rows = select_grid_rows_for(n_colors, kPaletteColumns);
  *width = (palette_grid_cell_width(zoom) + 1) * kPaletteColumns + 1;
  *height = rows * (palette_grid_cell_height(zoom) + 1) + 1;
}

int palette_grid_index_at(double zoom, int x, int y, int n_colors) {
  const int cw = palette_grid_cell_width(zoom) + 1, ch = palette_grid_cell_height(zoom) + 1;
  if (x < 1 || y < 1 || cw <= 1 || ch <= 1) return -1;
  // The line right of or below a cell counts as part of it: at zoom 1 the pitch is 13, so x from 1
  // to 13 is column 0 and 14 starts column 1.
  const int column = (x - 1) / cw, row = (y - 1) / ch;
  if (column >= kPaletteColumns) return -1;
  const long long index = column + static_cast<long long>(row) * kPaletteColumns;
  return index < n_colors ? int(index) : -1;
}

double palette_grid_zoom_step(double zoom, int direction) {
  const double tenths = round(zoom * 10) + (direction > 0 ? 1 : -1);
  return std::clamp(tenths, 1.0, 40.0) / 10;
}

namespace {
void fill_rect(GridCanvas& c, int x, int y, int w, int h, guchar r, guchar g, guchar b) {
  // Clipping here keeps cells and frames that reach past the canvas from writing outside its
  // buffer.
  for (int j = std::max(0, y); j < std::min(c.height, y + h); ++j)
    for (int i = std::max(0, x); i < std::min(c.width, x + w); ++i) {
      guchar* p = c.data + (size_t(j) * c.width + i) * 3;
      p[0] = r, p[1] = g, p[2] = b;
    }
}
}  // namespace

void palette_grid_draw(GridCanvas& canvas, const Palette* palette, double zoom, int selected) {
  grid_canvas_fill(canvas, 0);
  if (!palette) return;
  const int cw = palette_grid_cell_width(zoom), ch = palette_grid_cell_height(zoom);
  int i = 0;
  for (GSList* l = palette->colors; l; l = l->next, ++i) {
    auto* c = static_cast<PaletteColor*>(l->data);
    const int x = 1 + (i % kPaletteColumns) * (cw + 1), y = 1 + (i / kPaletteColumns) * (ch + 1);
    fill_rect(canvas, x, y, cw, ch, c->red, c->green, c->blue);
    if (i == selected) {
      // The frame lies on the lines around the cell, which later cells leave alone because they
      // fill only their own interior.
      fill_rect(canvas, x - 1, y - 1, cw + 2, 1, 255, 255, 255);
      fill_rect(canvas, x - 1, y + ch, cw + 2, 1, 255, 255, 255);
      fill_rect(canvas, x - 1, y, 1, ch, 255, 255, 255);
      fill_rect(canvas, x + cw, y, 1, ch, 255, 255, 255);
    }
  }
}

void palette_thumbnail_draw(GridCanvas& canvas, const Palette* palette) {
  grid_canvas_fill(canvas, 0);
  if (!palette) return;
  int i = 0;
  for (GSList* l = palette->colors; l && i < kPaletteThumbColors; l = l->next, ++i) {
    auto* c = static_cast<PaletteColor*>(l->data);
    // Colour 351 lands in column 31, row 10, covering (94, 31) to (96, 33), which leaves a
    // one-pixel black border.
    fill_rect(canvas, (i % 32) * 3 + 1, (i / 32) * 3 + 1, 3, 3, c->red, c->green, c->blue);
  }
}
