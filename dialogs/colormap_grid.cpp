/*
 * Fits n colours into a pixel area as square cells, paints them into the caller's RGB buffer and
 * reads the two typed entries. The grid that colormap_grid returns also fixes the buffer
 * colormap_draw_grid fills: columns × cell_size by rows × cell_size pixels, three bytes each, with
 * no padding between rows. Nothing is kept between calls.
 */
#include "dialogs/colormap_grid.h"

#include <math.h>
#include <string.h>

#include <algorithm>

ColormapGrid colormap_grid(int width, int height, int n) {
  ColormapGrid g = {0, 0, 0};
  if (n <= 0) return g;
  // A first allocation of 1 x 1, or less, must not divide by zero.
  width = std::max(width, 1);
  height = std::max(height, 1);
  // The product is widened to 64 bits before dividing. For 100 × 50 and n = 10 this starts at 22,
  // which fits 4 × 2 = 8 cells; the loop stops at 20 with 5 × 2 = 10.
  int s = int(sqrt(double(gint64(width) * height / n)));
  while (s > 3 && gint64(width / s) * (height / s) < n) s--;
  // The area is too small, so its size no longer counts: 256 colours give 16 columns and 16 rows,
  // 64 × 64 pixels, even if that overflows the area.
  if (s <= 3) {
    s = 4;
    g.columns = int(ceil(sqrt(double(n))));
  } else {
    g.columns = width / s;
  }
  g.cell_size = s;
  g.rows = (n + g.columns - 1) / g.columns;
  return g;
}

namespace {

guchar check(int x, int y, guchar same, guchar other) {
  return ((x & 4) == (y & 4)) ? same : other;
}

}  // namespace

void colormap_draw_cell(const guchar* color, const ColormapGrid& g, int index, bool selected,
                        int stride, guchar* rgb) {
  const int s = g.cell_size;
  const int x0 = (index % g.columns) * s, y0 = (index / g.columns) * s;
  const bool odd = s & 1;
  for (int y = 0; y < s; y++) {
    guchar* row = rgb + (size_t(y0 + y) * stride + x0) * 3;
    for (int x = 0; x < s; x++) {
      int v = -1;  // the colour
      // The top edge is dotted from black at x = 0. The bottom edge is dotted for an odd cell size
      // and solid white for an even one; v = -1 keeps the colour inside.
      if (selected) {
        if (y == 0 || (y == s - 1 && odd))
          v = (x & 1) ? 255 : 0;
        else if (y == s - 1)
          v = 255;
        else if (x == 0)
          v = (y & 1) ? 255 : 0;
        else if (x == s - 1)
          v = (y & 1) ? (odd ? 255 : 0) : (odd ? 0 : 255);
      }
      for (int c = 0; c < 3; c++) row[x * 3 + c] = v < 0 ? color[c] : guchar(v);
    }
  }
}

void colormap_draw_grid(const guchar* cmap, int n, const ColormapGrid& g, int selected,
                        guchar light, guchar dark, guchar* rgb) {
  if (n <= 0 || g.columns <= 0) return;
  const int width = g.columns * g.cell_size, height = g.rows * g.cell_size;
  for (int k = 0; k < n; k++) colormap_draw_cell(cmap + 3 * k, g, k, false, width, rgb);
  // The rest of the last row.
  const int tail_x = (n % g.columns) * g.cell_size;
  // With a full last row tail_x is 0, and the loop would paint checks over its colours.
  if (n % g.columns != 0)
    for (int y = height - g.cell_size; y < height; y++)
      for (int x = tail_x; x < width; x++)
        memset(rgb + (size_t(y) * width + x) * 3, check(x, y, light, dark), 3);
  if (selected >= 0 && selected < n)
    colormap_draw_cell(cmap + 3 * selected, g, selected, true, width, rgb);
}

void colormap_clear_rows(int width, int height, guchar light, guchar dark, guchar* rgb) {
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      memset(rgb + (size_t(y) * width + x) * 3, check(x, y, dark, light), 3);
}

gboolean colormap_parse_index(const char* text, int n, int* index) {
  if (!text) return FALSE;
  char* end = nullptr;
  // A number too big for 64 bits comes back clamped to the limit, so the range test still rejects
  // it.
  const gint64 v = g_ascii_strtoll(text, &end, 10);
  if (end == text || v < 0 || v >= n) return FALSE;
  *index = int(v);
  return TRUE;
}

gboolean colormap_parse_hex(const char* text, guint32* rgb) {
  if (!text || text[0] != '#') return FALSE;
  const char* digits = text + 1;
  char* end = nullptr;
  // Short forms are not expanded: "#fff" gives 0x000fff, not white.
  const guint64 v = g_ascii_strtoull(digits, &end, 16);
  if (end == digits) return FALSE;
  *rgb = guint32(v & 0xffffff);
  return TRUE;
}
