// The gradient fill without a display: the factors and repeats of every
// gradient type through the fill itself, the colour modes, shapeburst
// shapes, gray and indexed drawables, the byte conversion of out-of-range
// colours, supersampling and one undo step per fill.
#include <math.h>

#include <string>
#include <vector>

#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/undo.h"
#include "paint/ops/blend.h"
#include "pixel/pixel_region.h"
#include "pixel/tile.h"
#include "pixel/tile_manager.h"
#include "resources/gradients.h"
#include "resources/palettes.h"
#include "tests/support/kesp_test.h"
#include "tests/support/pixel_access.h"

namespace {

using pixel_access::Bytes;
namespace px = pixel_access;

// Renders gradients into scratch buffers or onto drawables and compares single pixels with values
// worked out by hand. layer() makes the image on first use and adds a layer to it; fill() then
// calls gradient_fill_region and returns the bytes, leaving the drawable as it was, while the
// tests of undo, gray and indexed drawables go through blend_drawable. Colours come from the
// global palette or, for CUSTOM, from the global current_gradient, so a test must set these before
// it fills. TearDown frees the image and the gradient and then checks that tile locks and unlocks
// balance.
class BlendTest : public KespTest {
 protected:
  void SetUp() override {
    KespTest::SetUp();
    palette_set_foreground(0, 0, 0);
    palette_set_background(255, 255, 255);
  }
  // current_gradient is cleared before the gradient it points to is freed, so the global never
  // dangles. The lock balance is read after the image is gone, so it covers the whole life of the
  // test.
  void TearDown() override {
    if (image) qimage_delete(image);
    if (gradient) {
      current_gradient = nullptr;
      grad_free_gradient(gradient);
    }
    EXPECT_EQ(tile_lock_balance(), 0);
    KespTest::TearDown();
  }
  // The first call fixes the image's size and base type; later calls add to that same image, so
  // their type has to suit it. The base type is picked by comparing positions in the enum, which
  // relies on the RGB types coming before the gray ones and those before the indexed ones. fill
  // needs one byte for each channel of type.
  KespDrawable* layer(int w, int h, int type, const Bytes& fill) {
    if (!image) image = qimage_new(w, h, type <= RGBA_GIMAGE ? RGB : type <= GRAYA_GIMAGE ? GRAY : INDEXED);
    KespLayer* l = layer_new(image, w, h, type, "L", 255, 0);
    px::fill_rect(KESP_DRAWABLE(l)->tiles, 0, 0, w, h, fill);
    kesp_image_add_layer(image, l, -1);
    return KESP_DRAWABLE(l);
  }
  // The fill of the whole drawable into a buffer of its size (4 bytes).
  struct Fill {
    // By default the drag is horizontal, from x = 0 to x = 100. The case table fills these fields
    // by position, so their order matters: mode, type, repeat, offset, then the two end points.
    int mode = FG_BG_RGB, type = LINEAR, repeat = REPEAT_NONE;
    double offset = 0, sx = 0, sy = 0, ex = 100, ey = 0;
    gboolean supersample = FALSE;
    int depth = 1;
    double threshold = 0.2;
  };
  // Draws into a buffer of its own, so a test can fill from the same drawable again and again and
  // compare the results. The bytes are copied out before the buffer is destroyed.
  Bytes fill(KespDrawable* d, const Fill& f, int bytes = 4) {
    const int w = kesp_drawable_width(d), h = kesp_drawable_height(d);
    TileManager* buf = tile_manager_new(w, h, bytes);
    PixelRegion pr;
    pixel_region_init(&pr, buf, 0, 0, w, h, true);
    EXPECT_TRUE(gradient_fill_region(image, d, &pr, w, h, f.mode, f.type, f.offset, f.repeat,
                                     f.supersample, f.depth, f.threshold, f.sx, f.sy, f.ex, f.ey,
                                     nullptr, nullptr));
    Bytes out = px::read_all(buf);
    tile_manager_destroy(buf);
    return out;
  }
  KespImage* image = nullptr;
  Gradient* gradient = nullptr;
};

// Pixels lie row after row: in a 200-wide buffer of 4 bytes, (50, 5) starts at byte (5 · 200 + 50)
// · 4 = 4200.
Bytes at(const Bytes& buf, int w, int x, int y, int bytes = 4) {
  const size_t i = (size_t(y) * w + x) * bytes;
  return Bytes(buf.begin() + i, buf.begin() + i + bytes);
}

TEST_F(BlendTest, FactorsAndRepeatsOfEveryType) {
  struct Probe {
    int x, y;
    Bytes want;  // r, g, b, a
  };
  struct Case {
    const char* what;
    Fill fill;
    guchar fg[3];
    std::vector<Probe> probes;
  };
  auto g = [](guchar v) { return Bytes{v, v, v, 255}; };
  // Expected bytes are the factor times 255, cut down: x = 25 of 100 gives 63.75, so 63. In the
  // radial case the drag is 40 long and an offset of 50 keeps the first 20 solid, so distance 30
  // is halfway. The square case cuts distances to whole pixels: 1.5 counts as 1 of 20 and gives
  // 12. For the sawtooth, -0.375 wraps to 0.625, or 159, while the triangle mirrors it to 0.375,
  // or 95.
  const Case cases[] = {
      {"linear over a 100-pixel drag",
       {FG_BG_RGB, LINEAR, REPEAT_NONE, 0, 0, 5, 100, 5},
       {0, 0, 0},
       {{0, 5, g(0)}, {50, 5, g(127)}, {100, 5, g(255)}, {199, 9, g(255)}, {25, 0, g(63)}}},
      {"linear before its start",
       {FG_BG_RGB, LINEAR, REPEAT_NONE, 0, 100, 5, 200, 5},
       {0, 0, 0},
       {{50, 5, g(0)}, {150, 5, g(127)}}},
      {"foreground to transparent",
       {FG_TRANS, LINEAR, REPEAT_NONE, 0, 0, 5, 100, 5},
       {200, 30, 60},
       {{0, 5, {200, 30, 60, 255}}, {50, 5, {200, 30, 60, 127}}, {100, 5, {200, 30, 60, 0}},
        {180, 5, {200, 30, 60, 0}}}},
      {"radial, offset 50",
       {FG_BG_RGB, RADIAL, REPEAT_NONE, 50, 100, 10, 140, 10},
       {0, 0, 0},
       {{100, 10, g(0)}, {81, 10, g(0)}, {120, 10, g(0)}, {130, 10, g(127)}, {140, 10, g(255)},
        {100, 19, g(0)}}},
      {"bilinear, offset 100",
       {FG_BG_RGB, BILINEAR, REPEAT_NONE, 100, 100, 10, 130, 10},
       {0, 0, 0},
       {{100, 10, g(0)}, {129, 10, g(0)}, {71, 10, g(0)}, {130, 10, g(255)}, {70, 10, g(255)},
        {199, 10, g(255)}, {0, 10, g(255)}}},
      {"square from x = 10.5",
       {FG_BG_RGB, SQUARE, REPEAT_NONE, 0, 10.5, 10.5, 30.5, 10.5},
       {0, 0, 0},
       {{10, 10, g(0)}, {11, 10, g(0)}, {11, 11, g(0)}, {12, 10, g(12)}, {9, 10, g(12)},
        {10, 13, g(25)}}},
      {"conical symmetric at the start", {FG_BG_RGB, CONICAL_SYMMETRIC, REPEAT_NONE, 0, 50, 10, 90, 10},
       {0, 0, 0}, {{50, 10, g(127)}, {90, 10, g(0)}, {10, 10, g(255)}}},
      {"conical asymmetric at the start",
       {FG_BG_RGB, CONICAL_ASYMMETRIC, REPEAT_NONE, 0, 50, 10, 90, 10},
       {0, 0, 0},
       {{50, 10, g(127)}, {10, 10, g(127)}}},
      {"spiral at the start", {FG_BG_RGB, SPIRAL_CLOCKWISE, REPEAT_NONE, 0.5, 50, 10, 90, 10},
       {0, 0, 0}, {{50, 10, g(127)}}},
      {"spiral anticlockwise at the start",
       {FG_BG_RGB, SPIRAL_ANTICLOCKWISE, REPEAT_NONE, 0.5, 50, 10, 90, 10},
       {0, 0, 0},
       {{50, 10, g(127)}}},
      // Factors (x − 100) / 8: −12.5, −0.375, 1.375, 11.375.
      {"sawtooth at negative and large factors",
       {FG_BG_RGB, LINEAR, REPEAT_SAWTOOTH, 0, 100, 5, 108, 5},
       {0, 0, 0},
       {{0, 5, g(127)}, {97, 5, g(159)}, {111, 5, g(95)}, {191, 5, g(95)}, {100, 5, g(0)}}},
      {"triangular at negative and large factors",
       {FG_BG_RGB, LINEAR, REPEAT_TRIANGULAR, 0, 100, 5, 108, 5},
       {0, 0, 0},
       {{0, 5, g(127)}, {97, 5, g(95)}, {111, 5, g(159)}, {191, 5, g(159)}, {100, 5, g(0)}}},
      {"none at negative and large factors",
       {FG_BG_RGB, LINEAR, REPEAT_NONE, 0, 100, 5, 108, 5},
       {0, 0, 0},
       {{0, 5, g(0)}, {97, 5, g(0)}, {111, 5, g(255)}, {191, 5, g(255)}}},
      // Red to blue through the hues: green halfway, where RGB gives purple.
      {"FG to BG (HSV)",
       {FG_BG_HSV, LINEAR, REPEAT_NONE, 0, 0, 5, 100, 5},
       {255, 0, 0},
       {{0, 5, {255, 0, 0, 255}}, {50, 5, {0, 255, 0, 255}}, {100, 5, {0, 0, 255, 255}}}},
      {"FG to BG (RGB) between the same colours",
       {FG_BG_RGB, LINEAR, REPEAT_NONE, 0, 0, 5, 100, 5},
       {255, 0, 0},
       {{50, 5, {127, 0, 127, 255}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    palette_set_foreground(c.fg[0], c.fg[1], c.fg[2]);
    // The background is white except in the RGB case with a red foreground, where it becomes blue;
    // the HSV case gets its blue from the line below.
    palette_set_background(c.fill.mode == FG_BG_RGB && c.fg[0] == 255 ? 0 : 255,
                           c.fill.mode == FG_BG_RGB && c.fg[0] == 255 ? 0 : 255, 255);
    if (c.fill.mode == FG_BG_HSV) palette_set_background(0, 0, 255);
    // The image is shared by the cases, each adding its own layer, while the probes read only the
    // buffer that fill() returns.
    KespDrawable* d = layer(200, 20, RGBA_GIMAGE, {9, 9, 9, 9});
    const Bytes buf = fill(d, c.fill);
    for (const Probe& p : c.probes) EXPECT_EQ(at(buf, 200, p.x, p.y), p.want) << p.x << "," << p.y;
  }
}

TEST_F(BlendTest, WholeSpiralOffsetsChangeNothing) {
  KespDrawable* d = layer(60, 40, RGBA_GIMAGE, {0, 0, 0, 0});
  for (int type : {SPIRAL_CLOCKWISE, SPIRAL_ANTICLOCKWISE}) {
    SCOPED_TRACE(type);
    Fill f;
    f.type = type;
    f.sx = 30;
    f.sy = 20;
    f.ex = 45;
    f.ey = 28;
    const Bytes base = fill(d, f);
    // An offset of 1 is one full turn of the spiral, so whole numbers bring each pixel back to the
    // same factor.
    for (double o : {1.0, 2.0, 7.0}) {
      f.offset = o;
      EXPECT_EQ(fill(d, f), base) << o;
    }
    f.offset = 0.5;
    // Half a turn must show, or the equalities above would also hold for a fill that ignored the
    // offset.
    EXPECT_NE(fill(d, f), base);
  }
}

TEST_F(BlendTest, CustomColoursComeFromTheCurrentGradient) {
  // Kept in the fixture's field, so TearDown releases it even if the test stops early.
  gradient = grad_create_default_gradient();
  GradientSegment* seg = gradient->segments;
  seg->left = 0.0;
  seg->middle = 0.5;
  seg->right = 1.0;
  // Opaque blue on the left to half-transparent yellow on the right, with the middle at 0.5 so
  // that the ramp is not bent.
  seg->r0 = 0.0, seg->g0 = 0.0, seg->b0 = 1.0, seg->a0 = 1.0;
  seg->r1 = 1.0, seg->g1 = 1.0, seg->b1 = 0.0, seg->a1 = 0.5;
  seg->type = SEGMENT_LINEAR;
  seg->color = SEGMENT_RGB;
  current_gradient = gradient;
  KespDrawable* d = layer(200, 4, RGBA_GIMAGE, {0, 0, 0, 0});
  Fill f;
  f.mode = CUSTOM;
  f.ex = 100;
  const Bytes buf = fill(d, f);
  EXPECT_EQ(at(buf, 200, 0, 0), (Bytes{0, 0, 255, 255}));
  // Halfway, each colour is 0.5 · 255 = 127 and alpha is 0.75 · 255 = 191, both cut down. Past the
  // end, at x = 150, the right-hand colour holds.
  EXPECT_EQ(at(buf, 200, 50, 0), (Bytes{127, 127, 127, 191}));
  EXPECT_EQ(at(buf, 200, 150, 0), (Bytes{255, 255, 0, 127}));
}

TEST_F(BlendTest, ColoursAreHeldToTheUnitRangeBeforeScaling) {
  struct Case {
    // NaN must come out as 0, and infinities as the nearer end of the range. Grey is weighted
    // after the limiting: the first row becomes 1, 0, 0 and gives 0.30 · 255 = 76, the last 1, 0,
    // 1 and gives 0.41 · 255 = 104.
    SupersampleColor c;
    Bytes rgba, grey;
  } cases[] = {
      {{1.7, -0.4, NAN, 2.0}, {255, 0, 0, 255}, {76, 255}},
      {{0.5, 0.5, 0.5, -3.0}, {127, 127, 127, 0}, {127, 0}},
      {{INFINITY, -INFINITY, 1.0, 1.0}, {255, 0, 255, 255}, {104, 255}},
  };
  for (const Case& c : cases) {
    Bytes rgba(4), grey(2);
    gradient_color_to_bytes(&c.c, 4, rgba.data());
    gradient_color_to_bytes(&c.c, 2, grey.data());
    EXPECT_EQ(rgba, c.rgba);
    EXPECT_EQ(grey, c.grey);
  }
}

TEST_F(BlendTest, ShapeburstFollowsTheShape) {
  // Angular: 1 − the distance to the shape's edge over the largest one, so
  // nearly white at the border and black innermost.
  struct Case {
    const char* what;
    int type;
    bool select, alpha_shape, no_shape;
  } cases[] = {
      {"the whole drawable", RGB_GIMAGE, false, false, false},
      {"the selection", RGB_GIMAGE, true, false, false},
      {"the drawable's alpha", RGBA_GIMAGE, false, true, false},
      {"nothing opaque", RGBA_GIMAGE, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // layer() reuses an existing image, so the old one is deleted and the pointer cleared;
    // otherwise the type and the selection of the previous case would carry over.
    if (image) qimage_delete(image);
    image = nullptr;
    const Bytes fill_px = c.type == RGB_GIMAGE ? Bytes{50, 50, 50} : Bytes{50, 50, 50, 0};
    KespDrawable* d = layer(41, 31, c.type, fill_px);
    // The shape: columns 10..30 and rows 5..25 (21 × 21), centre (20, 15).
    if (c.select) {
      KespChannel* mask = kesp_image_get_mask(image);
      // Each call adds one row of the selection, 21 pixels from column 10.
      for (int y = 5; y <= 25; y++) channel_add_segment(mask, 10, y, 21, 255);
      // The mask was changed segment by segment, so its remembered bounds are declared stale
      // before they are asked for below.
      mask->bounds_known = FALSE;
    }
    if (c.alpha_shape) px::fill_rect(d->tiles, 10, 5, 21, 21, {50, 50, 50, 255});
    int x1, y1, x2, y2;
    // With a selection the buffer covers only its bounds, 21 × 21 from (10, 5); otherwise it
    // covers the whole 41 × 31 drawable, also when the shape comes from alpha.
    kesp_drawable_mask_bounds(d, &x1, &y1, &x2, &y2);
    const int w = x2 - x1, h = y2 - y1;
    TileManager* buf = tile_manager_new(w, h, 4);
    PixelRegion pr;
    pixel_region_init(&pr, buf, 0, 0, w, h, true);
    ASSERT_TRUE(gradient_fill_region(image, d, &pr, w, h, FG_BG_RGB, SHAPEBURST_ANGULAR, 0,
                                     REPEAT_NONE, FALSE, 1, 0.2, 0, 0, 0, 0, nullptr, nullptr));
    const Bytes out = px::read_all(buf);
    tile_manager_destroy(buf);
    // Takes drawable coordinates and shifts them into the buffer. With the selection, (20, 15) is
    // column 10 of row 10, byte (10 · 21 + 10) · 4 = 880.
    auto v = [&](int x, int y) { return int(out[(size_t(y - y1) * w + (x - x1)) * 4]); };
    // Without an opaque pixel every distance is the same: one even colour.
    if (c.no_shape) {
      for (size_t i = 0; i < out.size(); i += 4) ASSERT_EQ(out[i], out[0]);
      continue;
    }
    const bool whole = !c.select && !c.alpha_shape;
    const int cx = whole ? 20 : 20, cy = 15;
    EXPECT_EQ(v(cx, cy), 0);
    // The left and top edges of the shape: the drawable's own border, or column 10 and row 5.
    const int bx = whole ? 0 : 10, by = whole ? 0 : 5;
    EXPECT_GT(v(bx, cy), 200);
    EXPECT_GT(v(cx, by), 200);
    // Monotone from the border inwards along the middle row.
    for (int x = bx + 1; x <= cx; x++) EXPECT_LE(v(x, cy), v(x - 1, cy)) << x;
    // Outside the alpha shape: the least distance, as light as the border.
    if (c.alpha_shape) EXPECT_GE(v(2, 2), v(bx, cy));
  }
}

TEST_F(BlendTest, ShapeburstSphericalAndDimpledFromTheSameMap) {
  // An odd size leaves one middle pixel, (15, 15), as the innermost point.
  KespDrawable* d = layer(31, 31, RGB_GIMAGE, {0, 0, 0});
  Fill f;
  f.type = SHAPEBURST_SPHERICAL;
  const Bytes sph = fill(d, f);
  f.type = SHAPEBURST_DIMPLED;
  const Bytes dim = fill(d, f);
  // Innermost: v = 1, so 1 − sin(π/2) = 0 and cos(π/2) ≈ 0.
  EXPECT_EQ(at(sph, 31, 15, 15)[0], 0);
  EXPECT_EQ(at(dim, 31, 15, 15)[0], 0);
  // Near the border both are nearly 1.
  EXPECT_GT(at(sph, 31, 0, 15)[0], 200);
  EXPECT_GT(at(dim, 31, 0, 15)[0], 200);
}

TEST_F(BlendTest, GrayDrawablesGetWeightedGreyAndAlpha) {
  palette_set_foreground(255, 0, 0);
  palette_set_background(0, 0, 255);
  KespDrawable* d = layer(200, 4, GRAY_GIMAGE, {200});
  ASSERT_TRUE(blend_drawable(image, d, FG_BG_RGB, 0, LINEAR, 100, 0, REPEAT_NONE, FALSE, 1, 0.2,
                             0, 0, 100, 0, nullptr, nullptr));
  // 76.5 and 28.05 are cut down to 76 and 28. Column 150 lies past the end of the drag, so it
  // shows the pure background colour.
  EXPECT_EQ(px::read_pixel(d->tiles, 0, 1), Bytes{76});    // 0.30 · 255
  EXPECT_EQ(px::read_pixel(d->tiles, 150, 1), Bytes{28});  // 0.11 · 255
  // The fill's alpha composites: red at alpha 127 over 200.
  ASSERT_TRUE(undo_pop(image));
  // The undo just before put the even 200 back, so this fill composites over a known value and not
  // over the first gradient.
  ASSERT_TRUE(blend_drawable(image, d, FG_TRANS, 0, LINEAR, 100, 0, REPEAT_NONE, FALSE, 1, 0.2,
                             0, 0, 100, 0, nullptr, nullptr));
  EXPECT_EQ(px::read_pixel(d->tiles, 0, 1), Bytes{76});
  // 200 - 124 · 127 / 255 is about 138.2; a difference of 1 is allowed for rounding. Past the end
  // alpha is 0 and the 200 stays.
  EXPECT_NEAR(px::read_pixel(d->tiles, 50, 1)[0], 200 + (76 - 200) * 127 / 255.0, 1);
  EXPECT_EQ(px::read_pixel(d->tiles, 120, 1), Bytes{200});
}

TEST_F(BlendTest, OneUndoStepRestoresTheTiles) {
  KespDrawable* d = layer(150, 90, RGBA_GIMAGE, {10, 20, 30, 200});
  // The values change with column, row and channel, wrapping at 256, so a tile restored in the
  // wrong place would not go unnoticed.
  px::fill_fn(d->tiles, [](int x, int y, int b) { return guchar(x * 3 + y * 7 + b); });
  const Bytes before = px::read_all(d->tiles);
  const GSList* stack_before = image->undo_stack;
  ASSERT_TRUE(blend_drawable(image, d, FG_BG_RGB, 0, RADIAL, 60, 0, REPEAT_TRIANGULAR, TRUE, 2,
                             0.1, 70, 40, 90, 60, nullptr, nullptr));
  EXPECT_NE(px::read_all(d->tiles), before);
  // However many tiles the fill touched, the stack may grow by one entry only, and the single
  // undo_pop below has to bring back each byte.
  EXPECT_EQ(g_slist_length(image->undo_stack), g_slist_length(const_cast<GSList*>(stack_before)) + 1);
  ASSERT_TRUE(undo_pop(image));
  EXPECT_EQ(px::read_all(d->tiles), before);
}

TEST_F(BlendTest, IndexedDrawablesAreRefusedUntouched) {
  KespDrawable* d = layer(30, 20, INDEXED_GIMAGE, {3});
  const Bytes before = px::read_all(d->tiles);
  const GSList* stack = image->undo_stack;
  EXPECT_FALSE(blend_drawable(image, d, FG_BG_RGB, 0, LINEAR, 100, 0, REPEAT_NONE, FALSE, 1, 0.2,
                              0, 0, 10, 0, nullptr, nullptr));
  // A refusal must be reported to the user as well as returned.
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "Blend: Invalid for indexed images."));
  EXPECT_EQ(px::read_all(d->tiles), before);
  // The head of the stack is the same node as before, so no step was pushed for the refused fill.
  EXPECT_EQ(image->undo_stack, stack);
}

TEST_F(BlendTest, SupersamplingSmoothsOnlyWhereColoursJump) {
  // A sawtooth of period 10 jumps from white to black at x = 0, 10, 20, …;
  // the direct fill keeps the jump, the supersampled one puts a mean on it
  // and leaves the even stretches (where the ramp is linear) as they were.
  KespDrawable* d = layer(60, 3, RGBA_GIMAGE, {0, 0, 0, 0});
  Fill f;
  f.repeat = REPEAT_SAWTOOTH;
  // A drag of 10 pixels makes the ramp rise by 0.1 a pixel. That stays under the threshold of 0.2
  // used below, while the drop at the end of each period is well over it.
  f.ex = 10;
  const Bytes direct = fill(d, f);
  f.supersample = TRUE;
  f.depth = 3;
  f.threshold = 0.2;
  const Bytes smooth = fill(d, f);
  for (int x = 0; x < 60; x++) {
    const int a = at(direct, 60, x, 1)[0], b = at(smooth, 60, x, 1)[0];
    // Column 0 counts as a jump too: samples just left of it have negative factors, which the
    // sawtooth wraps to nearly 1.
    if (x % 10 == 0)
      EXPECT_GT(std::abs(a - b), 60) << x;  // the jump pixel is a mixture
    else
      EXPECT_NEAR(a, b, 2) << x;
    EXPECT_EQ(at(smooth, 60, x, 1)[3], 255);
  }
  // Progress reports the rows from the supersampling.
  std::vector<int> rows;
  // A taller buffer than the drawable's 3 rows, so that there is more than one progress report to
  // collect.
  TileManager* buf = tile_manager_new(60, 40, 4);
  PixelRegion pr;
  pixel_region_init(&pr, buf, 0, 0, 60, 40, true);
  ASSERT_TRUE(gradient_fill_region(
      image, d, &pr, 60, 40, FG_BG_RGB, LINEAR, 0, REPEAT_NONE, TRUE, 1, 0.2, 0, 0, 10, 0,
      [](int, int, int current, gpointer data) { static_cast<std::vector<int>*>(data)->push_back(current); },
      &rows));
  tile_manager_destroy(buf);
  // One report for every 16 rows, starting with row 0, and none for the end at row 40.
  EXPECT_EQ(rows, (std::vector<int>{0, 16, 32}));
}

}  // namespace
