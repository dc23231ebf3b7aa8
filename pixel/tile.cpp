/*
 * Counts the locks and manager slots of each tile, and moves its pixels into and out of memory as
 * those counts change. tile_lock takes a tile out of the cache, loads it and validates it; the
 * last tile_release hands it back to the cache or destroys it. tile_attach and tile_detach keep a
 * tile's list of slots in step with each manager's links array. Tile memory comes from and returns
 * to lists of kept blocks, whose total is weighed against the room the tile cache leaves. The lock
 * balance, the serial count and these lists are shared by all tiles.
 */
#include "pixel/tile.h"

#include <stdlib.h>
#include <string.h>

#include "pixel/tile_cache.h"
#include "pixel/tile_manager.h"
#include "pixel/tile_swap.h"

namespace {
int lock_balance = 0;
guint64 last_serial = 0;  // the count tile_serial's numbers come from

// Kept blocks of whole tiles, one list per bytes per pixel, linked through
// their first bytes.
struct KeptBlock {
  KeptBlock* next;
};
KeptBlock* kept[4] = {};
// Total over the four lists. It must change by the block's exact size on each push and pop, or the
// limit checks drift.
size_t kept_bytes = 0;

#if defined(__SANITIZE_ADDRESS__)
#define KESP_KEEP_TILE_DATA 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESP_KEEP_TILE_DATA 0
#endif
#endif
#ifndef KESP_KEEP_TILE_DATA
#define KESP_KEEP_TILE_DATA 1
#endif

// Picks a list by byte count alone: 64 × 64 × 3 = 12288 gives kept[2], and an edge tile of 32 × 64
// × 2 = 4096 shares kept[0] with whole one-byte tiles. A size such as 40 × 64 × 4 = 10240 is no
// multiple of 4096 and gets null, meaning plain allocation and free.
KeptBlock** kept_list(size_t size) {
  if (!KESP_KEEP_TILE_DATA) return nullptr;
  constexpr size_t whole = TILE_WIDTH * TILE_HEIGHT;
  if (size % whole != 0 || size / whole < 1 || size / whole > 4) return nullptr;
  return &kept[size / whole - 1];
}

TileManager* newest_manager(const Tile* tile) {
  return tile->attachments ? tile->attachments->tm : nullptr;
}

// A tile in no slot has no manager to fill it, so its present contents are accepted as they are.
void validate(Tile* tile) {
  TileManager* tm = newest_manager(tile);
  if (tm)
    tile_manager_validate_tile(tm, tile);
  else
    tile->valid = true;
}
}  // namespace

int tile_lock_balance() { return lock_balance; }

void tile_init(Tile* tile, int bpp) {
  tile->ref_count = 0;
  tile->write_count = 0;
  tile->share_count = 0;
  tile->dirty = false;
  tile->valid = false;
  tile->serial = ++last_serial;
  for (int i = 0; i < TILE_HEIGHT; i++) tile->rowhint[i] = ROW_HINT_UNKNOWN;
  tile->hints_unknown = true;
  tile->data = nullptr;
  // Any smaller edge size must be set before memory is taken: tile_data_free works out the block's
  // size, and so its list, from these fields.
  tile->ewidth = TILE_WIDTH;
  tile->eheight = TILE_HEIGHT;
  tile->bpp = bpp;
  tile->swap_num = 1;
  tile->swap_offset = -1;
  tile->attachments = nullptr;
  tile->cache_next = nullptr;
  tile->cache_prev = nullptr;
  tile->cache_list = TILE_CACHE_NONE;
}

void tile_lock(Tile* tile) {
  lock_balance++;
  tile->ref_count++;
  // Leaving the cache on the first lock keeps eviction from freeing data that a holder points
  // into. Later locks find the tile already out.
  if (tile->ref_count == 1 && tile->cache_list != TILE_CACHE_NONE) tile_cache_remove(tile);
  // Data comes before validation, because validating fills the tile's memory.
  if (!tile->data) tile_swap_in(tile);
  if (!tile->valid) validate(tile);
}

void tile_release(Tile* tile, bool dirty) {
  lock_balance--;
  tile->ref_count--;
  if (dirty) {
    // tile_lock doesn't raise this count, so dirty may be passed only for a lock that was counted
    // as a write when it was taken.
    tile->write_count--;
    tile_mark_changed(tile);
    tile_reset_row_hints(tile);
  }
  // Pointers into the data end with the last lock: the insert may write the tile out and free its
  // memory at once.
  if (tile->ref_count == 0) {
    if (tile->share_count == 0)
      tile_destroy(tile);
    else
      tile_cache_insert(tile);
  }
}

void tile_alloc(Tile* tile) {
  // Zeroed, so that fresh pixels are deterministic and no stale heap bytes
  // ever reach a plug-in.
  if (tile->data) return;
  tile->data = tile_data_new(tile);
  memset(tile->data, 0, size_t(tile_size(tile)));
}

void tile_alloc_uninitialised(Tile* tile) {
  if (!tile->data) tile->data = tile_data_new(tile);
}

// A reused block still holds old pixels, with a list link over its first bytes, so the caller must
// fill or clear it.
guchar* tile_data_new(const Tile* tile) {
  const size_t size = size_t(tile_size(tile));
  if (KeptBlock** list = kept_list(size)) {
    if (KeptBlock* b = *list) {
      *list = b->next;
      kept_bytes -= size;
      return reinterpret_cast<guchar*>(b);
    }
  }
  // On a cache line, so that a tile row of 64 pixels of 4 or 1 bytes fills
  // whole lines and the row calls' copies never split one.
  void* p = nullptr;
  // g_error ends the program, so callers get no null to check for.
  if (posix_memalign(&p, 64, size ? size : 1) != 0) g_error("out of memory for a tile");
  return static_cast<guchar*>(p);
}

void tile_data_free(Tile* tile) {
  if (!tile->data) return;
  const size_t size = size_t(tile_size(tile));
  KeptBlock** list = kept_list(size);
  // With 10000 bytes of room and 4096 kept, another 4096 fits (8192) and is kept; a third would
  // make 12288 and is freed.
  if (list && kept_bytes + size <= tile_cache_room()) {
    auto* b = reinterpret_cast<KeptBlock*>(tile->data);
    b->next = *list;
    *list = b;
    kept_bytes += size;
  } else {
    free(tile->data);  // made by posix_memalign
  }
  tile->data = nullptr;
}

void tile_data_trim(size_t room) {
  for (KeptBlock*& list : kept) {
    // list refers to the array element itself, so its distance from kept gives the bytes per pixel
    // less one: kept[2] holds blocks of 3 × 4096 bytes.
    const size_t size = size_t(&list - kept + 1) * TILE_WIDTH * TILE_HEIGHT;
    while (list && kept_bytes > room) {
      KeptBlock* b = list;
      list = b->next;
      free(b);
      kept_bytes -= size;
    }
  }
}

size_t tile_data_kept() { return kept_bytes; }

void tile_destroy(Tile* tile) {
  if (tile->ref_count > 0) {
    g_warning("tried to destroy a ref'd tile");
    return;
  }
  if (tile->share_count > 0) {
    g_warning("tried to destroy an attached tile");
    return;
  }
  // The cache links tiles through their own records and subtracts their size, so the tile must
  // leave it before the record is freed.
  if (tile->cache_list != TILE_CACHE_NONE) tile_cache_remove(tile);
  tile_data_free(tile);
  if (tile->swap_offset != -1) tile_swap_delete(tile);
  g_free(tile);
}

int tile_size(const Tile* tile) { return tile->ewidth * tile->eheight * tile->bpp; }
int tile_ewidth(const Tile* tile) { return tile->ewidth; }
int tile_eheight(const Tile* tile) { return tile->eheight; }
int tile_bpp(const Tile* tile) { return tile->bpp; }
bool tile_is_valid(const Tile* tile) { return tile->valid; }
void tile_mark_valid(Tile* tile) { tile->valid = true; }
guint64 tile_serial(const Tile* tile) { return tile->serial; }
void tile_mark_changed(Tile* tile) { tile->serial = ++last_serial; }

int tile_get_row_hint(const Tile* tile, int row) { return tile->rowhint[row]; }
void tile_set_row_hint(Tile* tile, int row, int value) {
  tile->rowhint[row] = value;
  // Without this, tile_reset_row_hints would return early after a write and leave a stale hint
  // standing.
  if (value != ROW_HINT_UNKNOWN) tile->hints_unknown = false;
}

void tile_reset_row_hints(Tile* tile) {
  // Mostly reset already by the tile's previous write: a run of row writes
  // would otherwise store 256 bytes of hints per tile beside each row's
  // pixels, and those stores queue with the pixels'.
  if (tile->hints_unknown) return;
  for (int i = 0; i < tile->eheight; i++) tile->rowhint[i] = ROW_HINT_UNKNOWN;
  tile->hints_unknown = true;
}

guchar* tile_data_pointer(Tile* tile, int xoff, int yoff) {
  // Rows are ewidth pixels apart, not 64: in a tile 40 wide with 4 bytes per pixel, pixel (3, 2)
  // lies at (2 × 40 + 3) × 4 = 332.
  return tile->data + (size_t(yoff) * tile->ewidth + xoff) * tile->bpp;
}

void tile_attach(Tile* tile, TileManager* tm, int tile_num) {
  // Fix the pixels before a second manager can see them; the validate
  // procedure needs the tile in memory, so it runs under a lock.
  if (tile->share_count > 0 && !tile->valid) {
    // Done before the new record goes in, because validation asks the newest attachment's manager,
    // which would otherwise be tm. The share count is above 0, so the release can't destroy the
    // tile.
    tile_lock(tile);
    tile_release(tile, false);
  }
  tile->share_count++;
  auto* a = g_new(TileAttachment, 1);
  a->next = tile->attachments;
  a->prev = nullptr;
  a->tile = tile;
  a->tile_num = tile_num;
  a->tm = tm;
  if (a->next) a->next->prev = a;
  tile->attachments = a;
  // Slots outside the array, or of a manager without links, get no entry; tile_detach finds those
  // by walking the list.
  if (tm && tm->links && tile_num >= 0 && tile_num < tm->ntile_rows * tm->ntile_cols)
    tm->links[tile_num] = a;
}

void tile_detach(Tile* tile, TileManager* tm, int tile_num) {
  const bool indexed =
      tm && tm->links && tile_num >= 0 && tile_num < tm->ntile_rows * tm->ntile_cols;
  TileAttachment* a = indexed ? tm->links[tile_num] : nullptr;
  // The indexed record is used only if it matches tile, manager and slot; otherwise the tile's own
  // list is searched.
  if (!a || a->tile != tile || a->tm != tm || a->tile_num != tile_num) {
    a = tile->attachments;
    while (a && !(a->tm == tm && a->tile_num == tile_num)) a = a->next;
  }
  if (!a) {
    g_warning("Tried to detach a nonattached tile");
    return;
  }
  if (a->prev)
    a->prev->next = a->next;
  else
    tile->attachments = a->next;
  if (a->next) a->next->prev = a->prev;
  // Cleared only while it still points at this record, so an entry for another tile put in the
  // same slot survives.
  if (indexed && tm->links[tile_num] == a) tm->links[tile_num] = nullptr;
  g_free(a);
  tile->share_count--;
  // A tile still locked here lives on without a slot until its last tile_release destroys it.
  if (tile->share_count == 0 && tile->ref_count == 0) tile_destroy(tile);
}
