// Mirroring tile managers: odd sizes across tile edges, both orientations,
// twice giving the source back, the degenerate widths, the copy.
#include <gtest/gtest.h>

#include "pixel/tile.h"
#include "tests/support/pixel_access.h"
#include "tools/transform/flip_tiles.h"

namespace {

using pixel_access::Bytes;

// Every byte tells its pixel and channel apart.
guchar byte_at(int x, int y, int k) { return guchar(x * 7 + y * 13 + k * 101); }

// Filled with byte_at, so a pixel read from the wrong place nearly always shows. The caller owns
// the manager and destroys it.
TileManager* patterned(int w, int h, int bpp) {
  TileManager* tm = tile_manager_new(w, h, bpp);
  // An offset other than 0, 0, negative in x, shows whether the flip carries it over.
  tm->x = -3;
  tm->y = 11;
  Bytes px(size_t(w) * h * bpp);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int k = 0; k < bpp; k++) px[(size_t(y) * w + x) * bpp + k] = byte_at(x, y, k);
  pixel_access::write_all(tm, px);
  return tm;
}

// The odd sizes have a middle column or row that maps onto itself, and the larger ones leave
// partly filled tiles at the far edge, where a mirror done tile by tile would go wrong.
TEST(FlipTiles, MirrorsEveryPixelOfOddSizes) {
  const struct {
    int w, h, bpp, type;
  } cases[] = {
      {5, 3, 4, FLIP_HORIZONTAL}, {5, 3, 4, FLIP_VERTICAL}, {67, 65, 2, FLIP_HORIZONTAL},
      {65, 131, 1, FLIP_VERTICAL}, {129, 3, 3, FLIP_HORIZONTAL},
      // One pixel across: an identical copy.
      {1, 70, 4, FLIP_HORIZONTAL}, {70, 1, 2, FLIP_VERTICAL},
  };
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " bpp " << c.bpp << " type " << c.type);
    TileManager* src = patterned(c.w, c.h, c.bpp);
    const Bytes before = pixel_access::read_all(src);
    TileManager* out = flip_tiles(src, -1, c.type);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->width, c.w);
    EXPECT_EQ(out->height, c.h);
    EXPECT_EQ(out->bpp, c.bpp);
    EXPECT_EQ(out->x, -3);
    EXPECT_EQ(out->y, 11);
    const Bytes got = pixel_access::read_all(out);
    // Counted and checked once, so a wrong mirror gives one failure and not thousands.
    long wrong = 0;
    for (int y = 0; y < c.h; y++)
      for (int x = 0; x < c.w; x++) {
        // At width 5, column 0 comes from column 4 and column 2 from itself; the other axis is
        // left alone.
        const int sx = c.type == FLIP_HORIZONTAL ? c.w - 1 - x : x;
        const int sy = c.type == FLIP_VERTICAL ? c.h - 1 - y : y;
        for (int k = 0; k < c.bpp; k++)
          wrong += got[(size_t(y) * c.w + x) * c.bpp + k] != byte_at(sx, sy, k);
      }
    EXPECT_EQ(wrong, 0);
    if (c.w == 1 || c.h == 1) {
      EXPECT_TRUE(got == before);
    }
    // The source is untouched, and the second flip gives it back.
    EXPECT_TRUE(pixel_access::read_all(src) == before);
    TileManager* back = flip_tiles(out, -1, c.type);
    EXPECT_TRUE(pixel_access::read_all(back) == before);
    tile_manager_destroy(back);
    tile_manager_destroy(out);
    tile_manager_destroy(src);
  }
  // Every tile locked for reading or writing must have been released again.
  EXPECT_EQ(tile_lock_balance(), 0);
}

// The sign of the second argument decides: −1 mirrors, 1 only copies.
TEST(FlipTiles, APositiveFlipCopiesAndNoTilesGiveNone) {
  TileManager* src = patterned(9, 4, 4);
  TileManager* out = flip_tiles(src, 1, FLIP_HORIZONTAL);
  ASSERT_NE(out, nullptr);
  // The copy is a manager of its own, so both are destroyed.
  EXPECT_NE(out, src);
  EXPECT_TRUE(pixel_access::read_all(out) == pixel_access::read_all(src));
  tile_manager_destroy(out);
  tile_manager_destroy(src);
  EXPECT_EQ(flip_tiles(nullptr, -1, FLIP_VERTICAL), nullptr);
}

}  // namespace
