// Tile managers: a rectangular pixel store held as a grid of 64 × 64 tiles.
//
// The manager creates its tile records on first use (pixel memory comes with
// the first lock), hands tiles out locked for reading or writing, gives a
// writer a private copy of a tile shared with other managers, lets callers
// put an existing tile into a slot (sharing it), and calls its validate
// procedure for tiles whose contents were thrown away.
//
// Tile n covers the pixels from ((n mod ntile_cols) × 64, (n / ntile_cols)
// × 64); tiles of the last column and row are narrower or lower. The owner
// (drawable, image, undo record, buffer) destroys the manager; tiles live on
// while another slot or a lock holds them.
//
// All failures are warnings in the log, never fatal.
#pragma once

#include <glib.h>

#include "pixel/tile.h"

using TileValidateProc = void (*)(TileManager* tm, Tile* tile);

struct TileManager {
  int x;  // image position of the content; kept for the owner, unused here
  int y;
  int width;
  int height;
  int bpp;
  int ntile_rows;  // (height + 63) / 64
  int ntile_cols;  // (width + 63) / 64
  Tile** tiles;    // ntile_rows × ntile_cols, row-major; null until first get or map
                   // (and, in a sparse manager, each slot null until its first use)
  TileAttachment** links;  // each slot's record in its tile's attachments (with tiles)
  TileValidateProc validate_proc;
  gpointer user_data;
  bool sparse;  // slots made on first use, see tile_manager_new_sparse
  struct TileHalfCopy* half;  // see tile_manager_half_area; made on first use
};

TileManager* tile_manager_new(int width, int height, int bpp);
// The same, but each slot's tile is made only when it is first got, mapped
// over or asked for: for big managers of which a few tiles are used (a
// stroke's saved and coverage tiles). Readers of `tiles` directly must take
// a null slot as one never used (empty, not valid).
TileManager* tile_manager_new_sparse(int width, int height, int bpp);
// Detaches every slot's tile (destroying those nobody else holds) and frees
// the manager.
void tile_manager_destroy(TileManager* tm);

void tile_manager_set_validate_proc(TileManager* tm, TileValidateProc proc);
void tile_manager_set_user_data(TileManager* tm, gpointer user_data);
gpointer tile_manager_get_user_data(const TileManager* tm);
int tile_manager_width(const TileManager* tm);
int tile_manager_height(const TileManager* tm);
int tile_manager_bpp(const TileManager* tm);

// Tile number of pixel (x, y); -1 outside [0, width) × [0, height).
int tile_manager_tile_number(const TileManager* tm, int x, int y);

// tile_manager_get of the tile covering (x, y); null outside.
Tile* tile_manager_get_tile(TileManager* tm, int x, int y, bool want_read, bool want_write);

// The tile of slot tile_num, or null out of range.
// want_read: the tile comes locked; release it with tile_release(tile,
//   want_write). A writer gets a private copy first when the tile is shared,
//   and the tile is marked dirty.
// without want_read: the tile comes unlocked and must not be released (for
//   looking at its size or passing it to invalidation); want_write alone logs
//   "WRITE-ONLY TILE... OUCHIE".
Tile* tile_manager_get(TileManager* tm, int tile_num, bool want_read, bool want_write);

// tile_manager_get_tile / tile_manager_get with read intent, the lock held by
// the result and released with want_write as its dirty flag. Empty outside.
inline TileLock tile_manager_lock_tile(TileManager* tm, int x, int y, bool want_write) {
  return TileLock::adopt(tile_manager_get_tile(tm, x, y, true, want_write), want_write);
}
inline TileLock tile_manager_lock(TileManager* tm, int tile_num, bool want_write) {
  return TileLock::adopt(tile_manager_get(tm, tile_num, true, want_write), want_write);
}

// A write lock on slot tile_num for a holder that writes every byte of the
// tile before it releases it (a loader filling fresh tiles): a slot tile
// that has no memory yet and no swap copy gets memory that is not zeroed
// first, since every byte is about to be written. Otherwise the same as
// tile_manager_lock with want_write.
TileLock tile_manager_lock_for_overwrite(TileManager* tm, int tile_num);

// Sets the tile's valid bit, then runs the validate procedure when there is
// one. Called by tile_lock and tile_attach.
void tile_manager_validate_tile(TileManager* tm, Tile* tile);

// Throws away the contents of the tile covering (x, y) so that its next lock
// validates it again; a shared tile is replaced in this manager only.
// Meant for managers with a validate procedure.
void tile_manager_invalidate_tile(TileManager* tm, int x, int y);

// Puts tile into the slot covering (x, y); outside: warning
// "tile_manager_map_tile: tile co-ord out of range.".
void tile_manager_map_tile(TileManager* tm, int x, int y, Tile* tile);

// Puts tile into slot tile_num, sharing it; the old tile is detached. A tile
// whose size or bpp differs from the slot's is refused with the warning
// "tile_manager_map: nonconformant map (%p -> %p)".
void tile_manager_map(TileManager* tm, int tile_num, Tile* tile);

// Puts srctile into the slot where tile sits in this manager; a tile not
// attached here logs "tile_manager_map_over_tile: tile not attached to
// manager".
void tile_manager_map_over_tile(TileManager* tm, Tile* tile, Tile* srctile);

// A copy of the manager's pixels at half size, for the displays at 1:2:
// pixel (x, y) of the copy is pixel (2x, 2y) of the manager, for x below
// (width + 1) / 2 and y below (height + 1) / 2. The manager owns it; it is
// made on first use and freed with the manager.
//
// Each call looks at the tiles under the area x, y, w, h of the copy. A
// tile whose part is current (its pixels have not changed since it was
// copied, see tile_serial) is left alone; one that has kept its pixels
// since the call before is copied again; one that changed since then, is
// not valid or is open for writing is only noted. So a tile that changes
// at every call (a preview running over the image) costs no copying, and
// one that settles is copied at the second call after its change.
//
// Returns the address of copy pixel (0, 0) and its row stride in bytes when
// every tile of the area is current; the pointer stays good until the next
// call or the manager's end. Null otherwise: the caller reads the tiles
// themselves, as it does when the area is not inside the copy, when the
// manager is sparse, or when the copy would take more than a quarter of the
// tile cache's limit.
const guchar* tile_manager_half_area(TileManager* tm, int x, int y, int w, int h,
                                     int* rowstride);

// Top-left pixel of the tile's slot in this manager; a tile not attached
// here logs "tile_manager_get_tile_coordinates: tile not attached to manager"
// and leaves x and y untouched.
void tile_manager_get_tile_coordinates(TileManager* tm, Tile* tile, int* x, int* y);
