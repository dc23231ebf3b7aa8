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
#include "pixel/pixel_region.h"
#include "pixel/tile.h"
#include "pixel/tile_cache.h"
#include "pixel/tile_manager.h"
#include "pixel/tile_swap.h"
#include "tests/support/kesp_test.h"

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

// Fills a manager's area with the pattern through pixel regions.
inline void fill_pattern(TileManager* tm, int seed, int x0 = 0, int y0 = 0, int w = -1, int h = -1) {
  if (w < 0) w = tm->width;
  if (h < 0) h = tm->height;
  PixelRegion pr;
  pixel_region_init(&pr, tm, x0, y0, w, h, true);
  for (auto* it = pixel_regions_register(1, &pr); it; it = pixel_regions_process(it))
    for (int r = 0; r < pr.h; r++) {
      guchar* p = pr.data + r * pr.rowstride;
      for (int c = 0; c < pr.w; c++)
        for (int b = 0; b < pr.bytes; b++) *p++ = pattern(pr.x + c, pr.y + r, b, seed);
    }
}

// Number of bytes in the area that differ from the pattern.
inline long count_mismatches(TileManager* tm, int seed, int x0 = 0, int y0 = 0, int w = -1,
                             int h = -1) {
  if (w < 0) w = tm->width;
  if (h < 0) h = tm->height;
  long bad = 0;
  PixelRegion pr;
  pixel_region_init(&pr, tm, x0, y0, w, h, false);
  for (auto* it = pixel_regions_register(1, &pr); it; it = pixel_regions_process(it))
    for (int r = 0; r < pr.h; r++) {
      const guchar* p = pr.data + r * pr.rowstride;
      for (int c = 0; c < pr.w; c++)
        for (int b = 0; b < pr.bytes; b++) bad += *p++ != pattern(pr.x + c, pr.y + r, b, seed);
    }
  return bad;
}

// Every byte of tile n of a manager set to one value.
inline void write_tile(TileManager* tm, int n, guchar value) {
  Tile* t = tile_manager_get(tm, n, true, true);
  memset(t->data, value, tile_size(t));
  tile_release(t, true);
}

// Whether every byte of tile n holds the value.
inline bool tile_holds(TileManager* tm, int n, guchar value) {
  Tile* t = tile_manager_get(tm, n, true, false);
  bool ok = true;
  for (int i = 0; i < tile_size(t); i++) ok = ok && t->data[i] == value;
  tile_release(t, false);
  return ok;
}

inline off_t file_size(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

inline bool file_exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}
