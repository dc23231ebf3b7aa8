#include "pixel/tile_manager.h"

#include <string.h>

#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "pixel/tile_cache.h"
#include "pixel/tile_swap.h"

// The half-size copy (see tile_manager_half_area): rows of (width + 1) / 2
// pixels; per tile the serial it had when its part was copied and the one
// it had at the call before (0: none).
struct TileHalfCopy {
  int rowstride = 0;
  guchar* data = nullptr;
  std::vector<guint64> copied;
  std::vector<guint64> seen;
};

namespace {
int ntiles(const TileManager* tm) { return tm->ntile_rows * tm->ntile_cols; }

void free_half(TileManager* tm) {
  if (!tm->half) return;
  g_free(tm->half->data);
  delete tm->half;
  tm->half = nullptr;
}

Tile* tile_new(int bpp) {
  Tile* tile = g_new(Tile, 1);
  tile_init(tile, bpp);
  return tile;
}

// A fresh tile of the same size as `tile`: no pixels, not valid.
Tile* tile_new_like(const Tile* tile) {
  Tile* fresh = tile_new(tile->bpp);
  fresh->ewidth = tile->ewidth;
  fresh->eheight = tile->eheight;
  return fresh;
}

// The tile of slot num, made and attached.
Tile* make_slot(TileManager* tm, int num) {
  Tile* t = tile_new(tm->bpp);
  tile_attach(t, tm, num);
  if (num % tm->ntile_cols == tm->ntile_cols - 1)
    t->ewidth = tm->width - (tm->ntile_cols - 1) * TILE_WIDTH;
  if (num / tm->ntile_cols == tm->ntile_rows - 1)
    t->eheight = tm->height - (tm->ntile_rows - 1) * TILE_HEIGHT;
  tm->tiles[num] = t;
  return t;
}

void create_grid(TileManager* tm) {
  int n = ntiles(tm);
  tm->tiles = g_new0(Tile*, n > 0 ? n : 1);
  tm->links = g_new0(TileAttachment*, n > 0 ? n : 1);
  if (tm->sparse) return;
  for (int num = 0; num < n; num++) make_slot(tm, num);
}

Tile* slot_tile(TileManager* tm, int num) {
  Tile* t = tm->tiles[num];
  return t ? t : make_slot(tm, num);
}

// The slot number of tile in this manager, or -1.
int slot_of(const TileManager* tm, const Tile* tile) {
  for (const TileAttachment* a = tile->attachments; a; a = a->next)
    if (a->tm == tm) return a->tile_num;
  return -1;
}

void replace_in_slot(TileManager* tm, int n, Tile* old_tile, Tile* new_tile) {
  // A tile put over itself stays as it is (detaching it first could
  // destroy it).
  if (old_tile == new_tile) return;
  // The old one out first, so that the slot's record is found at once.
  tm->tiles[n] = new_tile;
  tile_detach(old_tile, tm, n);
  tile_attach(new_tile, tm, n);
}
}  // namespace

TileManager* tile_manager_new(int width, int height, int bpp) {
  auto* tm = g_new0(TileManager, 1);
  tm->width = width;
  tm->height = height;
  tm->bpp = bpp;
  tm->ntile_rows = (height + TILE_HEIGHT - 1) / TILE_HEIGHT;
  tm->ntile_cols = (width + TILE_WIDTH - 1) / TILE_WIDTH;
  return tm;
}

TileManager* tile_manager_new_sparse(int width, int height, int bpp) {
  TileManager* tm = tile_manager_new(width, height, bpp);
  tm->sparse = true;
  return tm;
}

void tile_manager_destroy(TileManager* tm) {
  if (!tm) return;
  if (tm->tiles) {
    int n = ntiles(tm);
    for (int i = 0; i < n; i++)
      if (tm->tiles[i]) tile_detach(tm->tiles[i], tm, i);
    g_free(tm->tiles);
    g_free(tm->links);
  }
  free_half(tm);
  g_free(tm);
}

void tile_manager_set_validate_proc(TileManager* tm, TileValidateProc proc) {
  tm->validate_proc = proc;
}
void tile_manager_set_user_data(TileManager* tm, gpointer user_data) { tm->user_data = user_data; }
gpointer tile_manager_get_user_data(const TileManager* tm) { return tm->user_data; }
int tile_manager_width(const TileManager* tm) { return tm->width; }
int tile_manager_height(const TileManager* tm) { return tm->height; }
int tile_manager_bpp(const TileManager* tm) { return tm->bpp; }

int tile_manager_tile_number(const TileManager* tm, int x, int y) {
  if (x < 0 || x >= tm->width || y < 0 || y >= tm->height) return -1;
  return (y / TILE_HEIGHT) * tm->ntile_cols + (x / TILE_WIDTH);
}

Tile* tile_manager_get_tile(TileManager* tm, int x, int y, bool want_read, bool want_write) {
  int n = tile_manager_tile_number(tm, x, y);
  if (n < 0) return nullptr;
  return tile_manager_get(tm, n, want_read, want_write);
}

Tile* tile_manager_get(TileManager* tm, int tile_num, bool want_read, bool want_write) {
  if (tile_num < 0 || tile_num >= ntiles(tm)) return nullptr;
  if (!tm->tiles) create_grid(tm);
  if (want_write && !want_read) g_warning("WRITE-ONLY TILE... OUCHIE");
  Tile* tile = slot_tile(tm, tile_num);
  if (!want_read) return tile;

  if (want_write) {
    if (tile->share_count > 1) {
      Tile* copy = tile_new_like(tile);
      copy->valid = tile->valid;
      copy->data = tile_data_new(copy);
      for (int row = copy->eheight - 1; row >= 0; row--) copy->rowhint[row] = tile->rowhint[row];
      copy->hints_unknown = tile->hints_unknown;
      // A swapped-out original is brought in for the copy only.
      const bool swapped_out = !tile->data;
      if (swapped_out) tile_lock(tile);
      memcpy(copy->data, tile->data, tile_size(copy));
      if (swapped_out) tile_release(tile, false);
      replace_in_slot(tm, tile_num, tile, copy);
      tile = copy;
    }
    tile->write_count++;
    tile->dirty = true;
  }
  tile_lock(tile);
  return tile;
}

TileLock tile_manager_lock_for_overwrite(TileManager* tm, int tile_num) {
  Tile* tile = tile_manager_get(tm, tile_num, false, false);
  if (!tile) return {};
  // Only a tile of this slot alone: a shared one is copied by the write lock.
  if (!tile->data && tile->swap_offset == -1 && tile->share_count == 1 && tile->ref_count == 0)
    tile_alloc_uninitialised(tile);
  return tile_manager_lock(tm, tile_num, true);
}

void tile_manager_validate_tile(TileManager* tm, Tile* tile) {
  tile->valid = true;
  if (tm->validate_proc) tm->validate_proc(tm, tile);
  tile_mark_changed(tile);
}

void tile_manager_invalidate_tile(TileManager* tm, int x, int y) {
  int n = tile_manager_tile_number(tm, x, y);
  if (n < 0 || !tm->tiles) return;
  Tile* tile = tm->tiles[n];
  if (!tile || !tile->valid) return;  // a slot never made holds nothing
  if (tile->share_count > 1) {
    replace_in_slot(tm, n, tile, tile_new_like(tile));
    return;  // fresh: not valid, no data, no swap space
  }
  tile->valid = false;
  tile_mark_changed(tile);
  tile_reset_row_hints(tile);
  // A locked tile keeps its memory for its holders; its next lock validates
  // it again.
  if (tile->ref_count > 0) return;
  if (tile->cache_list != TILE_CACHE_NONE) tile_cache_remove(tile);
  tile_data_free(tile);
  if (tile->swap_offset != -1) tile_swap_delete(tile);
}

void tile_manager_map_tile(TileManager* tm, int x, int y, Tile* tile) {
  const int n = tile_manager_tile_number(tm, x, y);
  if (n < 0) {
    g_warning("tile_manager_map_tile: tile co-ord out of range.");
    return;
  }
  tile_manager_map(tm, n, tile);
}

void tile_manager_map(TileManager* tm, int tile_num, Tile* tile) {
  if (tile_num < 0 || tile_num >= ntiles(tm)) {
    g_warning("tile_manager_map: tile out of range.");
    return;
  }
  if (!tm->tiles) {
    g_warning("tile_manager_map: empty tile level - init'ing.");
    create_grid(tm);
  }
  Tile* old_tile = slot_tile(tm, tile_num);
  if (tile->ewidth != old_tile->ewidth || tile->eheight != old_tile->eheight ||
      tile->bpp != old_tile->bpp) {
    // A tile of another size in this slot would break every later access.
    g_warning("tile_manager_map: nonconformant map (%p -> %p)", (void*)tile, (void*)old_tile);
    return;
  }
  replace_in_slot(tm, tile_num, old_tile, tile);
}

void tile_manager_map_over_tile(TileManager* tm, Tile* tile, Tile* srctile) {
  int n = slot_of(tm, tile);
  if (n < 0) {
    g_warning("tile_manager_map_over_tile: tile not attached to manager");
    return;
  }
  tile_manager_map(tm, n, srctile);
}

void tile_manager_get_tile_coordinates(TileManager* tm, Tile* tile, int* x, int* y) {
  int n = slot_of(tm, tile);
  if (n < 0) {
    g_warning("tile_manager_get_tile_coordinates: tile not attached to manager");
    return;
  }
  *x = TILE_WIDTH * (n % tm->ntile_cols);
  *y = TILE_HEIGHT * (n / tm->ntile_cols);
}

namespace {

// The even pixels of the tile's even rows, into the copy.
void copy_half_of_tile(TileHalfCopy* half, Tile* tile, int tx, int ty) {
  const int bpp = tile->bpp;
  const int w = (tile->ewidth + 1) / 2, h = (tile->eheight + 1) / 2;
  guchar* dest = half->data + size_t(ty) * (TILE_HEIGHT / 2) * half->rowstride +
                 size_t(tx) * (TILE_WIDTH / 2) * bpp;
  const size_t src_row = size_t(tile->ewidth) * bpp;
  for (int r = 0; r < h; r++, dest += half->rowstride) {
    const guchar* s = tile->data + 2 * r * src_row;
    if (bpp == 4) {
      int i = 0;
#if defined(__SSE2__)
      // Four even pixels from eight, while all eight lie in the row.
      for (; 2 * i + 8 <= tile->ewidth; i += 4) {
        const __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(s + 8 * i));
        const __m128 b = _mm_loadu_ps(reinterpret_cast<const float*>(s + 8 * i + 16));
        _mm_storeu_ps(reinterpret_cast<float*>(dest + 4 * i), _mm_shuffle_ps(a, b, 0x88));
      }
#endif
      for (; i < w; i++) memcpy(dest + 4 * i, s + 8 * i, 4);
    } else {
      for (int i = 0; i < w; i++) memcpy(dest + i * bpp, s + 2 * i * bpp, size_t(bpp));
    }
  }
}

}  // namespace

const guchar* tile_manager_half_area(TileManager* tm, int x, int y, int w, int h,
                                     int* rowstride) {
  const int hw = (tm->width + 1) / 2, hh = (tm->height + 1) / 2;
  if (tm->sparse || w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > hw || y + h > hh)
    return nullptr;
  if (!tm->half) {
    const size_t bytes = size_t(hw) * size_t(hh) * size_t(tm->bpp);
    if (bytes > tile_cache_max_size() / 4) return nullptr;
    auto half = std::make_unique<TileHalfCopy>();
    half->data = static_cast<guchar*>(g_try_malloc(bytes));
    if (!half->data) return nullptr;
    half->rowstride = hw * tm->bpp;
    half->copied.assign(size_t(ntiles(tm)), 0);
    half->seen.assign(size_t(ntiles(tm)), 0);
    tm->half = half.release();
  }
  if (!tm->tiles) create_grid(tm);
  TileHalfCopy* half = tm->half;
  // Copy pixels x..x+w-1 come from source columns 2x..2(x+w-1).
  const int tx0 = 2 * x / TILE_WIDTH, tx1 = 2 * (x + w - 1) / TILE_WIDTH;
  const int ty0 = 2 * y / TILE_HEIGHT, ty1 = 2 * (y + h - 1) / TILE_HEIGHT;
  bool ready = true;
  for (int ty = ty0; ty <= ty1; ty++)
    for (int tx = tx0; tx <= tx1; tx++) {
      const size_t n = size_t(ty * tm->ntile_cols + tx);
      Tile* tile = tm->tiles[n];
      // Open for writing, not valid yet, or changed since the call before:
      // the caller reads the tile itself this time.
      const bool steady = tile && tile->valid && tile->write_count == 0;
      if (steady && tile->serial == half->copied[n]) continue;
      if (!steady || tile->serial != half->seen[n]) {
        half->seen[n] = steady ? tile->serial : 0;
        ready = false;
        continue;
      }
      TileLock lock = tile_manager_lock(tm, int(n), false);
      copy_half_of_tile(half, tile, tx, ty);
      half->copied[n] = tile->serial;
    }
  if (!ready) return nullptr;
  *rowstride = half->rowstride;
  return half->data;
}
