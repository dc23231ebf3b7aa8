// The transform resampler without a display: the identity for every pixel
// type, the three samplers against a reference written here from the
// sampling rules, clipping, the uncovered background, and the refusals.
#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "pixel/image_types.h"
#include "tests/support/kesp_test.h"
#include "tests/support/pixel_access.h"
#include "tools/transform/matrix.h"
#include "tools/transform/transform_resampler.h"

using pixel_access::Bytes;

namespace {

// Source pixels as the resampler gets them: B bytes, alpha last, placed at
// (x, y) of the image.
struct Source {
  int x, y, w, h, bpp;
  Bytes px;
  // Takes pixel indexes relative to the source's own top left corner, so image coordinates need x
  // and y taken off first. There is no bounds check: the reference tests coverage and bends its
  // neighbour offsets at the edges before it calls this.
  const guchar* at(int i, int j) const { return &px[(size_t(j) * w + i) * bpp]; }
  // The caller owns the returned manager and must destroy it. The bytes are written at (0, 0)
  // because positions inside a manager are relative to it; its place in the image is carried by x
  // and y alone.
  TileManager* tiles() const {
    TileManager* tm = tile_manager_new(w, h, bpp);
    tm->x = x;
    tm->y = y;
    pixel_access::write_rect(tm, 0, 0, w, h, px);
    return tm;
  }
};

// The forced alphas alternate along every third pixel: pixel 0 gets 0, pixel 3 gets 255, pixel 6
// gets 0 and so on, while the rest keep random alpha.
Source random_source(int x, int y, int w, int h, int bpp, guint32 seed) {
  Source s{x, y, w, h, bpp, Bytes(size_t(w) * h * bpp)};
  GRand* r = g_rand_new_with_seed(seed);
  for (size_t i = 0; i < s.px.size(); i++) s.px[i] = guchar(g_rand_int_range(r, 0, 256));
  // Some fully opaque and fully transparent pixels, as real layers have.
  for (size_t i = 0; i < s.px.size() / bpp; i += 3) s.px[i * bpp + bpp - 1] = (i % 2) ? 255 : 0;
  g_rand_free(r);
  return s;
}

// The four background bytes all differ, so a swapped channel shows up, and so does a background
// alpha of 40 where an uncovered pixel should have 0.
TransformResampleParams params(int type, gboolean interpolation, gboolean cubic,
                               gboolean clip = FALSE, int direction = TRANSFORM_TRADITIONAL) {
  // Clearing the whole struct leaves the progress callback null; a test that wants progress sets
  // it afterwards.
  TransformResampleParams p = {};
  p.drawable_type = type;
  p.background[0] = 10;
  p.background[1] = 20;
  p.background[2] = 30;
  p.background[3] = 40;
  p.interpolation = interpolation;
  p.cubic = cubic;
  p.clip = clip;
  p.direction = direction;
  return p;
}

// ---- The reference: each rule as written, one pixel at a time ----

double h1(double a) { return a * a * a - 2 * a * a + 1; }
// The outer part of the cubic kernel, for distances 1 to 2, where h1 covers 0 to 1. Both are 0 at
// distance 1, so they join. Between 1 and 2 this one is negative, for example -0.125 at 1.5, and
// that makes overshoot possible.
double h2(double a) { return -a * a * a + 5 * a * a - 8 * a + 4; }
double K(double t, int s0, int s1, int s2, int s3) {
  double r = s0 * h2(fabs(t + 1)) + s1 * h1(fabs(t)) + s2 * h1(fabs(1 - t)) + s3 * h2(fabs(2 - t));
  if (r < 0) return 0;
  if (r > 255) return 255;
  return r;
}

struct Result {
  int x, y, w, h;
  Bytes px;
};

// Walks the output box and maps each pixel back into the source through N; F, the forward matrix,
// serves only to find the box. Corrective swaps the two, so M itself then maps output to source.
// The matrix has to be invertible. Bytes are compared for equality, so the order of the arithmetic
// and each truncation to int matter here.
Result reference(const Source& s, const Matrix3 M, const TransformResampleParams& p) {
  const int B = s.bpp, A = B - 1;
  // Indexed pixels hold numbers of colours, and a mean of two such numbers would name an unrelated
  // colour, so these types fall back to nearest whatever the parameters ask for.
  bool interp = p.interpolation && p.drawable_type != INDEXED_GIMAGE &&
                p.drawable_type != INDEXEDA_GIMAGE;
  Matrix3 N, F;
  if (p.direction == TRANSFORM_CORRECTIVE) {
    matrix3_duplicate(M, N);
    matrix3_invert(M, F);
  } else {
    matrix3_duplicate(M, F);
    matrix3_invert(M, N);
  }
  const int x1 = s.x, y1 = s.y, x2 = s.x + s.w, y2 = s.y + s.h;
  int tx1 = x1, ty1 = y1, tx2 = x2, ty2 = y2;
  // With clip the output keeps the source's box; without it the box is spanned by the four
  // transformed corners.
  if (!p.clip) {
    double cx[4], cy[4];
    matrix3_transform_point(F, x1, y1, &cx[0], &cy[0]);
    matrix3_transform_point(F, x2, y1, &cx[1], &cy[1]);
    matrix3_transform_point(F, x1, y2, &cx[2], &cy[2]);
    matrix3_transform_point(F, x2, y2, &cx[3], &cy[3]);
    double a = cx[0], b = cx[0], c = cy[0], d = cy[0];
    for (int i = 1; i < 4; i++) {
      a = std::min(a, cx[i]);
      b = std::max(b, cx[i]);
      c = std::min(c, cy[i]);
      d = std::max(d, cy[i]);
    }
    // The conversion truncates towards zero at both ends: 1.72 becomes 1, 58.28 becomes 58 and
    // -5.5 becomes -5. Rounding in another way would shift or resize the box.
    tx1 = int(a);
    tx2 = int(b);
    ty1 = int(c);
    ty2 = int(d);
  }
  Result out{tx1, ty1, tx2 - tx1, ty2 - ty1, Bytes(size_t(tx2 - tx1) * (ty2 - ty1) * B)};
  guchar bg[4];
  memcpy(bg, p.background, 4);
  // Uncovered pixels keep the background colour but are transparent. With two bytes per pixel only
  // 10 and 0 are used.
  bg[A] = 0;
  for (int y = ty1; y < ty2; y++) {
    // Source coordinates in homogeneous form, taken at the pixel's centre, hence the 0.5. They are
    // computed afresh for each row and then stepped along it.
    double u = N[0][0] * (tx1 + 0.5) + N[0][1] * (y + 0.5) + N[0][2];
    double v = N[1][0] * (tx1 + 0.5) + N[1][1] * (y + 0.5) + N[1][2];
    double w = N[2][0] * (tx1 + 0.5) + N[2][1] * (y + 0.5) + N[2][2];
    for (int x = tx1; x < tx2; x++) {
      guchar* d = &out.px[(size_t(y - ty1) * out.w + (x - tx1)) * B];
      // Perspective needs the division by w. With a bottom row of 0, 0, 1 w is 1 and the
      // coordinates are already final.
      double sx = w == 1 ? u : u / w, sy = w == 1 ? v : v / w;
      // The step comes before the branches that end the pixel early, so uncovered and nearest
      // pixels advance the position too.
      u += N[0][0];
      v += N[1][0];
      w += N[2][0];
      // Rounds down for negative values as well: -0.3 becomes int(-1.299999) = -1, and exactly -1
      // stays -1. Plain truncation would turn -0.3 into 0 and count a point left of a source at 0
      // as covered.
      int ix = sx >= 0 ? int(sx) : int(sx - 0.999999);
      int iy = sy >= 0 ? int(sy) : int(sy - 0.999999);
      if (ix < x1 || ix >= x2 || iy < y1 || iy >= y2) {
        memcpy(d, bg, B);
        continue;
      }
      int px = ix - x1, py = iy - y1;
      if (!interp) {
        memcpy(d, s.at(px, py), B);
        continue;
      }
      // The fractions are measured from the pixel's top left corner, not its centre. The identity
      // therefore samples at 0.5, 0.5 and blends neighbours instead of copying the source.
      double fx = sx - ix, fy = sy - iy;
      if (!p.cubic) {
        // In the last column or row the step is 0, so the neighbour's pointer stays on the same
        // pixel inside the buffer, and its alpha is then taken as 0 so that it adds nothing.
        int rx = ix < x2 - 1, ry = iy < y2 - 1;
        const guchar* sa = s.at(px, py);
        const guchar* sb = s.at(px + rx, py);
        const guchar* sc = s.at(px, py + ry);
        const guchar* sd = s.at(px + rx, py + ry);
        double aa = sa[A], ab = rx ? sb[A] : 0, ac = ry ? sc[A] : 0, ad = rx && ry ? sd[A] : 0;
        double alpha = ((1 - fx) * aa + fx * ab) * (1 - fy) + ((1 - fx) * ac + fx * ad) * fy;
        // Colours are weighted by their alpha and divided by the blended alpha here. Halfway
        // between an opaque 200 and a transparent pixel, alpha is 127.5, the weighted colour is
        // 100 and r is 2, so the colour stays 200. With alpha 0 the colour bytes become 0.
        double r = alpha == 0 ? 0 : 255 / alpha;
        for (int k = 0; k < A; k++) {
          double Pa = sa[k] * aa / 255, Pb = sb[k] * ab / 255, Pc = sc[k] * ac / 255,
                 Pd = sd[k] * ad / 255;
          d[k] = guchar(int((((1 - fx) * Pa + fx * Pb) * (1 - fy) + ((1 - fx) * Pc + fx * Pd) * fy) * r));
        }
        d[A] = guchar(int(alpha));
        continue;
      }
      // Column and row offsets of the 4 by 4 neighbourhood. At an edge they repeat a pixel inside
      // the source: in the last but one column the offsets are -1, 0, 1, 1, in the last one -1, 0,
      // 0, 0.
      int o[4], q[4];
      o[0] = ix > x1 ? -1 : 0;
      o[1] = 0;
      o[2] = ix < x2 - 1 ? 1 : 0;
      o[3] = ix + 2 < x2 ? 2 : o[2];
      q[0] = iy > y1 ? -1 : 0;
      q[1] = 0;
      q[2] = iy < y2 - 1 ? 1 : 0;
      q[3] = iy + 2 < y2 ? 2 : q[2];
      int al[4][4];
      for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
          al[r][c] = s.at(px + o[c], py + q[r])[A];
          // An offset of 0 in any slot but the middle one means there was no neighbour, so that
          // entry counts as transparent. The repeated 1 near the far edge is not caught by this
          // and keeps its alpha.
          if ((r != 1 && q[r] == 0) || (c != 1 && o[c] == 0)) al[r][c] = 0;
        }
      int R[4];
      // Rows are combined first and cut to whole numbers, then the four results are combined down
      // the column. Doing columns first, or keeping the fractions, could change bytes.
      for (int r = 0; r < 4; r++) R[r] = int(K(fx, al[r][0], al[r][1], al[r][2], al[r][3]));
      double alpha = K(fy, R[0], R[1], R[2], R[3]);
      double ra = alpha == 0 ? 0 : 255 / alpha;
      for (int k = 0; k < A; k++) {
        int C[4];
        for (int r = 0; r < 4; r++) {
          int P[4];
          for (int c = 0; c < 4; c++) P[c] = int(s.at(px + o[c], py + q[r])[k] * double(al[r][c]) / 255);
          C[r] = int(K(fx, P[0], P[1], P[2], P[3]));
        }
        // Colour and alpha are clamped separately inside K, so their quotient can still leave the
        // byte range and needs its own clamp.
        int value = int(K(fy, C[0], C[1], C[2], C[3]) * ra);
        d[k] = guchar(value < 0 ? 0 : value > 255 ? 255 : value);
      }
      d[A] = guchar(int(alpha));
    }
  }
  return out;
}

class Resampler : public KespTest {};

// Each call acts after the ones before it: the centre moves to the origin, the turn happens there,
// and the centre moves back.
void rotation(double degrees, double cx, double cy, Matrix3 m) {
  matrix3_identity(m);
  matrix3_translate(m, -cx, -cy);
  matrix3_rotate(m, degrees * G_PI / 180);
  matrix3_translate(m, cx, cy);
}

// The negative origin also exercises rounding below zero: output x = -7 samples at -6.5, which
// must land on source column -7. The loop relies on the type constants being consecutive, with the
// four-byte types first.
TEST_F(Resampler, IdentityNearestIsTheSourceForEveryType) {
  Matrix3 id;
  matrix3_identity(id);
  for (int type = RGB_GIMAGE; type <= INDEXEDA_GIMAGE; type++) {
    SCOPED_TRACE(type);
    const int bpp = type <= RGBA_GIMAGE ? 4 : 2;
    Source s = random_source(-7, 12, 70, 66, bpp, 100 + type);
    TileManager* src = s.tiles();
    TransformResampleParams p = params(type, FALSE, FALSE);
    TileManager* out = transform_resample(src, id, &p, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->x, -7);
    EXPECT_EQ(out->y, 12);
    ASSERT_EQ(out->width, 70);
    ASSERT_EQ(out->height, 66);
    EXPECT_EQ(tile_manager_bpp(out), bpp);
    EXPECT_TRUE(pixel_access::read_all(out) == s.px);
    tile_manager_destroy(out);
    tile_manager_destroy(src);
  }
  EXPECT_EQ(tile_lock_balance(), 0);
}

// Every pixel averages itself with its right, lower and lower-right
// neighbours; past the right and bottom edge only half the weight is there.
TEST_F(Resampler, IdentityLinearOnAnOpaqueThreeByThree) {
  Source s{0, 0, 3, 3, 4, Bytes(36)};
  const int gray[9] = {0, 40, 80, 120, 160, 200, 240, 20, 60};
  for (int i = 0; i < 9; i++) {
    s.px[i * 4] = guchar(gray[i]);
    s.px[i * 4 + 1] = guchar(255 - gray[i]);
    s.px[i * 4 + 2] = 100;
    s.px[i * 4 + 3] = 255;
  }
  TileManager* src = s.tiles();
  Matrix3 id;
  matrix3_identity(id);
  TransformResampleParams p = params(1, TRUE, FALSE);
  p.drawable_type = RGBA_GIMAGE;
  TileManager* out = transform_resample(src, id, &p, nullptr);
  ASSERT_NE(out, nullptr);
  Bytes got = pixel_access::read_all(out);
  auto g = [&](int i, int j) { return gray[j * 3 + i]; };
  for (int j = 0; j < 3; j++)
    for (int i = 0; i < 3; i++) {
      SCOPED_TRACE(testing::Message() << i << "," << j);
      const guchar* px = &got[(j * 3 + i) * 4];
      // The weights at 0.5, 0.5 are a quarter each: two present neighbours give 127.5, stored as
      // 127, and the corner pixel alone gives 63.75, stored as 63.
      int alpha = (i < 2 && j < 2) ? 255 : (i == 2 && j == 2) ? 63 : 127;
      EXPECT_EQ(px[3], alpha);
      // Dividing by alpha keeps the edges from darkening, so the expected colour is the mean of
      // the pixels present: (0 + 40 + 120 + 160) / 4 = 80 at (0, 0), but (80 + 200) / 2 = 140 at
      // (2, 0). The tolerance of 1 allows for truncation.
      double expect;
      if (i < 2 && j < 2)
        expect = (g(i, j) + g(i + 1, j) + g(i, j + 1) + g(i + 1, j + 1)) / 4.0;
      else if (i == 2 && j < 2)
        expect = (g(i, j) + g(i, j + 1)) / 2.0;
      else if (j == 2 && i < 2)
        expect = (g(i, j) + g(i + 1, j)) / 2.0;
      else
        expect = g(i, j);
      EXPECT_NEAR(px[0], expect, 1.0);
      EXPECT_NEAR(px[2], 100, 1.0);
    }
  tile_manager_destroy(out);
  tile_manager_destroy(src);
}

TEST_F(Resampler, IndexedIsAlwaysNearest) {
  Source s = random_source(0, 0, 40, 30, 2, 7);
  TileManager* src = s.tiles();
  Matrix3 m;
  rotation(30, 20, 15, m);
  for (int type : {INDEXED_GIMAGE, INDEXEDA_GIMAGE}) {
    for (int cubic : {0, 1}) {
      TransformResampleParams interp = params(type, TRUE, cubic);
      TransformResampleParams nearest = params(type, FALSE, FALSE);
      TileManager* a = transform_resample(src, m, &interp, nullptr);
      TileManager* b = transform_resample(src, m, &nearest, nullptr);
      ASSERT_TRUE(a && b);
      EXPECT_TRUE(pixel_access::read_all(a) == pixel_access::read_all(b)) << type << cubic;
      tile_manager_destroy(a);
      tile_manager_destroy(b);
    }
  }
  tile_manager_destroy(src);
}

TEST_F(Resampler, FortyFiveDegreesWithAndWithoutClip) {
  Source s{10, 20, 40, 40, 4, Bytes(40 * 40 * 4, 200)};
  TileManager* src = s.tiles();
  Matrix3 m;
  // The turn is about the middle of the source. The grown box runs from int(1.72) = 1 to
  // int(58.28) = 58 across and from 11 to 68 down, 57 pixels each way.
  rotation(45, 30, 40, m);
  TransformResampleParams p = params(1, FALSE, FALSE);
  TileManager* grown = transform_resample(src, m, &p, nullptr);
  ASSERT_NE(grown, nullptr);
  // The box of the rotated corners: half the diagonal, 28.28, each way.
  EXPECT_EQ(grown->x, int(30 - 20 * sqrt(2.0)));
  EXPECT_EQ(grown->y, int(40 - 20 * sqrt(2.0)));
  EXPECT_EQ(grown->width, int(30 + 20 * sqrt(2.0)) - grown->x);
  EXPECT_EQ(grown->height, int(40 + 20 * sqrt(2.0)) - grown->y);
  // Its corners are uncovered: the background, transparent.
  const Bytes corner = {10, 20, 30, 0};
  EXPECT_EQ(pixel_access::read_pixel(grown, 0, 0), corner);
  EXPECT_EQ(pixel_access::read_pixel(grown, grown->width - 1, grown->height - 1), corner);
  EXPECT_EQ(pixel_access::read_pixel(grown, grown->width / 2, grown->height / 2),
            Bytes({200, 200, 200, 200}));

  p.clip = TRUE;
  TileManager* clipped = transform_resample(src, m, &p, nullptr);
  ASSERT_NE(clipped, nullptr);
  EXPECT_EQ(clipped->x, 10);
  EXPECT_EQ(clipped->y, 20);
  EXPECT_EQ(clipped->width, 40);
  EXPECT_EQ(clipped->height, 40);
  // The source's corners turned out of the box: there it is uncovered too.
  EXPECT_EQ(pixel_access::read_pixel(clipped, 0, 0), corner);
  EXPECT_EQ(pixel_access::read_pixel(clipped, 20, 20), Bytes({200, 200, 200, 200}));
  tile_manager_destroy(grown);
  tile_manager_destroy(clipped);
  tile_manager_destroy(src);
}

// A step from 0 to 255 makes the kernel overshoot; every byte stays in range
// and the flat sides keep their values.
TEST_F(Resampler, CubicIsClampedAtAStep) {
  Source s{0, 0, 16, 8, 2, Bytes(16 * 8 * 2)};
  for (int j = 0; j < 8; j++)
    for (int i = 0; i < 16; i++) {
      s.px[(j * 16 + i) * 2] = i < 8 ? 0 : 255;
      s.px[(j * 16 + i) * 2 + 1] = 255;
    }
  TileManager* src = s.tiles();
  Matrix3 m;
  matrix3_identity(m);
  matrix3_translate(m, 0.3, 0);
  // Clipping fixes the output at 16 by 8, which the row and column arithmetic below depends on.
  TransformResampleParams p = params(3, TRUE, TRUE, TRUE);
  TileManager* out = transform_resample(src, m, &p, nullptr);
  ASSERT_NE(out, nullptr);
  Bytes got = pixel_access::read_all(out);
  Result ref = reference(s, m, p);
  EXPECT_TRUE(got == ref.px);
  // The kernel reads from one column left to two columns right. Column 5 samples at 5.2 and reads
  // 4 to 7, all 0; column 10 reads 9 to 12, all 255. Columns nearer the step may mix both sides.
  for (int i = 3; i < 6; i++) EXPECT_EQ(got[(3 * 16 + i) * 2], 0) << i;
  for (int i = 10; i < 13; i++) EXPECT_EQ(got[(3 * 16 + i) * 2], 255) << i;
  tile_manager_destroy(out);
  tile_manager_destroy(src);
}

TEST_F(Resampler, BytesEqualTheReferenceForAllThreeSamplers) {
  Matrix3 rot, mixed, proj;
  rotation(30, 40, 30, rot);
  matrix3_identity(mixed);
  matrix3_scale(mixed, 1.7, 0.6);
  matrix3_xshear(mixed, 0.4);
  matrix3_translate(mixed, -5.5, 3.25);
  matrix3_identity(proj);
  // Nonzero entries in the bottom row make w vary over the image, which exercises the division
  // that the other matrices do not need.
  proj[2][0] = 0.002;
  proj[2][1] = -0.001;
  struct Case {
    const char* what;
    double (*m)[3];
    int bpp, type;
    gboolean clip;
    int direction;
  } cases[] = {
      {"rotation RGBA", rot, 4, RGBA_GIMAGE, FALSE, TRANSFORM_TRADITIONAL},
      {"rotation GRAYA clipped", rot, 2, GRAYA_GIMAGE, TRUE, TRANSFORM_TRADITIONAL},
      {"scale and shear RGB", mixed, 4, RGB_GIMAGE, FALSE, TRANSFORM_TRADITIONAL},
      {"scale and shear corrective", mixed, 4, RGBA_GIMAGE, FALSE, TRANSFORM_CORRECTIVE},
      {"perspective", proj, 4, RGBA_GIMAGE, FALSE, TRANSFORM_TRADITIONAL},
  };
  for (const Case& c : cases) {
    Source s = random_source(3, -4, 75, 70, c.bpp, 42);  // across tile edges
    TileManager* src = s.tiles();
    // 0 is nearest, 1 is linear and 2 is cubic.
    for (int sampler = 0; sampler < 3; sampler++) {
      SCOPED_TRACE(testing::Message() << c.what << ", sampler " << sampler);
      TransformResampleParams p = params(c.type, sampler > 0, sampler == 2, c.clip, c.direction);
      TileManager* out = transform_resample(src, c.m, &p, nullptr);
      ASSERT_NE(out, nullptr);
      Result ref = reference(s, c.m, p);
      EXPECT_EQ(out->x, ref.x);
      EXPECT_EQ(out->y, ref.y);
      ASSERT_EQ(out->width, ref.w);
      ASSERT_EQ(out->height, ref.h);
      EXPECT_TRUE(pixel_access::read_all(out) == ref.px);
      tile_manager_destroy(out);
    }
    tile_manager_destroy(src);
  }
  EXPECT_EQ(tile_lock_balance(), 0);
}

TEST_F(Resampler, ProgressEverySixteenthRow) {
  Source s = random_source(0, 5, 20, 40, 4, 1);
  TileManager* src = s.tiles();
  Matrix3 id;
  matrix3_identity(id);
  TransformResampleParams p = params(1, FALSE, FALSE);
  std::vector<int> rows;
  // The lambda captures nothing, so it can serve as a plain function pointer; the vector reaches
  // it through progress_data and must outlive the call. The range is that of the output rows, 5 to
  // 5 + 40.
  p.progress = [](int first, int end, int current, void* data) {
    EXPECT_EQ(first, 5);
    EXPECT_EQ(end, 45);
    static_cast<std::vector<int>*>(data)->push_back(current);
  };
  p.progress_data = &rows;
  TileManager* out = transform_resample(src, id, &p, nullptr);
  // Exactly two reports: none for 0 and no final one when the work ends.
  EXPECT_EQ(rows, (std::vector<int>{16, 32}));
  tile_manager_destroy(out);
  tile_manager_destroy(src);
}

TEST_F(Resampler, RefusesWithAMessageAndNoTiles) {
  Source s = random_source(0, 0, 10, 10, 4, 3);
  TileManager* src = s.tiles();
  // The determinant is 1 * 4 - 2 * 2 = 0.
  Matrix3 singular = {{1, 2, 0}, {2, 4, 0}, {0, 0, 1}};
  Matrix3 huge;
  matrix3_identity(huge);
  matrix3_scale(huge, 1e6, 1e6);
  Matrix3 infinite;  // finite, but its corners overflow
  matrix3_identity(infinite);
  // The right corners land at 10 * 1e308, beyond the range of a double, so they become infinite
  // although each matrix entry is finite.
  matrix3_scale(infinite, 1e308, 1);
  Matrix3 tiny;
  matrix3_identity(tiny);
  // Ten pixels shrink to 0.1, which truncates to a width and height of 0.
  matrix3_scale(tiny, 0.01, 0.01);
  struct Case {
    const char* what;
    double (*m)[3];
    int direction;
    const char* message;
  } cases[] = {
      {"singular", singular, TRANSFORM_TRADITIONAL, "cannot be inverted"},
      {"singular, corrective", singular, TRANSFORM_CORRECTIVE, "cannot be inverted"},
      {"a million times larger", huge, TRANSFORM_TRADITIONAL, "too large"},
      {"not finite", infinite, TRANSFORM_TRADITIONAL, "too large"},
      {"smaller than a pixel", tiny, TRANSFORM_TRADITIONAL, "empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, so a message left by an earlier one cannot satisfy the check.
    log_.clear();
    TransformResampleParams p = params(1, TRUE, FALSE, FALSE, c.direction);
    Matrix3 forward;
    matrix3_identity(forward);
    TileManager* out = transform_resample(src, c.m, &p, forward);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, c.message));
    // Had the singular matrix been copied out before the refusal, this entry would be 2.
    EXPECT_EQ(forward[0][1], 0.0);  // untouched
    // The check before a cut refuses the same.
    log_.clear();
    // The box and pixel size repeat those of the source above, so both functions judge the same
    // input.
    EXPECT_FALSE(transform_resample_check(0, 0, 10, 10, 4, c.m, &p));
    EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, c.message));
  }
  // No source is a caller's error.
  TransformResampleParams p = params(1, TRUE, FALSE, FALSE, TRANSFORM_TRADITIONAL);
  // The missing source is caught by the argument check, so the matrix passed along does not
  // matter.
  EXPECT_EQ(transform_resample(nullptr, tiny, &p, nullptr), nullptr);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_CRITICAL,
                            "(transform_resample): assertion `source && matrix && p' failed."));
  tile_manager_destroy(src);
  EXPECT_EQ(tile_lock_balance(), 0);
}

// The fast cubic form against the general path, over random sources (with
// alpha 0 and 255 among them), random matrices and sizes across tile edges.
TEST_F(Resampler, FastCubicGivesTheGeneralPathsBytes) {
  GRand* r = g_rand_new_with_seed(48);
  for (int round = 0; round < 12; round++) {
    SCOPED_TRACE(round);
    Source s = random_source(g_rand_int_range(r, -9, 9), g_rand_int_range(r, -9, 9),
                             g_rand_int_range(r, 4, 140), g_rand_int_range(r, 4, 140), 4,
                             g_rand_int(r));
    // Overwrites all four bytes, alpha included, with a ramp that climbs by 7 per pixel to 252 and
    // drops back to 0 every 37 pixels.
    if (round % 3 == 1)  // smooth colours, where the negative lobes clamp
      for (size_t i = 0; i < s.px.size(); i++) s.px[i] = guchar((i / 4 % 37) * 7);
    TileManager* src = s.tiles();
    Matrix3 m;
    matrix3_identity(m);
    matrix3_translate(m, -s.w / 2.0, -s.h / 2.0);
    matrix3_scale(m, g_rand_double_range(r, 0.4, 2.5), g_rand_double_range(r, 0.4, 2.5));
    matrix3_rotate(m, g_rand_double_range(r, -G_PI, G_PI));
    // Source x stays below 148, so w = 1 + m[2][0] * x stays within about 0.45 of 1 and cannot
    // reach zero. The translation that follows leaves the bottom row as it is.
    if (round % 4 == 3) m[2][0] = g_rand_double_range(r, -0.003, 0.003);
    matrix3_translate(m, g_rand_double_range(r, -3, 3), g_rand_double_range(r, -3, 3));
    TransformResampleParams p = params(RGBA_GIMAGE, TRUE, TRUE);
    // The switch outlasts the call, so the general path runs first and the fast one is turned on
    // again before an ASSERT could leave the test.
    transform_resample_use_fast_paths(false);
    TileManager* general = transform_resample(src, m, &p, nullptr);
    transform_resample_use_fast_paths(true);
    TileManager* fast = transform_resample(src, m, &p, nullptr);
    ASSERT_TRUE(general && fast);
    EXPECT_TRUE(pixel_access::read_all(general) == pixel_access::read_all(fast));
    tile_manager_destroy(general);
    tile_manager_destroy(fast);
    tile_manager_destroy(src);
  }
  g_rand_free(r);
  EXPECT_EQ(tile_lock_balance(), 0);
}

}  // namespace
