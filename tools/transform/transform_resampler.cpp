#include "tools/transform/transform_resampler.h"

#include <math.h>
#include <string.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <vector>

#include "base/check.h"
#include "base/intl.h"
#include "pixel/image_types.h"
#include "pixel/pixel_region.h"
#include "pixel/tile.h"

namespace {

// The source's tiles locked as a row of the destination needs them and all
// released after that row: the samples of one row touch a band of tiles, so
// each is locked once per row instead of once per sample. The bytes read do
// not depend on the order of access.
class SourceTiles {
 public:
  explicit SourceTiles(TileManager* tm)
      : tm_(tm), bpp_(tm->bpp), cols_(tm->ntile_cols),
        locked_(size_t(tm->ntile_cols) * tm->ntile_rows) {}
  ~SourceTiles() { release(); }
  SourceTiles(const SourceTiles&) = delete;
  SourceTiles& operator=(const SourceTiles&) = delete;

  // Pixel (x, y) of the source, inside it.
  const guchar* pixel(int x, int y) {
    int n = (y >> 6) * cols_ + (x >> 6);
    Tile* t = locked_[n].get();
    if (!t) {
      locked_[n] = tile_manager_lock(tm_, n, false);
      t = locked_[n].get();
      used_.push_back(n);
    }
    return t->data + (size_t((y & 63) * t->ewidth + (x & 63)) * bpp_);
  }
  void release() {
    for (int n : used_) locked_[n].release();
    used_.clear();
  }

 private:
  TileManager* tm_;
  int bpp_;
  int cols_;
  std::vector<TileLock> locked_;
  std::vector<int> used_;
};

inline double h1(double a) { return a * a * a - 2 * a * a + 1; }
inline double h2(double a) { return -a * a * a + 5 * a * a - 8 * a + 4; }

// Cubic convolution with parameter −1 at t: the four weights, computed once
// per pixel and direction; applying them gives the same sums as evaluating
// the kernel for every sample.
struct Kernel {
  double w0, w1, w2, w3;
  explicit Kernel(double t)
      : w0(h2(fabs(t + 1))), w1(h1(fabs(t))), w2(h1(fabs(1 - t))), w3(h2(fabs(2 - t))) {}
  // Clamped to 0..255.
  double operator()(int s0, int s1, int s2, int s3) const {
    double r = s0 * w0 + s1 * w1 + s2 * w2 + s3 * w3;
    return r < 0 ? 0 : (r > 255 ? 255 : r);
  }
};

// ---- Cubic on RGBA inside the source: the fast form ----
//
// Every sample's premultiplied colour, c * a / 255 truncated, is what the
// general path computes per sample; here it is computed once per source
// pixel into a plain copy of the source, so a destination pixel reads four
// rows of four neighbouring pixels. The sums are the general path's, in its
// order and in double without contraction (the build turns contraction
// off), so the bytes are the same; only pixels whose 16 samples all lie in
// the source take it, the edges keep the general path's clamping.

bool g_fast_cubic = true;

// The premultiplied copy of an RGBA source, or empty when it cannot be had.
std::vector<guchar> premultiplied_copy(TileManager* source) {
  std::vector<guchar> pre;
  const size_t w = size_t(source->width), h = size_t(source->height);
  try {
    pre.resize(w * h * 4);
  } catch (const std::bad_alloc&) {
    return {};
  }
  PixelRegion pr;
  pixel_region_init(&pr, source, 0, 0, int(w), int(h), false);
  for (size_t y = 0; y < h; y++) {
    guchar* d = &pre[y * w * 4];
    pixel_region_get_row(&pr, 0, int(y), int(w), d, 1);
    for (size_t i = 0; i < w * 4; i += 4) {
      const unsigned a = d[i + 3];
      d[i] = guchar(d[i] * a / 255);
      d[i + 1] = guchar(d[i + 1] * a / 255);
      d[i + 2] = guchar(d[i + 2] * a / 255);
    }
  }
  return pre;
}

// The destination pixel from the clamped vertical sums, colour and alpha.
inline void finish_cubic4(const double v[4], guchar* d) {
  const double alpha = v[3];
  d[3] = guchar(int(alpha));
  if (alpha == 0) {
    d[0] = d[1] = d[2] = 0;
    return;
  }
  const double ra = 255 / alpha;
  for (int k = 0; k < 3; k++) {
    const int value = int(v[k] * ra);
    d[k] = guchar(CLAMP(value, 0, 255));
  }
}

inline double clamp255(double r) { return r < 0 ? 0 : (r > 255 ? 255 : r); }

// The destination pixel from the 4 × 4 premultiplied pixels starting at p
// (rows stride bytes apart), the sample at (1 + fx, 1 + fy) of them.
void cubic4_plain(const guchar* p, size_t stride, double fx, double fy, guchar* d) {
  const Kernel kx(fx), ky(fy);
  const double wx[4] = {kx.w0, kx.w1, kx.w2, kx.w3}, wy[4] = {ky.w0, ky.w1, ky.w2, ky.w3};
  double C[4][4];
  for (int r = 0; r < 4; r++, p += stride)
    for (int k = 0; k < 4; k++) {
      const double acc = double(p[k]) * wx[0] + double(p[4 + k]) * wx[1] +
                         double(p[8 + k]) * wx[2] + double(p[12 + k]) * wx[3];
      C[r][k] = double(int(clamp255(acc)));
    }
  double v[4];
  for (int k = 0; k < 4; k++)
    v[k] = clamp255(C[0][k] * wy[0] + C[1][k] * wy[1] + C[2][k] * wy[2] + C[3][k] * wy[3]);
  finish_cubic4(v, d);
}

#if defined(__x86_64__)
// The four bytes of a pixel as four doubles, one lane per byte, exactly:
// 2^52 + b as a double's bits, less 2^52 (cheaper than the conversion
// instructions). Plain multiplies and adds below: a fused multiply-add would
// round differently.
__attribute__((target("avx2"))) inline __m256d pixel_pd(const guchar* p) {
  const __m256i magic = _mm256_set1_epi64x(0x4330000000000000);
  guint32 four;
  memcpy(&four, p, 4);
  const __m256i z = _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(int(four)));
  return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(z, magic)),
                       _mm256_castsi256_pd(magic));
}

// The four kernel weights of Kernel(t), one lane each, by the same
// operations in the same order.
__attribute__((target("avx2"))) inline __m256d weights_pd(double t) {
  const __m256d tt = _mm256_set1_pd(t), nt = _mm256_set1_pd(-t);
  // {t + 1, t, 1 - t, 2 - t}, then their magnitudes.
  __m256d a = _mm256_add_pd(_mm256_blend_pd(_mm256_set_pd(2, 1, 0, 0), tt, 0x3),
                            _mm256_blend_pd(_mm256_set_pd(0, 0, 0, 1), nt, 0xC));
  a = _mm256_andnot_pd(_mm256_set1_pd(-0.0), a);
  const __m256d aa = _mm256_mul_pd(a, a), aaa = _mm256_mul_pd(aa, a);
  // h1: a³ − 2a·a + 1; h2: −a·a·a + 5a·a − 8a + 4.
  const __m256d h1 = _mm256_add_pd(
      _mm256_sub_pd(aaa, _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(2), a), a)),
      _mm256_set1_pd(1));
  const __m256d na = _mm256_xor_pd(a, _mm256_set1_pd(-0.0));
  const __m256d h2 = _mm256_add_pd(
      _mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(na, a), a),
                                  _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(5), a), a)),
                    _mm256_mul_pd(_mm256_set1_pd(8), a)),
      _mm256_set1_pd(4));
  return _mm256_blend_pd(h1, h2, 0x9);
}

__attribute__((target("avx2"))) void cubic4_avx2(const guchar* p, size_t stride, double fx,
                                                 double fy, guchar* d) {
  const __m256d zero = _mm256_setzero_pd(), top = _mm256_set1_pd(255);
  // The weights broadcast from memory: loads, not shuffles.
  alignas(32) double wx[4], wy[4];
  _mm256_store_pd(wx, weights_pd(fx));
  _mm256_store_pd(wy, weights_pd(fy));
  __m256d v = zero;
  for (int r = 0; r < 4; r++, p += stride) {
    __m256d acc = _mm256_mul_pd(pixel_pd(p), _mm256_broadcast_sd(&wx[0]));
    acc = _mm256_add_pd(acc, _mm256_mul_pd(pixel_pd(p + 4), _mm256_broadcast_sd(&wx[1])));
    acc = _mm256_add_pd(acc, _mm256_mul_pd(pixel_pd(p + 8), _mm256_broadcast_sd(&wx[2])));
    acc = _mm256_add_pd(acc, _mm256_mul_pd(pixel_pd(p + 12), _mm256_broadcast_sd(&wx[3])));
    // Clamped to 0..255 (no sum is a NaN), then truncated.
    acc = _mm256_round_pd(_mm256_min_pd(_mm256_max_pd(acc, zero), top), _MM_FROUND_TO_ZERO);
    const __m256d t = _mm256_mul_pd(acc, _mm256_broadcast_sd(&wy[r]));
    v = r == 0 ? t : _mm256_add_pd(v, t);
  }
  v = _mm256_min_pd(_mm256_max_pd(v, zero), top);
  alignas(32) double out[4];
  _mm256_store_pd(out, v);
  finish_cubic4(out, d);
}

bool g_cubic_avx2 = __builtin_cpu_supports("avx2");
#endif

void cubic4(const guchar* p, size_t stride, double fx, double fy, guchar* d) {
#if defined(__x86_64__)
  if (g_cubic_avx2) {
    cubic4_avx2(p, stride, fx, fy, d);
    return;
  }
#endif
  cubic4_plain(p, stride, fx, fy, d);
}

}  // namespace

void transform_resample_use_fast_paths(bool allowed) {
  g_fast_cubic = allowed;
#if defined(__x86_64__)
  g_cubic_avx2 = allowed && __builtin_cpu_supports("avx2");
#endif
}

namespace {

inline int source_index(double s) { return s >= 0 ? int(s) : int(s - 0.999999); }

struct Box {
  int x1, y1, x2, y2;
};

void refuse(const char* why) { g_message("%s", why); }

// The mapping and the destination of a transform of the source box, or
// FALSE after the message that refuses it.
struct Plan {
  Matrix3 N, F;
  Box src, dst;
};

bool make_plan(int x1, int y1, int x2, int y2, int bpp, const Matrix3 matrix,
               const TransformResampleParams* p, Plan* plan) {
  if (matrix3_determinant(matrix) == 0.0) {
    refuse(_("The transformation cannot be inverted; nothing was transformed."));
    return false;
  }
  if (p->direction == TRANSFORM_CORRECTIVE) {
    matrix3_duplicate(matrix, plan->N);
    matrix3_identity(plan->F);
    matrix3_invert(matrix, plan->F);
  } else {
    matrix3_duplicate(matrix, plan->F);
    matrix3_identity(plan->N);
    matrix3_invert(matrix, plan->N);
  }
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++)
      if (!std::isfinite(plan->N[r][c]) || !std::isfinite(plan->F[r][c])) {
        refuse(_("The transformation cannot be inverted; nothing was transformed."));
        return false;
      }
  plan->src = {x1, y1, x2, y2};
  const Box& src = plan->src;
  Box& dst = plan->dst;
  if (p->clip) {
    dst = src;
  } else {
    double xs[4], ys[4];
    matrix3_transform_point(plan->F, src.x1, src.y1, &xs[0], &ys[0]);
    matrix3_transform_point(plan->F, src.x2, src.y1, &xs[1], &ys[1]);
    matrix3_transform_point(plan->F, src.x1, src.y2, &xs[2], &ys[2]);
    matrix3_transform_point(plan->F, src.x2, src.y2, &xs[3], &ys[3]);
    double minx = xs[0], maxx = xs[0], miny = ys[0], maxy = ys[0];
    for (int i = 0; i < 4; i++) {
      if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) {
        refuse(_("The transformed area is too large; nothing was transformed."));
        return false;
      }
      minx = MIN(minx, xs[i]);
      maxx = MAX(maxx, xs[i]);
      miny = MIN(miny, ys[i]);
      maxy = MAX(maxy, ys[i]);
    }
    // Within these the truncation to int is defined and the sizes fit.
    const double limit = double(kTransformMaxSide) * 4;
    if (minx < -limit || maxx > limit || miny < -limit || maxy > limit ||
        maxx - minx > kTransformMaxSide || maxy - miny > kTransformMaxSide) {
      refuse(_("The transformed area is too large; nothing was transformed."));
      return false;
    }
    dst = {int(minx), int(miny), int(maxx), int(maxy)};
  }
  const int dw = dst.x2 - dst.x1, dh = dst.y2 - dst.y1;
  if (dw <= 0 || dh <= 0) {
    refuse(_("The transformed area is empty; nothing was transformed."));
    return false;
  }
  if (dw > kTransformMaxSide || dh > kTransformMaxSide ||
      gint64(dw) * dh * bpp > kTransformMaxBytes) {
    refuse(_("The transformed area is too large; nothing was transformed."));
    return false;
  }
  return true;
}

}  // namespace

gboolean transform_resample_check(int x1, int y1, int x2, int y2, int bpp, const Matrix3 matrix,
                                  const TransformResampleParams* params) {
  Plan plan;
  return make_plan(x1, y1, x2, y2, bpp, matrix, params, &plan);
}

TileManager* transform_resample(TileManager* source, const Matrix3 matrix,
                                const TransformResampleParams* p, Matrix3 forward) {
  kesp_return_val_if_fail(source && matrix && p, nullptr);
  const int B = source->bpp;
  const int A = B - 1;  // the alpha byte
  guchar bg[4];
  memcpy(bg, p->background, 4);
  bg[A] = 0;
  gboolean interpolation = p->interpolation;
  if (p->drawable_type == INDEXED_GIMAGE || p->drawable_type == INDEXEDA_GIMAGE) interpolation = FALSE;
  const gboolean use_cubic = interpolation && p->cubic;

  Plan plan;
  if (!make_plan(source->x, source->y, source->x + source->width, source->y + source->height, B,
                 matrix, p, &plan))
    return nullptr;
  const Box src = plan.src, dst = plan.dst;
  const int dw = dst.x2 - dst.x1, dh = dst.y2 - dst.y1;
  auto& N = plan.N;
  auto& F = plan.F;
  // An affine map is sampled in blocks of 64 × 64 destination pixels, so
  // that a block's source pixels stay in the processor's cache; each row
  // still steps its coordinates pixel by pixel from its left end, so every
  // position is the one of a row-by-row walk. A perspective map keeps that
  // walk (a pixel whose w is 0 reuses the position before it).
  const bool affine = N[2][0] == 0 && N[2][1] == 0;
  int strip = affine ? MIN(64, dh) : 1;
  const int block = affine ? 64 : dw;
  guchar* row = static_cast<guchar*>(g_try_malloc(size_t(dw) * B * strip));
  if (!row && strip > 1) {
    strip = 1;
    row = static_cast<guchar*>(g_try_malloc(size_t(dw) * B));
  }
  if (!row) {
    refuse(_("The transformed area is too large; nothing was transformed."));
    return nullptr;
  }
  if (forward) matrix3_duplicate(F, forward);

  TileManager* out = tile_manager_new(dw, dh, B);
  out->x = dst.x1;
  out->y = dst.y1;
  PixelRegion destPR;
  pixel_region_init(&destPR, out, 0, 0, dw, dh, true);
  SourceTiles tiles(source);
  std::vector<guchar> pre;
  if (use_cubic && B == 4 && g_fast_cubic) pre = premultiplied_copy(source);
  const size_t pre_stride = size_t(source->width) * 4;

  double sx = 0, sy = 0;  // kept over a pixel whose w is 0
  std::vector<double> U(strip), V(strip), W(strip);
  for (int y0 = dst.y1; y0 < dst.y2; y0 += strip) {
    const int rows = MIN(strip, dst.y2 - y0);
    for (int r = 0; r < rows; r++) {
      const int y = y0 + r;
      if (p->progress && (y & 15) == 0) p->progress(dst.y1, dst.y2, y, p->progress_data);
      U[r] = N[0][0] * (dst.x1 + 0.5) + N[0][1] * (y + 0.5) + N[0][2];
      V[r] = N[1][0] * (dst.x1 + 0.5) + N[1][1] * (y + 0.5) + N[1][2];
      W[r] = N[2][0] * (dst.x1 + 0.5) + N[2][1] * (y + 0.5) + N[2][2];
    }
    for (int xb = dst.x1; xb < dst.x2; xb += block) {
      const int xe = MIN(dst.x2, xb + block);
      for (int j = 0; j < rows; j++) {
        double u = U[j], v = V[j], w = W[j];
        guchar* d = row + (size_t(j) * dw + (xb - dst.x1)) * B;
        for (int x = xb; x < xe; x++, d += B) {
          if (w == 0.0) {
            g_message(_("homogeneous coordinate = 0...\n"));
          } else if (w == 1.0) {
            sx = u;
            sy = v;
          } else {
            sx = u / w;
            sy = v / w;
          }
          u += N[0][0];
          v += N[1][0];
          w += N[2][0];
          // Far outside (or not a number): no integer conversion needed.
          if (!(sx >= src.x1 - 2 && sx < src.x2 + 2 && sy >= src.y1 - 2 && sy < src.y2 + 2)) {
            memcpy(d, bg, B);
            continue;
          }
          const int ix = source_index(sx), iy = source_index(sy);
          if (ix < src.x1 || ix >= src.x2 || iy < src.y1 || iy >= src.y2) {
            memcpy(d, bg, B);
            continue;
          }
          const int px = ix - src.x1, py = iy - src.y1;
          if (!interpolation) {
            memcpy(d, tiles.pixel(px, py), B);
            continue;
          }
          const double fx = sx - ix, fy = sy - iy;
          if (!use_cubic) {
            const int rx = ix < src.x2 - 1 ? 1 : 0, ry = iy < src.y2 - 1 ? 1 : 0;
            const guchar* a = tiles.pixel(px, py);
            const guchar* b = tiles.pixel(px + rx, py);
            const guchar* c = tiles.pixel(px, py + ry);
            const guchar* e = tiles.pixel(px + rx, py + ry);
            const double aa = a[A], ab = rx ? b[A] : 0, ac = ry ? c[A] : 0,
                         ad = (rx && ry) ? e[A] : 0;
            const double alpha =
                ((1 - fx) * aa + fx * ab) * (1 - fy) + ((1 - fx) * ac + fx * ad) * fy;
            const double r = alpha == 0 ? 0 : 255 / alpha;
            for (int k = 0; k < A; k++) {
              const double pa = a[k] * aa / 255, pb = b[k] * ab / 255, pc = c[k] * ac / 255,
                           pd = e[k] * ad / 255;
              d[k] = guchar(int((((1 - fx) * pa + fx * pb) * (1 - fy) +
                                 ((1 - fx) * pc + fx * pd) * fy) * r));
            }
            d[A] = guchar(int(alpha));
            continue;
          }
          // Cubic.
          if (!pre.empty() && ix > src.x1 && ix + 2 < src.x2 && iy > src.y1 && iy + 2 < src.y2) {
            cubic4(&pre[size_t(py - 1) * pre_stride + size_t(px - 1) * 4], pre_stride, fx, fy, d);
            continue;
          }
          const int co[4] = {ix > src.x1 ? -1 : 0, 0, ix < src.x2 - 1 ? 1 : 0,
                             ix + 2 < src.x2 ? 2 : (ix < src.x2 - 1 ? 1 : 0)};
          const int ro[4] = {iy > src.y1 ? -1 : 0, 0, iy < src.y2 - 1 ? 1 : 0,
                             iy + 2 < src.y2 ? 2 : (iy < src.y2 - 1 ? 1 : 0)};
          const guchar* s[4][4];
          int sa[4][4];
          // The four columns mostly lie in one tile: one lookup a row then.
          const bool one_tile = ((px + co[0]) >> 6) == ((px + co[3]) >> 6);
          for (int r = 0; r < 4; r++) {
            if (one_tile) {
              const guchar* first = tiles.pixel(px + co[0], py + ro[r]);
              for (int c = 0; c < 4; c++) s[r][c] = first + (co[c] - co[0]) * B;
            } else {
              for (int c = 0; c < 4; c++) s[r][c] = tiles.pixel(px + co[c], py + ro[r]);
            }
            for (int c = 0; c < 4; c++) {
              const bool missing = (r != 1 && ro[r] == 0) || (c != 1 && co[c] == 0);
              sa[r][c] = missing ? 0 : s[r][c][A];
            }
          }
          const Kernel kx(fx), ky(fy);
          int R[4];
          for (int r = 0; r < 4; r++) R[r] = int(kx(sa[r][0], sa[r][1], sa[r][2], sa[r][3]));
          const double alpha = ky(R[0], R[1], R[2], R[3]);
          d[A] = guchar(int(alpha));
          if (alpha == 0) {
            // Every colour is a clamped sum times 0.
            for (int k = 0; k < A; k++) d[k] = 0;
            continue;
          }
          const double ra = 255 / alpha;
          // All colour bytes at once, each summed in the kernel's order (the
          // first product plus 0 is that product exactly).
          double C[4][3];
          for (int r = 0; r < 4; r++) {
            double acc[3] = {0, 0, 0};
            const double w[4] = {kx.w0, kx.w1, kx.w2, kx.w3};
            for (int c = 0; c < 4; c++)
              for (int k = 0; k < A; k++)
                // The truncated premultiplied value: exactly the integer quotient.
                acc[k] += double(s[r][c][k] * sa[r][c] / 255) * w[c];
            for (int k = 0; k < A; k++)
              C[r][k] = double(int(acc[k] < 0 ? 0 : (acc[k] > 255 ? 255 : acc[k])));
          }
          for (int k = 0; k < A; k++) {
            double v = C[0][k] * ky.w0 + C[1][k] * ky.w1 + C[2][k] * ky.w2 + C[3][k] * ky.w3;
            v = v < 0 ? 0 : (v > 255 ? 255 : v);
            int value = int(v * ra);
            d[k] = guchar(CLAMP(value, 0, 255));
          }
        }
        U[j] = u;
        V[j] = v;
        W[j] = w;
      }
    }
    tiles.release();
    for (int r = 0; r < rows; r++)
      pixel_region_set_row(&destPR, 0, y0 + r - dst.y1, dw, row + size_t(r) * dw * B);
  }
  g_free(row);
  return out;
}
