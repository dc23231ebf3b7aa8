/*
 * Fills closed polygons by listing where their edges cross each raster row, sorting those x
 * positions and filling between pairs. scan_convert collects the crossings with the floating-point
 * add_edge and passes them to scan_convert_fill; scan_convert_add_edge is an integer-stepping
 * alternative for callers with row lists of their own. free_select converts a polygon and combines
 * it with the selection. Antialiasing uses a raster three times as large both ways, averaged down
 * during the fill.
 */
#include <algorithm>
#include <vector>

#include "base/intl.h"
#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/image_mask.h"
#include "model/kesp_image.h"
#include "pixel/pixel_region.h"
#include "tools/select/scan_convert.h"

namespace {

using Crossings = std::vector<std::vector<int>>;

// Covers rows y1 up to but not including y2, so a vertex shared by two edges is not counted twice
// and crossings pair up. Sampling is at the middle of each row: (0, 0)–(4, 2) has slope 2 and
// crosses row 0 at 1 and row 1 at 3.
void add_edge(Crossings& rows, int x1, int y1, int x2, int y2) {
  if (y1 == y2) return;
  if (y1 > y2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const int height = int(rows.size());
  float slope = float(x2 - x1) / float(y2 - y1);
  float x = float(x1) + slope / 2.0f;
  // Rows above the raster are stepped through all the same, so that the
  // rows inside get the very sums of a walk from the edge's end.
  for (int y = y1; y < y2 && y < height; y++) {
    if (y >= 0) {
      rows[size_t(y)].push_back(int(x + 0.5f));
    }
    x += slope;
  }
}

}  // namespace

KespChannel* scan_convert(KespImage* image, int num_pts, const double* points, int width,
                          int height, gboolean antialias) {
  if (num_pts < 3) return nullptr;
  KespChannel* mask = channel_new_mask(image, width, height);
  const int factor = antialias ? 3 : 1;
  const int h = height * factor;

  Crossings rows(size_t(h > 0 ? h : 0));
  // Truncation comes before scaling, so vertices stay on whole pixels even with antialias: 10.7
  // becomes 30, not 32.
  auto vx = [&](int i) { return int(points[2 * i]) * factor; };
  auto vy = [&](int i) { return int(points[2 * i + 1]) * factor; };
  for (int i = 0; i + 1 < num_pts; i++) add_edge(rows, vx(i), vy(i), vx(i + 1), vy(i + 1));
  const int last = num_pts - 1;
  if (vx(last) != vx(0) || vy(last) != vy(0)) add_edge(rows, vx(last), vy(last), vx(0), vy(0));

  scan_convert_fill(mask, rows, width, height, antialias, TRUE);
  channel_pixels_changed(mask);
  return mask;
}

void scan_convert_fill(KespChannel* mask, std::vector<std::vector<int>>& rows, int width,
                       int height, gboolean antialias, gboolean report_odd) {
  const int factor = antialias ? 3 : 1;
  const int w = width * factor, h = std::min(height * factor, int(rows.size()));
  std::vector<int> acc(antialias ? size_t(w) : 0);
  std::vector<guchar> out(antialias ? size_t(width) : 0);
  PixelRegion pr;
  pixel_region_init(&pr, kesp_drawable_data(KESP_DRAWABLE(mask)), 0, 0, width, height, true);
  for (int y = 0; y < h; y++) {
    if (antialias && y % 3 == 0) std::fill(acc.begin(), acc.end(), 0);
    std::vector<int>& row = rows[size_t(y)];
    std::sort(row.begin(), row.end());
    for (size_t i = 0; i < row.size(); i += 2) {
      if (i + 1 == row.size()) {
        if (report_odd) g_message("%s", _("Cannot properly scanline convert polygon!\n"));
        break;
      }
      int x1 = CLAMP(row[i], 0, w), x2 = CLAMP(row[i + 1], 0, w);
      if (x2 <= x1) continue;
      if (antialias)
        for (int x = x1; x < x2; x++) acc[size_t(x)] += 255;
      else
        channel_add_segment(mask, x1, y, x2 - x1, 255);
    }
    // Swapping with an empty vector also releases the row's memory, which clear() would keep.
    std::vector<int>().swap(row);
    // A pixel row is written once its third subrow has been added; six covered subpixels of nine
    // give 1530 / 9 = 170.
    if (antialias && y % 3 == 2) {
      for (int j = 0; j < width; j++)
        out[size_t(j)] = guchar((acc[size_t(3 * j)] + acc[size_t(3 * j + 1)] +
                                 acc[size_t(3 * j + 2)]) / 9);
      pixel_region_set_row(&pr, 0, y / 3, width, out.data());
    }
  }
}

void free_select(KespImage* image, int num_pts, const double* points, int op,
                 gboolean antialias, gboolean feather, double feather_radius) {
  // Runs before the conversion, so the selection is cleared or its undo step pushed even if no
  // mask results.
  if (op == REPLACE)
    qimage_mask_clear(image);
  else
    qimage_mask_undo(image);
  KespChannel* mask = scan_convert(image, num_pts, points, image->width, image->height, antialias);
  if (!mask) return;
  KespChannel* selection = kesp_image_get_mask(image);
  if (feather)
    channel_feather(mask, selection, feather_radius, feather_radius, op, 0, 0);
  else
    channel_combine_mask(selection, mask, op, 0, 0);
  channel_delete(mask);
}

void scan_convert_add_edge(std::vector<std::vector<int>>& rows, int x1, int y1, int x2, int y2) {
  const int height = int(rows.size());
  if (y1 == y2) return;
  if (y1 > y2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  if (y2 < 0 || y1 >= height) return;
  if (y1 < 0) {
    // Moves the upper end to row 0 along the edge: (0, -10)–(20, 10) then starts at x = 10. The
    // lower end is clipped next, from the already moved start.
    x1 = int(float(x2) - float(y2) * float(x2 - x1) / float(y2 - y1));
    y1 = 0;
  }
  if (y2 >= height) {
    x2 = int(float(x1) + float(height - y1) * float(x2 - x1) / float(y2 - y1));
    y2 = height;
  }
  if (y1 == y2) return;
  auto insert = [&](int y, int x) {
    if (y >= 0 && y < height) rows[size_t(y)].push_back(x);
  };
  int dx = x2 - x1;
  const int dy = y2 - y1;
  const int step = dx > 0 ? 1 : dx < 0 ? -1 : 0;
  // For flat edges x advances and a crossing is recorded only when the error turns positive, which
  // happens once per row. (0, 0)–(6, 2) gives x = 1 in row 0 and x = 4 in row 1.
  if (abs(dx) > dy) {
    dx = abs(dx);
    int err = -dx / 2, y = y1;
    for (int x = x1; x != x2; x += step) {
      err += dy;
      if (err > 0) {
        err -= dx;
        insert(y, x);
        y++;
      }
    }
  } else {
    // For steep edges each row records x before it may shift by one: (0, 0)–(2, 4) gives 0, 0, 1,
    // 1.
    int err = -dy / 2, x = x1;
    dx = abs(dx);
    for (int y = y1; y < y2; y++) {
      insert(y, x);
      err += dx;
      if (err > 0) {
        err -= dy;
        x += step;
      }
    }
  }
}
