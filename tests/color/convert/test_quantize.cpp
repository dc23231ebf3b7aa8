// The quantiser through convert_image, byte for byte against the model of
// quantize_model.h on small generated fixtures, and the fixed rules that
// the model builds on (error parts, the limiter, the web palette, ties).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "color/convert/convert.h"
#include "color/convert/quantize.h"
#include "resources/palettes.h"
#include "tests/color/convert/quantize_model.h"
#include "tests/model/image_fixture.h"
#include "tests/support/pixel_access.h"

namespace {

using namespace image_test;
using qmodel::RGB3;

// ---- Fixtures ----

qmodel::Layer make_layer(int w, int h, bool gray, bool alpha,
                         const std::function<std::vector<int>(int, int)>& px) {
  // The braces leave the pixel vector empty and px is asked row by row, so the bytes lie in the
  // row-major, interleaved order that build() later writes into the tiles.
  qmodel::Layer l{w, h, gray, alpha, {}};
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int v : px(x, y)) l.px.push_back(uint8_t(v));
  // A lambda that returns the wrong number of channels is caught here: with alpha on a gray layer
  // it must give two values per pixel, so 64 × 64 needs 8192 bytes.
  EXPECT_EQ(l.px.size(), size_t(w) * h * l.bytes());
  return l;
}

// One colour on 64 × 64 pixels, which is exactly one tile. Tests that care about the palette and
// not about the pixels use it too.
qmodel::Layer flat() {
  return make_layer(64, 64, false, false, [](int, int) { return std::vector<int>{37, 120, 201}; });
}

// Five flat areas over four tiles: the exact colours come in tile order.
qmodel::Layer blocks() {
  // The tests run from the edges inwards, so the order of the ifs matters: the corner with x and y
  // both from 64 up is red, not green, and the fourth tile brings no new colour.
  return make_layer(70, 70, false, false, [](int x, int y) {
    if (x >= 64) return std::vector<int>{200, 10, 10};  // first met in the second tile
    if (y >= 64) return std::vector<int>{10, 200, 10};
    if (x < 20) return std::vector<int>{0, 0, 0};
    if (y < 30) return std::vector<int>{255, 255, 255};
    return std::vector<int>{90, 90, 250};
  });
}

// The levels are multiples of 23, so 12 is the most that fits a byte: 11 × 23 = 253, while a
// thirteenth level would be 276 and wrap to 20 in make_layer.
qmodel::Layer gray_levels(int levels, bool alpha = false) {
  std::mt19937 rng(12);
  return make_layer(64, 64, true, alpha, [&, levels](int, int) {
    std::vector<int> v{int(rng() % levels) * 23};
    if (alpha) v.push_back(int(rng() % 256));
    return v;
  });
}

// The seed fixes the picture, so two calls with the same seed give equal layers. The values inside
// the braces are drawn from left to right, as the language requires for such lists, and that keeps
// the channels reproducible.
qmodel::Layer noisy(unsigned seed, bool alpha = false) {
  std::mt19937 rng(seed);
  return make_layer(64, 64, false, alpha, [&, alpha](int x, int y) {
    // A smooth ramp with noise: many colours, unevenly spread.
    std::vector<int> v{std::clamp(x * 4 + int(rng() % 41) - 20, 0, 255),
                       std::clamp(y * 4 + int(rng() % 41) - 20, 0, 255), int(rng() % 256)};
    // Alpha covers the full range, so such a layer has pixels on both sides of the 128 limit.
    // Drawing it also shifts the generator, so the colours differ from those of the opaque layer
    // of the same seed.
    if (alpha) v.push_back(int(rng() % 256));
    return v;
  });
}

// The noise of −30 to 30 on a ramp of step 4 is clamped at both ends, so 0 and 255 turn up more
// often than their neighbours.
qmodel::Layer gray_noise(bool alpha) {
  std::mt19937 rng(5);
  return make_layer(64, 64, true, alpha, [&, alpha](int x, int) {
    std::vector<int> v{std::clamp(x * 4 + int(rng() % 61) - 30, 0, 255)};
    if (alpha) v.push_back(int(rng() % 256));
    return v;
  });
}

class Quantize : public ImageTest {
 protected:
  void TearDown() override {
    // use_custom() leaves its palette both in palettes_list and as the converter's custom palette.
    // Both are reset, so that the next test does not start with a pointer into a list that has
    // been freed.
    palettes_free();
    convert_set_custom_palette(nullptr);
    ImageTest::TearDown();
  }

  // An image holding the layers, the first one on top.
  KespImage* build(const std::vector<qmodel::Layer>& layers, bool gray) {
    // The image takes its size from the first layer, so the list must not be empty. Other layers
    // may be larger: the 70 × 70 blocks lie under a 64 × 64 one in the two-layer case.
    KespImage* im = image(layers[0].w, layers[0].h, gray ? GRAY : RGB);
    // Adding at position 0 puts a layer on top of those before it, so the loop goes backwards to
    // end with layers[0] at the head. expect_like_model() relies on this when it walks im->layers
    // and the model's results with one index.
    for (int i = int(layers.size()) - 1; i >= 0; i--) {
      const qmodel::Layer& m = layers[i];
      // The type has to agree with the fixture's gray and alpha flags, since the raw bytes are
      // written straight into the layer's tiles and their number per pixel follows from it.
      const int type = gray ? (m.alpha ? GRAYA_GIMAGE : GRAY_GIMAGE)
                            : (m.alpha ? RGBA_GIMAGE : RGB_GIMAGE);
      KespLayer* l = layer_new(im, m.w, m.h, type, "layer", 255, 0);
      kesp_image_add_layer(im, l, 0);
      pixel_access::write_all(KESP_DRAWABLE(l)->tiles, m.px);
    }
    return im;
  }

  // Builds the palette in the order given, so a colour's position in the vector is the index that
  // the tests expect in the pixels.
  void use_custom(const std::vector<RGB3>& colours, const char* name = "Custom") {
    Palette* p = g_new0(Palette, 1);
    p->name = g_strdup(name);
    for (const RGB3& c : colours) palette_add_color(p, nullptr, c[0], c[1], c[2]);
    // The insert may change the head of the list, so its result is stored back; TearDown frees the
    // list from there.
    palettes_list = palette_list_insert(palettes_list, p, 0);
    convert_set_custom_palette(p);
  }

  // Converts and compares palette, count and every layer's bytes with the
  // model.
  void expect_like_model(const std::vector<qmodel::Layer>& layers, bool gray, int wanted, bool fs,
                         int palette_type, const std::vector<RGB3>& custom = {}) {
    KespImage* im = build(layers, gray);
    if (palette_type == CUSTOM_PALETTE) use_custom(custom);
    // The model works from the fixture layers and never sees the image, so converting the image in
    // place cannot influence what is expected.
    const qmodel::Result want = qmodel::quantize(layers, gray, wanted, fs, palette_type, custom);
    ASSERT_TRUE(convert_image(im, INDEXED, wanted, fs, palette_type));
    // The counts must agree before the loop below may index want.palette with the image's own
    // colour numbers.
    ASSERT_EQ(im->num_cols, int(want.palette.size()));
    for (int i = 0; i < im->num_cols; i++)
      EXPECT_EQ((RGB3{im->cmap[i * 3], im->cmap[i * 3 + 1], im->cmap[i * 3 + 2]}), want.palette[i])
          << "palette entry " << i;
    int i = 0;
    for (GSList* l = im->layers; l; l = l->next, i++) {
      KespDrawable* d = KESP_DRAWABLE(l->data);
      EXPECT_EQ(d->type, layers[i].alpha ? INDEXEDA_GIMAGE : INDEXED_GIMAGE);
      const auto got = pixel_access::read_all(d->tiles);
      // Stops on a size mismatch, because the comparison reads both arrays up to the length of the
      // first.
      ASSERT_EQ(got.size(), want.out[i].size());
      // Differing bytes are counted and the first is remembered, which gives one failure per layer
      // instead of thousands. The postfix bad++ is reached for differing bytes alone, and it is 0
      // just once, so first stays at the earliest.
      size_t bad = 0, first = 0;
      for (size_t k = 0; k < got.size(); k++)
        if (got[k] != want.out[i][k] && bad++ == 0) first = k;
      EXPECT_EQ(bad, 0u) << "layer " << i << ": first differing byte " << first << " is "
                         << int(got[first]) << ", the model says " << int(want.out[i][first]);
    }
  }
};

// The layers come from a plain function pointer, so the table's lambdas may capture nothing and a
// fixture is built when its case runs, not at start-up.
struct Case {
  const char* name;
  std::vector<qmodel::Layer> (*layers)();
  bool gray;
  int wanted;
  bool fs;
  int palette;
};

// Neighbouring entries often differ in one setting, to separate the paths. The five colours of
// blocks() fit a limit of 5 exactly but not one of 4. Entries with a fixed palette pass 0 as the
// wanted count. Custom palettes have a test of their own, as an entry has no place for colours.
const Case cases[] = {
    {"flat colour, exact", [] { return std::vector{flat()}; }, false, 256, true, MAKE_PALETTE},
    {"blocks over tiles, exact", [] { return std::vector{blocks()}; }, false, 5, true, MAKE_PALETTE},
    {"blocks, one colour too many", [] { return std::vector{blocks()}; }, false, 4, false, MAKE_PALETTE},
    {"12 gray levels", [] { return std::vector{gray_levels(12)}; }, true, 256, true, MAKE_PALETTE},
    {"12 gray levels into 5", [] { return std::vector{gray_levels(12)}; }, true, 5, true, MAKE_PALETTE},
    {"12 gray levels into 5, plain", [] { return std::vector{gray_levels(12)}; }, true, 5, false, MAKE_PALETTE},
    {"gray noise into 16", [] { return std::vector{gray_noise(false)}; }, true, 16, true, MAKE_PALETTE},
    {"gray noise, 256 is not dithered", [] { return std::vector{gray_noise(false)}; }, true, 256, true, MAKE_PALETTE},
    {"noisy into 256, FS", [] { return std::vector{noisy(1)}; }, false, 256, true, MAKE_PALETTE},
    {"noisy into 256, plain", [] { return std::vector{noisy(1)}; }, false, 256, false, MAKE_PALETTE},
    {"noisy into 16, FS", [] { return std::vector{noisy(2)}; }, false, 16, true, MAKE_PALETTE},
    {"noisy into 2", [] { return std::vector{noisy(3)}; }, false, 2, true, MAKE_PALETTE},
    {"noisy into 1", [] { return std::vector{noisy(3)}; }, false, 1, true, MAKE_PALETTE},
    {"alpha below 128, FS", [] { return std::vector{noisy(4, true)}; }, false, 64, true, MAKE_PALETTE},
    {"alpha below 128, plain", [] { return std::vector{noisy(4, true)}; }, false, 8, false, MAKE_PALETTE},
    {"two layers into 32", [] { return std::vector{noisy(6), blocks()}; }, false, 32, true, MAKE_PALETTE},
    {"web, FS", [] { return std::vector{noisy(7)}; }, false, 0, true, WEB_PALETTE},
    {"web, plain", [] { return std::vector{noisy(7, true)}; }, false, 0, false, WEB_PALETTE},
    {"GRAYA on the web palette", [] { return std::vector{gray_noise(true)}; }, true, 0, true, WEB_PALETTE},
    {"mono, FS", [] { return std::vector{noisy(8)}; }, false, 0, true, MONO_PALETTE},
    {"reuse, FS", [] { return std::vector{noisy(8)}; }, false, 0, true, REUSE_PALETTE},
    {"gray reuse, FS", [] { return std::vector{gray_noise(true)}; }, true, 0, true, REUSE_PALETTE},
    {"gray mono, FS", [] { return std::vector{gray_noise(false)}; }, true, 0, true, MONO_PALETTE},
};

TEST_F(Quantize, MatchesTheModel) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_like_model(c.layers(), c.gray, c.wanted, c.fs, c.palette);
    // Images are released after every case so that they don't pile up over the table. The loop
    // walks a copy of images_, which keeps the iteration valid if a release takes entries out of
    // the original.
    for (KespImage* im : std::vector<KespImage*>(images_)) release(im);
  }
}

TEST_F(Quantize, CustomPalettesMatchTheModel) {
  std::mt19937 rng(9);
  std::vector<RGB3> colours;
  // The same twenty random colours serve all four conversions, so dithered and plain runs, from
  // colour and from gray, are compared on one palette.
  for (int i = 0; i < 20; i++) colours.push_back({int(rng() % 256), int(rng() % 256), int(rng() % 256)});
  for (bool fs : {true, false}) {
    SCOPED_TRACE(fs ? "FS" : "plain");
    expect_like_model({noisy(10, true)}, false, 0, fs, CUSTOM_PALETTE, colours);
    expect_like_model({gray_noise(false)}, true, 0, fs, CUSTOM_PALETTE, colours);
  }
}

TEST_F(Quantize, ExactColoursInOrderOfFirstAppearance) {
  KespImage* im = build({blocks()}, false);
  ASSERT_TRUE(convert_image(im, INDEXED, 256, TRUE, MAKE_PALETTE));
  // Tile (0,0) meets black, white, the blue; tile (1,0) the red; tile (0,1)
  // the green.
  const std::vector<RGB3> order = {{0, 0, 0}, {255, 255, 255}, {90, 90, 250}, {200, 10, 10}, {10, 200, 10}};
  // Stating the order as literals keeps this check independent of the model, which might share a
  // mistake about tile order with the converter.
  ASSERT_EQ(im->num_cols, 5);
  for (int i = 0; i < 5; i++)
    EXPECT_EQ((RGB3{im->cmap[i * 3], im->cmap[i * 3 + 1], im->cmap[i * 3 + 2]}), order[i]);
  // Five colours stay below the limit of 256, so they are taken as they are and no reduction is
  // called for.
  EXPECT_FALSE(convert_needs_quantize);
  EXPECT_EQ(convert_exact_count, 5);
}

TEST_F(Quantize, PalettesOfFewColours) {
  // One flat RGB colour: the exact path keeps it; one gray level: the cut
  // finds no box with a spread.
  KespImage* rgb = build({flat()}, false);
  ASSERT_TRUE(convert_image(rgb, INDEXED, 256, TRUE, MAKE_PALETTE));
  EXPECT_EQ(rgb->num_cols, 1);
  EXPECT_EQ((RGB3{rgb->cmap[0], rgb->cmap[1], rgb->cmap[2]}), (RGB3{37, 120, 201}));
  // With one level the remainder is 0 for every draw, so the layer is black throughout.
  KespImage* gray = build({gray_levels(1)}, true);
  ASSERT_TRUE(convert_image(gray, INDEXED, 256, TRUE, MAKE_PALETTE));
  EXPECT_EQ(gray->num_cols, 1);

  // One wanted colour: the count-weighted mean of the cell centres, 3 black
  // pixels at (2, 2, 4) and one white at (254, 254, 252).
  KespImage* two = build({make_layer(2, 2, false, false, [](int x, int y) {
                           // In a 2 × 2 layer x + y is 2 at (1, 1) alone, which gives the one
                           // white pixel among three black ones.
                           return x + y == 2 ? std::vector<int>{255, 255, 255} : std::vector<int>{0, 0, 0};
                         })},
                         false);
  ASSERT_TRUE(convert_image(two, INDEXED, 1, FALSE, MAKE_PALETTE));
  EXPECT_TRUE(convert_needs_quantize);
  ASSERT_EQ(two->num_cols, 1);
  // Red and green are (3 × 2 + 254) / 4 = 65 and blue is (3 × 4 + 252) / 4 = 66. The mean of the
  // exact colours would be about 64, so the result shows that cell centres are averaged.
  EXPECT_EQ((RGB3{two->cmap[0], two->cmap[1], two->cmap[2]}), (RGB3{65, 65, 66}));

  // Alpha below 128 everywhere: no colour counts.
  KespImage* clear = build({make_layer(8, 8, false, true, [](int x, int) {
                             // The reds differ from column to column, so a converter that counted
                             // these pixels would find eight colours; 127 is the highest alpha
                             // that still leaves a pixel out.
                             return std::vector<int>{x * 30, 5, 6, 127};
                           })},
                           false);
  ASSERT_TRUE(convert_image(clear, INDEXED, 256, TRUE, MAKE_PALETTE));
  EXPECT_EQ(clear->num_cols, 0);
  // Indexed pixels with alpha take two bytes, and the 64 pixels fill 128. The odd positions hold
  // the alpha, which has to become 0; the index bytes are left unchecked, since there is no
  // palette entry they could name.
  for (size_t k = 1; k < 128; k += 2)
    EXPECT_EQ(pixel_access::read_all(KESP_DRAWABLE(clear->layers->data)->tiles)[k], 0);
}

TEST_F(Quantize, ErrorPartsAndLimiter) {
  struct {
    int e, e1, e2, e3, e4;
  } parts[] = {{16, 7, 3, 5, 1}, {255, 111, 47, 79, 18}, {-16, -7, -3, -5, -1},
               {-255, -111, -47, -79, -18}, {1, 0, 0, 0, 1}, {0, 0, 0, 0, 0}};
  for (const auto& p : parts) {
    int e1, e2, e3, e4;
    convert_fs_parts(p.e, &e1, &e2, &e3, &e4);
    EXPECT_EQ((std::array{e1, e2, e3, e4}), (std::array{p.e1, p.e2, p.e3, p.e4})) << p.e;
  }
  // The limit is tried on both signs, one step inside it, on it and beyond it, so an off-by-one in
  // the comparison would show.
  for (auto [e, limited] : {std::pair{230, 200}, {-230, -200}, {200, 200}, {199, 199}, {-199, -199},
                            {-200, -200}, {0, 0}})
    EXPECT_EQ(convert_error_limit(e), limited) << e;
}

TEST_F(Quantize, SerpentineRows) {
  // 100 everywhere on black and white. Row 0 runs left to right: black,
  // then 143 white, 51 black, 122 black. Row 1 starts at its right end,
  // where 43 has gathered (5/16 of 122 and 1/16 of 51): 143, white.
  KespImage* im = build({make_layer(4, 2, true, false, [](int, int) { return std::vector<int>{100}; })},
                        true);
  ASSERT_TRUE(convert_image(im, INDEXED, 0, TRUE, REUSE_PALETTE));
  // The second row goes on leftwards with 81, 117 and 161, thus black, black, white. Run from left
  // to right it would come out as 0, 1, 0, 1, so the pattern tells the two directions apart.
  EXPECT_EQ(pixel_access::read_all(KESP_DRAWABLE(im->layers->data)->tiles),
            (pixel_access::Bytes{0, 1, 0, 0, 1, 0, 0, 1}));
}

TEST_F(Quantize, WebPaletteOrder) {
  KespImage* im = build({flat()}, false);
  ASSERT_TRUE(convert_image(im, INDEXED, 0, FALSE, WEB_PALETTE));
  ASSERT_EQ(im->num_cols, 216);
  // Entry i stands for the digits of i in base 6, red first, each counting down from 255 in steps
  // of 51. Index 36 therefore lowers red by one step, and 215, which is 5, 5, 5, reaches black.
  auto entry = [&](int i) { return RGB3{im->cmap[i * 3], im->cmap[i * 3 + 1], im->cmap[i * 3 + 2]}; };
  EXPECT_EQ(entry(0), (RGB3{255, 255, 255}));
  EXPECT_EQ(entry(1), (RGB3{255, 255, 204}));  // blue varies fastest
  EXPECT_EQ(entry(6), (RGB3{255, 204, 255}));
  EXPECT_EQ(entry(36), (RGB3{204, 255, 255}));
  EXPECT_EQ(entry(215), (RGB3{0, 0, 0}));
}

TEST_F(Quantize, ReuseGivesTheMonoPalette) {
  std::vector<pixel_access::Bytes> results;
  for (int type : {REUSE_PALETTE, MONO_PALETTE}) {
    // The layer is built anew from the same seed for each type, since converting changes it in
    // place; the two results are then comparable byte for byte.
    KespImage* im = build({noisy(11)}, false);
    ASSERT_TRUE(convert_image(im, INDEXED, 0, TRUE, type));
    ASSERT_EQ(im->num_cols, 2);
    // Black comes first, so index 0 is black and 1 is white, as the serpentine test also assumes.
    EXPECT_EQ(pixel_access::Bytes(im->cmap, im->cmap + 6), (pixel_access::Bytes{0, 0, 0, 255, 255, 255}));
    results.push_back(pixel_access::read_all(KESP_DRAWABLE(im->layers->data)->tiles));
  }
  EXPECT_EQ(results[0], results[1]);
}

TEST_F(Quantize, TiesGoToTheLowerIndex) {
  // (2, 2, 8) and (2, 2, 0) lie equally far from the centre (2, 2, 4) of the
  // cell of black: the first listed wins, in either order.
  for (auto colours : {std::vector<RGB3>{{2, 2, 8}, {2, 2, 0}}, std::vector<RGB3>{{2, 2, 0}, {2, 2, 8}}}) {
    KespImage* im = build({make_layer(2, 1, false, false, [](int, int) { return std::vector<int>{0, 0, 0}; })},
                          false);
    // The first list starts with blue 8 and is named A, the second with blue 0 and is named B.
    // Both palettes are in the list during the second round, so the names keep them apart.
    use_custom(colours, colours[0][2] ? "A" : "B");
    ASSERT_TRUE(convert_image(im, INDEXED, 0, FALSE, CUSTOM_PALETTE));
    // Blue is 4 away from the centre in both colours. Index 0 in both orders shows that position
    // decides, not the colour's value.
    EXPECT_EQ(pixel_access::read_all(KESP_DRAWABLE(im->layers->data)->tiles), (pixel_access::Bytes{0, 0}));
  }
}


TEST_F(Quantize, AnAxisTieSplitsAlongGreen) {
  // Cells (0,0,0) ×10, (7,0,0) ×5 and (0,6,0) ×3: red error 2832 × 30 and
  // green error 1440 × 59 are both 84960, so the cut goes along green and
  // leaves the two cells of green 0 together.
  KespImage* im = build({make_layer(18, 1, false, false, [](int x, int) {
                          // The three colours are centres of their cells, so rounding to cells
                          // moves nothing and the palette can be worked out by hand.
                          if (x < 10) return std::vector<int>{2, 2, 4};
                          if (x < 15) return std::vector<int>{30, 2, 4};
                          return std::vector<int>{2, 26, 4};
                        })},
                        false);
  ASSERT_TRUE(convert_image(im, INDEXED, 2, FALSE, MAKE_PALETTE));
  ASSERT_EQ(im->num_cols, 2);
  // The joined box has red (10 × 2 + 5 × 30) / 15 = 11.33, stored as 11. A cut along red would
  // have left (30, 2, 4) as an entry of its own instead.
  EXPECT_EQ(pixel_access::Bytes(im->cmap, im->cmap + 6), (pixel_access::Bytes{11, 2, 4, 2, 26, 4}));
}

}  // namespace
