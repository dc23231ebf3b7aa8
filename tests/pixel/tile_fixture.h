// Fixture of the tile-store tests: private swap directory, a fresh tile cache
// with the limit the test asks for, and the program's swap file registered
// as number 1, released at the end as at shut-down.
#pragma once

#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/settings.h"
#include "pixel/tile.h"
#include "pixel/tile_cache.h"
#include "pixel/tile_manager.h"
#include "pixel/tile_swap.h"
#include "tests/support/kesp_test.h"
#include "tests/support/pixel_access.h"

using pixel_access::count_differences;
using pixel_access::fill_fn;
using pixel_access::fill_tile;
using pixel_access::tile_holds;

class TileTest : public KespTest {
 protected:
  // cache_limit: "tile-cache-size" for this test; register_swap: register the
  // default swap file in the private directory.
  void start(size_t cache_limit = 4194304, bool register_swap = true) {
    tile_cache_size = cache_limit;
    tile_cache_reset();
    if (register_swap) {
      swap_num_ = tile_swap_setup();
      swap_name_ = std::string(swap_path) + "/kespswap." + std::to_string(getpid());
    }
  }
  void SetUp() override {
    KespTest::SetUp();
    balance_at_start_ = tile_lock_balance();
  }
  void TearDown() override {
    EXPECT_EQ(tile_lock_balance(), balance_at_start_) << "a lock was never released";
    tile_cache_reset();
    tile_swap_exit();
    KespTest::TearDown();
  }

  int swap_num_ = 0;
  std::string swap_name_;
  int balance_at_start_ = 0;
};

// Position-dependent pixel value of channel c at (x, y) with a seed.
inline guchar pattern(int x, int y, int c, int seed = 0) {
  return guchar((x * 7 + y * 13 + c * 71 + seed * 31 + (x ^ y)) & 0xff);
}

// The pattern of one seed as a pixel function for the shared pixel access.
inline pixel_access::PixelFn pattern_of(int seed) {
  return [seed](int x, int y, int c) { return pattern(x, y, c, seed); };
}

inline off_t file_size(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

inline bool file_exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}
