/*
 * Turns a standard deviation into an integer curve with prefix sums, then blurs lines with it one
 * byte channel at a time. The constructor builds the curve once; blur encodes a channel as runs,
 * and the number of runs picks the walk over prefix sums or the direct weighted passes. Both
 * repeat the end pixels beyond the line and divide by the same total, rounding down. The entries
 * are overwritten for each channel, so a walk must follow the encoding of its own channel.
 */
#include "plug-ins/blurrun/rle_blur.h"

#include <algorithm>
#include <cmath>

RleCurve rle_blur_curve(double s) {
  const double sigma2 = 2.0 * s * s;
  // The distance at which the curve falls to 1/255, so that its scaled value is down to about 1.
  // For s = 1 it is 3.33, so L becomes 4 and the curve 0 2 34 154 255 154 34 2 0, with total 635.
  const double l = std::sqrt(-sigma2 * std::log(1.0 / 255.0));
  int64_t m = int64_t(2.0 * std::ceil(l));
  if (m % 2 == 0) m++;
  RleCurve r;
  r.length = int(m / 2);
  const int L = r.length;
  r.curve.assign(size_t(2 * L + 1), 0);
  r.curve[size_t(L)] = 255;
  for (int i = 1; i <= L; i++) {
    const int v = int(std::exp(-(double(i) * double(i)) / sigma2) * 255.0);
    r.curve[size_t(L + i)] = v;
    r.curve[size_t(L - i)] = v;
  }
  r.sum.assign(size_t(2 * L + 1), 0);
  for (int i = -L + 1; i <= L; i++) r.sum[size_t(i + L)] = r.sum[size_t(i - 1 + L)] + r.c(i - 1);
  r.total = r.s(L) - r.s(-L);
  return r;
}

RleBlurFilter::RleBlurFilter(double std_dev, int max_length, int)
    : curve_(rle_blur_curve(std_dev)), entries_(size_t(std::max(max_length, 1))) {}

int RleBlurFilter::rle_blur_encode_line(const uint8_t* src, int n, int bpp) {
  int start = 0, runs = 0;
  for (int i = 1; i <= n; i++) {
    if (i == n || src[size_t(i) * size_t(bpp)] != src[size_t(start) * size_t(bpp)]) {
      const int32_t value = src[size_t(start) * size_t(bpp)];
      // The count falls towards the run's end, 3 2 1 for three equal bytes, so a window can start
      // in the middle of a run.
      for (int j = start; j < i; j++) entries_[size_t(j)] = {i - j, value};
      start = i;
      runs++;
    }
  }
  return runs;
}

void RleBlurFilter::blur_line_runs(const uint8_t* line, uint8_t* dest, int n, int bpp) {
  const int L = curve_.length;
  const int first = line[0];
  const int last = line[size_t(n - 1) * size_t(bpp)];
  for (int p = 0; p < n; p++) {
    int start = -std::min(p, L);
    // Near the right end the walk stops before pixel n - 1, whose own weight is added together
    // with its repeated copies after the loop.
    const int end = p + L < n ? L : n - p - 1;
    int64_t v = 0;
    if (start != -L) v += first * (curve_.s(start) - curve_.s(-L));
    int pos = p + start;
    while (start < end) {
      const RleEntry& e = entries_[size_t(pos)];
      const int i = std::min(start + e.count, end);
      v += e.value * (curve_.s(i) - curve_.s(start));
      pos += e.count;
      start = i;
    }
    if (end != L) v += last * (curve_.s(L) - curve_.s(end));
    dest[size_t(p) * size_t(bpp)] = uint8_t(v / curve_.total);
  }
}

bool RleBlurFilter::direct_fits() const {
  // No weighted sum exceeds 255 times the total, so this bound keeps the 32-bit accumulators from
  // overflowing.
  return curve_.length <= 128 && 255 * curve_.total <= INT32_MAX;
}

void RleBlurFilter::blur_line_direct(const uint8_t* line, uint8_t* dest, int n, int bpp) {
  const int L = curve_.length;
  // The line with L copies of its ends on either side, so that every
  // window position reads a byte; then one weighted pass per curve entry.
  padded_.resize(size_t(n) + 2 * size_t(L));
  for (int j = 0; j < n + 2 * L; j++) padded_[size_t(j)] = line[size_t(std::clamp(j - L, 0, n - 1)) * size_t(bpp)];
  sums_.assign(size_t(n), 0);
  int32_t* acc = sums_.data();
  for (int t = -L; t < L; t++) {
    const int32_t w = curve_.c(t);
    if (w == 0) continue;
    const uint8_t* x = padded_.data() + (t + L);
    for (int p = 0; p < n; p++) acc[p] += w * int32_t(x[p]);
  }
  // v / T by a reciprocal: off by at most one, put right by one product.
  const int32_t total = int32_t(curve_.total);
  const double inverse = 1.0 / double(total);
  for (int p = 0; p < n; p++) {
    const int32_t v = acc[p];
    int32_t q = int32_t(double(v) * inverse);
    if (q * total > v)
      q--;
    else if ((q + 1) * total <= v)
      q++;
    dest[size_t(p) * size_t(bpp)] = uint8_t(q);
  }
}

void RleBlurFilter::blur(const uint8_t* src, uint8_t* dest, int n, int bpp) {
  if (int(entries_.size()) < n) entries_.resize(size_t(n));
  const bool direct_ok = direct_fits();
  for (int k = 0; k < bpp; k++) {
    // With 100 pixels, 26 runs go the direct way and 25 are walked.
    const int runs = rle_blur_encode_line(src + k, n, bpp);
    // Short runs (noise, photographs): the plain convolution costs less
    // than walking a run per window position. Both give the same bytes.
    if (direct_ok && runs * 4 > n)
      blur_line_direct(src + k, dest + k, n, bpp);
    else
      blur_line_runs(src + k, dest + k, n, bpp);
  }
}
