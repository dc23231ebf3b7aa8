// Lookup-table builders.
#include "color/lut_funcs.h"

#include <cmath>

namespace {

bool is_alpha(int nchannels, int channel) {
  return (nchannels == 2 || nchannels == 4) && channel == nchannels - 1;
}

float invert_func(void*, int nchannels, int channel, float value) {
  if (is_alpha(nchannels, channel)) return value;
  return 1.0f - value;
}

float threshold_func(void* user_data, int nchannels, int channel, float value) {
  if (is_alpha(nchannels, channel)) return value;
  const double threshold = *static_cast<double*>(user_data);
  // Compare the exact v / 255, not its single-precision neighbour.
  const double v = std::round(double(value) * 255.0) / 255.0;
  return v < threshold ? 0.0f : 1.0f;
}

}  // namespace

KespLut* invert_lut_new(int bytes) {
  KespLut* lut = kesp_lut_new();
  kesp_lut_setup(lut, invert_func, nullptr, bytes);
  return lut;
}

KespLut* threshold_lut_new(double threshold, int bytes) {
  KespLut* lut = kesp_lut_new();
  kesp_lut_setup(lut, threshold_func, &threshold, bytes);
  return lut;
}
