// Region compositing and copying over tile managers and plain buffers.
#include <string.h>

#include <functional>
#include <random>
#include <vector>

#include "pixel/image_types.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"
#include "pixel/temp_buf.h"
#include "pixel/tile.h"
#include "pixel/tile_cache.h"
#include "pixel/tile_manager.h"
#include "pixel/tile_swap.h"
#include "tests/support/kesp_test.h"
#include "tests/support/pixel_access.h"

namespace {

// Per-channel switches with all four channels on, so a pixel that stays unchanged in these tests
// has to be explained by opacity, mask or mode and not by a switched-off channel.
const int kAll[4] = {1, 1, 1, 1};
using pixel_access::PixelFn;

// Fixture for tests that build tile managers through make() and run region functions over them.
// The managers stay alive until TearDown, so a test can keep raw pointers and open several regions
// over the same manager without cleaning up. The lock balance is recorded last in SetUp, so tile
// locks from the setup itself don't count against the test.
class CompositeRegionTest : public KespTest {
 protected:
  void SetUp() override {
    KespTest::SetUp();
    tile_swap_setup();
    paint_funcs_setup();
    balance_ = tile_lock_balance();
  }
  void TearDown() override {
    // The lock check comes first, while the managers still exist, so it measures what the test
    // body left behind. The rest undoes SetUp in reverse: tiles go while the cache and swap are
    // still up, and the base fixture goes last.
    EXPECT_EQ(tile_lock_balance(), balance_);
    for (TileManager* tm : managers_) tile_manager_destroy(tm);
    paint_funcs_free();
    tile_cache_reset();
    tile_swap_exit();
    KespTest::TearDown();
  }

  // managers_ owns the result and TearDown destroys it, so a test must not destroy it too. fn
  // gives the byte for channel c at pixel (x, y).
  TileManager* make(int w, int h, int bpp, const PixelFn& fn) {
    TileManager* tm = tile_manager_new(w, h, bpp);
    managers_.push_back(tm);
    pixel_access::fill_fn(tm, fn);
    return tm;
  }

  static std::vector<guchar> read(TileManager* tm) { return pixel_access::read_all(tm); }

  // A buffer region over a vector holding a w × h image of bpp bytes.
  static PixelRegion buffer(std::vector<guchar>& data, int img_w, int bpp, int x, int y, int w,
                            int h) {
    PixelRegion pr;
    // data points at the region's first pixel and not at the image's. For a 100-pixel-wide, 2-byte
    // image and origin (5, 6) that is byte (6 * 100 + 5) * 2 = 1210. The stride remains that of
    // the full image, 200 bytes, so stepping down a row stays in the same column. The vector has
    // to outlive the region and must not be resized meanwhile.
    pr.data = data.data() + (size_t(y) * img_w + x) * bpp;
    pr.rowstride = img_w * bpp;
    pr.bytes = bpp;
    pr.x = x;
    pr.y = y;
    pr.w = w;
    pr.h = h;
    return pr;
  }

  std::vector<TileManager*> managers_;
  int balance_ = 0;
};

// Random RGBA pixels whose rows are fully transparent, fully opaque or mixed.
PixelFn layer_pattern(unsigned seed) {
  return [seed](int x, int y, int c) -> guchar {
    const unsigned h = (unsigned(x) * 73856093u) ^ (unsigned(y) * 19349663u) ^ (seed * 83492791u) ^
                       (unsigned(c) * 2654435761u);
    const unsigned v = (h ^ (h >> 13)) * 1274126177u;
    if (c == 3) {
      // Picks the row's class, so that neighbouring rows take different paths. With seed 5, row 3
      // gives 8 % 4 = 0 and is transparent, row 0 gives 1 and is opaque, rows 1 and 2 are mixed.
      // Colour bytes stay random even in transparent rows, so colour leaking out of them would
      // show.
      switch ((y + seed) % 4) {
        case 0: return 0;
        case 1: return 255;
        default: return guchar(v >> 24);
      }
    }
    return guchar(v >> 24);
  };
}

TEST_F(CompositeRegionTest, ColorRegionFillsEveryPixel) {
  TileManager* tm = make(70, 5, 3, [](int, int, int) { return 0; });
  PixelRegion pr;
  // 66 pixels from x = 3 reach x = 68, so the fill crosses the tile edge at x = 64 and has to
  // continue in a second tile. The untouched border on all four sides shows a fill that runs too
  // far.
  pixel_region_init(&pr, tm, 3, 1, 66, 3, true);
  const guchar colour[3] = {1, 2, 3};
  color_region(&pr, colour);
  const auto px = read(tm);
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 70; x++)
      for (int c = 0; c < 3; c++) {
        const bool inside = x >= 3 && x < 69 && y >= 1 && y < 4;
        ASSERT_EQ(px[(y * 70 + x) * 3 + c], inside ? colour[c] : 0) << x << "," << y;
      }
}

// 128 × 128 is exactly four 64 × 64 tiles and both regions start at a tile corner, so whole tiles
// can be shared instead of copied. The second half checks that sharing stays invisible: writing
// through one manager must not change what the other one reads.
TEST_F(CompositeRegionTest, AlignedCopySharesTilesAndAWriteIsolatesThem) {
  TileManager* src = make(128, 128, 4, layer_pattern(1));
  TileManager* dest = make(128, 128, 4, [](int, int, int) { return 7; });
  PixelRegion s, d;
  pixel_region_init(&s, src, 0, 0, 128, 128, false);
  pixel_region_init(&d, dest, 0, 0, 128, 128, true);
  copy_region(&s, &d);
  for (int n = 0; n < 4; n++) {
    // With both flags false the tile is only looked at, and no tile_release follows. RowHints
    // below passes true for the first flag and has to pair each such call with a release, or the
    // balance check in TearDown fails.
    Tile* a = tile_manager_get(src, n, false, false);
    Tile* b = tile_manager_get(dest, n, false, false);
    EXPECT_EQ(a, b) << n;
    EXPECT_EQ(a->share_count, 2) << n;
  }
  const auto before = read(src);
  EXPECT_TRUE(pixel_access::same_pixels(dest, src));

  // A later write goes to a private copy.
  PixelRegion w;
  pixel_region_init(&w, dest, 0, 0, 128, 128, true);
  const guchar zero[4] = {0, 0, 0, 0};
  // One pixel at (10, 10), which lies in tile 0. That is enough to force the separation of that
  // tile.
  pixel_region_set_row(&w, 10, 10, 1, zero);
  EXPECT_EQ(read(src), before);
  // Isolation works per tile: tile 0 is now different in the two managers, while tile 1, which was
  // not written, is still the same object in both.
  EXPECT_NE(tile_manager_get(src, 0, false, false), tile_manager_get(dest, 0, false, false));
  EXPECT_EQ(tile_manager_get(src, 1, false, false), tile_manager_get(dest, 1, false, false));
  auto after = read(dest);
  EXPECT_EQ(after[(10 * 128 + 10) * 4], 0);
}

TEST_F(CompositeRegionTest, UnalignedAndPartialCopiesCopyPixels) {
  // Source and destination origins with their common size. The first three have different offsets
  // within a tile, so pixels must be copied. The third reads rows 17 to 76, across the tile edge
  // at y = 64, but writes rows 2 to 61 inside one tile row. The last starts at tile corners on
  // both sides, but 36 × 36 doesn't fill a tile, so sharing would overwrite the 9s around it.
  struct Case {
    int sx, sy, dx, dy, w, h;
  } cases[] = {{1, 0, 0, 0, 128, 100}, {0, 0, 5, 3, 100, 90}, {13, 17, 70, 2, 50, 60},
               {64, 64, 0, 0, 36, 36}};
  for (const auto& c : cases) {
    TileManager* src = make(140, 130, 4, layer_pattern(2));
    TileManager* dest = make(140, 130, 4, [](int, int, int) { return 9; });
    PixelRegion s, d;
    pixel_region_init(&s, src, c.sx, c.sy, c.w, c.h, false);
    pixel_region_init(&d, dest, c.dx, c.dy, c.w, c.h, true);
    copy_region(&s, &d);
    const auto sp = read(src), dp = read(dest);
    for (int y = 0; y < 130; y++)
      for (int x = 0; x < 140; x++) {
        const bool inside = x >= c.dx && x < c.dx + c.w && y >= c.dy && y < c.dy + c.h;
        for (int b = 0; b < 4; b++) {
          // Maps a destination pixel back to its source. In the third case (70, 2) comes from (13,
          // 17). Pixels outside the rectangle must keep the fill value 9.
          const guchar want =
              inside ? sp[((y - c.dy + c.sy) * 140 + (x - c.dx + c.sx)) * 4 + b] : 9;
          ASSERT_EQ(dp[(y * 140 + x) * 4 + b], want) << c.sx << " " << x << "," << y;
        }
      }
    // Only the 64 × 64 tile at (64, 64) → (0, 0) of the last case is whole in
    // both; nothing else is shared.
    EXPECT_EQ(tile_manager_get(dest, 0, false, false)->share_count, 1);
  }
}

TEST_F(CompositeRegionTest, CopyBetweenBufferAndTiles) {
  TileManager* tm = make(100, 70, 2, [](int x, int y, int c) { return guchar(x + y * 3 + c); });
  std::vector<guchar> buf(100 * 70 * 2, 0);
  PixelRegion s, b = buffer(buf, 100, 2, 5, 6, 90, 60);
  // The tile side crosses edges at x = 64 and y = 64, while the buffer has none, so the copy must
  // advance both sides by the tiles' portions. Both regions start at (5, 6), which lets the check
  // below use one index for both.
  pixel_region_init(&s, tm, 5, 6, 90, 60, false);
  copy_region(&s, &b);
  const auto px = read(tm);
  for (int y = 6; y < 66; y++)
    for (int x = 5; x < 95; x++)
      ASSERT_EQ(buf[(y * 100 + x) * 2 + 1], px[(y * 100 + x) * 2 + 1]);
}

struct ModeCase {
  int mode;
  int opacity;
  bool mask;
};

// One combine of an RGBA layer over an RGBA projection in tile managers.
void combine_tiles(TileManager* proj, TileManager* layer,
                                  TileManager* mask, int x, int y, int w, int h,
                                  const ModeCase& c) {
  PixelRegion s1, s2, m;
  pixel_region_init(&s1, proj, x, y, w, h, true);
  pixel_region_init(&s2, layer, x, y, w, h, false);
  if (mask) pixel_region_init(&m, mask, x, y, w, h, false);
  // s1 is passed as first source and as destination, so the projection is combined in place and
  // must have been opened for writing. Without a mask, m is left alone and a null pointer is
  // passed instead.
  combine_regions(&s1, &s2, &s1, mask ? &m : nullptr, nullptr, c.opacity, c.mode, kAll,
                  COMBINE_COLOR_ALPHA_WITH_COLOR_ALPHA);
}

class CompositeShortcutTest : public CompositeRegionTest, public ::testing::WithParamInterface<ModeCase> {};

// The pixels must not depend on the route taken. One combine over plain buffers gives the
// reference; tiles at once, tiles in pieces, and tiles under buffer layers must then match it byte
// for byte, with shortcuts on and off. A shortcut that skips or copies a row wrongly, or a mode
// that ignores where a piece lies, shows up as a difference.
TEST_P(CompositeShortcutTest, ShortcutsPortionsAndOriginsGiveTheSamePixels) {
  const ModeCase c = GetParam();
  const int W = 200, H = 150;
  // Alpha is 255 except where x * 7 + y divides by 3, where it is (x + y) % 256. So (1, 0) is
  // opaque, (0, 0) is fully transparent and (3, 0) has alpha 3. One row thus mixes the combine
  // rules for opaque, clear and partial bottoms.
  auto bottom = [](int x, int y, int ch) -> guchar {
    return ch == 3 ? guchar((x * 7 + y) % 3 ? 255 : (x + y) % 256) : guchar(x * 5 + y * 11 + ch * 40);
  };
  TileManager* layer = make(W, H, 4, layer_pattern(5));
  TileManager* mask = make(W, H, 1, [](int x, int y, int) { return guchar(x * y); });

  // Reference: the whole area as one buffer portion, no row hints involved.
  std::vector<guchar> ref(W * H * 4), top = read(layer), msk = read(mask);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++)
      for (int ch = 0; ch < 4; ch++) ref[(y * W + x) * 4 + ch] = bottom(x, y, ch);
  {
    // ref holds the bottom pixels and is overwritten in place with the result. The layer and mask
    // bytes were read back from the tile managers, so every route starts from the same input.
    PixelRegion s1 = buffer(ref, W, 4, 0, 0, W, H), s2 = buffer(top, W, 4, 0, 0, W, H),
                m = buffer(msk, W, 1, 0, 0, W, H);
    combine_regions(&s1, &s2, &s1, c.mask ? &m : nullptr, nullptr, c.opacity, c.mode, kAll,
                    COMBINE_COLOR_ALPHA_WITH_COLOR_ALPHA);
  }

  for (bool shortcuts : {true, false}) {
    paint_funcs_set_shortcuts(shortcuts);
    // Whole area at once, then the same area cut into odd pieces.
    TileManager* p1 = make(W, H, 4, bottom);
    combine_tiles(p1, layer, c.mask ? mask : nullptr, 0, 0, W, H, c);
    EXPECT_EQ(read(p1), ref) << "shortcuts " << shortcuts;

    TileManager* p2 = make(W, H, 4, bottom);
    // The cuts give widths of 3, 64, 64 and 69, starting at x = 0, 3, 67 and 131. The 64-wide
    // pieces are as wide as a tile but straddle tile edges. Of the row cuts, 64 falls on a tile
    // edge and 29 and 101 don't.
    const int xs[] = {0, 3, 67, 131, W}, ys[] = {0, 29, 64, 101, H};
    for (int j = 0; j < 4; j++)
      for (int i = 0; i < 4; i++)
        combine_tiles(p2, layer, c.mask ? mask : nullptr, xs[i], ys[j], xs[i + 1] - xs[i],
                      ys[j + 1] - ys[j], c);
    EXPECT_EQ(read(p2), ref) << "pieces, shortcuts " << shortcuts;

    // Tile projection, layer and mask as plain buffers, cut the same way.
    TileManager* p3 = make(W, H, 4, bottom);
    for (int j = 0; j < 4; j++)
      for (int i = 0; i < 4; i++) {
        const int x = xs[i], y = ys[j], w = xs[i + 1] - xs[i], h = ys[j + 1] - ys[j];
        // The buffers carry the same x and y as the projection region. Dissolve picks its pixels
        // by position, so a wrong origin here would give another pattern than the reference.
        PixelRegion s1, s2 = buffer(top, W, 4, x, y, w, h), m = buffer(msk, W, 1, x, y, w, h);
        pixel_region_init(&s1, p3, x, y, w, h, true);
        combine_regions(&s1, &s2, &s1, c.mask ? &m : nullptr, nullptr, c.opacity, c.mode, kAll,
                        COMBINE_COLOR_ALPHA_WITH_COLOR_ALPHA);
      }
    EXPECT_EQ(read(p3), ref) << "buffer layer, shortcuts " << shortcuts;
  }
  // The setting outlives this test and the loop ends with it off. The checks above are EXPECTs,
  // which don't return on failure, so it is restored even after a mismatch.
  paint_funcs_set_shortcuts(true);
}

INSTANTIATE_TEST_SUITE_P(Modes, CompositeShortcutTest,
                         ::testing::Values(ModeCase{NORMAL_MODE, 255, false},
                                           ModeCase{NORMAL_MODE, 128, false},
                                           ModeCase{NORMAL_MODE, 255, true},
                                           ModeCase{MULTIPLY_MODE, 255, false},
                                           ModeCase{SCREEN_MODE, 200, true},
                                           ModeCase{ERASE_MODE, 255, false},
                                           ModeCase{BEHIND_MODE, 180, false},
                                           ModeCase{DISSOLVE_MODE, 150, false},
                                           ModeCase{HUE_MODE, 255, false},
                                           ModeCase{REPLACE_MODE, 90, true}));

TEST_F(CompositeRegionTest, TransparentRowsOfANonRaisingModeAreLeftUntouched) {
  // Multiply cannot raise opacity: transparent layer rows are skipped, so
  // even a destination that is not source 1 keeps its pixels there.
  TileManager* layer = make(64, 4, 4, [](int, int y, int c) -> guchar {
    return c == 3 ? (y % 2 ? 0 : 255) : 100;
  });
  TileManager* proj = make(64, 4, 4, [](int, int, int c) -> guchar { return c == 3 ? 255 : 200; });
  // 17 appears in neither source, so a byte that still has this value was not written.
  TileManager* other = make(64, 4, 4, [](int, int, int) -> guchar { return 17; });
  PixelRegion s1, s2, d;
  pixel_region_init(&s1, proj, 0, 0, 64, 4, false);
  pixel_region_init(&s2, layer, 0, 0, 64, 4, false);
  pixel_region_init(&d, other, 0, 0, 64, 4, true);
  combine_regions(&s1, &s2, &d, nullptr, nullptr, 255, MULTIPLY_MODE, kAll,
                  COMBINE_COLOR_ALPHA_WITH_COLOR_ALPHA);
  auto px = read(other);
  EXPECT_EQ(px[0], round_mul(200, 100));   // row 0 opaque: combined
  EXPECT_EQ(px[64 * 4], 17);               // row 1 transparent: untouched
  // Normal may raise opacity: the same rows are combined.
  pixel_region_init(&s1, proj, 0, 0, 64, 4, false);
  pixel_region_init(&s2, layer, 0, 0, 64, 4, false);
  pixel_region_init(&d, other, 0, 0, 64, 4, true);
  combine_regions(&s1, &s2, &d, nullptr, nullptr, 255, NORMAL_MODE, kAll,
                  COMBINE_COLOR_ALPHA_WITH_COLOR_ALPHA);
  px = read(other);
  // The transparent layer row adds nothing, so the result is the projection's 200. It still has to
  // be written, because the destination is a third image that held 17 there.
  EXPECT_EQ(px[64 * 4], 200);
  EXPECT_EQ(px[0], 100);  // opaque row copied
}

TEST_F(CompositeRegionTest, RowHints) {
  TileManager* rgba = make(10, 4, 4, [](int x, int y, int c) -> guchar {
    if (c != 3) return 1;
    if (y == 0) return 0;
    if (y == 1) return 255;
    // One clear pixel at the very end of the row: a scan that stops early would call this row
    // opaque. Row 3 has a uniform alpha of 77 and still counts as mixed, since only all 0 and all
    // 255 have hints of their own.
    if (y == 2) return x == 9 ? 0 : 255;
    return 77;
  });
  TileManager* rgb = make(10, 4, 3, [](int, int, int) -> guchar { return 0; });
  Tile* t = tile_manager_get(rgba, 0, true, false);
  update_tile_rowhints(t, 0, 3);
  EXPECT_EQ(tile_get_row_hint(t, 0), ROW_HINT_TRANSPARENT);
  EXPECT_EQ(tile_get_row_hint(t, 1), ROW_HINT_OPAQUE);
  EXPECT_EQ(tile_get_row_hint(t, 2), ROW_HINT_MIXED);
  EXPECT_EQ(tile_get_row_hint(t, 3), ROW_HINT_MIXED);
  tile_release(t, false);
  Tile* u = tile_manager_get(rgb, 0, true, false);
  update_tile_rowhints(u, 0, 3);
  // Without an alpha channel a row is opaque whatever its bytes are. They are all 0 here, so
  // mistaking the last colour byte for alpha would report transparent rows.
  for (int r = 0; r < 4; r++) EXPECT_EQ(tile_get_row_hint(u, r), ROW_HINT_OPAQUE);
  tile_release(u, false);
}

TEST_F(CompositeRegionTest, WideBufferCompositesRunWithoutEndingTheProgram) {
  // A 200-pixel preview: buffer regions make one portion of the whole width.
  const int W = 200, H = 3;
  TempBuf* bottom = temp_buf_new(W, H, 4, 0, 0, nullptr);
  TempBuf* top = temp_buf_new(W, H, 4, 0, 0, nullptr);
  TempBuf* rgb = temp_buf_new(W, H, 3, 0, 0, nullptr);
  std::mt19937 rng(1);
  for (int i = 0; i < W * H * 4; i++) bottom->data[i] = guchar(rng()), top->data[i] = guchar(rng());
  for (int i = 0; i < W * H * 3; i++) rgb->data[i] = guchar(rng());
  auto wrap = [](TempBuf* b) {
    PixelRegion pr;
    pr.data = temp_buf_data(b);
    pr.bytes = b->bytes;
    pr.rowstride = b->width * b->bytes;
    pr.w = b->width;
    pr.h = b->height;
    return pr;
  };
  // Taken before the regions are combined, because that combine overwrites bottom. The loop turns
  // this copy into the expected result one row at a time.
  std::vector<guchar> want(bottom->data, bottom->data + W * H * 4);
  for (int y = 0; y < H; y++) {
    const guchar* result;
    int affects;
    guchar* row = want.data() + y * W * 4;
    const int type = layer_mode_apply_row(row, top->data + y * W * 4, &result, 0, y, 200, W,
                                          MULTIPLY_MODE, 4, 4, 1, 1, &affects);
    // combine_row reads its first source from this copy while it writes to row, so the expected
    // bytes don't rely on combining in place, which is what combine_regions is asked to do below.
    std::vector<guchar> copy(row, row + W * 4);
    combine_row(type, copy.data(), result, row, nullptr, nullptr, 200, kAll, affects, W, 4, 4);
  }
  PixelRegion s1 = wrap(bottom), s2 = wrap(top);
  combine_regions(&s1, &s2, &s1, nullptr, nullptr, 200, MULTIPLY_MODE, kAll,
                  COMBINE_COLOR_ALPHA_WITH_COLOR_ALPHA);
  EXPECT_EQ(std::vector<guchar>(bottom->data, bottom->data + W * H * 4), want);

  // A Dissolve bottom layer started into a 200-pixel projection row.
  PixelRegion src = wrap(rgb), dest = wrap(bottom);
  // An opacity of 128 keeps a pixel with a chance of about one half, so some 300 of the 600 pixels
  // should show. The bounds of 150 and 450 are far enough out for any reasonable pattern. Kept
  // pixels are fully opaque and carry the source colour unchanged.
  initial_region(&src, &dest, nullptr, nullptr, 128, DISSOLVE_MODE, kAll, INITIAL_FROM_COLOR);
  int shown = 0;
  for (int i = 0; i < W * H; i++) {
    const guchar a = bottom->data[i * 4 + 3];
    ASSERT_TRUE(a == 0 || a == 255);
    shown += a == 255;
    if (a == 255) {
      ASSERT_EQ(bottom->data[i * 4], rgb->data[i * 3]);
    }
  }
  EXPECT_GT(shown, W * H / 4);
  EXPECT_LT(shown, W * H * 3 / 4);
  temp_buf_free(bottom);
  temp_buf_free(top);
  temp_buf_free(rgb);
}

TEST_F(CompositeRegionTest, InitialRegionTypes) {
  const guchar cmap[3 * 3] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
  // idxa holds pairs of index and alpha: index 2 opaque, then index 1 transparent. Index 2 selects
  // bytes 6 to 8 of the colour map, 70, 80, 90.
  std::vector<guchar> idx = {0, 1, 2, 1}, idxa = {2, 255, 1, 0}, chan = {5, 6},
                      rgb = {1, 2, 3, 4, 5, 6}, rgba = {1, 2, 3, 255, 4, 5, 6, 0};
  struct Case {
    int type;
    std::vector<guchar>* src;
    int bytes, n, opacity;
    std::vector<guchar> want;
  } cases[] = {
      {INITIAL_FROM_INDEXED, &idx, 1, 4, 255,
       {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 40, 50, 60, 255}},
      {INITIAL_FROM_INDEXED_ALPHA, &idxa, 2, 2, 255, {70, 80, 90, 255, 40, 50, 60, 0}},
      {INITIAL_FROM_CHANNEL_MASK, &chan, 1, 2, 255, {5, 5, 5, 255, 6, 6, 6, 255}},
      {INITIAL_FROM_COLOR, &rgb, 3, 2, 100, {1, 2, 3, 100, 4, 5, 6, 100}},
      {INITIAL_FROM_COLOR_ALPHA, &rgba, 4, 2, 100, {1, 2, 3, 100, 4, 5, 6, 0}},
  };
  for (auto& c : cases) {
    // 99 occurs in no expected row, so a byte that is left unwritten fails the comparison.
    std::vector<guchar> out(c.n * 4, 99);
    PixelRegion s = buffer(*c.src, c.n, c.bytes, 0, 0, c.n, 1);
    PixelRegion d = buffer(out, c.n, 4, 0, 0, c.n, 1);
    initial_region(&s, &d, nullptr, cmap, c.opacity, NORMAL_MODE, kAll, c.type);
    EXPECT_EQ(out, c.want) << "type " << c.type;
  }
}

TEST_F(CompositeRegionTest, ExtractFromRegionWithAndWithoutAlpha) {
  TileManager* rgba = make(70, 2, 4, [](int x, int, int c) -> guchar { return c == 3 ? 200 : guchar(x); });
  TileManager* rgb = make(70, 2, 3, [](int x, int, int) -> guchar { return guchar(x); });
  TileManager* mask = make(70, 2, 1, [](int x, int, int) -> guchar { return x < 35 ? 255 : 0; });
  const guchar bg[3] = {250, 250, 250};
  for (TileManager* tm : {rgba, rgb}) {
    const bool alpha = tm->bpp == 4;
    TileManager* out = make(70, 2, 4, [](int, int, int) -> guchar { return 0; });
    PixelRegion s, d, m;
    // The source is opened for writing as well, because extraction with the last argument TRUE
    // also cuts the pixels out of it.
    pixel_region_init(&s, tm, 0, 0, 70, 2, true);
    pixel_region_init(&d, out, 0, 0, 70, 2, true);
    pixel_region_init(&m, mask, 0, 0, 70, 2, false);
    extract_from_region(&s, &d, &m, nullptr, bg, RGB, alpha, TRUE);
    const auto src = read(tm), dst = read(out);
    const int bpp = tm->bpp;
    // inside the mask
    EXPECT_EQ(dst[10 * 4], 10);
    EXPECT_EQ(dst[10 * 4 + 3], alpha ? 200 : 255);
    // What a cut leaves depends on the source. With alpha, the colour 10 stays and the alpha drops
    // to 0; without alpha, nothing can become transparent, so the background 250 is filled in.
    EXPECT_EQ(src[10 * bpp], alpha ? 10 : 250);
    if (alpha) {
      EXPECT_EQ(src[10 * bpp + 3], 0);
    }
    // outside
    EXPECT_EQ(dst[50 * 4 + 3], 0);
    EXPECT_EQ(src[50 * bpp], 50);
  }
}

TEST_F(CompositeRegionTest, SwapAlphaAndMaskRegions) {
  TileManager* a = make(66, 3, 2, [](int x, int, int c) -> guchar { return c ? 255 : guchar(x); });
  TileManager* b = make(66, 3, 2, [](int, int, int c) -> guchar { return c ? 100 : 9; });
  TileManager* mask = make(66, 3, 1, [](int, int, int) -> guchar { return 128; });
  PixelRegion pa, pb, pm;
  pixel_region_init(&pa, a, 0, 0, 66, 3, true);
  pixel_region_init(&pb, b, 0, 0, 66, 3, true);
  swap_region(&pa, &pb);
  // Pixel 65 is the last of the row and lies in the second tile, so the swap must have gone past
  // the first one.
  EXPECT_EQ(read(a)[65 * 2], 9);
  EXPECT_EQ(read(b)[65 * 2], 65);
  pixel_region_init(&pa, a, 0, 0, 66, 3, true);
  pixel_region_init(&pm, mask, 0, 0, 66, 3, false);
  apply_mask_to_region(&pa, &pm, 255);
  EXPECT_EQ(read(a)[1], round_mul(100, 128));
  pixel_region_init(&pa, a, 0, 0, 66, 3, true);
  pixel_region_init(&pm, mask, 0, 0, 66, 3, false);
  combine_mask_and_region(&pa, &pm, 255);
  const int was = round_mul(100, 128);
  // Alpha came over from b as 100. Applying the mask gave 100 * 128 / 255 = 50, and combining the
  // mask back in adds 128/255 of the remaining 205, which is 103, for 153.
  EXPECT_EQ(read(a)[1], was + round_mul(255 - was, 128));

  TileManager* alpha = make(66, 3, 1, [](int, int, int) -> guchar { return 0; });
  // This relies on the swap above: b now holds the pixels of a, whose alpha was 255.
  pixel_region_init(&pb, b, 0, 0, 66, 3, false);
  pixel_region_init(&pm, alpha, 0, 0, 66, 3, true);
  extract_alpha_region(&pb, nullptr, &pm);
  EXPECT_EQ(read(alpha)[0], 255);

  TileManager* rgba = make(66, 3, 4, [](int, int, int) -> guchar { return 0; });
  TileManager* rgb = make(66, 3, 3, [](int x, int, int) -> guchar { return guchar(x); });
  PixelRegion s, d;
  pixel_region_init(&s, rgb, 0, 0, 66, 3, false);
  pixel_region_init(&d, rgba, 0, 0, 66, 3, true);
  add_alpha_region(&s, &d);
  const auto px = read(rgba);
  EXPECT_EQ(px[65 * 4], 65);
  EXPECT_EQ(px[65 * 4 + 3], 255);
  pixel_region_init(&s, alpha, 0, 0, 66, 3, false);
  pixel_region_init(&d, rgba, 0, 0, 66, 3, true);
  gray_to_region(&s, &d);
  EXPECT_EQ(read(rgba)[65 * 4], read(alpha)[65]);
}

TEST_F(CompositeRegionTest, CombineRegionsReplaceThroughAMask) {
  std::vector<guchar> a = {0, 0, 0, 0, 0, 0, 0, 0}, b = {200, 200, 200, 255, 200, 200, 200, 255},
                      m = {255, 0}, out(8);
  PixelRegion s1 = buffer(a, 2, 4, 0, 0, 2, 1), s2 = buffer(b, 2, 4, 0, 0, 2, 1),
              d = buffer(out, 2, 4, 0, 0, 2, 1), pm = buffer(m, 2, 1, 0, 0, 2, 1);
  // Mask 255 takes the whole second source pixel, alpha included; mask 0 keeps the first source,
  // which is all zero.
  combine_regions_replace(&s1, &s2, &d, &pm, nullptr, 255, kAll, 0);
  EXPECT_EQ(out, (std::vector<guchar>{200, 200, 200, 255, 0, 0, 0, 0}));
}

}  // namespace
