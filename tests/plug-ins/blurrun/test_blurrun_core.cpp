// The run-length blur's core: the curve and its normaliser, the impulse,
// exact equality with a direct integer convolution, and the oracles.
#include <gtest/gtest.h>

#include "plug-ins/blurrun/rle_blur.h"
#include "tests/plug-ins/blur_oracles.h"

namespace {

TEST(BlurrunCore, CurveAndNormaliser) {
  RleCurve r5 = rle_blur_curve(blur_std_dev(5.0));
  EXPECT_EQ(r5.length, 6);
  EXPECT_EQ(r5.total, 1144);
  const int expected[] = {255, 218, 137, 63, 21, 5, 1};
  for (int i = 0; i <= 6; i++) {
    EXPECT_EQ(r5.c(i), expected[i]) << i;
    EXPECT_EQ(r5.c(-i), expected[i]) << -i;
  }
  // Rounding puts l just above 7 for radius 6: one more position each side.
  RleCurve r6 = rle_blur_curve(blur_std_dev(6.0));
  EXPECT_EQ(r6.length, 8);
  EXPECT_EQ(r6.c(8), 0);
  EXPECT_EQ(r6.c(-8), 0);
}

TEST(BlurrunCore, ImpulseAndConstantLine) {
  const int n = 31, centre = 15;
  std::vector<uint8_t> src(n, 0), dest(n);
  src[centre] = 255;
  RleBlurFilter f(blur_std_dev(5.0), n, 1);
  f.blur(src.data(), dest.data(), n, 1);
  const int expected[] = {1, 4, 14, 30, 48, 56, 48, 30, 14, 4, 1};
  for (int p = 0; p < n; p++) {
    const int k = p - (centre - 5);
    EXPECT_EQ(dest[p], k >= 0 && k < 11 ? expected[k] : 0) << p;
  }
  for (int v : {0, 1, 100, 255}) {
    std::vector<uint8_t> flat(57, uint8_t(v)), out(57);
    f.blur(flat.data(), out.data(), 57, 1);
    for (uint8_t b : out) ASSERT_EQ(b, v);
  }
}

// A radius near the largest the program takes on a long line: the sums pass
// 32 bits, and a flat line stays flat, a step stays between its two sides.
TEST(BlurrunCore, LargeRadiiSumInSixtyFourBits) {
  const int n = 30000;
  const double radius = 2.0 * n;
  RleBlurFilter f(blur_std_dev(radius), n, 1);
  ASSERT_GT(int64_t(255) * f.curve().total, int64_t(INT32_MAX));
  std::vector<uint8_t> flat(n, 200), out(n);
  f.blur(flat.data(), out.data(), n, 1);
  for (int p = 0; p < n; p += 997) ASSERT_EQ(out[p], 200) << p;
  std::vector<uint8_t> step(n, 10);
  std::fill(step.begin() + n / 2, step.end(), 250);
  f.blur(step.data(), out.data(), n, 1);
  for (int p = 1; p < n; p += 997) {
    ASSERT_GE(out[p], 10) << p;
    ASSERT_LE(out[p], 250) << p;
    ASSERT_GE(out[p], out[p - 1]) << p;
  }
}

// The blur written as the convolution it is: weights c[-L] .. c[L - 1],
// positions beyond the line taking its first or last byte, v / T.
std::vector<uint8_t> direct(const std::vector<uint8_t>& src, int n, int bpp, const RleCurve& c) {
  std::vector<uint8_t> out(src.size());
  for (int k = 0; k < bpp; k++)
    for (int p = 0; p < n; p++) {
      long v = 0;
      for (int j = -c.length; j < c.length; j++) {
        const int q = std::clamp(p + j, 0, n - 1);
        v += long(c.c(j)) * src[size_t(q * bpp + k)];
      }
      out[size_t(p * bpp + k)] = uint8_t(v / c.total);
    }
  return out;
}

TEST(BlurrunCore, EqualsTheDirectConvolution) {
  unsigned seed = 11;
  for (double radius : {1.0, 2.0, 5.0, 6.0, 20.0}) {
    const double s = blur_std_dev(radius);
    RleCurve curve = rle_blur_curve(s);
    for (int n : {1, 2, 3, 7, curve.length, 2 * curve.length + 1, 100}) {
      for (int bpp : {1, 2, 3, 4}) {
        SCOPED_TRACE(testing::Message() << "radius " << radius << " n " << n << " bpp " << bpp);
        // Noise, and runs of random lengths (flat areas) with single noisy
        // pixels: the filter convolves the first plainly and walks the
        // runs of the others.
        for (int longest : {1, 9, 40}) {
          std::vector<uint8_t> line(size_t(n * bpp));
          for (size_t i = 0; i < line.size();) {
            seed = seed * 1103515245u + 12345u;
            const size_t run = 1 + (seed >> 16) % unsigned(longest);
            const uint8_t value = uint8_t(seed >> 8);
            for (size_t r = 0; r < run && i < line.size(); r++, i++) line[i] = value;
          }
          const std::vector<uint8_t> want = direct(line, n, bpp, curve);
          std::vector<uint8_t> out(line.size());
          RleBlurFilter f(s, n, bpp);
          f.blur(line.data(), out.data(), n, bpp);
          EXPECT_EQ(out, want) << "longest run " << longest;
          // Each way alone, on every byte of the pixels.
          std::vector<uint8_t> runs(line.size()), plain(line.size());
          for (int k = 0; k < bpp; k++) {
            f.rle_blur_encode_line(line.data() + k, n, bpp);
            f.blur_line_runs(line.data() + k, runs.data() + k, n, bpp);
            ASSERT_TRUE(f.direct_fits());
            f.blur_line_direct(line.data() + k, plain.data() + k, n, bpp);
          }
          EXPECT_EQ(runs, want) << "longest run " << longest;
          EXPECT_EQ(plain, want) << "longest run " << longest;
        }
      }
    }
  }
}

// Within 2 levels of vips, and of ImageMagick pass by pass; both passes
// together (two truncations, a window short of c[L] on one side) come to 3
// levels from ImageMagick at most.
TEST(BlurrunCore, WithinTwoLevelsOfVipsAndImageMagick) {
  for (double radius : {5.0, 12.0, 20.0}) {
    SCOPED_TRACE(radius);
    blur_oracles::expect_close_to_oracles(radius, [](double s, int len, int bpp) {
      return std::unique_ptr<BlurLineFilter>(new RleBlurFilter(s, len, bpp));
    }, 3);
  }
}

}  // namespace
