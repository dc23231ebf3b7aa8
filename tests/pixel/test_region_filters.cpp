// Region filters and resampling: convolution, alpha multiply and divide,
// the gaussian blur against the direct weighted sum, scaling against block
// means and a model of the area average, subsampling and the distance
// transform.
#include <math.h>
#include <string.h>

#include <vector>

#include "base/settings.h"
#include "pixel/region_filters.h"
#include "tests/pixel/filters_fixture.h"

namespace {

// Wraps the vector's own memory without copying it, with rows packed at w * bytes. The vector must
// outlive the region and must not be resized while the region is in use, since data points
// straight into it. A test that needs gaps between rows overwrites rowstride afterwards, as
// Subsample does.
PixelRegion buffer_region(std::vector<guchar>& buf, int w, int h, int bytes) {
  PixelRegion pr;
  pr.data = buf.data();
  pr.rowstride = w * bytes;
  pr.w = w;
  pr.h = h;
  pr.bytes = bytes;
  return pr;
}

class RegionFiltersTest : public FiltersTest {};

// ---------------------------------------------------------------- convolution

TEST_F(RegionFiltersTest, ConvolveIdentitySignedAbsolute) {
  const int w = 9, h = 7, b = 3;
  auto src = random_bytes(size_t(w) * h * b, 1);
  const int centre[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
  std::vector<guchar> dest(src.size(), 0);
  PixelRegion s = buffer_region(src, w, h, b), d = buffer_region(dest, w, h, b);

  convolve_region(&s, &d, centre, 3, 1, CONVOLVE_NORMAL);
  EXPECT_EQ(dest, src);

  // SIGNED shifts interior sums up by 128 and caps them at 255: a source byte of 100 becomes 228,
  // and 128 or more becomes 255. Border pixels, where the 3 × 3 matrix would reach outside the
  // image, keep their source value with no shift.
  convolve_region(&s, &d, centre, 3, 1, CONVOLVE_SIGNED);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int c = 0; c < b; c++) {
        size_t i = (size_t(y) * w + x) * b + c;
        bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
        int expect = border ? src[i] : (src[i] > 127 ? 255 : src[i] + 128);
        ASSERT_EQ(dest[i], expect) << x << "," << y;
      }

  // Horizontal difference: negative sums become positive with ABSOLUTE,
  // 0 with NORMAL; any other type behaves as ABSOLUTE.
  const int diff[9] = {0, 0, 0, -1, 0, 1, 0, 0, 0};
  std::vector<guchar> normal(src.size()), absolute(src.size()), other(src.size());
  PixelRegion dn = buffer_region(normal, w, h, b), da = buffer_region(absolute, w, h, b),
              dother = buffer_region(other, w, h, b);
  convolve_region(&s, &dn, diff, 3, 1, CONVOLVE_NORMAL);
  convolve_region(&s, &da, diff, 3, 1, CONVOLVE_ABSOLUTE);
  convolve_region(&s, &dother, diff, 3, 1, 7);
  EXPECT_EQ(other, absolute);
  for (int y = 1; y < h - 1; y++)
    for (int x = 1; x < w - 1; x++)
      for (int c = 0; c < b; c++) {
        size_t i = (size_t(y) * w + x) * b + c;
        // Bytes of one channel lie b apart, so this is right neighbour minus left neighbour. With
        // 40 on the right and 90 on the left the sum is -50, which NORMAL stores as 0 and ABSOLUTE
        // as 50.
        int v = src[i + b] - src[i - b];
        ASSERT_EQ(normal[i], std::max(v, 0));
        ASSERT_EQ(absolute[i], std::abs(v));
      }

  // A divisor that truncates toward zero.
  const int box[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  convolve_region(&s, &dn, box, 3, 9, CONVOLVE_NORMAL);
  // Pixel (4, 3) is the middle of the 9 × 7 image, so all nine neighbours exist and the border
  // rule plays no part. A sum of 1000 would give 1000 / 9 = 111.
  size_t i = (size_t(3) * w + 4) * b;
  int sum = 0;
  for (int dy = -1; dy <= 1; dy++)
    for (int dx = -1; dx <= 1; dx++) sum += src[i + (dy * w + dx) * b];
  EXPECT_EQ(normal[i], sum / 9);
}

TEST_F(RegionFiltersTest, ConvolveGuards) {
  auto src = random_bytes(2 * 2, 4);
  std::vector<guchar> dest(4, 9);
  PixelRegion s = buffer_region(src, 2, 2, 1), d = buffer_region(dest, 2, 2, 1);
  // Only the first weight is 1. If the matrix were applied at all, the result would not be a plain
  // copy of the pixel under its centre.
  const int m5[25] = {1};
  // A region smaller than the matrix is copied, not left as it was.
  convolve_region(&s, &d, m5, 5, 1, CONVOLVE_NORMAL);
  EXPECT_EQ(dest, src);
  // A zero divisor counts as 1 instead of trapping.
  auto big = random_bytes(5 * 5, 5);
  std::vector<guchar> out(25);
  PixelRegion sb = buffer_region(big, 5, 5, 1), db = buffer_region(out, 5, 5, 1);
  const int centre[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
  convolve_region(&sb, &db, centre, 3, 0, CONVOLVE_NORMAL);
  EXPECT_EQ(out, big);
}

// ---------------------------------------------------------------- alpha

TEST_F(RegionFiltersTest, MultiplyThenDivideAlpha) {
  // The tolerance follows from rounding the product to a byte. That loses up to half a level,
  // which division by alpha then magnifies by 255 / alpha: about 2 × 0.5 = 1 level at alpha 128,
  // about 4 × 0.5 = 2 at alpha 64, and nothing at 255.
  struct Case {
    int alpha, tolerance;
  } cases[] = {{128, 1}, {64, 2}, {255, 0}};
  for (const auto& c : cases) {
    std::vector<guchar> px;
    // One row of 256 pixels covers every colour value in both channels, rising in the first and
    // falling in the second. The last byte of each pixel is its alpha.
    for (int v = 0; v < 256; v++) px.insert(px.end(), {guchar(v), guchar(255 - v), guchar(c.alpha)});
    auto start = px;
    PixelRegion pr = buffer_region(px, 256, 1, 3);
    multiply_alpha_region(&pr);
    // At alpha 128 a value of 200 gives 200 × 128 / 255 = 100.39, stored as 100. Dividing 100 back
    // gives about 199.2, within the one level allowed.
    for (int v = 0; v < 256; v++)
      ASSERT_EQ(px[v * 3], int(v * (c.alpha * (1.0 / 255.0)) + 0.5));
    divide_alpha_region(&pr);
    for (size_t i = 0; i < px.size(); i += 3)
      for (int k = 0; k < 2; k++)
        ASSERT_LE(std::abs(px[i + k] - start[i + k]), c.tolerance) << c.alpha << " " << i;
  }
  // Alpha 0: black under multiplication, and it stays so.
  std::vector<guchar> px = {200, 100, 50, 0};
  PixelRegion pr = buffer_region(px, 1, 1, 4);
  multiply_alpha_region(&pr);
  divide_alpha_region(&pr);
  EXPECT_EQ(px, (std::vector<guchar>{0, 0, 0, 0}));
}

// ---------------------------------------------------------------- blur

int spec_length(double radius) {
  double sigma = sqrt(-(radius * radius) / (2 * log(1.0 / 255.0)));
  return int(ceil(sqrt(-2 * sigma * sigma * log(1.0 / 255.0))));
}

TEST_F(RegionFiltersTest, GaussianCurveAndRunLengths) {
  for (double r : {1.0, 2.0, 7.0, 13.0, 20.0, 100.0}) {
    double sigma = sqrt(-(r * r) / (2 * log(1.0 / 255.0)));
    int L = 0;
    auto curve = make_gaussian_curve(sigma, &L);
    EXPECT_EQ(L, spec_length(r)) << r;
    ASSERT_EQ(int(curve.size()), 2 * L + 1);
    EXPECT_EQ(curve[L], 255);
    // The curve is symmetric about index L, and each weight is truncated, not rounded. For r = 2
    // the weight one step from the peak is 255 × 0.2502 = 63.8, stored as 63.
    for (int i = 1; i <= L; i++) {
      EXPECT_EQ(curve[L - i], curve[L + i]);
      EXPECT_EQ(curve[L + i], int(exp(-(i * i) / (2 * sigma * sigma)) * 255));
    }
  }
  const guchar v[] = {5, 0, 5, 5, 5, 0, 9, 0};  // read every second byte: 5 5 5 9
  RunLength rl[4];
  // Each entry holds the number of equal values from its own position to the end of its run, not
  // the length of the whole run. The three fives therefore give 3, 2, 1, and a reader can enter a
  // run at any position and know how far it may skip.
  run_length_encode(v, rl, 4, 2);
  EXPECT_EQ(rl[0].length, 3);
  EXPECT_EQ(rl[1].length, 2);
  EXPECT_EQ(rl[2].length, 1);
  EXPECT_EQ(rl[2].value, 5);
  EXPECT_EQ(rl[3].length, 1);
  EXPECT_EQ(rl[3].value, 9);
}

// The blur as a direct sum: columns, then rows; values beyond the ends
// repeat the end values.
void direct_blur_line(std::vector<int>& line, double radius) {
  double sigma = sqrt(-(radius * radius) / (2 * log(1.0 / 255.0)));
  int L = 0;
  auto curve = make_gaussian_curve(sigma, &L);
  long total = 0;
  // The range is half open, so the last of the 2L + 1 weights is left out here and in the sum
  // below. Both loops must cover the same taps: then a constant line of value v sums to v × total
  // and comes back as exactly v.
  for (int k = -L; k < L; k++) total += curve[k + L];
  int n = int(line.size());
  std::vector<int> out(n);
  for (int j = 0; j < n; j++) {
    long sum = 0;
    for (int k = -L; k < L; k++) sum += long(curve[k + L]) * line[std::clamp(j + k, 0, n - 1)];
    // Integer division drops the remainder, so an average of 99.9 is stored as 99. Results are
    // compared byte for byte, so rounding here would break the match.
    out[j] = int(sum / total);
  }
  line = out;
}

// Works on its own copy of the mask, leaving the caller's untouched. Column results are truncated
// to bytes before the rows read them, so swapping the two passes could change the output by a
// level.
std::vector<guchar> direct_blur(std::vector<guchar> m, int w, int h, double rx, double ry) {
  if (ry != 0)
    for (int x = 0; x < w; x++) {
      std::vector<int> col(h);
      for (int y = 0; y < h; y++) col[y] = m[size_t(y) * w + x];
      direct_blur_line(col, ry);
      for (int y = 0; y < h; y++) m[size_t(y) * w + x] = guchar(col[y]);
    }
  if (rx != 0)
    for (int y = 0; y < h; y++) {
      std::vector<int> row(m.begin() + size_t(y) * w, m.begin() + size_t(y + 1) * w);
      direct_blur_line(row, rx);
      for (int x = 0; x < w; x++) m[size_t(y) * w + x] = guchar(row[x]);
    }
  return m;
}

TEST_F(RegionFiltersTest, BlurEqualsDirectSum) {
  struct Case {
    int w, h;
    double rx, ry;
    // The sizes include masks smaller than the kernel, such as 5 × 3 with radius 30 and a single
    // pixel, where most taps fall beyond the ends and repeat the end values. Two cases have a zero
    // radius on one axis, so only the other pass runs.
    int kind;  // 0 noise, 1 blobs, 2 soft random, 3 large blobs, 4 medium blobs
  } cases[] = {{70, 50, 2, 2, 0},   {70, 50, 7, 3, 1},    {130, 90, 20, 20, 0},
               {130, 90, 20, 5, 1}, {40, 140, 0, 9, 2},   {90, 30, 13, 0, 0},
               {5, 3, 30, 30, 2},   {200, 70, 100, 100, 0}, {1, 1, 4, 4, 2},
               {1500, 40, 20, 20, 3}, {40, 1500, 30, 30, 3}, {130, 90, 2, 2, 4},
               {900, 60, 100, 3, 3}};
  unsigned seed = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " r " << c.rx << "," << c.ry);
    // Noise and fine blobs take the tap by tap sum, long runs the run form.
    std::vector<guchar> m = c.kind == 0   ? random_bytes(size_t(c.w) * c.h, seed++, true)
                            : c.kind == 1 ? blob_mask(c.w, c.h, seed++, 9)
                            : c.kind == 3 ? blob_mask(c.w, c.h, seed++, 300)
                            : c.kind == 4 ? blob_mask(c.w, c.h, seed++, 30)
                                          : random_bytes(size_t(c.w) * c.h, seed++);
    // The region is a window inside a larger manager.
    int mw = c.w + 70, mh = c.h + 5;
    std::vector<guchar> all(size_t(mw) * mh, 33);
    for (int y = 0; y < c.h; y++)
      memcpy(&all[size_t(y + 2) * mw + 65], &m[size_t(y) * c.w], c.w);
    TileManager* tm = manager(mw, mh, 1, all);
    PixelRegion pr;
    pixel_region_init(&pr, tm, 65, 2, c.w, c.h, true);
    // The blur works in place, so the expected result is computed from m, which still holds the
    // original values.
    gaussian_blur_region(&pr, c.rx, c.ry);
    auto got = contents(tm);
    auto expect = direct_blur(m, c.w, c.h, c.rx, c.ry);
    for (int y = 0; y < mh; y++)
      for (int x = 0; x < mw; x++) {
        bool inside = x >= 65 && x < 65 + c.w && y >= 2 && y < 2 + c.h;
        int want = inside ? expect[size_t(y - 2) * c.w + x - 65] : 33;
        ASSERT_EQ(got[size_t(y) * mw + x], want) << x << "," << y;
      }
  }
}

TEST_F(RegionFiltersTest, BlurInvariants) {
  auto m = random_bytes(50 * 40, 9, true);
  TileManager* tm = manager(50, 40, 1, m);
  PixelRegion pr;
  pixel_region_init(&pr, tm, 0, 0, 50, 40, true);
  gaussian_blur_region(&pr, 0, 0);
  EXPECT_EQ(contents(tm), m);

  TileManager* flat = manager(70, 70, 1, std::vector<guchar>(4900, 200));
  pixel_region_init(&pr, flat, 0, 0, 70, 70, true);
  // Weights are truncated to integers, so a flat mask keeps its level only if the divisor is the
  // sum of the weights actually applied.
  gaussian_blur_region(&pr, 15, 15);
  EXPECT_EQ(contents(flat), std::vector<guchar>(4900, 200));

  // Rows only: a mask that varies only down the columns is unchanged.
  std::vector<guchar> stripes(60 * 30);
  for (int y = 0; y < 30; y++) memset(&stripes[y * 60], (y % 3) ? 255 : 0, 60);
  TileManager* st = manager(60, 30, 1, stripes);
  pixel_region_init(&pr, st, 0, 0, 60, 30, true);
  gaussian_blur_region(&pr, 6, 0);
  EXPECT_EQ(contents(st), stripes);

  // A radius whose kernel sum times 255 passes 32 bits: still flat.
  TileManager* line = manager(5, 1, 1, std::vector<guchar>(5, 255));
  pixel_region_init(&pr, line, 0, 0, 5, 1, true);
  // Sigma is about 30040 here, and the weights add up to roughly 19 million. Times 255 that is
  // about 4.9 billion, above the unsigned 32-bit limit of about 4.29 billion. The five pixels are
  // far fewer than the taps, so nearly every tap reads a repeated end value.
  gaussian_blur_region(&pr, 100000, 0);
  EXPECT_EQ(contents(line), std::vector<guchar>(5, 255));
}

// ---------------------------------------------------------------- scaling

// The area average with interpolation along enlarged axes, as a model.
struct Piece {
  double len;
  float frac;
  bool dest_end;
  int src, dst;
};

// Walks both pixel grids together and cuts at whichever edge comes next. For 3 source and 2
// destination pixels the ratio is 1.5: source 0 gives length 1 to destination 0, source 1 gives
// 0.5 to each, and source 2 gives 1 to destination 1. Lengths within one destination pixel
// therefore add up to the ratio.
std::vector<Piece> pieces(int sn, int dn, double ratio) {
  std::vector<Piece> out;
  double pos = 0, d = 0;
  int c = 0, di = 0;
  for (int t = 0; t < sn + dn; t++) {
    // When both edges coincide the destination edge is taken first, and the source step that
    // follows has length 0 or nearly so. The small tolerance keeps that choice stable although d
    // is built by repeated addition and may drift slightly above the whole number.
    if (c + 1 + 0.0001 >= d + ratio) {
      d += ratio;
      out.push_back({d - pos, float(d - c), true, c, di++});
      pos = d;
    } else {
      out.push_back({c + 1 - pos, 1.0f, false, c, di});
      pos = c + 1;
      c++;
    }
  }
  return out;
}

// Computes each destination pixel as the sum of area × sample over the pieces that fall in it,
// divided by the area of one destination pixel measured in source pixels. Samples are interpolated
// only along axes that are enlarged.
std::vector<guchar> model_scale(const std::vector<guchar>& s, int sw, int sh, int dw, int dh,
                                int B, bool cubic) {
  double xr = double(sw) / dw, yr = double(sh) / dh;
  // An axis of unchanged size has ratio 1 and counts as not enlarged. Scaling 3 × 2 to 3 × 5 thus
  // gives kind 1, interpolation down the columns only.
  int kind = (xr < 1 && yr < 1) ? 3 : xr < 1 ? 2 : yr < 1 ? 1 : 0;
  // Coordinates are clamped, so neighbours beyond an edge repeat the edge pixel. The cubic needs
  // this on both sides, as it reads from one pixel before to two after.
  auto px = [&](int x, int y, int m) -> int {
    return s[(size_t(std::clamp(y, 0, sh - 1)) * sw + std::clamp(x, 0, sw - 1)) * B + m];
  };
  std::vector<guchar> out(size_t(dw) * dh * B);
  std::vector<double> acc(size_t(dw) * B);
  for (const Piece& v : pieces(sh, dh, yr)) {
    // The walk makes sn + dn steps, which can leave pieces after the last destination pixel is
    // complete. In the 3 to 2 example the fifth piece has dst 2 and length 0. Without this check
    // such a piece would index past the output.
    if (v.dst >= dh) continue;
    // A piece that ends at a source edge gets weight 1, which under linear interpolation means the
    // next source pixel entirely.
    float Fy = v.dest_end ? v.frac : 1.0f;
    int j = v.src;
    for (const Piece& hp : pieces(sw, dw, xr)) {
      if (hp.dst >= dw) continue;
      double area = v.len * hp.len;
      int c = hp.src;
      float Fx = hp.dest_end ? hp.frac : 1.0f;
      for (int m = 0; m < B; m++) {
        double sample;
        if (kind == 0) {
          sample = px(c, j, m);
        } else if (!cubic) {
          if (kind == 1)
            sample = (1 - Fy) * px(c, j, m) + Fy * px(c, j + 1, m);
          else if (kind == 2)
            sample = (1 - Fx) * px(c, j, m) + Fx * px(c + 1, j, m);
          else
            sample = (1 - Fy) * ((1 - Fx) * px(c, j, m) + Fx * px(c + 1, j, m)) +
                     Fy * ((1 - Fx) * px(c, j + 1, m) + Fx * px(c + 1, j + 1, m));
        } else if (kind == 1) {
          sample = cubic_interpolate(Fy, px(c, j - 1, m), px(c, j, m), px(c, j + 1, m),
                                     px(c, j + 2, m));
        } else if (kind == 2) {
          sample = cubic_interpolate(Fx, px(c - 1, j, m), px(c, j, m), px(c + 1, j, m),
                                     px(c + 2, j, m));
        } else {
          // Four rows are interpolated across first, then those results down the column. The row
          // results are cut to whole numbers before the second step; keeping them as floating
          // point would change some bytes.
          int r[4];
          for (int q = 0; q < 4; q++)
            r[q] = int(cubic_interpolate(Fx, px(c - 1, j - 1 + q, m), px(c, j - 1 + q, m),
                                         px(c + 1, j - 1 + q, m), px(c + 2, j - 1 + q, m)));
          sample = cubic_interpolate(Fy, r[0], r[1], r[2], r[3]);
        }
        acc[size_t(hp.dst) * B + m] += area * sample;
      }
    }
    // A destination row can draw on several source rows, so acc keeps collecting until the piece
    // that completes the row. It is then scaled, rounded and cleared, because the next piece
    // already belongs to another row. The areas in one pixel add up to xr × yr, hence the factor:
    // 2 × 2 pixels summing to 101 give 101 / 4 = 25.25, stored as 25.
    if (v.dest_end) {
      for (size_t i = 0; i < acc.size(); i++)
        out[size_t(v.dst) * dw * B + i] = guchar(int(acc[i] * (1.0 / (yr * xr)) + 0.5));
      std::fill(acc.begin(), acc.end(), 0.0);
    }
  }
  return out;
}

class ScaleTest : public RegionFiltersTest {
 protected:
  // Runs one scaling between two managers and returns the destination's bytes, packed by rows.
  // nearest selects scale_region_nearest in place of the averaging scale_region.
  std::vector<guchar> scale(const std::vector<guchar>& src, int sw, int sh, int dw, int dh,
                            int bpp, bool nearest = false) {
    TileManager* s = manager(sw, sh, bpp, src);
    TileManager* d = manager(dw, dh, bpp);
    PixelRegion sp, dp;
    pixel_region_init(&sp, s, 0, 0, sw, sh, false);
    pixel_region_init(&dp, d, 0, 0, dw, dh, true);
    if (nearest)
      scale_region_nearest(&sp, &dp);
    else
      scale_region(&sp, &dp);
    return contents(d);
  }
};

TEST_F(ScaleTest, IdentityAndMean) {
  auto src = random_bytes(4 * 4 * 4, 20);
  EXPECT_EQ(scale(src, 4, 4, 4, 4, 4), src);
  auto big = random_bytes(67 * 70 * 3, 21);
  EXPECT_EQ(scale(big, 67, 70, 67, 70, 3), big);

  std::vector<guchar> four = {10, 20, 30, 41};  // mean 25.25
  EXPECT_EQ(scale(four, 2, 2, 1, 1, 1), std::vector<guchar>{25});
  std::vector<guchar> half = {10, 11, 10, 11};  // mean 10.5 rounds up
  EXPECT_EQ(scale(half, 2, 2, 1, 1, 1), std::vector<guchar>{11});
}

TEST_F(ScaleTest, IntegerReductionsAreBlockMeans) {
  struct Case {
    int dw, dh, f, bpp;
  } cases[] = {{20, 15, 2, 4}, {17, 23, 3, 1}, {33, 18, 4, 2}, {9, 40, 2, 3}};
  unsigned seed = 30;
  for (const auto& c : cases) {
    int sw = c.dw * c.f, sh = c.dh * c.f;
    auto src = random_bytes(size_t(sw) * sh * c.bpp, seed++);
    auto got = scale(src, sw, sh, c.dw, c.dh, c.bpp);
    for (int y = 0; y < c.dh; y++)
      for (int x = 0; x < c.dw; x++)
        for (int m = 0; m < c.bpp; m++) {
          // Every source pixel lies wholly inside one destination pixel at an integer factor, so
          // the area average is the plain mean of an f × f block. Halves round up.
          int sum = 0;
          for (int j = 0; j < c.f; j++)
            for (int i = 0; i < c.f; i++)
              sum += src[((size_t(y) * c.f + j) * sw + x * c.f + i) * c.bpp + m];
          int mean = int(floor(double(sum) / (c.f * c.f) + 0.5));
          ASSERT_EQ(got[(size_t(y) * c.dw + x) * c.bpp + m], mean)
              << "factor " << c.f << " at " << x << "," << y;
        }
  }
}

TEST_F(ScaleTest, GeneralSizesMatchModel) {
  struct Case {
    // The sizes cover both axes enlarged, both reduced, and one changed while the other stays.
    // One-pixel sources make every neighbour lookup fall back on the clamped edge.
    int sw, sh, dw, dh, bpp;
  } cases[] = {{3, 3, 7, 7, 1},   {3, 2, 7, 5, 4},    {5, 4, 13, 9, 3},  {2, 3, 5, 3, 2},
               {3, 2, 3, 5, 4},   {7, 9, 3, 4, 3},    {9, 5, 4, 11, 1},  {70, 66, 131, 67, 4},
               {130, 70, 61, 33, 4}, {1, 1, 5, 3, 2}, {6, 1, 1, 4, 1}};
  unsigned seed = 40;
  for (bool cubic : {false, true}) {
    // The global selects the method used by scale_region, while the model gets it as an argument.
    // The two must be kept in step, and later code in this test sets the global again before
    // relying on it.
    cubic_interpolation = cubic;
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh
                                      << (cubic ? " cubic" : " linear"));
      auto src = random_bytes(size_t(c.sw) * c.sh * c.bpp, seed++);
      EXPECT_EQ(scale(src, c.sw, c.sh, c.dw, c.dh, c.bpp),
                model_scale(src, c.sw, c.sh, c.dw, c.dh, c.bpp, cubic));
    }
  }
  // A constant image stays constant under linear interpolation; the cubic
  // truncates its row values, so it may lose one level.
  cubic_interpolation = FALSE;
  EXPECT_EQ(scale(std::vector<guchar>(12, 90), 2, 2, 7, 5, 3), std::vector<guchar>(105, 90));
  cubic_interpolation = TRUE;
  for (guchar v : scale(std::vector<guchar>(12, 90), 2, 2, 7, 5, 3)) EXPECT_NEAR(v, 90, 1);
}

TEST_F(ScaleTest, Nearest) {
  std::vector<guchar> two = {1, 2, 3, 4};
  // Whole pixels of two bytes are repeated, not single bytes. Column j reads source column (2j +
  // 1) / 4 in integer arithmetic, which gives 0, 0, 1, 1.
  EXPECT_EQ(scale(two, 2, 1, 4, 1, 2, true), (std::vector<guchar>{1, 2, 1, 2, 3, 4, 3, 4}));
  const int sw = 37, sh = 29, dw = 80, dh = 11;
  auto src = random_bytes(size_t(sw) * sh, 50);
  // The width grows while the height shrinks, so the same index rule is checked for repeated
  // columns and for skipped rows. The added half source size shifts the choice towards pixel
  // centres; the last column reads (37 × 79 + 18) / 80 = 36, the last valid one.
  auto got = scale(src, sw, sh, dw, dh, 1, true);
  for (int i = 0; i < dh; i++)
    for (int j = 0; j < dw; j++)
      ASSERT_EQ(got[size_t(i) * dw + j],
                src[size_t((sh * i + sh / 2) / dh) * sw + (sw * j + sw / 2) / dw]);
  // So wide that width × column passes 32 bits: the same size is a copy.
  const int wide = 50000;
  auto row = random_bytes(wide, 51);
  EXPECT_EQ(scale(row, wide, 1, wide, 1, 1, true), row);
}

TEST_F(RegionFiltersTest, Subsample) {
  const int w = 70, h = 66, b = 3;
  auto src = random_bytes(size_t(w) * h * b, 60);
  TileManager* tm = manager(w, h, b, src);
  PixelRegion sp;
  // This region is set up once and serves all three calls below, so subsample_region must leave it
  // usable for another pass.
  pixel_region_init(&sp, tm, 0, 0, w, h, false);

  std::vector<guchar> same(src.size());
  PixelRegion d1 = buffer_region(same, w, h, b);
  subsample_region(&sp, &d1, 1);
  EXPECT_EQ(same, src);

  // Step 2 onto half size keeps every second pixel of every second row.
  std::vector<guchar> half(size_t(w / 2) * (h / 2) * b);
  PixelRegion d2 = buffer_region(half, w / 2, h / 2, b);
  subsample_region(&sp, &d2, 2);
  for (int y = 0; y < h / 2; y++)
    for (int x = 0; x < w / 2; x++)
      for (int m = 0; m < b; m++)
        ASSERT_EQ(half[(size_t(y) * (w / 2) + x) * b + m], src[(size_t(2 * y) * w + 2 * x) * b + m]);

  // Step 1 onto half size averages 2 × 2 blocks; the destination's rowstride is honoured.
  std::vector<guchar> padded(size_t(w / 2 + 3) * b * (h / 2), 0);
  PixelRegion d3 = buffer_region(padded, w / 2, h / 2, b);
  // buffer_region set a packed stride of 35 pixels; the rows are really 38 pixels apart. Code that
  // derived the stride from the width would put every row after the first in the wrong place.
  d3.rowstride = (w / 2 + 3) * b;
  subsample_region(&sp, &d3, 1);
  for (int y = 0; y < h / 2; y++)
    for (int x = 0; x < w / 2; x++)
      for (int m = 0; m < b; m++) {
        int sum = 0;
        for (int j = 0; j < 2; j++)
          for (int i = 0; i < 2; i++) sum += src[(size_t(2 * y + j) * w + 2 * x + i) * b + m];
        ASSERT_EQ(padded[size_t(y) * d3.rowstride + x * b + m], int(sum / 4.0 + 0.5));
      }
}

TEST_F(RegionFiltersTest, SubsampleLargeRatiosAreAreaMeans) {
  // Steps 1 and 3 of a four-byte image onto small previews: the area
  // average of the subsampled pixels.
  const int w = 200, h = 130, b = 4;
  auto src = random_bytes(size_t(w) * h * b, 61);
  TileManager* tm = manager(w, h, b, src);
  for (int step : {1, 3}) {
    // Integer division drops an incomplete last step: with step 3 the picked image is 66 × 43, and
    // its last column comes from source column 195.
    const int sw = w / step, sh = h / step, dw = 7, dh = 5;
    std::vector<guchar> picked(size_t(sw) * sh * b);
    for (int y = 0; y < sh; y++)
      for (int x = 0; x < sw; x++)
        memcpy(&picked[(size_t(y) * sw + x) * b], &src[(size_t(y * step) * w + x * step) * b], b);
    PixelRegion sp;
    pixel_region_init(&sp, tm, 0, 0, w, h, false);
    std::vector<guchar> preview(size_t(dw) * dh * b);
    PixelRegion dp = buffer_region(preview, dw, dh, b);
    subsample_region(&sp, &dp, step);
    // Both axes shrink at either step, so the model takes plain pixels and its cubic argument has
    // no effect.
    EXPECT_EQ(preview, model_scale(picked, sw, sh, dw, dh, b, false)) << "step " << step;
  }
}

// ---------------------------------------------------------------- shapeburst

class ShapeburstTest : public RegionFiltersTest {
 protected:
  // Writes the transform into a window at column 3, row 2 of a larger manager, so ignoring the
  // destination's offset would show up. Each four-byte destination pixel holds one float. Its
  // bytes are copied out with memcpy because a byte buffer may not simply be read as floats.
  std::vector<float> run(const std::vector<guchar>& mask, int w, int h, float* max) {
    TileManager* s = manager(w, h, 1, mask);
    TileManager* d = manager(w + 3, h + 2, 4);
    PixelRegion sp, dp;
    pixel_region_init(&sp, s, 0, 0, w, h, false);
    pixel_region_init(&dp, d, 3, 2, w, h, true);
    *max = shapeburst_region(&sp, &dp);
    auto bytes = contents(d);
    std::vector<float> out(size_t(w) * h);
    for (int y = 0; y < h; y++)
      memcpy(&out[size_t(y) * w], &bytes[(size_t(y + 2) * (w + 3) + 3) * 4], size_t(w) * 4);
    return out;
  }
};

TEST_F(ShapeburstTest, ASourceSmallerThanTheDestinationIsRefused) {
  TileManager* s = manager(10, 10, 1, std::vector<guchar>(100, 255));
  TileManager* d = manager(20, 12, 4);
  PixelRegion sp, dp;
  pixel_region_init(&sp, s, 0, 0, 10, 10, false);
  pixel_region_init(&dp, d, 0, 0, 20, 12, true);
  // The source is too small in both directions. The refusal shows as a maximum of 0, a value that
  // even an all-zero mask does not give, as its maximum is 255/256.
  EXPECT_EQ(shapeburst_region(&sp, &dp), 0.0f);
  EXPECT_EQ(contents(d), std::vector<guchar>(20 * 12 * 4, 0));  // left unwritten
}

TEST_F(ShapeburstTest, ThreeShapes) {
  const float f = 255.0f / 256.0f;
  float max = 0;
  auto zero = run(std::vector<guchar>(5 * 4, 0), 5, 4, &max);
  EXPECT_EQ(zero, std::vector<float>(20, f));
  EXPECT_EQ(max, f);

  auto square = run(std::vector<guchar>(9, 255), 3, 3, &max);
  // Take the centre: its left and upper neighbours are both 1 and one pixel remains towards the
  // right and bottom edges, so the depth is 1. Both diagonals are full, which gives 2 + 255/256.
  // The top left pixel has nothing to its left or above, so its depth is 0 and its fraction 0,
  // giving 1.
  std::vector<float> expect = {1, 1, 1 + f, 1, 2 + f, 1 + f, 1 + f, 1 + f, 1 + f};
  EXPECT_EQ(square, expect);
  EXPECT_EQ(max, 2 + f);

  auto row = run(std::vector<guchar>(7, 255), 7, 1, &max);
  // In a one-row mask no pixel has a row below it, so the depth is held at 0 everywhere. Each
  // value is then 1 plus the full fraction.
  EXPECT_EQ(row, std::vector<float>(7, 1 + f));
}

// The distance transform walked pixel by pixel, as a model.
std::vector<float> model_shapeburst(const std::vector<guchar>& m, int w, int h, float* max) {
  std::vector<float> out(size_t(w) * h);
  // Both rows carry an extra zero in front: the value of column j sits at index j + 1, and index 0
  // stands for the outside. At column j, cur[j] is thus the left neighbour and prev[j + 1] the one
  // above.
  std::vector<float> prev(w + 1, 0.0f), cur(w + 1, 0.0f);
  *max = 0;
  for (int i = 0; i < h; i++) {
    std::fill(cur.begin(), cur.end(), 0.0f);
    for (int j = 0; j < w; j++) {
      float min_prev = std::min(cur[j], prev[j + 1]);
      // Limiting the depth to the pixels left before the right and bottom edges keeps every
      // diagonal inside the mask; the reads below have no other bounds check.
      int min_left = std::min(w - j - 1, h - i - 1);
      int k = min_left < min_prev ? min_left : int(min_prev);
      int fraction = 255, last = 255;
      bool stop = false;
      // Only the two outermost diagonals are read. A left neighbour whose whole part is at least k
      // has zero-free diagonals 0 to k - 1, and these already cover this pixel's diagonals 0 to k
      // - 2.
      for (int l = k >= 1 ? k - 1 : 0; l <= k && !stop; l++)
        for (int x = j, y = i + l; y >= i; x++, y--) {
          last = m[size_t(y) * w + x];
          // A zero ends the search at this diagonal, whose number becomes the whole part. The
          // fraction gathered so far is kept, so a pixel that is itself zero scores 255/256, not
          // 0.
          if (last == 0) {
            k = l;
            stop = true;
            break;
          }
          fraction = std::min(fraction, last);
        }
      if (last != 0) {
        // When a neighbour rather than the image edge limited the depth, the neighbour's fraction
        // limits this one too. With min_prev = 1 + 255/256 and k = 1, int(0.996 × 255) = 254
        // becomes the upper bound.
        if (min_left != k) {
          int pf = int((min_prev - k) * 255);
          fraction = std::min(fraction, pf == 255 ? 0 : pf);
        }
        k++;
      }
      // The fraction is at most 255/256, so it never carries into the whole part, and
      // int(min_prev) in later pixels recovers the depth exactly.
      cur[j + 1] = k + fraction / 256.0f;
      out[size_t(i) * w + j] = cur[j + 1];
      *max = std::max(*max, cur[j + 1]);
    }
    std::swap(prev, cur);
  }
  return out;
}

TEST_F(ShapeburstTest, RandomMasksMatchModel) {
  struct Case {
    int w, h;
    int kind;  // 0 blobs, 1 soft values with holes
  } cases[] = {{70, 66, 0}, {130, 40, 0}, {33, 90, 1}, {1, 5, 1}, {64, 1, 0}};
  unsigned seed = 70;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    std::vector<guchar> m = c.kind == 0 ? blob_mask(c.w, c.h, seed++, 17)
                                        : random_bytes(size_t(c.w) * c.h, seed++);
    // Random bytes contain few zeros, so every 37th one is cleared to make the search stop inside
    // the mask as well as at its edges.
    if (c.kind == 1)
      for (size_t i = 0; i < m.size(); i += 37) m[i] = 0;
    float max = 0, model_max = 0;
    // Floats are compared for exact equality, so the model has to keep the same order of
    // truncations and the same division by 256.
    EXPECT_EQ(run(m, c.w, c.h, &max), model_shapeburst(m, c.w, c.h, &model_max));
    EXPECT_EQ(max, model_max);
  }
}

}  // namespace
