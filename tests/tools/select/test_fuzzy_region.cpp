// The region of similar colour without a display: the similarity table,
// connectivity, transparency, long thin regions, the composite as source
// and the combining step.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/undo.h"
#include "pixel/tile.h"
#include "tests/support/kesp_test.h"
#include "tests/support/pixel_access.h"
#include "tools/select/fuzzy_region.h"

namespace {

using pixel_access::Bytes;

struct DiffCase {
  int seed, candidate;
  gboolean antialias;
  int threshold;
  int expected;
};

TEST(PixelDifference, Table) {
  const DiffCase cases[] = {
      {100, 115, FALSE, 15, 255}, {100, 116, FALSE, 15, 0},  {100, 85, FALSE, 15, 255},
      {100, 120, TRUE, 20, 255},  {100, 121, TRUE, 20, 230}, {100, 125, TRUE, 20, 128},
      {100, 130, TRUE, 20, 0},    {100, 140, TRUE, 20, 0},   {7, 7, FALSE, 1, 255},
      {7, 8, FALSE, 1, 255},      {7, 9, FALSE, 1, 0},
  };
  for (const DiffCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.seed) + " vs " + std::to_string(c.candidate) + " t=" +
                 std::to_string(c.threshold) + (c.antialias ? " aa" : ""));
    // The difference sits in one channel only; the largest counts.
    const guchar seed[3] = {guchar(c.seed), 50, 50};
    const guchar cand[3] = {guchar(c.candidate), 51, 49};
    EXPECT_EQ(pixel_difference(seed, cand, c.antialias, c.threshold, 3, FALSE), c.expected);
  }
}

TEST(PixelDifference, AlphaCountsAndTransparentNeverJoins) {
  const guchar seed[2] = {10, 255};
  const guchar clear_same[2] = {10, 0};
  const guchar half[2] = {10, 200};
  EXPECT_EQ(pixel_difference(seed, clear_same, FALSE, 255, 2, TRUE), 0);
  EXPECT_EQ(pixel_difference(seed, half, FALSE, 55, 2, TRUE), 255);
  EXPECT_EQ(pixel_difference(seed, half, FALSE, 54, 2, TRUE), 0);
  // Without an alpha byte the last byte is a colour like any other.
  EXPECT_EQ(pixel_difference(seed, clear_same, FALSE, 255, 2, FALSE), 255);
}

class FuzzyRegionTest : public KespTest {
 protected:
  void TearDown() override {
    if (image) qimage_delete(image);
    EXPECT_EQ(tile_lock_balance(), 0);
    KespTest::TearDown();
  }
  // A gray layer of the picture: one character a pixel, '#' = 200, '.' = 0,
  // digits d = 100 + d; with alpha ' ' is transparent 200.
  KespLayer* make(const std::vector<std::string>& rows, int type = GRAY_GIMAGE, int off_x = 0,
                  int off_y = 0, int image_w = 0, int image_h = 0) {
    const int h = int(rows.size()), w = int(rows[0].size());
    if (!image) image = qimage_new(image_w ? image_w : w, image_h ? image_h : h, GRAY);
    KespLayer* layer = layer_new(image, w, h, type, "L", 255, 0);
    KespDrawable* d = KESP_DRAWABLE(layer);
    d->offset_x = off_x;
    d->offset_y = off_y;
    kesp_image_add_layer(image, layer, -1);
    const int bpp = d->bytes;
    Bytes px(size_t(w) * h * bpp);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        char c = rows[y][x];
        guchar v = c == '#' || c == ' ' ? 200 : c == '.' ? 0 : guchar(100 + (c - '0'));
        px[(size_t(y) * w + x) * bpp] = v;
        if (bpp == 2) px[(size_t(y) * w + x) * bpp + 1] = c == ' ' ? 0 : 255;
      }
    pixel_access::write_rect(d->tiles, 0, 0, w, h, px);
    return layer;
  }
  static std::vector<std::string> picture(KespChannel* mask) {
    KespDrawable* d = KESP_DRAWABLE(mask);
    std::vector<std::string> rows;
    for (int y = 0; y < d->height; y++) {
      std::string r;
      for (int x = 0; x < d->width; x++) {
        int v = channel_value(mask, x, y);
        r += v == 255 ? '#' : v == 0 ? '.' : '+';
      }
      rows.push_back(r);
    }
    return rows;
  }
  std::vector<std::string> region(KespLayer* l, int x, int y, int t = 15, gboolean aa = FALSE) {
    KespChannel* m = fuzzy_select_find_region(image, KESP_DRAWABLE(l), aa, t, x, y, FALSE);
    auto p = picture(m);
    channel_delete(m);
    return p;
  }
  KespImage* image = nullptr;
};

TEST_F(FuzzyRegionTest, FourConnectedOnly) {
  KespLayer* l = make({
      "##..#",
      "##..#",
      "..##.",
      "..##.",
      "#....",
  });
  EXPECT_EQ(region(l, 0, 0), (std::vector<std::string>{
                                 "##...",
                                 "##...",
                                 ".....",
                                 ".....",
                                 ".....",
                             }));
  // The top pocket touches the rest of the background only at corners.
  EXPECT_EQ(region(l, 4, 4), (std::vector<std::string>{
                                 ".....",
                                 ".....",
                                 "##..#",
                                 "##..#",
                                 ".####",
                             }));
}

TEST_F(FuzzyRegionTest, ThresholdAndAntialiasedEdge) {
  // Values 100 + d: '0' seed, '5' five away, '9' nine away.
  KespLayer* l = make({"0005559990"});
  EXPECT_EQ(region(l, 0, 0, 4), (std::vector<std::string>{"###......."}));
  EXPECT_EQ(region(l, 0, 0, 5), (std::vector<std::string>{"######...."}));
  // Antialiased at 5, 9 lies past 1.5 × 5 and stops the run before the far
  // '0'; at 7 it scores in between and the run goes on through it.
  EXPECT_EQ(region(l, 0, 0, 5, TRUE), (std::vector<std::string>{"######...."}));
  EXPECT_EQ(region(l, 0, 0, 7, TRUE), (std::vector<std::string>{"######+++#"}));
  // Threshold 0 counts as 1.
  KespLayer* l2 = make({"0120"});
  EXPECT_EQ(region(l2, 0, 0, 0), (std::vector<std::string>{"##.."}));
}

TEST_F(FuzzyRegionTest, TransparentPixelsAndSeedsOutside) {
  KespLayer* l = make(
      {
          "## ##",
          "## ##",
      },
      GRAYA_GIMAGE);
  EXPECT_EQ(region(l, 0, 0, 255), (std::vector<std::string>{"##...", "##..."}));
  EXPECT_EQ(region(l, 2, 0, 255), (std::vector<std::string>{".....", "....."}));
  for (auto [x, y] : {std::pair{-1, 0}, {5, 0}, {0, -1}, {0, 2}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    EXPECT_EQ(region(l, x, y, 255), (std::vector<std::string>{".....", "....."}));
  }
}

// A serpentine one pixel wide over several tiles: every pixel of the path
// and nothing of the walls, however deep the path would nest.
TEST_F(FuzzyRegionTest, SerpentineMaze) {
  const int w = 301, h = 301;
  std::vector<std::string> rows(h, std::string(w, '#'));
  for (int y = 0; y < h; y += 2) {
    for (int x = 0; x < w; x++) rows[y][x] = '.';
    if (y + 1 < h) rows[y + 1][(y / 2) % 2 ? 0 : w - 1] = '.';
  }
  KespLayer* l = make(rows);
  std::vector<std::string> want(h, std::string(w, '.'));
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) want[y][x] = rows[y][x] == '.' ? '#' : '.';
  EXPECT_EQ(region(l, 0, 0), want);
  EXPECT_EQ(region(l, w - 1, h - 1), want);
}

// The same turned on its side and larger: every row of a corridor is a run
// of its own, so a search that nested once per run would go half a million
// levels deep.
TEST_F(FuzzyRegionTest, SerpentineOfColumns) {
  const int w = 1001, h = 1001;
  std::vector<std::string> rows(h, std::string(w, '#'));
  for (int x = 0; x < w; x += 2) {
    for (int y = 0; y < h; y++) rows[y][x] = '.';
    if (x + 1 < w) rows[(x / 2) % 2 ? 0 : h - 1][x + 1] = '.';
  }
  KespLayer* l = make(rows);
  KespChannel* m = fuzzy_select_find_region(image, KESP_DRAWABLE(l), FALSE, 15, w - 1, 0, FALSE);
  int wrong = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) wrong += (channel_value(m, x, y) == 255) != (rows[y][x] == '.');
  EXPECT_EQ(wrong, 0);
  channel_delete(m);
}

// Flat patches of the seed's colour (the search passes them eight pixels at
// a time) broken by near colours, far colours and transparent pixels, in
// every pixel size, seeds and thresholds at random: the mask must be what a
// plain pixel-by-pixel flood of pixel_difference gives.
TEST_F(FuzzyRegionTest, AgreesWithAPlainFloodOverRandomPictures) {
  const int types[] = {GRAY_GIMAGE, GRAYA_GIMAGE, RGB_GIMAGE, RGBA_GIMAGE};
  std::mt19937 rng(48);
  for (int trial = 0; trial < 24; trial++) {
    const int type = types[trial % 4];
    const int w = 70 + int(rng() % 130), h = 20 + int(rng() % 60);
    image = qimage_new(w, h, type <= RGBA_GIMAGE ? RGB : GRAY);
    KespLayer* layer = layer_new(image, w, h, type, "L", 255, 0);
    kesp_image_add_layer(image, layer, -1);
    KespDrawable* d = KESP_DRAWABLE(layer);
    const int bpp = d->bytes;
    const bool alpha = d->has_alpha;
    Bytes base(bpp);
    for (auto& b : base) b = guchar(40 + rng() % 170);
    if (alpha) base[bpp - 1] = 255;
    Bytes px(size_t(w) * h * bpp);
    for (size_t i = 0; i < px.size(); i += bpp) memcpy(&px[i], base.data(), bpp);
    // Rectangles and single pixels of other values: a byte off by 1..25, any
    // value, or (with alpha) the same colour fully transparent.
    for (int k = 0; k < 60; k++) {
      const int rx = int(rng() % w), ry = int(rng() % h);
      const int rw = k % 3 ? 1 : 1 + int(rng() % 20), rh = k % 3 ? 1 : 1 + int(rng() % 8);
      const int kind = int(rng() % 3);
      const int byte = int(rng() % bpp), delta = 1 + int(rng() % 25);
      const guchar any = guchar(rng());
      for (int y = ry; y < std::min(h, ry + rh); y++)
        for (int x = rx; x < std::min(w, rx + rw); x++) {
          guchar* p = &px[(size_t(y) * w + x) * bpp];
          if (kind == 0) p[byte] = guchar(std::clamp(p[byte] + delta, 0, 255));
          else if (kind == 1) p[byte] = any;
          else if (alpha) p[bpp - 1] = 0;
        }
    }
    pixel_access::write_rect(d->tiles, 0, 0, w, h, px);
    const int sx = int(rng() % w), sy = int(rng() % h);
    const int threshold = int(rng() % 40);
    const gboolean aa = rng() % 2;
    SCOPED_TRACE("trial " + std::to_string(trial) + " type " + std::to_string(type) + " seed " +
                 std::to_string(sx) + "," + std::to_string(sy) + " t=" +
                 std::to_string(threshold) + (aa ? " aa" : ""));

    std::vector<guchar> want(size_t(w) * h, 0);
    const guchar* seed = &px[(size_t(sy) * w + sx) * bpp];
    std::vector<std::pair<int, int>> todo{{sx, sy}};
    while (!todo.empty()) {
      auto [x, y] = todo.back();
      todo.pop_back();
      if (x < 0 || y < 0 || x >= w || y >= h || want[size_t(y) * w + x]) continue;
      const int v = pixel_difference(seed, &px[(size_t(y) * w + x) * bpp], aa,
                                     std::max(threshold, 1), bpp, alpha);
      if (!v) continue;
      want[size_t(y) * w + x] = guchar(v);
      todo.insert(todo.end(), {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}});
    }
    KespChannel* m = fuzzy_select_find_region(image, d, aa, threshold, sx, sy, FALSE);
    EXPECT_EQ(pixel_access::read_rect(KESP_DRAWABLE(m)->tiles, 0, 0, w, h), want);
    channel_delete(m);
    qimage_delete(image);
    image = nullptr;
  }
}

// The composite is the source with sample merged, in image coordinates,
// and the mask has the image's size; the tool then places it at (0, 0).
TEST_F(FuzzyRegionTest, SampleMergedUsesTheCompositeAtTheOrigin) {
  KespLayer* l = make({"####", "####"}, GRAY_GIMAGE, 2, 1, 6, 3);
  KespChannel* m = fuzzy_select_find_region(image, KESP_DRAWABLE(l), FALSE, 15, 3, 1, TRUE);
  EXPECT_EQ(KESP_DRAWABLE(m)->width, 6);
  EXPECT_EQ(picture(m), (std::vector<std::string>{
                            "......",
                            "..####",
                            "..####",
                        }));
  auto merged = picture(m);
  fuzzy_mask = m;
  fuzzy_select(image, nullptr, REPLACE, FALSE, 0);
  EXPECT_EQ(fuzzy_mask, nullptr);
  EXPECT_EQ(picture(kesp_image_get_mask(image)), merged);

  // Without sample merged the region lands at the layer's offsets.
  fuzzy_mask = fuzzy_select_find_region(image, KESP_DRAWABLE(l), FALSE, 15, 0, 0, FALSE);
  fuzzy_select(image, KESP_DRAWABLE(l), REPLACE, FALSE, 0);
  EXPECT_EQ(picture(kesp_image_get_mask(image)), (std::vector<std::string>{
                                                     "......",
                                                     "..####",
                                                     "..####",
                                                 }));
  // Subtracting the same region again is one undo step on top.
  fuzzy_mask = fuzzy_select_find_region(image, KESP_DRAWABLE(l), FALSE, 15, 0, 0, FALSE);
  fuzzy_select(image, KESP_DRAWABLE(l), SUB, FALSE, 0);
  EXPECT_EQ(picture(kesp_image_get_mask(image))[1], "......");
  ASSERT_TRUE(undo_pop(image));
  EXPECT_EQ(picture(kesp_image_get_mask(image))[1], "..####");
}

}  // namespace
