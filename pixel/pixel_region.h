// Pixel regions and the pixel processor.
//
// A PixelRegion is a rectangular window onto a tile manager (a tile region)
// or onto a plain buffer (a buffer region: tiles null, data set by its owner
// to the pixel at (x, y), rowstride its row length). One to four regions of
// equal size are registered together and walked portion by portion: each
// portion lies inside one tile of every tile region, so its rows are plain
// memory with a row stride. Portions go left to right in bands from top to
// bottom.
//
// The typical loop:
//   PixelRegion src, dest;
//   pixel_region_init(&src, tm1, x, y, w, h, false);
//   pixel_region_init(&dest, tm2, x, y, w, h, true);
//   for (auto* pr = pixel_regions_register(2, &src, &dest); pr;
//        pr = pixel_regions_process(pr))
//     ... src.data, src.rowstride, src.w, src.h, src.bytes ...
// A loop that leaves early calls pixel_regions_process_stop, or tiles stay
// locked. While an iteration runs each tile region holds one lock on its
// current tile; when it ends or stops the data pointer of every tile region
// is null again. A region registered with a data pointer is a buffer region
// (its tiles are cleared).
#pragma once

#include <glib.h>

#include <type_traits>

#include "pixel/tile.h"
#include "pixel/tile_manager.h"

struct PixelRegion {
  guchar* data = nullptr;       // first byte of the current portion
  TileManager* tiles = nullptr; // null for a buffer region
  Tile* curtile = nullptr;      // tile locked for the current portion
  int offx = 0, offy = 0;       // portion's first pixel inside curtile
  int rowstride = 0;
  int x = 0, y = 0;             // current portion's top-left pixel
  int w = 0, h = 0;             // region size; during iteration the portion's
  int bytes = 0;
  bool dirty = false;           // written: tiles fetched for writing, released dirty
  int process_count = 0;
};

struct PixelRegionIterator;

// A tile region over tm: bytes = tm's bpp, the given window and dirty flag.
void pixel_region_init(PixelRegion* pr, TileManager* tm, int x, int y, int w, int h, bool dirty);
// Moves and resizes the window; a data pointer moves along.
void pixel_region_resize(PixelRegion* pr, int x, int y, int w, int h);

// Starts a joint iteration over the first count regions (null ones take no
// part; at least one must be non-null). None when count <= 0 or the area is
// empty; otherwise every region is set to the first portion.
PixelRegionIterator* pixel_regions_register_array(int count, PixelRegion* const* regions);
template <typename... R>
PixelRegionIterator* pixel_regions_register(int count, R... regions) {
  PixelRegion* list[] = {static_cast<PixelRegion*>(regions)..., nullptr};
  if (count > int(sizeof...(R))) count = int(sizeof...(R));
  return pixel_regions_register_array(count, list);
}

// Releases the current portion and moves every region to the next; none
// (and the iterator freed) when the area is done.
PixelRegionIterator* pixel_regions_process(PixelRegionIterator* iter);
// Ends an iteration early: releases the current tiles, frees the iterator.
void pixel_regions_process_stop(PixelRegionIterator* iter);

// The pixel processor's core: calls func(closure, snapshots) once per
// portion, with private copies of the regions (null for null regions) that
// func may change freely. A count outside 1..4 logs "pixel_regions_real_
// process_parallel: Bad number of regions %d\n" and does nothing.
using PixelPortionFunc = void (*)(void* closure, PixelRegion** regions);
void pixel_regions_process_parallel_array(PixelPortionFunc func, void* closure, int count,
                                          PixelRegion* const* regions);

// pixel_regions_process_parallel(func, data, count, regions…): calls
// func(data, region 1, …, region n) once per portion.
namespace pixel_region_detail {
template <typename F, typename D>
struct Call {
  F func;
  D* data;
};
}  // namespace pixel_region_detail

template <typename D>
void pixel_regions_process_parallel(void (*func)(D*, PixelRegion*),
                                    std::type_identity_t<D>* data, int count, PixelRegion* r1) {
  using CallT = pixel_region_detail::Call<decltype(func), D>;
  CallT c{func, data};
  PixelRegion* list[] = {r1};
  pixel_regions_process_parallel_array(
      [](void* cl, PixelRegion** r) {
        auto* k = static_cast<CallT*>(cl);
        k->func(k->data, r[0]);
      },
      &c, count, list);
}

template <typename D>
void pixel_regions_process_parallel(void (*func)(D*, PixelRegion*, PixelRegion*),
                                    std::type_identity_t<D>* data, int count, PixelRegion* r1,
                                    PixelRegion* r2) {
  using CallT = pixel_region_detail::Call<decltype(func), D>;
  CallT c{func, data};
  PixelRegion* list[] = {r1, r2};
  pixel_regions_process_parallel_array(
      [](void* cl, PixelRegion** r) {
        auto* k = static_cast<CallT*>(cl);
        k->func(k->data, r[0], r[1]);
      },
      &c, count, list);
}

template <typename D>
void pixel_regions_process_parallel(void (*func)(D*, PixelRegion*, PixelRegion*, PixelRegion*),
                                    std::type_identity_t<D>* data, int count, PixelRegion* r1,
                                    PixelRegion* r2, PixelRegion* r3) {
  using CallT = pixel_region_detail::Call<decltype(func), D>;
  CallT c{func, data};
  PixelRegion* list[] = {r1, r2, r3};
  pixel_regions_process_parallel_array(
      [](void* cl, PixelRegion** r) {
        auto* k = static_cast<CallT*>(cl);
        k->func(k->data, r[0], r[1], r[2]);
      },
      &c, count, list);
}

template <typename D>
void pixel_regions_process_parallel(
    void (*func)(D*, PixelRegion*, PixelRegion*, PixelRegion*, PixelRegion*),
    std::type_identity_t<D>* data, int count, PixelRegion* r1, PixelRegion* r2,
    PixelRegion* r3, PixelRegion* r4) {
  using CallT = pixel_region_detail::Call<decltype(func), D>;
  CallT c{func, data};
  PixelRegion* list[] = {r1, r2, r3, r4};
  pixel_regions_process_parallel_array(
      [](void* cl, PixelRegion** r) {
        auto* k = static_cast<CallT*>(cl);
        k->func(k->data, r[0], r[1], r[2], r[3]);
      },
      &c, count, list);
}

// Rows and columns of the region's tile manager, crossing tile edges.
// Coordinates are the manager's, not the window's; callers keep the span
// inside the manager.
// get_row copies pixels x, x + subsample, … below x + width of row y into
// buf (bytes per pixel each); set_row writes width pixels of row y from x.
void pixel_region_get_row(PixelRegion* pr, int x, int y, int width, guchar* buf, int subsample);
void pixel_region_set_row(PixelRegion* pr, int x, int y, int width, const guchar* buf);
// The same downwards along column x.
void pixel_region_get_col(PixelRegion* pr, int x, int y, int height, guchar* buf, int subsample);
void pixel_region_set_col(PixelRegion* pr, int x, int y, int height, const guchar* buf);

// How set_row stores whole cache lines of tile memory; the bytes and the
// tile cache's bookkeeping are the same either way. ROW_STORES_AUTOMATIC
// writes them past the processor's cache when the manager is larger than its
// last level (see pixel_region_streams_rows), plain stores otherwise; the
// other two force one form (a test switch, like paint_funcs_use_avx2).
enum RowStoreForm { ROW_STORES_AUTOMATIC = 0, ROW_STORES_PLAIN = 1, ROW_STORES_STREAMING = 2 };
void pixel_region_use_row_stores(RowStoreForm form);
// Whether set_row on tm writes whole lines past the cache under the current
// form; false for a null manager.
bool pixel_region_streams_rows(const TileManager* tm);
