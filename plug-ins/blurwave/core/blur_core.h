// The parts of the two gaussian blurs that touch neither the editor nor the
// toolkit: the standard deviation from the radius, the alpha steps, the
// recursive (IIR) line filter, and the passes over a rectangle that both
// blurs share. A plug-in drives them over pixel regions; tests and
// benchmarks over plain buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The standard deviation for a radius: the curve falls to 1/255 at |r| + 1.
double blur_std_dev(double radius);

// Alpha is the last of bpp bytes. Premultiply: c = trunc(c * (a / 255));
// unpremultiply leaves a = 0 and a = 255 alone and otherwise divides back,
// capped at 255.
void alpha_premultiply_line(uint8_t* line, int n, int bpp);
void alpha_unpremultiply_line(uint8_t* line, int n, int bpp);

// One blur of lines: dest gets the blurred src (n pixels of bpp bytes).
// Made for lines up to the length given to its maker; src is not changed.
class BlurLineFilter {
 public:
  virtual ~BlurLineFilter() = default;
  virtual void blur(const uint8_t* src, uint8_t* dest, int n, int bpp) = 0;
};

// The six coefficient sets of the fourth-order recursive filter.
struct IirCoefficients {
  double n_p[5], n_m[5], d_p[5], d_m[5], bd_p[5], bd_m[5];
};
IirCoefficients iir_blur_coefficients(double std_dev);

// The len bytes of a line from its forward and backward values: vp + vm,
// clamped to 0..255 and truncated.
void iir_blur_store_line(const double* vp, const double* vm, uint8_t* dest, size_t len);

// The recursive filter run forward and backward, summed and stored as bytes.
class IirBlurFilter : public BlurLineFilter {
 public:
  IirBlurFilter(double std_dev, int max_length, int bpp);
  void blur(const uint8_t* src, uint8_t* dest, int n, int bpp) override;
  // The forward and backward values of the last line (n * bpp each).
  const std::vector<double>& forward() const { return vp_; }
  const std::vector<double>& backward() const { return vm_; }

 private:
  IirCoefficients c_;
  std::vector<double> vp_, vm_;
};

// Where the passes read and write: columns and rows of the rectangle's
// drawable. After the vertical pass the source becomes what it wrote.
class BlurLines {
 public:
  virtual ~BlurLines() = default;
  virtual void get_col(uint8_t* buf, int x, int y, int height) = 0;
  virtual void set_col(const uint8_t* buf, int x, int y, int height) = 0;
  virtual void get_row(uint8_t* buf, int x, int y, int width) = 0;
  virtual void set_row(const uint8_t* buf, int x, int y, int width) = 0;
  virtual void read_the_result() = 0;
};

// Blurs the rectangle [x1, x2) x [y1, y2): the vertical pass first, then the
// horizontal one reading its result, with the alpha steps around them.
// progress (may be null) gets the done fraction every fifth line.
void blur_passes(BlurLines& lines, BlurLineFilter& filter, int x1, int y1, int x2, int y2,
                 int bpp, bool has_alpha, bool horizontal, bool vertical,
                 void (*progress)(double fraction));

// A whole buffer of width x height pixels blurred in memory into dest (the
// filter core without the editor; src is left alone).
void blur_buffer(const uint8_t* src, uint8_t* dest, int width, int height, int bpp,
                 bool has_alpha, bool horizontal, bool vertical, BlurLineFilter& filter);
