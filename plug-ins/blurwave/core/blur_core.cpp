/*
 * Blurs a rectangle by filtering its columns and then its rows, one line at a time. blur_passes
 * fetches a line through BlurLines, weights the colours by alpha, hands it to a BlurLineFilter and
 * writes the result back; between the two passes read_the_result makes the second read what the
 * first wrote. IirBlurFilter does the line work with two recursions over doubles, one from each
 * end, whose sum becomes the bytes. blur_buffer runs the same passes over plain memory.
 */
#include "plug-ins/blurwave/core/blur_core.h"

#include <algorithm>
#include <cmath>
#include <cstring>

double blur_std_dev(double radius) {
  // The added 1 keeps the result above zero at radius 0 (about 0.30), which matters because the
  // coefficients divide by it. Radius 5 gives r = 6 and sqrt(36 / 11.08), about 1.80.
  const double r = std::fabs(radius) + 1.0;
  return std::sqrt(-(r * r) / (2.0 * std::log(1.0 / 255.0)));
}

void alpha_premultiply_line(uint8_t* line, int n, int bpp) {
  for (int i = 0; i < n; i++, line += bpp) {
    // Colour 200 under alpha 128 becomes 100, and dividing back gives 199: each truncation may
    // lose a step. The alpha byte itself is not scaled.
    const double a = line[bpp - 1] * (1.0 / 255.0);
    for (int k = 0; k < bpp - 1; k++) line[k] = uint8_t(line[k] * a);
  }
}

void alpha_unpremultiply_line(uint8_t* line, int n, int bpp) {
  for (int i = 0; i < n; i++, line += bpp) {
    const int a = line[bpp - 1];
    // Alpha 0 would divide by zero, and at 255 the scale is 1.
    if (a == 0 || a == 255) continue;
    const double scale = 255.0 / a;
    // A blurred colour can end up above its alpha: 101 under alpha 100 scales to 257, which would
    // wrap to 1 in a byte without the cap.
    for (int k = 0; k < bpp - 1; k++) line[k] = uint8_t(std::min(255, int(line[k] * scale)));
  }
}

IirCoefficients iir_blur_coefficients(double s) {
  IirCoefficients c;
  const double div = std::sqrt(2.0 * M_PI) * s;
  const double x0 = -1.783 / s, x1 = -1.723 / s, x2 = 0.6318 / s, x3 = 1.997 / s;
  const double x4 = 1.6803 / div, x5 = 3.735 / div, x6 = -0.6803 / div, x7 = -0.2598 / div;
  c.n_p[0] = x4 + x6;
  c.n_p[1] = std::exp(x1) * (x7 * std::sin(x3) - (x6 + 2 * x4) * std::cos(x3)) +
             std::exp(x0) * (x5 * std::sin(x2) - (2 * x6 + x4) * std::cos(x2));
  c.n_p[2] = 2 * std::exp(x0 + x1) *
                 ((x4 + x6) * std::cos(x3) * std::cos(x2) - x5 * std::cos(x3) * std::sin(x2) -
                  x7 * std::cos(x2) * std::sin(x3)) +
             x6 * std::exp(2 * x0) + x4 * std::exp(2 * x1);
  c.n_p[3] = std::exp(x1 + 2 * x0) * (x7 * std::sin(x3) - x6 * std::cos(x3)) +
             std::exp(x0 + 2 * x1) * (x5 * std::sin(x2) - x4 * std::cos(x2));
  c.n_p[4] = 0.0;
  // Must be zero: in blur the j = 0 term multiplies it by the very value being summed.
  c.d_p[0] = 0.0;
  c.d_p[1] = -2 * std::exp(x1) * std::cos(x3) - 2 * std::exp(x0) * std::cos(x2);
  c.d_p[2] = 4 * std::cos(x3) * std::cos(x2) * std::exp(x0 + x1) + std::exp(2 * x1) +
             std::exp(2 * x0);
  c.d_p[3] = -2 * std::cos(x2) * std::exp(x0 + 2 * x1) - 2 * std::cos(x3) * std::exp(x1 + 2 * x0);
  c.d_p[4] = std::exp(2 * x0 + 2 * x1);
  for (int i = 0; i < 5; i++) c.d_m[i] = c.d_p[i];
  // The backward run leaves out the pixel itself, which the forward run already counts through
  // n_p[0].
  c.n_m[0] = 0.0;
  for (int i = 1; i < 5; i++) c.n_m[i] = c.n_p[i] - c.d_p[i] * c.n_p[0];
  double sum_np = 0, sum_nm = 0, sum_d = 0;
  for (int i = 0; i < 5; i++) {
    sum_np += c.n_p[i];
    sum_nm += c.n_m[i];
    sum_d += c.d_p[i];
  }
  for (int i = 0; i < 5; i++) {
    // sum_np / (sum_d + 1) is the output the forward recursion settles at for a constant input of
    // 1. Times an edge pixel, bd_p therefore stands for the earlier outputs of a line whose edge
    // pixel repeats without end.
    c.bd_p[i] = c.d_p[i] * sum_np / (sum_d + 1);
    c.bd_m[i] = c.d_m[i] * sum_nm / (sum_d + 1);
  }
  return c;
}

IirBlurFilter::IirBlurFilter(double std_dev, int max_length, int bpp)
    : c_(iir_blur_coefficients(std_dev)),
      vp_(size_t(std::max(max_length, 1)) * size_t(bpp)),
      vm_(size_t(std::max(max_length, 1)) * size_t(bpp)) {}

void IirBlurFilter::blur(const uint8_t* src, uint8_t* dest, int n, int bpp) {
  const size_t len = size_t(n) * size_t(bpp);
  // The buffers only grow, so a line longer than the promised maximum costs one reallocation.
  if (vp_.size() < len) {
    vp_.resize(len);
    vm_.resize(len);
  }
  // The loops below add to these values, so what the previous line left must be cleared first.
  std::fill(vp_.begin(), vp_.begin() + long(len), 0.0);
  std::fill(vm_.begin(), vm_.begin() + long(len), 0.0);
  const uint8_t* first = src;
  // n must be at least 1 here, as n - 1 is widened to size_t; blur_passes returns early for an
  // empty rectangle.
  const uint8_t* last = src + size_t(n - 1) * size_t(bpp);
  for (int i = 0; i < n; i++) {
    // The number of earlier pixels within reach, at most 4. At i = 2 the terms 0 to 2 read the
    // line and the terms 3 and 4 use the edge pixel.
    const int t = std::min(i, 4);
    const size_t fwd = size_t(i) * size_t(bpp);
    const size_t bwd = size_t(n - 1 - i) * size_t(bpp);
    for (int k = 0; k < bpp; k++) {
      double* vp = &vp_[fwd + size_t(k)];
      double* vm = &vm_[bwd + size_t(k)];
      const uint8_t* sp = src + fwd + k;
      const uint8_t* sm = src + bwd + k;
      // For j above 0 the values at vp[-off] and vm[off] are finished, since each run moves away
      // from its own end.
      for (int j = 0; j <= t; j++) {
        const long off = long(j) * bpp;
        *vp += c_.n_p[j] * sp[-off] - c_.d_p[j] * vp[-off];
        *vm += c_.n_m[j] * sm[off] - c_.d_m[j] * vm[off];
      }
      for (int j = t + 1; j <= 4; j++) {
        *vp += (c_.n_p[j] - c_.bd_p[j]) * first[k];
        *vm += (c_.n_m[j] - c_.bd_m[j]) * last[k];
      }
    }
  }
  iir_blur_store_line(vp_.data(), vm_.data(), dest, len);
}

void iir_blur_store_line(const double* vp, const double* vm, uint8_t* dest, size_t len) {
  for (size_t i = 0; i < len; i++) {
    double v = vp[i] + vm[i];
    // The clamp comes before the cast because converting a double outside the byte's range is
    // undefined.
    if (v > 255.0) v = 255.0;
    if (v < 0.0) v = 0.0;
    dest[i] = uint8_t(v);
  }
}

void blur_passes(BlurLines& lines, BlurLineFilter& filter, int x1, int y1, int x2, int y2,
                 int bpp, bool has_alpha, bool horizontal, bool vertical,
                 void (*progress)(double)) {
  const int w = x2 - x1, h = y2 - y1;
  if (w <= 0 || h <= 0) return;
  // One pair of buffers serves both passes, so it must hold the longer side.
  const int longest = std::max(w, h);
  std::vector<uint8_t> src(size_t(longest) * size_t(bpp)), dest(src.size());
  const double total = double(w) * h * ((horizontal ? 1 : 0) + (vertical ? 1 : 0));
  double done = 0;
  if (vertical) {
    for (int col = x1; col < x2; col++) {
      lines.get_col(src.data(), col, y1, h);
      if (has_alpha) alpha_premultiply_line(src.data(), h, bpp);
      filter.blur(src.data(), dest.data(), h, bpp);
      // With both passes on, the lines stay premultiplied in between: only the first pass weights
      // by alpha and only the last divides it out, which avoids an extra rounding.
      if (has_alpha && !horizontal) alpha_unpremultiply_line(dest.data(), h, bpp);
      lines.set_col(dest.data(), col, y1, h);
      done += h;
      if (progress && (col - x1) % 5 == 0) progress(done / total);
    }
    lines.read_the_result();
  }
  if (horizontal) {
    for (int row = y1; row < y2; row++) {
      lines.get_row(src.data(), x1, row, w);
      if (has_alpha && !vertical) alpha_premultiply_line(src.data(), w, bpp);
      filter.blur(src.data(), dest.data(), w, bpp);
      if (has_alpha) alpha_unpremultiply_line(dest.data(), w, bpp);
      lines.set_row(dest.data(), x1, row, w);
      done += w;
      if (progress && (row - y1) % 5 == 0) progress(done / total);
    }
  }
}

namespace {
// Lines of two plain buffers; the source becomes the destination once the
// vertical pass is done.
class BufferLines : public BlurLines {
 public:
  BufferLines(const uint8_t* src, uint8_t* dest, int width, int bpp)
      : src_(src), dest_(dest), width_(width), bpp_(bpp) {}
  void get_col(uint8_t* buf, int x, int y, int height) override {
    for (int j = 0; j < height; j++) std::memcpy(buf + j * bpp_, at(src_, x, y + j), size_t(bpp_));
  }
  void set_col(const uint8_t* buf, int x, int y, int height) override {
    for (int j = 0; j < height; j++)
      std::memcpy(const_cast<uint8_t*>(at(dest_, x, y + j)), buf + j * bpp_, size_t(bpp_));
  }
  void get_row(uint8_t* buf, int x, int y, int width) override {
    std::memcpy(buf, at(src_, x, y), size_t(width) * size_t(bpp_));
  }
  void set_row(const uint8_t* buf, int x, int y, int width) override {
    std::memcpy(const_cast<uint8_t*>(at(dest_, x, y)), buf, size_t(width) * size_t(bpp_));
  }
  // Without a vertical pass this is not called, and rows come from the untouched source.
  void read_the_result() override { src_ = dest_; }

 private:
  const uint8_t* at(const uint8_t* base, int x, int y) const {
    return base + (size_t(y) * size_t(width_) + size_t(x)) * size_t(bpp_);
  }
  const uint8_t* src_;
  uint8_t* dest_;
  int width_, bpp_;
};
}  // namespace

void blur_buffer(const uint8_t* src, uint8_t* dest, int width, int height, int bpp,
                 bool has_alpha, bool horizontal, bool vertical, BlurLineFilter& filter) {
  // Gives dest its content even when both directions are off. The two buffers must not overlap.
  std::memcpy(dest, src, size_t(width) * size_t(height) * size_t(bpp));
  BufferLines lines(src, dest, width, bpp);
  blur_passes(lines, filter, 0, 0, width, height, bpp, has_alpha, horizontal, vertical, nullptr);
}
