// Swap files: where the tile cache puts tiles it pushes out of memory.
//
// Swap files are registered under numbers 1, 2, 3 …; each has a swap
// procedure carrying out the swap commands for a tile. The default procedure
// keeps every tile in a bpp × 4096-byte slot of an ordinary file, handed out
// first fit from a sorted list of free gaps; the file grows in steps of
// 262144 bytes and is truncated when space at its end is given back.
//
// Files are opened on first use, at most 16 at a time, and are created
// exclusively (O_CREAT | O_EXCL | O_NOFOLLOW, mode 0600): an existing file or
// a symbolic link at the name is never written through. Each kind of failure
// is shown once until the next success; a tile is never left without memory
// and a failed write leaves it dirty, so no pixels are lost.
//
// Start-up calls tile_swap_setup (which registers the program's swap file as
// number 1, the number every tile starts with); shut-down calls
// tile_swap_exit.
#pragma once

#include <glib.h>
#include <sys/types.h>

#include <vector>

#include "pixel/tile.h"

enum TileSwapCommand {
  SWAP_IN = 1,        // bring the data back from the swap copy
  SWAP_IN_ASYNC = 2,  // hint only; the default procedure does nothing
  SWAP_OUT = 3,       // write the data, reserving space first
  SWAP_DELETE = 4,    // give back the swap space
  SWAP_COMPRESS = 5,  // compact the file (the default procedure only warns)
};

// A swap procedure carries out one command for the tile; a non-zero result
// asks for the same command again. Its contract with the callers: SWAP_IN
// gives the tile data (or leaves it without, which the caller mends with
// zeroed memory); SWAP_OUT clears the tile's dirty bit exactly when the data
// reached the file.
using SwapFunc = int (*)(int fd, Tile* tile, int cmd, gpointer user_data);

// A free stretch [start, end) of a default swap file. Gaps never overlap or
// touch.
struct SwapGap {
  off_t start;
  off_t end;
};

// State of the default procedure for one file.
struct SwapFileSpace {
  std::vector<SwapGap> gaps;  // ordered by start
  off_t file_end = 0;         // bytes in use, gaps included
  off_t cur_position = 0;     // where the descriptor is believed to be; -1 = unknown
};

struct SwapFile {
  char* filename;  // owned copy
  int swap_num;
  SwapFunc swap_func;
  gpointer user_data;  // for the default procedure a SwapFileSpace
  int fd;              // -1 while closed
  bool created;        // this run created the file (later opens reuse it)
};

// Size of the step by which a default swap file grows.
#define SWAP_FILE_GROWTH 262144
// Most files open at once.
#define SWAP_MAX_OPEN_FILES 16

// Registers a file without opening it. With no procedure the default one is
// used with a fresh SwapFileSpace (user_data is then ignored). Returns its
// number.
int tile_swap_add(const char* filename, SwapFunc swap_func, gpointer user_data);

// Brings a tile's data into memory: fresh zeroed memory when it has no swap
// copy, else command SWAP_IN. The tile always has data of tile_size bytes
// afterwards (zeroed where nothing could be read).
void tile_swap_in(Tile* tile);
// Command SWAP_OUT. True when the data reached the file; otherwise the tile
// keeps its data and its dirty bit.
[[nodiscard]] bool tile_swap_out(Tile* tile);
// Command SWAP_DELETE.
void tile_swap_delete(Tile* tile);
// Runs one command through the tile's swap file, opening it when needed.
// An unknown file number logs "could not find swap file for tile"; a file
// that cannot be opened drops the command.
void tile_swap_command(Tile* tile, int command);

// The default procedure. Always returns 0.
int tile_swap_default(int fd, Tile* tile, int cmd, gpointer space);

// First-fit slot of n bytes in a default swap file's space.
off_t tile_swap_find_offset(SwapFileSpace* space, off_t bytes);
// Gives back [start, end), merging gaps; a gap that then ends at the file end
// shortens the file (truncating fd when it is open).
void tile_swap_free_space(SwapFileSpace* space, int fd, off_t start, off_t end);

// The shut-down report: for every registered file, the lock balance when not
// 0 ("tile ref count balance: %d\n"); for default files that are not empty
// "swap file not empty: \"%s\"\n" and the gaps on standard output; every file
// is closed, default files are deleted. The registry is then empty and the
// next registration gets number 1 again.
void tile_swap_exit();

// Unlinks the default swap files this run created, without closing or
// forgetting them. Async-signal-safe: for handlers that end the process, so
// that no swap file outlives a termination signal.
void tile_swap_remove_files();

// The registered file of that number, or null. For reports and tests.
const SwapFile* tile_swap_find(int swap_num);
// The default procedure's space of that file, or null.
SwapFileSpace* tile_swap_get_space(int swap_num);
// How many swap files are open now (at most SWAP_MAX_OPEN_FILES).
int tile_swap_open_count();

// Start-up: deletes the swap files "kespswap.<pid>" in "swap-path" whose
// process no longer exists (kill(pid, 0) fails with ESRCH) and that belong
// to this user; other names and other owners' files are never touched.
void swap_files_remove_stale();
// Start-up: sets "swap-path" to the system's temporary directory when unset,
// removes stale swap files there and registers "%s/kespswap.%lu" (swap path,
// process number) with the default procedure. Returns its number.
int tile_swap_setup();
