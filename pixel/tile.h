// Tiles: blocks of at most 64 × 64 pixels of 1 to 4 bytes each.
//
// A tile is owned jointly by the tile-manager slots it is attached to (shared
// copy-on-write when there are several) and by the holders of its locks. It
// lives while either count is above 0 and is destroyed the moment both reach
// 0. While locked it has data in memory and is valid; while unlocked it rests
// in the tile cache and may be written to a swap file and its memory freed.
//
// Locking pairs strictly: every tile_lock (including the one inside
// tile_manager_get with read intent) is matched by one tile_release, whose
// dirty argument says whether the holder wrote into the data.
//
// Single-threaded: no mutex.
#pragma once

#include <glib.h>
#include <stdint.h>
#include <sys/types.h>

#define TILE_WIDTH 64
#define TILE_HEIGHT 64

struct TileManager;

// Per-row opacity hints, computed lazily by the compositing code and trusted
// only when not ROW_HINT_UNKNOWN. No other value is ever stored.
enum TileRowHint {
  ROW_HINT_OPAQUE = 1,       // every pixel fully opaque, or no alpha byte
  ROW_HINT_TRANSPARENT = 2,  // every pixel has alpha 0
  ROW_HINT_MIXED = 3,
  ROW_HINT_UNKNOWN = 6,
};

// Which tile-cache list holds a tile.
enum TileCacheList { TILE_CACHE_NONE = 0, TILE_CACHE_CLEAN = 1, TILE_CACHE_DIRTY = 2 };

// One manager slot a tile sits in. The manager keeps a pointer to the
// record of each of its slots, so that taking a tile out of a slot costs the
// same however many slots share it.
struct TileAttachment {
  TileAttachment* next;
  TileAttachment* prev;
  struct Tile* tile;
  int tile_num;
  TileManager* tm;
};

struct Tile {
  int32_t ref_count;    // locks held now
  int32_t write_count;  // write locks not yet ended by a dirty release
  int32_t share_count;  // manager slots the tile is attached to
  bool dirty;           // memory differs from the swap copy (or no copy worth keeping)
  bool valid;           // data holds the right pixels; else the manager's validate proc fills it
  guint64 serial;       // see tile_serial
  bool hints_unknown;   // every hint below eheight is ROW_HINT_UNKNOWN (kept by all writers)
  int32_t rowhint[TILE_HEIGHT];
  guchar* data;         // ewidth × eheight × bpp bytes, row-major; null while not in memory
  int ewidth;           // 1..64; below 64 only in a manager's last tile column
  int eheight;          // 1..64; below 64 only in the last tile row
  int bpp;              // 1..4, alpha last
  int swap_num;         // swap file holding (or to hold) the copy; 1 at creation
  off_t swap_offset;    // offset of the copy in that file; -1 = no swap space
  TileAttachment* attachments;  // newest first
  Tile* cache_next;
  Tile* cache_prev;
  TileCacheList cache_list;
};

// Makes a fresh tile in place: counts 0, not dirty, not valid, no data,
// 64 × 64, swap file 1, offset -1, no attachments, all hints unknown.
// Only tile managers create tiles.
void tile_init(Tile* tile, int bpp);

// Takes one lock. On the first lock a cached tile leaves the cache; a tile
// without data is brought in (fresh zeroed memory, or read back from swap);
// an invalid tile is validated by the manager of its newest attachment.
void tile_lock(Tile* tile);

// Drops one lock. dirty = the holder wrote: ends one write and resets the
// hints of rows 0..eheight-1. At reference count 0 an unattached tile is
// destroyed, an attached one goes to the tile cache.
void tile_release(Tile* tile, bool dirty);

// Gives the tile zeroed memory of tile_size bytes when it has none.
void tile_alloc(Tile* tile);

// Gives the tile tile_size bytes of memory that are not zeroed, when it has
// none: only for a holder that writes every byte before anyone reads them
// (see tile_manager_lock_for_overwrite).
void tile_alloc_uninitialised(Tile* tile);

// Tile memory. Blocks of whole 64 × 64 tiles that tiles give back are kept
// and handed out again, so that an image made or loaded after another was
// closed reuses its pages instead of new ones the kernel must fault in and
// zero. What is kept and what the tile cache holds stay within the cache's
// limit together (nothing is kept before the cache is first used, nor in a
// sanitizer build, where reuse would hide a use after free).
//
// tile_data_new: tile_size(tile) bytes, not zeroed, starting on a cache
// line; give it back only through tile_data_free, which keeps it or frees
// it and sets data to null.
guchar* tile_data_new(const Tile* tile);
void tile_data_free(Tile* tile);
// Frees kept blocks until at most room bytes are kept; the bytes kept now.
void tile_data_trim(size_t room);
size_t tile_data_kept();

// Destroys an unlocked, unattached tile: frees data and record, gives back
// swap space, leaves the cache. Refuses a locked tile ("tried to destroy a
// ref'd tile") and an attached one ("tried to destroy an attached tile").
void tile_destroy(Tile* tile);

int tile_size(const Tile* tile);  // ewidth × eheight × bpp
int tile_ewidth(const Tile* tile);
int tile_eheight(const Tile* tile);
int tile_bpp(const Tile* tile);
bool tile_is_valid(const Tile* tile);
void tile_mark_valid(Tile* tile);
// A number that changes whenever the tile's pixels may have: a new one from
// one program-wide count when the tile is made, when a write ends (a dirty
// release, or a row written without locks), when it is validated and when it
// is invalidated. No two tiles ever hold the same number, so a copy made of a
// tile's pixels is current while the tile in that slot has the number it had
// when the copy was made and no write is open on it (write_count 0).
guint64 tile_serial(const Tile* tile);
void tile_mark_changed(Tile* tile);

// Row 0..63, no range check.
int tile_get_row_hint(const Tile* tile, int row);
void tile_set_row_hint(Tile* tile, int row, int value);
// Every row's hint back to ROW_HINT_UNKNOWN, as each write's end does.
void tile_reset_row_hints(Tile* tile);

// Address of pixel (xoff, yoff) inside a locked tile.
guchar* tile_data_pointer(Tile* tile, int xoff, int yoff);

// Puts the tile into slot tile_num of tm (share count + 1). A tile already
// shared elsewhere and not valid is validated first, so a second manager
// never sees unfixed pixels.
void tile_attach(Tile* tile, TileManager* tm, int tile_num);

// Takes the tile out of slot tile_num of tm; an unknown slot logs "Tried to
// detach a nonattached tile" and changes nothing. A tile left unlocked and
// unattached is destroyed.
void tile_detach(Tile* tile, TileManager* tm, int tile_num);

// The program-wide lock balance: +1 per lock, -1 per release. Not 0 at exit
// means a lock was never released.
int tile_lock_balance();

// One held tile lock, released with its dirty flag when the holder goes out
// of scope, so that no exit path can forget the release. Move-only: exactly
// one holder releases. An empty holder (no tile) releases nothing.
//
//   TileLock lock = TileLock::adopt(tile_manager_get_tile(tm, x, y, true, true), true);
//   if (!lock) return;      // outside the manager
//   ...write lock.get()...  // released dirty on every return
class [[nodiscard]] TileLock {
 public:
  TileLock() = default;
  // Takes over a lock the caller already holds (a tile from tile_manager_get
  // with read intent); tile may be null.
  static TileLock adopt(Tile* tile, bool dirty) { return TileLock(tile, dirty); }
  // Takes a new lock on tile (tile_lock); tile may be null.
  static TileLock lock(Tile* tile, bool dirty) {
    if (tile) tile_lock(tile);
    return TileLock(tile, dirty);
  }

  TileLock(TileLock&& other) noexcept : tile_(other.tile_), dirty_(other.dirty_) {
    other.tile_ = nullptr;
  }
  TileLock& operator=(TileLock&& other) noexcept {
    if (this != &other) {
      release();
      tile_ = other.tile_;
      dirty_ = other.dirty_;
      other.tile_ = nullptr;
    }
    return *this;
  }
  TileLock(const TileLock&) = delete;
  TileLock& operator=(const TileLock&) = delete;
  ~TileLock() { release(); }

  Tile* get() const { return tile_; }
  Tile* operator->() const { return tile_; }
  explicit operator bool() const { return tile_ != nullptr; }

  // The flag the release will pass to tile_release.
  void set_dirty(bool dirty) { dirty_ = dirty; }
  // Releases now; the holder is empty afterwards.
  void release() {
    if (tile_) tile_release(tile_, dirty_);
    tile_ = nullptr;
  }

 private:
  TileLock(Tile* tile, bool dirty) : tile_(tile), dirty_(dirty) {}
  Tile* tile_ = nullptr;
  bool dirty_ = false;
};
