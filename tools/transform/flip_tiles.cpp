#include "tools/transform/flip_tiles.h"

#include <string.h>

#include <vector>

#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"

TileManager* flip_tiles(TileManager* src, int flip, int type) {
  if (!src) return nullptr;
  const int w = src->width, h = src->height, bpp = src->bpp;
  TileManager* dst = tile_manager_new(w, h, bpp);
  dst->x = src->x;
  dst->y = src->y;
  PixelRegion from, to;
  pixel_region_init(&from, src, 0, 0, w, h, false);
  pixel_region_init(&to, dst, 0, 0, w, h, true);
  if (flip > 0) {
    copy_region(&from, &to);
    return dst;
  }
  // Whole rows at a time: column i going to column w − 1 − i one pixel wide
  // would lock every tile of the column for each pixel column.
  std::vector<guchar> row(size_t(w) * bpp), mirrored(size_t(w) * bpp);
  for (int y = 0; y < h; y++) {
    pixel_region_get_row(&from, 0, y, w, row.data(), 1);
    if (type == FLIP_VERTICAL) {
      pixel_region_set_row(&to, 0, h - 1 - y, w, row.data());
      continue;
    }
    for (int x = 0; x < w; x++)
      memcpy(&mirrored[size_t(w - 1 - x) * bpp], &row[size_t(x) * bpp], size_t(bpp));
    pixel_region_set_row(&to, 0, y, w, mirrored.data());
  }
  return dst;
}
