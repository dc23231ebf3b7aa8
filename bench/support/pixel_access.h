// Pixel access for tests and benchmarks: reading, writing and counting the
// pixels of a tile manager (a drawable's tiles are `d->tiles`) without going
// through the code under test more than a plain pixel region does. The
// comparisons as test assertions are in tests/support/pixel_access.h.
//
// Pixels travel as row-major byte vectors of bpp bytes per pixel. Every
// function takes and releases its own locks, so the tile lock balance is
// unchanged afterwards. Header only, needs the pixel engine alone: include
// it from any program that links kesp_pixel.
#pragma once

#include <glib.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "pixel/pixel_region.h"
#include "pixel/tile.h"
#include "pixel/tile_manager.h"

namespace pixel_access {

using Bytes = std::vector<guchar>;
// Value of byte c of pixel (x, y), in image coordinates of the manager.
using PixelFn = std::function<guchar(int x, int y, int c)>;

// The w × h area at (x, y), row-major. Walks the area portion by portion
// through a pixel region, as the program's own loops do.
inline Bytes read_rect(TileManager* tm, int x, int y, int w, int h) {
  const int bpp = tile_manager_bpp(tm);
  Bytes out(size_t(w) * h * bpp);
  PixelRegion pr;
  pixel_region_init(&pr, tm, x, y, w, h, false);
  for (auto* it = pixel_regions_register(1, &pr); it; it = pixel_regions_process(it))
    for (int r = 0; r < pr.h; r++)
      memcpy(&out[(size_t(pr.y - y + r) * w + (pr.x - x)) * bpp], pr.data + r * pr.rowstride,
             size_t(pr.w) * bpp);
  return out;
}

// Every pixel of the manager, row-major.
inline Bytes read_all(TileManager* tm) {
  return read_rect(tm, 0, 0, tile_manager_width(tm), tile_manager_height(tm));
}

// The bpp bytes of pixel (x, y).
inline Bytes read_pixel(TileManager* tm, int x, int y) { return read_rect(tm, x, y, 1, 1); }

// Writes px (w × h × bpp bytes, row-major) into the area at (x, y).
inline void write_rect(TileManager* tm, int x, int y, int w, int h, const Bytes& px) {
  const int bpp = tile_manager_bpp(tm);
  g_assert(px.size() == size_t(w) * h * bpp);
  PixelRegion pr;
  pixel_region_init(&pr, tm, x, y, w, h, true);
  for (auto* it = pixel_regions_register(1, &pr); it; it = pixel_regions_process(it))
    for (int r = 0; r < pr.h; r++)
      memcpy(pr.data + r * pr.rowstride, &px[(size_t(pr.y - y + r) * w + (pr.x - x)) * bpp],
             size_t(pr.w) * bpp);
}

inline void write_all(TileManager* tm, const Bytes& px) {
  write_rect(tm, 0, 0, tile_manager_width(tm), tile_manager_height(tm), px);
}

inline void write_pixel(TileManager* tm, int x, int y, const Bytes& px) {
  write_rect(tm, x, y, 1, 1, px);
}

// Every pixel of the area set to the one pixel value px.
inline void fill_rect(TileManager* tm, int x, int y, int w, int h, const Bytes& px) {
  Bytes all;
  all.reserve(size_t(w) * h * px.size());
  for (int i = 0; i < w * h; i++) all.insert(all.end(), px.begin(), px.end());
  write_rect(tm, x, y, w, h, all);
}

// Every byte of the area (the whole manager when w or h is negative) set to
// fn(x, y, c).
inline void fill_fn(TileManager* tm, const PixelFn& fn, int x0 = 0, int y0 = 0, int w = -1,
                    int h = -1) {
  if (w < 0) w = tile_manager_width(tm) - x0;
  if (h < 0) h = tile_manager_height(tm) - y0;
  const int bpp = tile_manager_bpp(tm);
  Bytes px(size_t(w) * h * bpp);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int c = 0; c < bpp; c++) px[(size_t(y) * w + x) * bpp + c] = fn(x0 + x, y0 + y, c);
  write_rect(tm, x0, y0, w, h, px);
}

// Number of bytes of the area (the whole manager when w or h is negative)
// that differ from fn(x, y, c).
inline long count_differences(TileManager* tm, const PixelFn& fn, int x0 = 0, int y0 = 0,
                              int w = -1, int h = -1) {
  if (w < 0) w = tile_manager_width(tm) - x0;
  if (h < 0) h = tile_manager_height(tm) - y0;
  const int bpp = tile_manager_bpp(tm);
  const Bytes px = read_rect(tm, x0, y0, w, h);
  long bad = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int c = 0; c < bpp; c++)
        bad += px[(size_t(y) * w + x) * bpp + c] != fn(x0 + x, y0 + y, c);
  return bad;
}

// Every byte of tile n set to value, through a write lock.
inline void fill_tile(TileManager* tm, int n, guchar value) {
  TileLock t = tile_manager_lock(tm, n, true);
  memset(t->data, value, tile_size(t.get()));
}

// Whether every byte of tile n holds value.
inline bool tile_holds(TileManager* tm, int n, guchar value) {
  TileLock t = tile_manager_lock(tm, n, false);
  for (int i = 0; i < tile_size(t.get()); i++)
    if (t->data[i] != value) return false;
  return true;
}

}  // namespace pixel_access
