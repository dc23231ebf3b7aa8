// Colour values of hox116 without a display: arithmetic, the colour models
// against their formulas, bilinear interpolation and adaptive supersampling
// with an instrumented renderer.
#include <gtest/gtest.h>
#include <math.h>

#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "libs/hox/hoxcolor.h"

namespace {

HoxColorValue rgb(double r, double g, double b, double a = 1.0) { return {r, g, b, a}; }

// Alpha is left out here; tests that care about it check c.a themselves.
void expect_rgb(const HoxColorValue& c, double r, double g, double b, const char* what) {
  EXPECT_NEAR(c.r, r, 1e-9) << what;
  EXPECT_NEAR(c.g, g, 1e-9) << what;
  EXPECT_NEAR(c.b, b, 1e-9) << what;
}

TEST(HoxColourArithmetic, ComponentWiseAndAlphaOnlyForRgba) {
  // These values are sums of powers of two, so adding and subtracting them is exact and alpha can
  // be compared with EXPECT_EQ.
  HoxColorValue p = rgb(0.25, 0.5, 0.75, 0.5), q = rgb(0.5, 0.25, 0.125, 0.25);
  HoxColorValue t = p;
  hox_rgb_add(&t, &q);
  expect_rgb(t, 0.75, 0.75, 0.875, "add");
  // The rgb form leaves alpha at p's 0.5; the rgba form below then adds q's 0.25 to make 0.75.
  EXPECT_EQ(t.a, 0.5);
  hox_rgba_add(&t, &q);
  EXPECT_EQ(t.a, 0.75);
  t = p;
  hox_rgb_sub(&t, &q);
  // 0.25 - 0.5 stays -0.25: subtraction does not clamp.
  expect_rgb(t, -0.25, 0.25, 0.625, "sub");
  hox_rgba_mul(&t, 2);
  EXPECT_EQ(t.a, 1.0);
  // The distance is the sum of the absolute differences, |0.25 - 0.5| + |0.5 - 0.25| + |0.75 -
  // 0.125| = 1.125. The rgba form adds |0.5 - 0.25| for alpha, giving 1.375.
  EXPECT_DOUBLE_EQ(hox_rgb_dist(&p, &q), 0.25 + 0.25 + 0.625);
  EXPECT_DOUBLE_EQ(hox_rgba_dist(&p, &q), 0.25 + 0.25 + 0.625 + 0.25);
  EXPECT_EQ(hox_rgb_max(&p), 0.75);
  EXPECT_EQ(hox_rgba_min(&p), 0.25);
  HoxColorValue wild = rgb(1.5, -0.5, 0.5, 2.0);
  hox_rgb_clamp(&wild);
  expect_rgb(wild, 1.0, 0.0, 0.5, "clamp");
  EXPECT_EQ(wild.a, 2.0);
  hox_rgba_clamp(&wild);
  EXPECT_EQ(wild.a, 1.0);
  // Setting three channels keeps the alpha of 1.0 left by the clamp.
  hox_rgb_set(&wild, 0.1, 0.2, 0.3);
  EXPECT_EQ(wild.a, 1.0);
  // Gamma 0 is pow(c, 0) = 1; gamma 2 is a square root, alpha only for rgba.
  HoxColorValue g = rgb(0.25, 0.0, 0.64, 0.16);
  hox_rgb_gamma(&g, 2.0);
  expect_rgb(g, 0.5, 0.0, 0.8, "gamma 2");
  EXPECT_EQ(g.a, 0.16);
  hox_rgba_gamma(&g, 2.0);
  EXPECT_DOUBLE_EQ(g.a, 0.4);
  hox_rgb_gamma(&g, 0.0);
  expect_rgb(g, 1.0, 1.0, 1.0, "gamma 0");
  EXPECT_EQ(hox_rgb_white.a, 1.0);
  EXPECT_EQ(hox_rgb_black.r + hox_rgb_black.g + hox_rgb_black.b, 0.0);
  EXPECT_EQ(hox_rgb_black.a, 1.0);
  EXPECT_EQ(hox_rgb_zero.a, 0.0);
  EXPECT_EQ(hox_rgb_full.g, 1.0);
}

TEST(HoxColourModels, KnownValues) {
  // A hue of -1 stands for a grey, which has none. For (1, 0, 0.5) red is largest, so the hue is
  // 60 * (0 - 0.5) = -30, brought round to 330. For (0.5, 1, 0) green is largest: 120 + 60 * (0 -
  // 0.5) = 90.
  struct Case {
    HoxColorValue c;
    double h, s, v;
  } hsv[] = {{rgb(1, 0, 0), 0, 1, 1},       {rgb(0, 0, 1), 240, 1, 1},
             {rgb(1, 0, 0.5), 330, 1, 1},   {rgb(0.4, 0.4, 0.4), -1, 0, 0.4},
             {rgb(0, 0, 0), -1, 0, 0},      {rgb(0.5, 1, 0), 90, 1, 1},
             // Ties go to red, then green.
             {rgb(1, 1, 0), 60, 1, 1}};
  for (auto& k : hsv) {
    double h, s, v;
    hox_rgb_to_hsv(&k.c, &h, &s, &v);
    EXPECT_NEAR(h, k.h, 1e-9) << k.c.r << k.c.g << k.c.b;
    EXPECT_NEAR(s, k.s, 1e-9);
    EXPECT_NEAR(v, k.v, 1e-9);
  }
  // The same c goes through the calls that follow, so the order matters: the two that must write
  // nothing are recognised by the 0.4 grey left by the call before them.
  HoxColorValue c = rgb(0.9, 0.9, 0.9);
  hox_hsv_to_rgb(360, 1, 1, &c);
  expect_rgb(c, 1, 0, 0, "hsv 360");
  hox_hsv_to_rgb(-1, 0, 0.4, &c);
  expect_rgb(c, 0.4, 0.4, 0.4, "hsv grey");
  hox_hsv_to_rgb(120, 0, 0.7, &c);
  expect_rgb(c, 0.4, 0.4, 0.4, "zero saturation with a hue writes nothing");
  hox_hsv_to_rgb(400, 1, 1, &c);
  expect_rgb(c, 0.4, 0.4, 0.4, "hue beyond 360 writes nothing");

  // The largest channel is l + s - l * s = 0.75 + 1 - 0.75 = 1 and the smallest 2 * 0.75 - 1 =
  // 0.5, hence (1, 0.5, 0.5).
  hox_hsl_to_rgb(0, 1, 0.75, &c);
  expect_rgb(c, 1, 0.5, 0.5, "hsl light red");
  hox_hsl_to_rgb(0, 1, 0.5, &c);
  expect_rgb(c, 1, 0, 0, "hsl red");
  hox_hsl_to_rgb(-1, 0, 0.3, &c);
  expect_rgb(c, 0.3, 0.3, 0.3, "hsl grey");

  double h, w, b;
  HoxColorValue red = rgb(1, 0, 0);
  hox_rgb_to_hwb(&red, &h, &w, &b);
  // Pure red comes out of this model as 360, where the HSV conversion above gives 0.
  EXPECT_DOUBLE_EQ(h, 360);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(b, 0);
  hox_hwb_to_rgb(360, 0, 0, &c);
  expect_rgb(c, 1, 0, 0, "hwb 360");
  // Without a hue the grey is 1 - blackness = 0.7, and the whiteness of 0.2 plays no part.
  hox_hwb_to_rgb(-1, 0.2, 0.3, &c);
  expect_rgb(c, 0.7, 0.7, 0.7, "hwb grey");
  // One channel of HSL, by the four ranges of the hue.
  EXPECT_DOUBLE_EQ(_hox_value(0.2, 0.8, 30), 0.5);
  // Below 60 the value climbs, 0.2 + 0.6 * 30 / 60 = 0.5; up to 180 it stays at the upper bound;
  // up to 240 it falls again, 0.2 + 0.6 * (240 - 210) / 60 = 0.5; beyond that it is the lower
  // bound.
  EXPECT_DOUBLE_EQ(_hox_value(0.2, 0.8, 120), 0.8);
  EXPECT_DOUBLE_EQ(_hox_value(0.2, 0.8, 210), 0.5);
  EXPECT_DOUBLE_EQ(_hox_value(0.2, 0.8, 300), 0.2);
  // Hues outside the circle are brought back by one turn: 390 and -330 both mean 30.
  EXPECT_DOUBLE_EQ(_hox_value(0.2, 0.8, 390), 0.5);
  EXPECT_DOUBLE_EQ(_hox_value(0.2, 0.8, -330), 0.5);
}

// Every model gives back the colour it came from, over a grid of colours.
TEST(HoxColourModels, RoundTripsOverAGrid) {
  // Eleven steps a channel make 1331 colours, among them black, white and the greys, which take
  // the path without a hue.
  for (int ri = 0; ri <= 10; ri++)
    for (int gi = 0; gi <= 10; gi++)
      for (int bi = 0; bi <= 10; bi++) {
        const HoxColorValue in = rgb(ri / 10.0, gi / 10.0, bi / 10.0);
        HoxColorValue p = in, out;
        double a, b, c;
        hox_rgb_to_hsv(&p, &a, &b, &c);
        // An impossible colour is put in first, so a conversion that writes nothing fails instead
        // of passing on the previous model's result.
        out = rgb(-5, -5, -5);
        hox_hsv_to_rgb(a, b, c, &out);
        expect_rgb(out, in.r, in.g, in.b, "hsv");
        hox_rgb_to_hsl(&p, &a, &b, &c);
        out = rgb(-5, -5, -5);
        hox_hsl_to_rgb(a, b, c, &out);
        expect_rgb(out, in.r, in.g, in.b, "hsl");
        hox_rgb_to_hwb(&p, &a, &b, &c);
        out = rgb(-5, -5, -5);
        hox_hwb_to_rgb(a, b, c, &out);
        expect_rgb(out, in.r, in.g, in.b, "hwb");
        // Stop at the first bad colour; otherwise one broken formula would report failures for
        // much of the grid.
        if (HasFailure()) {
          ADD_FAILURE() << "at " << in.r << " " << in.g << " " << in.b;
          return;
        }
      }
}

TEST(HoxBilinear, FractionsOfNegativeAndLargeCoordinatesAndTruncation) {
  // The order is top left, top right, bottom left, bottom right. The values are unevenly spaced so
  // that swapped corners or axes change the result.
  double d[4] = {0, 4, 8, 16};
  // The formula: (1-fy)((1-fx)tl + fx tr) + fy((1-fx)bl + fx br).
  auto formula = [&](double fx, double fy) {
    return (1 - fy) * ((1 - fx) * d[0] + fx * d[1]) + fy * ((1 - fx) * d[2] + fx * d[3]);
  };
  EXPECT_DOUBLE_EQ(hox_bilinear(2.25, 0.5, d), formula(0.25, 0.5));
  // The fraction is measured from the next lower whole number: -0.75 lies 0.25 above -1, so it
  // weighs like 2.25. Likewise -0.25 gives 0.75 below.
  EXPECT_DOUBLE_EQ(hox_bilinear(-0.75, 0.5, d), formula(0.25, 0.5));
  EXPECT_DOUBLE_EQ(hox_bilinear(0.0, -0.25, d), formula(0.0, 0.75));
  guchar b8[4] = {0, 255, 0, 255};
  // The exact mean is 127.5, so 127 shows that the result is cut off and not rounded. The 16-bit
  // case does the same with 32767.5.
  EXPECT_EQ(hox_bilinear_8(0.5, 0.5, b8), 127);
  guint16 b16[4] = {0, 65535, 0, 65535};
  EXPECT_EQ(hox_bilinear_16(0.5, 0.5, b16), 32767);
  guint32 b32[4] = {0, 10, 20, 31};
  EXPECT_EQ(hox_bilinear_32(0.5, 0.5, b32), 15u);  // 15.25
  // Red, green and blue are each set in one corner, giving 0.25 in the middle; alpha is set in
  // two, giving 0.5.
  HoxColorValue v[4] = {rgb(0, 0, 0, 0), rgb(1, 0, 0, 1), rgb(0, 1, 0, 0), rgb(0, 0, 1, 1)};
  HoxColorValue m = hox_bilinear_rgba(0.5, 0.5, v);
  expect_rgb(m, 0.25, 0.25, 0.25, "rgba");
  EXPECT_DOUBLE_EQ(m.a, 0.5);
  EXPECT_EQ(hox_bilinear_rgb(0.5, 0.5, v).a, 0.0);  // only r, g and b are interpolated
}

// An instrumented renderer: a checkerboard of 8-pixel cells (or a flat
// colour), recording every position asked for.
struct Recorder {
  // Keys are exact doubles. That works because sample steps are halves, quarters and eighths of a
  // pixel, which binary holds exactly, so a shared corner has one key.
  std::map<std::pair<double, double>, int> calls;
  std::map<std::pair<int, int>, HoxColorValue> pixels;
  std::vector<int> lines;
  bool flat = false;
  double alpha = 1.0;
};
// The callbacks take no user data, so they find their recorder here. It must point to a live
// Recorder before render, put or progress runs; supersample sees to that.
Recorder* rec = nullptr;

void render(double x, double y, HoxColorValue* c) {
  rec->calls[{x, y}]++;
  // floor comes before the cast so that cells left of or above zero are numbered evenly too. At y
  // = 0, x = 7.5 is in cell 0 and black, x = 8 in cell 1 and white.
  const bool white = !rec->flat && ((int(floor(x / 8)) + int(floor(y / 8))) & 1);
  *c = white ? rgb(1, 1, 1, rec->alpha) : rgb(0, 0, 0, rec->alpha);
}
void put(int x, int y, HoxColorValue* c) { rec->pixels[{x, y}] = *c; }
void progress(int y1, int y2, int y) { rec->lines.push_back(y); }

gulong supersample(Recorder& r, int x1, int y1, int x2, int y2, int depth, double threshold) {
  rec = &r;
  return hox_adaptive_supersample_area(x1, y1, x2, y2, depth, threshold, render, put, progress);
}

TEST(HoxSupersampling, CountsBoundsAndNoPositionTwice) {
  struct Case {
    int w, h, depth;
    double threshold;
    bool flat;
    long exact;  // -1: only bounded
  } cases[] = {
      {5, 3, 0, 0.0, false, (5 + 1) * (3 + 1)},  // depth 0 never subdivides
      {5, 3, 0, 9.0, false, 24},
      {1, 1, 2, 0.0, false, 25},                 // every corner of the 4 x 4 grid
      {4, 4, 3, 5.0, false, 25},                 // above any distance: corners only
      {4, 4, 3, 0.0, false, (4 * 8 + 1) * (4 * 8 + 1)},
      {20, 12, 2, 0.5, false, -1},
      {20, 12, 3, 0.5, true, 21 * 13},           // flat: nothing to subdivide
  };
  for (const Case& k : cases) {
    Recorder r;
    r.flat = k.flat;
    // The area starts away from the origin to catch mixed-up offsets, and its end is inclusive: 5
    // x 3 covers x 3 to 7 and y 7 to 9.
    gulong n = supersample(r, 3, 7, 3 + k.w - 1, 7 + k.h - 1, k.depth, k.threshold);
    // The bound is the number of corners when every pixel is fully divided: 20 x 12 at depth 2
    // gives 81 * 49 = 3969. With a threshold of 0 even equal corners are divided, so that case
    // reaches its bound.
    const long bound = long(k.w * (1 << k.depth) + 1) * (k.h * (1 << k.depth) + 1);
    SCOPED_TRACE(testing::Message() << k.w << "x" << k.h << " depth " << k.depth);
    if (k.exact >= 0) EXPECT_EQ(long(n), k.exact);
    EXPECT_LE(long(n), bound);
    long total = 0;
    // Neighbouring pixels and sub-squares share corners, which must be reused and not rendered
    // again.
    for (auto& [pos, count] : r.calls) {
      EXPECT_EQ(count, 1) << "rendered twice: " << pos.first << ", " << pos.second;
      total += count;
    }
    EXPECT_EQ(total, long(n));
    EXPECT_EQ(r.pixels.size(), size_t(k.w * k.h));
    // This one is an ASSERT because front and back need a line to read.
    ASSERT_EQ(r.lines.size(), size_t(k.h));
    EXPECT_EQ(r.lines.front(), 7);
    EXPECT_EQ(r.lines.back(), 7 + k.h - 1);
  }
}

TEST(HoxSupersampling, PixelCornersAndEdgeColours) {
  // depth 0: corners at x, x + 1; depth >= 1: at x +- 0.5.
  Recorder r;
  r.flat = true;
  supersample(r, 10, 20, 10, 20, 0, 0.0);
  std::set<std::pair<double, double>> expect0 = {{10, 20}, {11, 20}, {10, 21}, {11, 21}};
  std::set<std::pair<double, double>> got;
  for (auto& [pos, count] : r.calls) got.insert(pos);
  EXPECT_EQ(got, expect0);
  Recorder r1;
  r1.flat = true;
  // A threshold of 10 is above any distance between colours, so only the pixel's own four corners
  // are rendered.
  supersample(r1, 10, 20, 10, 20, 1, 10.0);
  got.clear();
  for (auto& [pos, count] : r1.calls) got.insert(pos);
  std::set<std::pair<double, double>> expect1 = {
      {9.5, 19.5}, {10.5, 19.5}, {9.5, 20.5}, {10.5, 20.5}};
  EXPECT_EQ(got, expect1);
  // A pixel straddling a checker edge at depth 3 comes out grey, the mean
  // of its sub-squares.
  Recorder r2;
  // The pixel spans y -0.5 to 0.5 as well, crossing the edge at 0, so it holds two black and two
  // white quarters. Samples on an edge fall to one side, which is why the checks allow a range
  // around 0.5.
  supersample(r2, 8, 0, 8, 0, 3, 0.1);  // x 7.5 .. 8.5 crosses the edge at 8
  HoxColorValue c = r2.pixels[{8, 0}];
  EXPECT_GT(c.r, 0.3);
  EXPECT_LT(c.r, 0.7);
}

TEST(HoxSupersampling, TransparentCornersCountOnlyTheVisibleOnes) {
  // Corners by alpha 0/1; the visible corners' mean, alpha the mean of all.
  struct Case {
    double alpha[4];
    double r;  // corner i has red i * 0.25 + 0.25
    double a;
  } cases[] = {{{1, 1, 1, 1}, (0.25 + 0.5 + 0.75 + 1.0) / 4, 1.0},
               {{1, 0, 0, 0}, 0.25, 0.25},
               {{1, 0, 0, 1}, (0.25 + 1.0) / 2, 0.5},
               {{1, 1, 1, 0}, (0.25 + 0.5 + 0.75) / 3, 0.75},  // three divide by three
               {{0, 0, 0, 0}, 0.0, 0.0}};
  for (const Case& k : cases) {
    HoxSample cells[2][2] = {};
    HoxSample* block[2] = {cells[0], cells[1]};
    for (int i = 0; i < 4; i++) {
      HoxSample& s = block[i / 2][i % 2];
      // Samples marked ready are used as they are, so render is not called and the count returned
      // below is 0.
      s.ready = 1;
      // Transparent corners get a red too, so counting them would show: with only the first
      // visible, the mean would be 0.625 instead of 0.25.
      s.color = rgb(0.25 * (i + 1), 0, 0, k.alpha[i]);
    }
    HoxColorValue out;
    EXPECT_EQ(hox_render_sub_pixel(0, 1, block, 0, 0, 0, 0, 1, 1, 9.0, 1, render, &out), 0u);
    EXPECT_DOUBLE_EQ(out.r, k.r);
    EXPECT_DOUBLE_EQ(out.a, k.a);
  }
}

TEST(HoxSupersampling, UnsafeAreasRenderNothing) {
  Recorder r;
  // One refusal each: a negative depth, x reversed, y reversed, and a depth whose 2^40 steps a
  // pixel exceed a 32-bit int.
  EXPECT_EQ(supersample(r, 0, 0, 3, 3, -1, 0.0), 0u);
  EXPECT_EQ(supersample(r, 5, 0, 3, 3, 1, 0.0), 0u);
  EXPECT_EQ(supersample(r, 0, 5, 3, 3, 1, 0.0), 0u);
  EXPECT_EQ(supersample(r, 0, 0, 3, 3, 40, 0.0), 0u);
  EXPECT_TRUE(r.calls.empty());
  EXPECT_TRUE(r.pixels.empty());
}

using HoxChecksDeathTest = ::testing::Test;
TEST(HoxChecksDeathTest, NullArgumentsEndTheProgramNamingModuleFunctionAndExpression) {
  // Each death check runs its call in a child process, so the test continues afterwards. Both
  // arguments are null here, and p is the one reported.
  EXPECT_DEATH(hox_rgb_add(nullptr, nullptr),
               "file hoxcolor: line [0-9]+ \\(hox_rgb_add\\): assertion failed: \\(p!=NULL\\)");
  double h, s;
  HoxColorValue c = rgb(0, 0, 0);
  // Only the last argument is null, which shows that the outputs are checked one by one and named
  // in the message.
  EXPECT_DEATH(hox_rgb_to_hsv(&c, &h, &s, nullptr), "\\(hox_rgb_to_hsv\\).*\\(v!=NULL\\)");
  EXPECT_DEATH(hox_bilinear(0, 0, nullptr), "\\(values!=NULL\\)");
}

}  // namespace
