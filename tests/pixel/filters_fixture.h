// Fixture and helpers of the mask, filter and resampling tests: tile
// managers filled from and read back into plain arrays, random masks.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/settings.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"
#include "pixel/tile.h"
#include "pixel/tile_cache.h"
#include "pixel/tile_manager.h"
#include "pixel/tile_swap.h"
#include "tests/support/kesp_test.h"
#include "tests/support/pixel_access.h"

class FiltersTest : public KespTest {
 protected:
  void SetUp() override {
    KespTest::SetUp();
    tile_cache_size = size_t(256) << 20;
    tile_cache_reset();
    tile_swap_setup();
    paint_funcs_setup();
    balance_ = tile_lock_balance();
  }
  void TearDown() override {
    for (TileManager* tm : managers_) tile_manager_destroy(tm);
    EXPECT_EQ(tile_lock_balance(), balance_) << "a tile lock was never released";
    paint_funcs_free();
    tile_cache_reset();
    tile_swap_exit();
    KespTest::TearDown();
  }

  // A manager holding `pixels` (w × h × bpp, row-major); destroyed at the end.
  TileManager* manager(int w, int h, int bpp, const std::vector<guchar>& pixels) {
    TileManager* tm = tile_manager_new(w, h, bpp);
    managers_.push_back(tm);
    pixel_access::write_all(tm, pixels);
    return tm;
  }
  TileManager* manager(int w, int h, int bpp) {
    return manager(w, h, bpp, std::vector<guchar>(size_t(w) * h * bpp, 0));
  }

  static std::vector<guchar> contents(TileManager* tm) { return pixel_access::read_all(tm); }

  std::vector<TileManager*> managers_;
  int balance_ = 0;
};

// Random bytes; with `binary` only 0 and 255 with probability p_in of 255.
inline std::vector<guchar> random_bytes(size_t n, unsigned seed, bool binary = false,
                                        double p_in = 0.5) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  std::bernoulli_distribution in(p_in);
  std::vector<guchar> v(n);
  for (auto& b : v) b = binary ? (in(rng) ? 255 : 0) : guchar(byte(rng));
  return v;
}

// Random blobs: a coarse random grid enlarged, so that runs are long.
inline std::vector<guchar> blob_mask(int w, int h, unsigned seed, int cell = 7) {
  std::mt19937 rng(seed);
  int gw = w / cell + 2, gh = h / cell + 2;
  std::vector<guchar> grid(size_t(gw) * gh);
  for (auto& g : grid) g = (rng() & 1) ? 255 : 0;
  std::vector<guchar> m(size_t(w) * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) m[size_t(y) * w + x] = grid[size_t(y / cell) * gw + x / cell];
  return m;
}
