// The recursive blur's core on plain buffers: the standard deviation, the
// impulse and constant-line numbers, lines of one pixel, where the alpha
// steps fall when one direction runs, and vips and ImageMagick as oracles.
#include <gtest/gtest.h>

#include <cmath>

#include "plug-ins/blurwave/core/blur_core.h"
#include "tests/plug-ins/blur_oracles.h"

namespace {

TEST(BlurwaveCore, StandardDeviationFromTheRadius) {
  EXPECT_NEAR(blur_std_dev(5.0), 1.8023, 1e-4);
  EXPECT_NEAR(blur_std_dev(1.0), 0.6008, 1e-4);
  EXPECT_NEAR(blur_std_dev(-5.0), blur_std_dev(5.0), 1e-12);
}

TEST(BlurwaveCore, ImpulseAndConstantLine) {
  const int n = 41, centre = 20;
  std::vector<uint8_t> src(n, 0), dest(n);
  src[centre] = 255;
  IirBlurFilter f(blur_std_dev(5.0), n, 1);
  f.blur(src.data(), dest.data(), n, 1);
  const int stored[] = {56, 48, 30, 14, 4, 1};
  const double sums[] = {56.4, 48.4, 30.5, 14.1, 4.8, 1.2};
  for (int d = 0; d < 6; d++) {
    for (int side : {-1, 1}) {
      const int p = centre + side * d;
      EXPECT_EQ(dest[p], stored[d]) << "distance " << d * side;
      EXPECT_NEAR(f.forward()[p] + f.backward()[p], sums[d], 0.06) << "distance " << d * side;
    }
  }
  for (int p = 0; p < n; p++)
    if (std::abs(p - centre) >= 6) EXPECT_EQ(dest[p], 0) << p;

  std::vector<uint8_t> flat(100, 100), out(100);
  IirBlurFilter g(blur_std_dev(5.0), 100, 1);
  g.blur(flat.data(), out.data(), 100, 1);
  for (int p = 0; p < 100; p++) {
    EXPECT_NEAR(g.forward()[p] + g.backward()[p], 100.014, 0.001) << p;
    EXPECT_EQ(out[p], 100) << p;
  }
}

// A selection one pixel wide or high: lines of length 1 (boundary terms
// only) keep their value; the other direction still blurs.
TEST(BlurwaveCore, LinesOfOnePixel) {
  struct Case {
    int w, h;
    bool horizontal, vertical;
  } cases[] = {{1, 1, true, true}, {1, 7, true, false}, {7, 1, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    plugtest::Picture p = plugtest::photo(c.w, c.h, 3);
    std::vector<uint8_t> out(p.pixels.size());
    IirBlurFilter f(blur_std_dev(5.0), std::max(c.w, c.h), 3);
    blur_buffer(p.pixels.data(), out.data(), c.w, c.h, 3, false, c.horizontal, c.vertical, f);
    EXPECT_EQ(out, p.pixels);
  }
  std::vector<uint8_t> single = {0, 100, 255}, res(3);
  IirBlurFilter g(blur_std_dev(3.0), 1, 3);
  g.blur(single.data(), res.data(), 1, 3);
  EXPECT_EQ(res, single);
}

// With alpha, colour is premultiplied before the first pass and divided back
// after the last one; with one direction only both steps frame that pass.
TEST(BlurwaveCore, AlphaStepsFrameThePassesThatRun) {
  const int w = 9, h = 7, bpp = 2;
  plugtest::Picture p = plugtest::photo(w, h, bpp, 3);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) p.at(x, y, 1) = uint8_t(x * 30 + y * 5);  // alpha 0 .. 270
  const double s = blur_std_dev(2.0);
  struct Case {
    bool horizontal, vertical;
  } cases[] = {{false, true}, {true, false}, {true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "h " << c.horizontal << " v " << c.vertical);
    std::vector<uint8_t> out(p.pixels.size());
    IirBlurFilter f(s, std::max(w, h), bpp);
    blur_buffer(p.pixels.data(), out.data(), w, h, bpp, true, c.horizontal, c.vertical, f);
    // The same by hand: columns, then rows, of one buffer.
    std::vector<uint8_t> work = p.pixels, line(size_t(std::max(w, h)) * bpp), res(line.size());
    IirBlurFilter g(s, std::max(w, h), bpp);
    if (c.vertical)
      for (int x = 0; x < w; x++) {
        for (int y = 0; y < h; y++)
          for (int k = 0; k < bpp; k++) line[size_t(y * bpp + k)] = work[size_t((y * w + x) * bpp + k)];
        alpha_premultiply_line(line.data(), h, bpp);
        g.blur(line.data(), res.data(), h, bpp);
        if (!c.horizontal) alpha_unpremultiply_line(res.data(), h, bpp);
        for (int y = 0; y < h; y++)
          for (int k = 0; k < bpp; k++) work[size_t((y * w + x) * bpp + k)] = res[size_t(y * bpp + k)];
      }
    if (c.horizontal)
      for (int y = 0; y < h; y++) {
        std::copy_n(&work[size_t(y * w * bpp)], w * bpp, line.begin());
        if (!c.vertical) alpha_premultiply_line(line.data(), w, bpp);
        g.blur(line.data(), res.data(), w, bpp);
        alpha_unpremultiply_line(res.data(), w, bpp);
        std::copy_n(res.begin(), w * bpp, &work[size_t(y * w * bpp)]);
      }
    EXPECT_EQ(out, work);
  }
  // The steps themselves: a = 0 and a = 255 are left alone, 128 divides back.
  uint8_t px[] = {200, 128, 200, 0, 200, 255};
  alpha_premultiply_line(px, 3, 2);
  EXPECT_EQ(px[0], 100);
  EXPECT_EQ(px[2], 0);
  EXPECT_EQ(px[4], 200);
  px[2] = 7;
  alpha_unpremultiply_line(px, 3, 2);
  EXPECT_EQ(px[0], 199);  // trunc(100 * 255 / 128)
  EXPECT_EQ(px[2], 7);
  EXPECT_EQ(px[4], 200);
}

TEST(BlurwaveCore, WithinTwoLevelsOfVipsAndImageMagick) {
  // At sigma 0.9 (radius 2) ImageMagick's kernel differs by up to 5 levels.
  for (double radius : {5.0, 12.0, 20.0}) {
    SCOPED_TRACE(radius);
    blur_oracles::expect_close_to_oracles(radius, [](double s, int len, int bpp) {
      return std::unique_ptr<BlurLineFilter>(new IirBlurFilter(s, len, bpp));
    });
  }
}

}  // namespace
