// The per-stroke tile managers of the paint code (the paint core's and the
// ink pen's): the pre-stroke tiles kept for undo and the one-byte coverage.
// Header-only so that the display-free paint libraries can share it.
#pragma once

#include <string.h>

#include "pixel/tile.h"
#include "pixel/tile_manager.h"

// Shares the tiles of live under the rectangle into saved where saved holds
// none yet, so saved keeps each tile as it was before its first change.
inline void paint_save_stroke_tiles(TileManager* saved, TileManager* live, int x, int y, int w,
                                    int h) {
  for (int ty = y - y % TILE_HEIGHT; ty < y + h; ty += TILE_HEIGHT)
    for (int tx = x - x % TILE_WIDTH; tx < x + w; tx += TILE_WIDTH) {
      Tile* t = tile_manager_get_tile(saved, tx, ty, false, false);
      if (!t || tile_is_valid(t)) continue;
      TileLock l = tile_manager_lock_tile(live, tx, ty, false);
      if (l) tile_manager_map_tile(saved, tx, ty, l.get());
    }
}

// Clears the tiles of tm under the rectangle that are not valid yet (the
// coverage of a stroke starts at 0 where it first reaches).
inline void paint_clear_stroke_tiles(TileManager* tm, int x, int y, int w, int h) {
  for (int ty = y - y % TILE_HEIGHT; ty < y + h; ty += TILE_HEIGHT)
    for (int tx = x - x % TILE_WIDTH; tx < x + w; tx += TILE_WIDTH) {
      Tile* t = tile_manager_get_tile(tm, tx, ty, false, false);
      if (!t || tile_is_valid(t)) continue;
      TileLock lock = tile_manager_lock_tile(tm, tx, ty, true);
      if (lock) memset(tile_data_pointer(lock.get(), 0, 0), 0, size_t(tile_size(lock.get())));
    }
}
