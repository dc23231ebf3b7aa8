// The run-length gaussian blur's line filter: an integer convolution with a
// sampled gaussian curve, walked run by run so that a run of equal bytes
// costs one product.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plug-ins/blurwave/core/blur_core.h"

// The sampled curve c[-L .. L] and its prefix sums sum[-L .. L]
// (sum[k] = c[-L] + ... + c[k - 1]); total = sum[L] - sum[-L] leaves c[L] out.
struct RleCurve {
  int length = 0;            // L
  std::vector<int> curve;    // c[i] at curve[i + L]
  std::vector<int64_t> sum;  // sum[i] at sum[i + L]
  int64_t total = 0;         // T
  int c(int i) const { return curve[size_t(i + length)]; }
  int64_t s(int i) const { return sum[size_t(i + length)]; }
};
// The arithmetic is in 64 bits; the caller bounds the standard deviation
// (the curve has about 2 x 2.8 x std_dev entries).
RleCurve rle_blur_curve(double std_dev);

// Each line of each byte is blurred by walking its runs, or, where runs are
// short and the sums fit 32 bits, by the plain convolution; both give the
// same bytes.
class RleBlurFilter : public BlurLineFilter {
 public:
  RleBlurFilter(double std_dev, int max_length, int bpp);
  void blur(const uint8_t* src, uint8_t* dest, int n, int bpp) override;
  const RleCurve& curve() const { return curve_; }

  // The two ways, for comparing them: one byte of n pixels of bpp bytes
  // from line into dest (same stride). blur_line_runs needs the line
  // encoded first; blur_line_direct only when direct_fits().
  int rle_blur_encode_line(const uint8_t* src, int n, int bpp);  // the runs found
  void blur_line_runs(const uint8_t* line, uint8_t* dest, int n, int bpp);
  void blur_line_direct(const uint8_t* line, uint8_t* dest, int n, int bpp);
  bool direct_fits() const;

 private:
  struct RleEntry {
    int32_t count;  // equal bytes from this position to the end of its run
    int32_t value;
  };
  RleCurve curve_;
  std::vector<RleEntry> entries_;
  std::vector<uint8_t> padded_;
  std::vector<int32_t> sums_;
};
