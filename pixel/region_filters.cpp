// Region filters and resampling.
#include "pixel/region_filters.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "base/settings.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"
#include "pixel/tile_manager.h"

// ---------------------------------------------------------------- convolution

void convolve_region(PixelRegion* srcR, PixelRegion* destR, const int* matrix, int size,
                     int divisor, int type) {
  if (!srcR || !destR || !matrix || size <= 0) return;
  int offset = 0;
  if (type == CONVOLVE_SIGNED) {
    offset = 128;
    type = CONVOLVE_NORMAL;
  }
  // A zero divisor would trap; the matrix is then taken as it stands.
  if (divisor == 0) divisor = 1;

  const int w = srcR->w, h = srcR->h, bytes = std::min(srcR->bytes, 4);
  const int row_bytes = w * srcR->bytes;
  const guchar* src = srcR->data;
  guchar* dest = destR->data;
  auto src_row = [&](int y) { return src + size_t(y) * srcR->rowstride; };
  auto dest_row = [&](int y) { return dest + size_t(y) * destR->rowstride; };

  // Too small for the matrix: nothing to filter, the destination is a copy
  // rather than left as it was.
  if (w < size - 1 || h < size - 1) {
    for (int y = 0; y < h; y++) memcpy(dest_row(y), src_row(y), row_bytes);
    return;
  }

  const int margin = size / 2;
  for (int y = 0; y < h; y++) {
    if (y < margin || y >= h - margin) {
      memcpy(dest_row(y), src_row(y), row_bytes);
      continue;
    }
    const guchar* s = src_row(y);
    guchar* d = dest_row(y);
    int left = std::min(margin, w), right_start = std::max(w - margin, left);
    memcpy(d, s, size_t(left) * srcR->bytes);
    memcpy(d + size_t(right_start) * srcR->bytes, s + size_t(right_start) * srcR->bytes,
           size_t(w - right_start) * srcR->bytes);
    for (int x = left; x < right_start; x++) {
      for (int b = 0; b < bytes; b++) {
        int sum = 0;
        for (int i = 0; i < size; i++) {
          const guchar* p = src_row(y - margin + i) + size_t(x - margin) * srcR->bytes + b;
          const int* mrow = matrix + size_t(i) * size;
          for (int j = 0; j < size; j++) sum += p[size_t(j) * srcR->bytes] * mrow[j];
        }
        int value = sum / divisor + offset;
        if (type != CONVOLVE_NORMAL && value < 0) value = -value;
        d[size_t(x) * srcR->bytes + b] = guchar(std::clamp(value, 0, 255));
      }
    }
  }
}

// ---------------------------------------------------------------- alpha

void multiply_alpha_region(PixelRegion* srcR) {
  if (!srcR || srcR->bytes < 2) return;
  const int b = srcR->bytes;
  for (int y = 0; y < srcR->h; y++) {
    guchar* p = srcR->data + size_t(y) * srcR->rowstride;
    for (int x = 0; x < srcR->w; x++, p += b) {
      double factor = p[b - 1] * (1.0 / 255.0);
      for (int i = 0; i < b - 1; i++) p[i] = guchar(int(p[i] * factor + 0.5));
    }
  }
}

void divide_alpha_region(PixelRegion* srcR) {
  if (!srcR || srcR->bytes < 2) return;
  const int b = srcR->bytes;
  for (int y = 0; y < srcR->h; y++) {
    guchar* p = srcR->data + size_t(y) * srcR->rowstride;
    for (int x = 0; x < srcR->w; x++, p += b) {
      int a = p[b - 1];
      if (a == 0 || a == 255) continue;
      double factor = 255.0 / a;
      for (int i = 0; i < b - 1; i++) p[i] = guchar(std::min(255, int(p[i] * factor + 0.5)));
    }
  }
}

// ---------------------------------------------------------------- gaussian blur

std::vector<int> make_gaussian_curve(double sigma, int* length) {
  double sigma2 = 2.0 * sigma * sigma;
  double l = sqrt(-sigma2 * log(1.0 / 255.0));
  int n = int(ceil(l)) * 2;
  if ((n % 2) == 0) n += 1;
  int L = n / 2;
  std::vector<int> curve(size_t(2) * L + 1);
  curve[L] = 255;
  for (int i = 1; i <= L; i++) {
    int v = int(exp(-(double(i) * i) / sigma2) * 255.0);
    curve[L - i] = v;
    curve[L + i] = v;
  }
  if (length) *length = L;
  return curve;
}

void run_length_encode(const guchar* src, RunLength* dest, int n, int step) {
  for (int i = n - 1; i >= 0; i--) {
    guchar v = src[size_t(i) * step];
    if (i + 1 < n && dest[i + 1].value == v)
      dest[i] = RunLength{dest[i + 1].length + 1, v};
    else
      dest[i] = RunLength{1, v};
  }
}

namespace {

// One blur pass over a line of n values with a prepared curve: the run
// by run form of the weighted sum, or, for lines with many short runs, the
// same sum formed tap by tap in single precision. Every partial sum of the
// tap form is an integer below 2^24, so both give identical results.
struct BlurKernel {
  std::vector<int> curve;  // element k + L
  std::vector<int> cum;    // element j + L: sum of curve[-L … j - 1]
  std::vector<float> curvef;
  int L = 0;
  bool float_exact = false;

  explicit BlurKernel(double radius) {
    double sigma = sqrt(-(radius * radius) / (2.0 * log(1.0 / 255.0)));
    curve = make_gaussian_curve(sigma, &L);
    cum.assign(size_t(2) * L + 1, 0);
    for (int j = -L; j < L; j++) cum[j + 1 + L] = cum[j + L] + curve[j + L];
    curvef.assign(curve.begin(), curve.end());
    float_exact = int64_t(cum[2 * L]) * 255 < (int64_t(1) << 24);
  }
  int c(int j) const { return cum[j + L]; }
};

// The tap form over a padded line p (p[i] is the value at i - L), eight
// positions at a time, folding the symmetric taps: curve[k] = curve[-k].
typedef float v8sf __attribute__((vector_size(32)));

template <int dummy>
inline void direct_sum_body(const float* p, guchar* out, int n, int L, const float* c,
                            int total) {
  // floor(S / total) for integer S < 2^24 as a multiply and a shift, exact
  // because total < 2^17.
  const uint64_t magic = ((uint64_t(1) << 41) + total - 1) / total;
  auto quotient = [magic](float s) { return guchar((uint64_t(s) * magic) >> 41); };
  int j = 0;
  for (; j + 8 <= n; j += 8) {
    const float* centre = p + j + L;
    v8sf mid, far, lo, hi;
    memcpy(&mid, centre, sizeof mid);
    memcpy(&far, p + j, sizeof far);
    v8sf a = c[0] * mid + c[-L] * far;
    for (int k = 1; k < L; k++) {
      memcpy(&hi, centre + k, sizeof hi);
      memcpy(&lo, centre - k, sizeof lo);
      a += c[k] * (hi + lo);
    }
    for (int u = 0; u < 8; u++) out[j + u] = quotient(a[u]);
  }
  for (; j < n; j++) {
    const float* centre = p + j + L;
    float a = c[0] * centre[0] + c[-L] * p[j];
    for (int k = 1; k < L; k++) a += c[k] * (centre[k] + centre[-k]);
    out[j] = quotient(a);
  }
}

__attribute__((target("avx2"))) void direct_sum_avx2(const float* p, guchar* out, int n, int L,
                                                     const float* c, int total) {
  direct_sum_body<1>(p, out, n, L, c, total);
}

void direct_sum_plain(const float* p, guchar* out, int n, int L, const float* c, int total) {
  direct_sum_body<0>(p, out, n, L, c, total);
}

// c points at the centre weight; every partial sum is an integer below
// 2^24, so the order of the additions cannot change the result.
void direct_sum(const float* p, guchar* out, int n, int L, const float* c, int total) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2)
    direct_sum_avx2(p, out, n, L, c, total);
  else
    direct_sum_plain(p, out, n, L, c, total);
}

struct BlurLine {
  std::vector<RunLength> rle;
  std::vector<float> padded;
  std::vector<float> acc;
};

void blur_line(const BlurKernel& k, BlurLine& work, const guchar* in, guchar* out, int n) {
  if (n <= 0) return;
  const int L = k.L;
  const int total = k.c(L);
  const int first = in[0], last = in[n - 1];

  int runs = 1;
  for (int i = 1; i < n; i++) runs += in[i] != in[i - 1];

  // Rough costs in cycles: the run form pays for every run in every window
  // it touches, the tap form for L / 8 vector steps per position.
  const double run_cost = 3.0 * n + 12.0 * L * double(runs);
  const double tap_cost = n * (L / 8.0 + 4.0);
  if (k.float_exact && tap_cost < run_cost) {
    const int taps = 2 * L;
    work.padded.resize(size_t(n) + taps + 16);
    float* p = work.padded.data();
    for (int i = 0; i < L; i++) p[i] = float(first);
    for (int i = 0; i < n; i++) p[L + i] = float(in[i]);
    for (size_t i = size_t(L) + n; i < work.padded.size(); i++) p[i] = float(last);
    direct_sum(p, out, n, L, k.curvef.data() + L, total);
    return;
  }

  work.rle.resize(n);
  RunLength* rle = work.rle.data();
  run_length_encode(in, rle, n, 1);
  const int taps = 2 * L;
  for (int j = 0; j < n; j++) {
    // A window inside one run sums to value × total: the value itself, for
    // every position up to the one whose window reaches the run's end.
    if (j >= L && j + L < n && rle[j - L].length >= taps) {
      const int last_j = std::min(j + rle[j - L].length - taps, n - L - 1);
      memset(out + j, rle[j - L].value, size_t(last_j - j + 1));
      j = last_j;
      continue;
    }
    int s = j < L ? -j : -L;
    int e = j + L < n ? L : n - j - 1;
    int64_t sum = int64_t(first) * (k.c(s) - k.c(-L));
    while (s < e) {
      const RunLength& r = rle[j + s];
      int to = std::min(s + r.length, e);
      sum += int64_t(r.value) * (k.c(to) - k.c(s));
      s = to;
    }
    if (e != L) sum += int64_t(last) * (total - k.c(e));
    out[j] = guchar(sum / total);
  }
}

}  // namespace

void gaussian_blur_region(PixelRegion* srcR, double radius_x, double radius_y) {
  if (!srcR || (radius_x == 0.0 && radius_y == 0.0)) return;
  const int w = srcR->w, h = srcR->h, bytes = std::max(srcR->bytes, 1);
  if (w <= 0 || h <= 0) return;
  const int longest = std::max(w, h);
  guchar* buf = paint_funcs_scratch(size_t(2) * longest * bytes);
  guchar* out = buf + size_t(longest) * bytes;
  BlurLine work;

  if (radius_y != 0.0) {
    // Columns are fetched a tile column at a time: the rows of a strip at
    // most one tile wide are read once, blurred column by column and
    // written back, which reads and writes the same pixels as column access.
    BlurKernel k(radius_y);
    std::vector<guchar> strip(size_t(TILE_WIDTH) * h * bytes);
    for (int x0 = 0; x0 < w;) {
      int sw = std::min(TILE_WIDTH - (srcR->x + x0) % TILE_WIDTH, w - x0);
      const size_t stride = size_t(sw) * bytes;
      for (int y = 0; y < h; y++)
        pixel_region_get_row(srcR, srcR->x + x0, srcR->y + y, sw, strip.data() + y * stride, 1);
      for (int c = 0; c < sw; c++) {
        const guchar* p = strip.data() + size_t(c) * bytes;
        for (int y = 0; y < h; y++) buf[y] = p[y * stride];
        blur_line(k, work, buf, out, h);
        guchar* q = strip.data() + size_t(c) * bytes;
        for (int y = 0; y < h; y++) q[y * stride] = out[y];
      }
      for (int y = 0; y < h; y++)
        pixel_region_set_row(srcR, srcR->x + x0, srcR->y + y, sw, strip.data() + y * stride);
      x0 += sw;
    }
  }
  if (radius_x != 0.0) {
    BlurKernel k(radius_x);
    for (int y = 0; y < h; y++) {
      pixel_region_get_row(srcR, srcR->x, srcR->y + y, w, buf, 1);
      blur_line(k, work, buf, out, w);
      pixel_region_set_row(srcR, srcR->x, srcR->y + y, w, out);
    }
  }
}

// ---------------------------------------------------------------- scaling

void scale_region_nearest(PixelRegion* srcPR, PixelRegion* destPR) {
  if (!srcPR || !destPR) return;
  const int sw = srcPR->w, sh = srcPR->h, dw = destPR->w, dh = destPR->h;
  const int bytes = srcPR->bytes;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;

  // 64-bit products: sw × j overflows int for very wide images.
  std::vector<int> col(dw);
  for (int j = 0; j < dw; j++) col[j] = int((int64_t(sw) * j + sw / 2) / dw);
  std::vector<guchar> src_row(size_t(sw) * bytes), dest_row(size_t(dw) * bytes);
  int last_row = -1;
  for (int i = 0; i < dh; i++) {
    int row = int((int64_t(sh) * i + sh / 2) / dh);
    if (i == 0 || row != last_row) {
      pixel_region_get_row(srcPR, 0, row, sw, src_row.data(), 1);
      guchar* d = dest_row.data();
      for (int j = 0; j < dw; j++, d += bytes)
        memcpy(d, src_row.data() + size_t(col[j]) * bytes, bytes);
      last_row = row;
    }
    pixel_region_set_row(destPR, 0, i, dw, dest_row.data());
  }
}

namespace {

// The cubic's four weights at x, and their application: split so that a
// weight set can serve many samples with the same arithmetic.
struct CubicWeights {
  double w[4];
};

inline CubicWeights cubic_weights(double x) {
  double u = fabs(x + 1), v = fabs(x), w = fabs(x - 1), z = fabs(x - 2);
  return {{(-u * u * u + 5 * u * u - 8 * u + 4), (v * v * v - 2 * v * v + 1),
           (w * w * w - 2 * w * w + 1), (-z * z * z + 5 * z * z - 8 * z + 4)}};
}

inline double cubic_apply(const CubicWeights& k, double a, double b, double c, double d) {
  double r = a * k.w[0] + b * k.w[1] + c * k.w[2] + d * k.w[3];
  return std::clamp(r, 0.0, 255.0);
}

}  // namespace

double cubic_interpolate(double x, double a, double b, double c, double d) {
  return cubic_apply(cubic_weights(x), a, b, c, d);
}

namespace {

// One piece of the merge of source and destination boundaries along an axis.
struct Segment {
  double length;
  float frac;     // boundary position minus the source index; 1 at a source boundary
  bool dest_end;  // the piece ends at a destination boundary
  int src;        // source index, clamped to the last one
  int dst;        // destination index (dst_n for a trailing empty piece)
};

// The src_n + dst_n pieces of one axis. Only the first dst_n pieces that end
// at a destination boundary complete a destination pixel: the walk can end
// with a piece of (near) zero length past the last one.
std::vector<Segment> make_segments(int src_n, int dst_n, double ratio) {
  std::vector<Segment> segs(size_t(src_n) + dst_n);
  double pos = 0.0, d = 0.0;
  int c = 0, di = 0;
  for (auto& s : segs) {
    s.src = std::min(c, src_n - 1);
    s.dst = di;
    if (c + 1 + 0.0001 >= d + ratio) {
      di++;
      d = d + ratio;
      s.length = d - pos;
      s.frac = float(d - c);
      s.dest_end = true;
      pos = d;
    } else {
      s.length = (c + 1) - pos;
      s.frac = 1.0f;
      s.dest_end = false;
      pos = c + 1;
      c++;
    }
  }
  return segs;
}

// The pieces of one axis grouped by destination pixel: pieces first[d] …
// first[d + 1] - 1 end in pixel d (d = dst_n holds the trailing empty
// pieces); `most` is the largest group. The arrays are padded by `most`
// entries so that a fixed number of steps can read past a group's end.
struct Pieces {
  std::vector<Segment> segs;
  std::vector<int> first;
  int most = 0;
  std::vector<double> length;  // per piece, 0 in the padding
  std::vector<int> src;        // per piece, 0 in the padding
};

Pieces group_segments(std::vector<Segment> segs, int dst_n) {
  Pieces p;
  p.first.assign(size_t(dst_n) + 2, 0);
  for (const Segment& s : segs) p.first[size_t(s.dst) + 1]++;
  for (int d = 0; d <= dst_n; d++) {
    p.most = std::max(p.most, p.first[size_t(d) + 1]);
    p.first[size_t(d) + 1] += p.first[d];
  }
  p.length.assign(segs.size() + p.most, 0.0);
  p.src.assign(segs.size() + p.most, 0);
  for (size_t i = 0; i < segs.size(); i++) {
    p.length[i] = segs[i].length;
    p.src[i] = segs[i].src;
  }
  p.segs = std::move(segs);
  return p;
}

// Four source rows around row j, each read once.
class RowWindow {
 public:
  RowWindow(PixelRegion* pr, int width, int bytes) : pr_(pr), width_(width) {
    for (auto& s : slots_) {
      s.data.resize(size_t(width) * bytes);
      s.row = -1;
    }
  }
  // Rows j - 1, j, j + 1, j + 2, clamped to the region.
  void at(int j, const guchar* rows[4]) {
    const int last = pr_->h - 1;
    int want[4] = {std::max(j - 1, 0), j, std::min(j + 1, last), std::min(j + 2, last)};
    for (int i = 0; i < 4; i++) rows[i] = fetch(want[i], want);
  }

 private:
  struct Slot {
    std::vector<guchar> data;
    int row;
  };
  const guchar* fetch(int row, const int* keep) {
    for (auto& s : slots_)
      if (s.row == row) return s.data.data();
    for (auto& s : slots_) {
      if (s.row != keep[0] && s.row != keep[1] && s.row != keep[2] && s.row != keep[3]) {
        pixel_region_get_row(pr_, 0, row, width_, s.data.data(), 1);
        s.row = row;
        return s.data.data();
      }
    }
    return slots_[0].data.data();  // unreachable: four slots for four rows
  }
  PixelRegion* pr_;
  int width_;
  Slot slots_[4];
};

enum Interp { KIND_NONE = 0, KIND_Y = 1, KIND_X = 2, KIND_XY = 3 };

// Four-byte pixels without interpolation: the same products and sums, the
// four bytes of a pixel in one vector.
typedef double v4df __attribute__((vector_size(32)));

template <int dummy>
inline void accumulate_rgba_body(const Pieces& h, const double* C, double G, double* acc) {
  // One register per destination pixel, a fixed number of steps each: a
  // step past the pixel's own pieces adds an exact +0. The additions into
  // each pixel keep the pieces' order.
  const int most = h.most;
  const int groups = int(h.first.size()) - 1;
  const double* len = h.length.data();
  const int* src = h.src.data();
  for (int d = 0; d < groups; d++) {
    const int first = h.first[d], count = h.first[d + 1] - first;
    double* a = acc + size_t(d) * 4;
    v4df sum;
    memcpy(&sum, a, sizeof sum);
    for (int q = 0; q < most; q++) {
      const int i = first + q;
      const double area = q < count ? G * len[i] : 0.0;
      v4df sample;
      memcpy(&sample, C + size_t(src[i]) * 4, sizeof sample);
      sum += area * sample;
    }
    memcpy(a, &sum, sizeof sum);
  }
}

__attribute__((target("avx2"))) void accumulate_rgba_avx2(const Pieces& hsegs, const double* C,
                                                          double G, double* acc) {
  accumulate_rgba_body<1>(hsegs, C, G, acc);
}

void accumulate_rgba_plain(const Pieces& hsegs, const double* C, double G, double* acc) {
  accumulate_rgba_body<0>(hsegs, C, G, acc);
}

// C: the source row's bytes as doubles, converted once per row.
void accumulate_rgba(const Pieces& hsegs, const double* C, double G, double* acc) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2)
    accumulate_rgba_avx2(hsegs, C, G, acc);
  else
    accumulate_rgba_plain(hsegs, C, G, acc);
}

// Adds one vertical piece of height G over source row j into the
// accumulators. B: bytes per pixel; kind and cubic select the sample.
template <int B, int kind, bool cubic>
void accumulate_row(const Pieces& pieces, const guchar* const rows[4], double G, float Fy,
                    int sw, double* acc) {
  const std::vector<Segment>& hsegs = pieces.segs;
  const guchar* P = rows[0];
  const guchar* C = rows[1];
  const guchar* N = rows[2];
  const guchar* A = rows[3];
  if constexpr (kind == KIND_NONE) {
    // No branches: an empty piece adds an exact +0 to its accumulator.
    for (const Segment& s : hsegs) {
      const double area = G * s.length;
      double* a = acc + size_t(s.dst) * B;
      const guchar* p = C + size_t(s.src) * B;
      for (int m = 0; m < B; m++) a[m] += area * p[m];
    }
    return;
  }
  const int lastc = sw - 1;
  int c = 0, d = 0;
  for (const Segment& s : hsegs) {
    if (s.length != 0.0) {
      const double area = G * s.length;
      const int cc = std::min(c, lastc);
      const int cm = std::max(cc - 1, 0), cp = std::min(cc + 1, lastc),
                cq = std::min(cc + 2, lastc);
      const float Fx = s.frac;
      double* a = acc + size_t(d) * B;
      for (int m = 0; m < B; m++) {
        if constexpr (kind == KIND_NONE) {
          a[m] += area * C[cc * B + m];
        } else if constexpr (!cubic && kind == KIND_Y) {
          float sample = (1 - Fy) * C[cc * B + m] + Fy * N[cc * B + m];
          a[m] += area * sample;
        } else if constexpr (!cubic && kind == KIND_X) {
          float sample = (1 - Fx) * C[cc * B + m] + Fx * C[cp * B + m];
          a[m] += area * sample;
        } else if constexpr (!cubic && kind == KIND_XY) {
          float sample = (1 - Fy) * ((1 - Fx) * C[cc * B + m] + Fx * C[cp * B + m]) +
                         Fy * ((1 - Fx) * N[cc * B + m] + Fx * N[cp * B + m]);
          a[m] += area * sample;
        } else if constexpr (kind == KIND_Y) {
          a[m] += area * cubic_interpolate(Fy, P[cc * B + m], C[cc * B + m], N[cc * B + m],
                                           A[cc * B + m]);
        } else if constexpr (kind == KIND_X) {
          a[m] += area * cubic_interpolate(Fx, C[cm * B + m], C[cc * B + m], C[cp * B + m],
                                           C[cq * B + m]);
        } else {
          const guchar* r4[4] = {P, C, N, A};
          int v[4];
          for (int q = 0; q < 4; q++)
            v[q] = int(cubic_interpolate(Fx, r4[q][cm * B + m], r4[q][cc * B + m],
                                         r4[q][cp * B + m], r4[q][cq * B + m]));
          a[m] += area * cubic_interpolate(Fy, v[0], v[1], v[2], v[3]);
        }
      }
    }
    if (s.dest_end)
      d++;
    else
      c++;
  }
}

using AccumulateFn = void (*)(const Pieces&, const guchar* const[4], double, float, int,
                              double*);

template <int B>
AccumulateFn pick_accumulate(int kind, bool cubic) {
  switch (kind) {
    case KIND_Y: return cubic ? accumulate_row<B, KIND_Y, true> : accumulate_row<B, KIND_Y, false>;
    case KIND_X: return cubic ? accumulate_row<B, KIND_X, true> : accumulate_row<B, KIND_X, false>;
    case KIND_XY:
      return cubic ? accumulate_row<B, KIND_XY, true> : accumulate_row<B, KIND_XY, false>;
    default: return accumulate_row<B, KIND_NONE, false>;
  }
}

AccumulateFn pick_accumulate(int bytes, int kind, bool cubic) {
  switch (bytes) {
    case 1: return pick_accumulate<1>(kind, cubic);
    case 2: return pick_accumulate<2>(kind, cubic);
    case 3: return pick_accumulate<3>(kind, cubic);
    default: return pick_accumulate<4>(kind, cubic);
  }
}

// Enlarging both axes cubically: the horizontal cubic of a source row at
// one horizontal piece does not depend on the vertical piece, so each source
// row's values are computed once and kept for the four rows in use.
class CubicRows {
 public:
  CubicRows(PixelRegion* pr, const std::vector<Segment>& hsegs, int sw, int bytes)
      : pr_(pr), bytes_(bytes), n_(hsegs.size()), raw_(size_t(sw) * bytes) {
    taps_.resize(n_);
    int c = 0;
    const int last = sw - 1;
    for (size_t i = 0; i < n_; i++) {
      const Segment& s = hsegs[i];
      Tap& t = taps_[i];
      const int cc = std::min(c, last);
      t.cols[0] = std::max(cc - 1, 0);
      t.cols[1] = cc;
      t.cols[2] = std::min(cc + 1, last);
      t.cols[3] = std::min(cc + 2, last);
      t.k = cubic_weights(s.frac);
      t.used = s.length != 0.0;
      if (!s.dest_end) c++;
    }
    for (auto& slot : slots_) {
      slot.values.resize(n_ * bytes);
      slot.row = -1;
    }
  }

  const int* row(int r, const int* keep) {
    for (auto& s : slots_)
      if (s.row == r) return s.values.data();
    Slot* free_slot = &slots_[0];
    for (auto& s : slots_)
      if (s.row != keep[0] && s.row != keep[1] && s.row != keep[2] && s.row != keep[3]) {
        free_slot = &s;
        break;
      }
    pixel_region_get_row(pr_, 0, r, int(raw_.size() / bytes_), raw_.data(), 1);
    const guchar* R = raw_.data();
    int* out = free_slot->values.data();
    for (size_t i = 0; i < n_; i++) {
      const Tap& t = taps_[i];
      if (!t.used) continue;
      for (int m = 0; m < bytes_; m++)
        out[i * bytes_ + m] =
            int(cubic_apply(t.k, R[t.cols[0] * bytes_ + m], R[t.cols[1] * bytes_ + m],
                            R[t.cols[2] * bytes_ + m], R[t.cols[3] * bytes_ + m]));
    }
    free_slot->row = r;
    return out;
  }

 private:
  struct Tap {
    int cols[4];
    CubicWeights k;
    bool used;
  };
  struct Slot {
    std::vector<int> values;
    int row;
  };
  PixelRegion* pr_;
  int bytes_;
  size_t n_;
  std::vector<guchar> raw_;
  std::vector<Tap> taps_;
  Slot slots_[4];
};

template <int B>
void accumulate_cubic_xy(const std::vector<Segment>& hsegs, const int* const H[4], double G,
                         float Fy, double* acc) {
  const CubicWeights k = cubic_weights(Fy);
  int d = 0;
  const size_t n = hsegs.size();
  for (size_t i = 0; i < n; i++) {
    const Segment& s = hsegs[i];
    if (s.length != 0.0) {
      const double area = G * s.length;
      double* a = acc + size_t(d) * B;
      const size_t o = i * B;
      for (int m = 0; m < B; m++)
        a[m] += area * cubic_apply(k, H[0][o + m], H[1][o + m], H[2][o + m], H[3][o + m]);
    }
    if (s.dest_end) d++;
  }
}

void finish_row(const double* acc, guchar* out, int n, double scale) {
  for (int i = 0; i < n; i++) out[i] = guchar(std::clamp(int(acc[i] * scale + 0.5), 0, 255));
}

}  // namespace

void scale_region(PixelRegion* srcPR, PixelRegion* destPR) {
  if (!srcPR || !destPR) return;
  const int sw = srcPR->w, sh = srcPR->h, dw = destPR->w, dh = destPR->h;
  const int bytes = std::clamp(srcPR->bytes, 1, 4);
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;

  const double x_ratio = double(sw) / dw, y_ratio = double(sh) / dh;
  int kind = KIND_NONE;
  if (x_ratio < 1.0 && y_ratio < 1.0)
    kind = KIND_XY;
  else if (x_ratio < 1.0)
    kind = KIND_X;
  else if (y_ratio < 1.0)
    kind = KIND_Y;
  const bool cubic = cubic_interpolation;
  AccumulateFn accumulate = pick_accumulate(bytes, kind, cubic);

  const Pieces hpieces = group_segments(make_segments(sw, dw, x_ratio), dw);
  const std::vector<Segment>& hsegs = hpieces.segs;
  const std::vector<Segment> vsegs = make_segments(sh, dh, y_ratio);

  // One spare pixel: the walk may end with an empty piece past the last
  // destination column.
  std::vector<double> acc(size_t(dw + 1) * bytes, 0.0);
  std::vector<guchar> out(size_t(dw) * bytes);
  RowWindow window(srcPR, sw, bytes);
  const double scale = 1.0 / (y_ratio * x_ratio);

  const bool cached_cubic = cubic && kind == KIND_XY;
  // Four-byte area means take each source row as doubles once.
  const bool rgba_means = kind == KIND_NONE && bytes == 4;
  std::vector<double> row_values(rgba_means ? size_t(sw) * 4 : 0);
  int converted = -1;
  std::optional<CubicRows> cubic_rows;
  if (cached_cubic) cubic_rows.emplace(srcPR, hsegs, sw, bytes);

  int j = 0, row = 0;
  for (const Segment& v : vsegs) {
    if (v.length != 0.0 && j < sh) {
      const float Fy = v.dest_end ? v.frac : 1.0f;
      if (cached_cubic) {
        int want[4] = {std::max(j - 1, 0), j, std::min(j + 1, sh - 1), std::min(j + 2, sh - 1)};
        const int* H[4];
        for (int q = 0; q < 4; q++) H[q] = cubic_rows->row(want[q], want);
        switch (bytes) {
          case 1: accumulate_cubic_xy<1>(hsegs, H, v.length, Fy, acc.data()); break;
          case 2: accumulate_cubic_xy<2>(hsegs, H, v.length, Fy, acc.data()); break;
          case 3: accumulate_cubic_xy<3>(hsegs, H, v.length, Fy, acc.data()); break;
          default: accumulate_cubic_xy<4>(hsegs, H, v.length, Fy, acc.data()); break;
        }
      } else if (rgba_means) {
        if (converted != j) {
          const guchar* rows[4];
          window.at(j, rows);
          std::copy(rows[1], rows[1] + size_t(sw) * 4, row_values.begin());
          converted = j;
        }
        accumulate_rgba(hpieces, row_values.data(), v.length, acc.data());
      } else {
        const guchar* rows[4];
        window.at(j, rows);
        accumulate(hpieces, rows, v.length, Fy, sw, acc.data());
      }
    }
    if (v.dest_end) {
      if (row < dh) {
        finish_row(acc.data(), out.data(), dw * bytes, scale);
        pixel_region_set_row(destPR, 0, row, dw, out.data());
      }
      std::fill(acc.begin(), acc.end(), 0.0);
      row++;
    } else {
      j++;
    }
  }
}

void subsample_region(PixelRegion* srcPR, PixelRegion* destPR, int subsample) {
  if (!srcPR || !destPR || subsample < 1) return;
  const int sw = srcPR->w / subsample, sh = srcPR->h / subsample;
  const int dw = destPR->w, dh = destPR->h;
  const int bytes = std::clamp(srcPR->bytes, 1, 4);
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;

  const double x_ratio = double(sw) / dw, y_ratio = double(sh) / dh;
  const Pieces hpieces = group_segments(make_segments(sw, dw, x_ratio), dw);
  const std::vector<Segment> vsegs = make_segments(sh, dh, y_ratio);
  AccumulateFn accumulate = pick_accumulate(bytes, KIND_NONE, false);

  std::vector<double> acc(size_t(dw + 1) * bytes, 0.0);
  std::vector<guchar> src_row(size_t(sw) * bytes);
  std::vector<guchar> out(size_t(dw) * bytes);
  const double scale = 1.0 / (y_ratio * x_ratio);

  const bool rgba_means = bytes == 4;
  std::vector<double> row_values(rgba_means ? size_t(sw) * 4 : 0);
  int converted = -1;
  int t = 0, row = 0;
  pixel_region_get_row(srcPR, 0, 0, subsample * sw, src_row.data(), subsample);
  for (const Segment& v : vsegs) {
    if (v.length != 0.0 && t < sh) {
      if (rgba_means) {
        if (converted != t) {
          std::copy(src_row.begin(), src_row.end(), row_values.begin());
          converted = t;
        }
        accumulate_rgba(hpieces, row_values.data(), v.length, acc.data());
      } else {
        const guchar* rows[4] = {src_row.data(), src_row.data(), src_row.data(), src_row.data()};
        accumulate(hpieces, rows, v.length, 1.0f, sw, acc.data());
      }
    }
    if (v.dest_end) {
      if (row < dh) {
        finish_row(acc.data(), destPR->data + size_t(row) * destPR->rowstride, dw * bytes,
                   scale);
      }
      std::fill(acc.begin(), acc.end(), 0.0);
      row++;
    } else {
      t++;
      if (t < sh)
        pixel_region_get_row(srcPR, 0, subsample * t, subsample * sw, src_row.data(), subsample);
    }
  }
}

// ---------------------------------------------------------------- shapeburst

namespace {

// The mask stored by anti-diagonals: the pixels with x + y = d lie one after
// the other in order of x, so each diagonal walk of the distance transform
// reads one contiguous run of bytes. Holds w × h bytes.
class DiagonalMask {
 public:
  DiagonalMask(PixelRegion* pr, int w, int h) : w_(w), h_(h) {
    const int diagonals = w + h - 1;
    start_.resize(size_t(diagonals) + 1);
    size_t at = 0;
    for (int d = 0; d < diagonals; d++) {
      start_[d] = at;
      at += size_t(last_x(d) - first_x(d) + 1);
    }
    start_[diagonals] = at;
    data_.resize(at);
    std::vector<guchar> row(w);
    for (int y = 0; y < h; y++) {
      pixel_region_get_row(pr, 0, y, w, row.data(), 1);
      for (int x = 0; x < w; x++) data_[start_[x + y] + (x - first_x(x + y))] = row[x];
    }
  }
  // The pixels (x, d - x), (x + 1, d - x - 1) … of diagonal d from column x.
  const guchar* at(int x, int d) const { return data_.data() + start_[d] + (x - first_x(d)); }

 private:
  int first_x(int d) const { return std::max(0, d - (h_ - 1)); }
  int last_x(int d) const { return std::min(d, w_ - 1); }
  int w_, h_;
  std::vector<size_t> start_;
  std::vector<guchar> data_;
};

}  // namespace

float shapeburst_region(PixelRegion* srcPR, PixelRegion* distPR) {
  if (!srcPR || !distPR || !srcPR->tiles) return 0.0f;
  const int width = distPR->w, height = distPR->h;
  const int sw = srcPR->w, sh = srcPR->h;
  if (width <= 0 || height <= 0 || sw < width || sh < height) return 0.0f;

  auto* scratch =
      reinterpret_cast<float*>(paint_funcs_scratch(sizeof(float) * 2 * (size_t(width) + 1)));
  // Each row has a column -1 that holds 0.
  float* prev = scratch + 1;
  float* cur = scratch + width + 2;
  std::fill(scratch, scratch + 2 * (size_t(width) + 1), 0.0f);

  const DiagonalMask mask(srcPR, sw, sh);
  float max_iter = 0.0f;
  for (int i = 0; i < height; i++) {
    std::fill(cur - 1, cur + width, 0.0f);
    for (int j = 0; j < width; j++) {
      float min_prev = std::min(cur[j - 1], prev[j]);
      int min_left = std::min(sw - j - 1, sh - i - 1);
      int k = min_left < min_prev ? min_left : int(min_prev);
      int fraction = 255;
      bool hit_zero = false;
      // Walk l goes from (j, i + l) up and to the right to row i: l + 1
      // pixels of diagonal i + j + l from column j. The first 0 ends all
      // walks; the pixels before it lower the fraction.
      for (int l = k >= 1 ? k - 1 : 0; l <= k; l++) {
        const guchar* p = mask.at(j, i + j + l);
        const auto* zero = static_cast<const guchar*>(memchr(p, 0, size_t(l) + 1));
        const int n = zero ? int(zero - p) : l + 1;
        int low = 255;
        for (int t = 0; t < n; t++) low = std::min<int>(low, p[t]);
        fraction = std::min(fraction, low);
        if (zero) {
          k = l;
          hit_zero = true;
          break;
        }
      }
      if (!hit_zero) {
        if (min_left != k) {
          int prev_frac = int((min_prev - k) * 255);
          if (prev_frac == 255) prev_frac = 0;
          fraction = std::min(fraction, prev_frac);
        }
        k++;
      }
      cur[j] = k + fraction / 256.0f;
      if (cur[j] > max_iter) max_iter = cur[j];
    }
    pixel_region_set_row(distPR, distPR->x, distPR->y + i, width,
                         reinterpret_cast<const guchar*>(cur));
    std::swap(prev, cur);
  }
  return max_iter;
}
