// The convolve kernels and the per-dab filter without a paint core.
#include <string>
#include <vector>

#include "paint/dab/convolve.h"
#include "pixel/pixel_region.h"
#include "pixel/temp_buf.h"
#include "tests/support/kesp_test.h"

namespace {

using Bytes = std::vector<guchar>;

TEST(ConvolveKernel, CentreAndDivisorFollowThePressure) {
  struct Case {
    std::string what;
    int type;
    double pressure, pen;
    int centre, divisor;
  } cases[] = {
      {"blur at pressure 0", BLUR, 0, 1.0, 640000, 720000},
      {"blur at rate 1", BLUR, 100, 1.0, 2500, 82500},
      {"sharpen at rate 0", SHARPEN, 0, 1.0, -5120000, -5040000},
      {"sharpen at rate 1", SHARPEN, 100, 1.0, -640000, -560000},
      {"the procedure's pen pressure halves the rate", BLUR, 100, 0.5, 321250, 401250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConvolveKernel k;
    convolve_calculate_matrix(&k, c.type, c.pressure, c.pen);
    EXPECT_EQ(k.size, 5);
    EXPECT_EQ(k.imatrix[12], c.centre);
    EXPECT_EQ(k.divisor, c.divisor);
    for (int i = 0; i < 25; i++) {
      if (i == 12) continue;
      const bool inner = i / 5 >= 1 && i / 5 <= 3 && i % 5 >= 1 && i % 5 <= 3;
      EXPECT_EQ(k.imatrix[i], inner ? 10000 : 0) << i;
    }
  }
}

PixelRegion region_of(TempBuf* b) {
  PixelRegion pr;
  pr.data = temp_buf_data(b);
  pr.bytes = b->bytes;
  pr.rowstride = b->width * b->bytes;
  pr.w = b->width;
  pr.h = b->height;
  return pr;
}

Bytes bytes_of(TempBuf* b) {
  return Bytes(temp_buf_data(b), temp_buf_data(b) + size_t(b->width) * b->height * b->bytes);
}

// Runs the filter over a gray picture (one value a pixel, no alpha).
Bytes filter_gray(int w, int h, const Bytes& px, int type, double pressure) {
  TempBuf* src = temp_buf_new(w, h, 1, 0, 0, nullptr);
  std::copy(px.begin(), px.end(), temp_buf_data(src));
  TempBuf* canvas = temp_buf_new(w, h, 2, 0, 0, nullptr);
  ConvolveKernel k;
  convolve_calculate_matrix(&k, type, pressure, 1.0);
  PixelRegion pr = region_of(src);
  convolve_area(k, &pr, FALSE, canvas);
  Bytes out = bytes_of(canvas);
  temp_buf_free(src);
  temp_buf_free(canvas);
  return out;
}

TEST(ConvolveArea, BlurAndSharpenMoveTheCentre) {
  // A bright centre on dark: pressure 0 moves it a ninth of the way to its
  // neighbours' mean, full blur nearly to it; sharpen pushes it away.
  Bytes px(25, 20);
  px[12] = 200;
  const Bytes blur0 = filter_gray(5, 5, px, BLUR, 0);
  EXPECT_EQ(blur0[24], (200 * 640000 + 20 * 80000) / 720000);
  EXPECT_EQ(blur0[25], 255);  // alpha added
  const Bytes blur1 = filter_gray(5, 5, px, BLUR, 100);
  EXPECT_EQ(blur1[24], (200 * 2500 + 20 * 80000) / 82500);
  Bytes dim(25, 120);
  dim[12] = 100;
  const Bytes sharp = filter_gray(5, 5, dim, SHARPEN, 100);
  EXPECT_EQ(sharp[24], (100 * -640000 + 120 * 80000) / -560000);
  // The two-pixel border is copied.
  EXPECT_EQ(blur1[0], 20);
  EXPECT_EQ(blur1[2 * 6], 20);
}

TEST(ConvolveArea, AreasUnderFivePixelsAreCopied) {
  for (auto [w, h] : {std::pair{4, 9}, std::pair{9, 4}, std::pair{1, 1}}) {
    Bytes px(size_t(w * h));
    for (size_t i = 0; i < px.size(); i++) px[i] = guchar(i * 37);
    const Bytes out = filter_gray(w, h, px, BLUR, 100);
    for (size_t i = 0; i < px.size(); i++) {
      EXPECT_EQ(out[2 * i], px[i]);
      EXPECT_EQ(out[2 * i + 1], 255);
    }
  }
}

TEST(ConvolveArea, TransparentNeighboursLendNoColour) {
  // Opaque red on the left, transparent green on the right.
  const int w = 8, h = 6;
  TempBuf* src = temp_buf_new(w, h, 4, 0, 0, nullptr);
  guchar* d = temp_buf_data(src);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      guchar* p = d + (y * w + x) * 4;
      const bool left = x < 4;
      p[0] = left ? 255 : 0;
      p[1] = left ? 0 : 255;
      p[2] = 0;
      p[3] = left ? 255 : 0;
    }
  TempBuf* canvas = temp_buf_new(w, h, 4, 0, 0, nullptr);
  ConvolveKernel k;
  convolve_calculate_matrix(&k, BLUR, 100, 1.0);
  PixelRegion pr = region_of(src);
  convolve_area(k, &pr, TRUE, canvas);
  const guchar* out = temp_buf_data(canvas);
  for (int x = 2; x < 6; x++) {
    const guchar* p = out + (3 * w + x) * 4;
    SCOPED_TRACE(x);
    if (p[3] == 0) continue;
    EXPECT_GE(p[0], 250);  // still red where anything is left
    EXPECT_LE(p[1], 3);
  }
  // Alpha itself is blurred across the edge.
  EXPECT_LT(out[(3 * w + 3) * 4 + 3], 255);
  EXPECT_GT(out[(3 * w + 4) * 4 + 3], 0);
  temp_buf_free(src);
  temp_buf_free(canvas);
}

}  // namespace
