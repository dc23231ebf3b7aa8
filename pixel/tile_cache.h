// The tile cache: bounds the memory held by unlocked tiles.
//
// A tile whose last lock goes is appended to one of two oldest-first lists:
// clean (its data equals its swap copy) or dirty (no swap copy yet, or
// changed since). When the cached data would pass the limit ("tile-cache-size",
// read once when the cache first initialises) the oldest tiles are written to
// swap as needed and their memory is freed, clean ones first. A 250 ms
// timeout on the default main context writes dirty tiles out in the
// background once dirty data reaches half the limit.
//
// No pixels are ever dropped: a tile that cannot be written to swap keeps its
// memory and stays cached, even past the limit.
//
// One cache for the whole program; single-threaded.
#pragma once

#include <glib.h>
#include <stddef.h>

#include "pixel/tile.h"

// Bytes kept free on every insertion: one 64 × 64 tile of 4 bytes.
#define TILE_CACHE_RESERVE 16384

// Called by tile_release when the last lock of an attached tile goes.
void tile_cache_insert(Tile* tile);
// Takes a tile out of the cache; nothing for a tile that is not in it.
void tile_cache_remove(Tile* tile);
// A run of lock-and-release pairs that changes nothing in the cache: when
// locking and releasing tiles[0..n-1] one after another (for writing when
// write) would leave every list, size and count as it is, does what those
// pairs would still do (a write marks each tile dirty and resets its row
// hints) and returns true; the caller may then read or write the tiles' data
// as it would under those locks, before anything else touches a tile.
// Otherwise changes nothing and returns false, and the caller locks.
// That holds when every tile is in memory and valid, not shared when
// written, and either locked already or cached (on the dirty list when
// written) with the run's cached tiles of each list being that list's last,
// in order — as after the same run went through once — and room for each
// release, so that none would evict.
bool tile_cache_touch_run(Tile* const* tiles, int n, bool write);
// Frees the memory of the oldest cached tile (writing it to swap first when
// needed). False when the cache is empty or the write failed (the tile then
// stays cached).
[[nodiscard]] bool tile_cache_evict_one();
// The background writer: writes at most one dirty tile. Always returns TRUE
// (call again).
gboolean tile_cache_idle_write(gpointer data = nullptr);

// Bytes the limit leaves beside the cached tiles; 0 before the cache is
// first used. Kept tile memory (tile_data_free) stays within it.
size_t tile_cache_room();

// Sizes in bytes, for reports and tests.
size_t tile_cache_current_size();
size_t tile_cache_dirty_size();
size_t tile_cache_max_size();
// Oldest tile of a list (then follow cache_next); null when empty.
Tile* tile_cache_head(TileCacheList list);

// Returns the cache to its uninitialised state so that the next use reads
// "tile-cache-size" again and starts a new timer. Cached tiles leave the
// cache (keeping their data). For test fixtures.
void tile_cache_reset();
