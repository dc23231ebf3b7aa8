#include "pixel/tile_cache.h"

#include "base/settings.h"
#include "pixel/tile_swap.h"

namespace {
struct TileList {
  Tile* first = nullptr;
  Tile* last = nullptr;
};

bool initialised = false;
TileList clean_list;
TileList dirty_list;
size_t cur_cache_size = 0;
size_t cur_cache_dirty = 0;
size_t max_cache_size = 0;
guint idle_writer_id = 0;
// The "no room" warning is given once until room is found again.
bool room_warned = false;

TileList* list_of(TileCacheList which) {
  return which == TILE_CACHE_CLEAN ? &clean_list : which == TILE_CACHE_DIRTY ? &dirty_list : nullptr;
}

void init() {
  if (initialised) return;
  initialised = true;
  clean_list = {};
  dirty_list = {};
  cur_cache_size = 0;
  cur_cache_dirty = 0;
  max_cache_size = tile_cache_size;
  room_warned = false;
  idle_writer_id = g_timeout_add(250, tile_cache_idle_write, nullptr);
}

void unlink(Tile* tile) {
  TileList* list = list_of(tile->cache_list);
  if (tile->cache_prev)
    tile->cache_prev->cache_next = tile->cache_next;
  else
    list->first = tile->cache_next;
  if (tile->cache_next)
    tile->cache_next->cache_prev = tile->cache_prev;
  else
    list->last = tile->cache_prev;
  if (tile->cache_list == TILE_CACHE_DIRTY) cur_cache_dirty -= tile_size(tile);
  tile->cache_next = tile->cache_prev = nullptr;
  tile->cache_list = TILE_CACHE_NONE;
}

void append(Tile* tile, TileCacheList which) {
  TileList* list = list_of(which);
  tile->cache_list = which;
  tile->cache_next = nullptr;
  tile->cache_prev = list->last;
  if (list->last)
    list->last->cache_next = tile;
  else
    list->first = tile;
  list->last = tile;
  if (which == TILE_CACHE_DIRTY) cur_cache_dirty += tile_size(tile);
}

bool needs_write(const Tile* tile) { return tile->dirty || tile->swap_offset == -1; }

void warn_no_room() {
  if (room_warned) return;
  room_warned = true;
  g_warning("cache: unable to find room for a tile");
}
}  // namespace

void tile_cache_insert(Tile* tile) {
  init();
  if (!tile->data) return;

  if (tile->cache_list != TILE_CACHE_NONE) {
    unlink(tile);
  } else {
    bool room = true;
    while (max_cache_size < cur_cache_size + TILE_CACHE_RESERVE) {
      if (!tile_cache_evict_one()) {
        room = false;
        break;
      }
    }
    if (!room && cur_cache_size == 0) {
      // A limit below one tile: the tile is written out at once instead of
      // being kept outside the cache, where memory would grow unbounded.
      if (!needs_write(tile) || tile_swap_out(tile)) {
        tile_data_free(tile);
        return;
      }
    }
    if (room)
      room_warned = false;
    else
      warn_no_room();  // cached past the limit: dropping it would lose pixels
    cur_cache_size += tile_size(tile);
    // Kept tile memory gives way to cached tiles.
    if (tile_data_kept() > tile_cache_room()) tile_data_trim(tile_cache_room());
  }
  append(tile, needs_write(tile) ? TILE_CACHE_DIRTY : TILE_CACHE_CLEAN);
}

void tile_cache_remove(Tile* tile) {
  init();
  if (tile->cache_list == TILE_CACHE_NONE) return;
  cur_cache_size -= tile_size(tile);
  unlink(tile);
}

bool tile_cache_touch_run(Tile* const* tiles, int n, bool write) {
  if (!initialised) return false;
  // Each release would insert with the cache one tile smaller than now.
  if (max_cache_size < cur_cache_size + TILE_CACHE_RESERVE) return false;
  // The run's last tile seen on each list; each must be followed by the next
  // one seen on the same list, and the last one seen must end it. Moving
  // those tiles to the end of their list one by one in this order then
  // leaves the list as it is.
  Tile* prev[3] = {nullptr, nullptr, nullptr};
  bool released_into_cache = false;
  for (int i = 0; i < n; i++) {
    const Tile* t = tiles[i];
    if (!t || !t->data || !t->valid) return false;
    if (write && t->share_count > 1) return false;
    if (t->ref_count > 0) continue;  // locked: its pair leaves the cache alone
    const TileCacheList list = t->cache_list;
    if (list == TILE_CACHE_NONE || (write && list != TILE_CACHE_DIRTY)) return false;
    if (prev[list] && prev[list]->cache_next != t) return false;
    prev[list] = const_cast<Tile*>(t);
    released_into_cache = true;
  }
  for (Tile* last : prev)
    if (last && last->cache_next) return false;
  if (released_into_cache) {
    // What a release into the cache with room to spare does besides.
    room_warned = false;
    if (tile_data_kept() > tile_cache_room()) tile_data_trim(tile_cache_room());
  }
  if (write) {
    for (int i = 0; i < n; i++) {
      Tile* t = tiles[i];
      t->dirty = true;
      tile_mark_changed(t);
      tile_reset_row_hints(t);
    }
  }
  return true;
}

bool tile_cache_evict_one() {
  init();
  Tile* tile = clean_list.first ? clean_list.first : dirty_list.first;
  if (!tile) return false;
  tile_cache_remove(tile);
  if (needs_write(tile) && !tile_swap_out(tile)) {
    // The only copy of these pixels is in memory: keep it cached.
    cur_cache_size += tile_size(tile);
    append(tile, TILE_CACHE_DIRTY);
    return false;
  }
  tile_data_free(tile);
  return true;
}

gboolean tile_cache_idle_write(gpointer) {
  init();
  if (2 * cur_cache_dirty < max_cache_size) return TRUE;
  Tile* tile = dirty_list.first;
  if (!tile) return TRUE;
  bool written = tile_swap_out(tile);
  unlink(tile);
  // A failed write keeps the tile on the dirty list, at its end.
  append(tile, written ? TILE_CACHE_CLEAN : TILE_CACHE_DIRTY);
  return TRUE;
}

size_t tile_cache_room() {
  if (!initialised || cur_cache_size >= max_cache_size) return 0;
  return max_cache_size - cur_cache_size;
}

size_t tile_cache_current_size() { return cur_cache_size; }
size_t tile_cache_dirty_size() { return cur_cache_dirty; }
size_t tile_cache_max_size() {
  init();
  return max_cache_size;
}

Tile* tile_cache_head(TileCacheList which) {
  TileList* list = list_of(which);
  return list ? list->first : nullptr;
}

void tile_cache_reset() {
  if (!initialised) return;
  while (clean_list.first) tile_cache_remove(clean_list.first);
  while (dirty_list.first) tile_cache_remove(dirty_list.first);
  if (idle_writer_id) g_source_remove(idle_writer_id);
  idle_writer_id = 0;
  initialised = false;
  tile_data_trim(0);
}
