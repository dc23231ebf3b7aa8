// Lookup-table builders.
#include "color/lut_funcs.h"

#include <math.h>

#include "color/histogram.h"

namespace {

// One and three byte pixels have no alpha, so with those counts this is false for each channel,
// including the last.
bool is_alpha(int nchannels, int channel) {
  return (nchannels == 2 || nchannels == 4) && channel == nchannels - 1;
}

KespLut* fresh(KespLutFunc func, void* data, int nchannels) {
  KespLut* lut = kesp_lut_new();
  kesp_lut_setup(lut, func, data, nchannels);
  return lut;
}

using Partition = int[257];

}  // namespace

// ---------------------------------------------------------------- brightness-contrast

float brightness_contrast_lut_func(void* user_data, int nchannels, int channel, float value) {
  if (is_alpha(nchannels, channel)) return value;
  const double* bc = static_cast<const double*>(user_data);
  const double brightness = bc[0], contrast = bc[1];

  // Darkening scales toward 0 and brightening closes part of the gap to 1, so a value in 0 to 1
  // stays in range for the documented brightness. From 0.4, a brightness of -0.5 gives 0.2 and one
  // of 0.5 gives 0.7.
  if (brightness < 0.0)
    value = float(value * (1.0 + brightness));
  else
    value = float(value + (1.0 - value) * brightness);

  // The contrast curve is defined on the lower half alone; upper values are mirrored down here and
  // mirrored back at the return, which keeps it symmetric about 0.5. With contrast 0.5 the power
  // is 2, so 0.7 becomes 0.3, then 0.5 * 0.6 * 0.6 = 0.18, and returns as 0.82.
  float nvalue = value > 0.5f ? 1.0f - value : value;
  if (nvalue < 0.0f) nvalue = 0.0f;
  if (contrast < 0.0) {
    // The exponent falls from 1 to 0 as contrast goes to -1, where every value ends at 0.5, a flat
    // mid gray.
    nvalue = float(0.5 * pow(nvalue * 2.0, 1.0 + contrast));
  } else {
    // Contrast 1 would divide by zero, so a large finite power stands in and gives nearly a step
    // at 0.5.
    const double power = contrast == 1.0 ? 127.0 : 1.0 / (1.0 - contrast);
    nvalue = float(0.5 * pow(2.0 * nvalue, power));
  }
  return value > 0.5f ? 1.0f - nvalue : nvalue;
}

KespLut* brightness_contrast_lut_setup(KespLut* lut, double brightness, double contrast,
                                       int nchannels) {
  // The order here must match the indexes the value function reads: brightness first, contrast
  // second.
  double bc[2] = {brightness, contrast};
  kesp_lut_setup(lut, brightness_contrast_lut_func, bc, nchannels);
  return lut;
}

KespLut* brightness_contrast_lut_new(double brightness, double contrast, int nchannels) {
  return brightness_contrast_lut_setup(kesp_lut_new(), brightness, contrast, nchannels);
}

// ---------------------------------------------------------------- invert

float invert_lut_func(void*, int nchannels, int channel, float value) {
  if (is_alpha(nchannels, channel)) return value;
  return 1.0f - value;
}

KespLut* invert_lut_setup(KespLut* lut, int nchannels) {
  kesp_lut_setup(lut, invert_lut_func, nullptr, nchannels);
  return lut;
}

KespLut* invert_lut_new(int nchannels) { return fresh(invert_lut_func, nullptr, nchannels); }

// ---------------------------------------------------------------- threshold

float threshold_lut_func(void* user_data, int nchannels, int channel, float value) {
  if (is_alpha(nchannels, channel)) return value;
  // A value equal to the threshold goes to 1. With threshold 0.5, byte 127 (about 0.498) gives 0
  // and byte 128 (about 0.502) gives 1.
  return value < *static_cast<const double*>(user_data) ? 0.0f : 1.0f;
}

KespLut* threshold_lut_setup(KespLut* lut, double threshold, int nchannels) {
  kesp_lut_setup(lut, threshold_lut_func, &threshold, nchannels);
  return lut;
}

KespLut* threshold_lut_new(double threshold, int nchannels) {
  return threshold_lut_setup(kesp_lut_new(), threshold, nchannels);
}

// ---------------------------------------------------------------- levels

float levels_lut_func(void* user_data, int nchannels, int channel, float value) {
  const auto* p = static_cast<const LevelsLutParams*>(user_data);
  // Nothing is clamped between the two rounds, so a result beyond 0 to 1 from a channel's own
  // levels reaches the value channel's levels as it is. For green in RGB, k is 2 and then 0.
  double x = value;
  // A colour byte runs with its own channel first, then with the value
  // channel; a one-channel table with the value channel only.
  for (int k = nchannels == 1 ? 0 : channel + 1; k >= 0; k -= channel + 1) {
    // Alpha has been through its own levels when k reaches 0 and leaves before the value channel
    // can touch it.
    if (k == 0 && is_alpha(nchannels, channel)) return float(x);
    const int low_in = p->low_input[k], high_in = p->high_input[k];
    // Equal inputs would divide by zero, so the plain distance in byte units is used: with both at
    // 100, byte 99 gives -1, 100 gives 0 and 101 gives 1. Inputs 50 and 200 take byte 125 to 0.5.
    if (high_in != low_in)
      x = (255.0 * x - low_in) / double(high_in - low_in);
    else
      x = 255.0 * x - low_in;
    const double gamma = p->gamma[k];
    // A negative base with a fractional exponent has no real power, so values below the low input
    // are raised by magnitude and get their sign back. Gamma 0 skips the step, as its reciprocal
    // does not exist.
    if (gamma != 0.0) x = x >= 0.0 ? pow(x, 1.0 / gamma) : -pow(-x, 1.0 / gamma);
    // Reversed outputs run downward: with low 255 and high 0, an x of 0.25 lands on 191.25.
    const int low_out = p->low_output[k], high_out = p->high_output[k];
    if (high_out >= low_out)
      x = x * (high_out - low_out) + low_out;
    else
      x = low_out - x * (low_out - high_out);
    // Back to the 0-to-1 scale, which the next round multiplies by 255 again.
    x /= 255.0;
  }
  return float(x);
}

KespLut* levels_lut_setup(KespLut* lut, const double* gamma, const int* low_input,
                          const int* high_input, const int* low_output, const int* high_output,
                          int nchannels) {
  // Filled by position, so the order must follow the fields of LevelsLutParams. The struct borrows
  // the caller's arrays.
  LevelsLutParams p = {gamma, low_input, high_input, low_output, high_output};
  kesp_lut_setup(lut, levels_lut_func, &p, nchannels);
  return lut;
}

KespLut* levels_lut_new(const double* gamma, const int* low_input, const int* high_input,
                        const int* low_output, const int* high_output, int nchannels) {
  return levels_lut_setup(kesp_lut_new(), gamma, low_input, high_input, low_output, high_output,
                          nchannels);
}

// ---------------------------------------------------------------- posterize

float posterize_lut_func(void* user_data, int nchannels, int channel, float value) {
  if (is_alpha(nchannels, channel)) return value;
  int levels = *static_cast<const int*>(user_data);
  // The divisor below is levels - 1, which would be zero for one level.
  if (levels < 2) levels = 2;
  // Rounds to the nearest of levels - 1 equal steps. With 3 levels, 0.3 becomes rint(0.6) = 1 and
  // returns 0.5.
  return float(rint(value * (levels - 1.0)) / (levels - 1.0));
}

KespLut* posterize_lut_setup(KespLut* lut, int levels, int nchannels) {
  kesp_lut_setup(lut, posterize_lut_func, &levels, nchannels);
  return lut;
}

KespLut* posterize_lut_new(int levels, int nchannels) {
  return posterize_lut_setup(kesp_lut_new(), levels, nchannels);
}

// ---------------------------------------------------------------- equalize

float equalize_lut_func(void* user_data, int, int channel, float value) {
  // Entry i + 1 of the partition is the input value at which output i ends, so the walk stops at
  // the first output whose end lies above m.
  const int* part = static_cast<const Partition*>(user_data)[channel];
  // The half restores the byte j from j / 255 in single precision, where plain truncation could
  // fall to j - 1.
  const int m = int(value * 255.0 + 0.5);
  int i = 0;
  while (part[i + 1] <= m) i++;  // part[256] = 256 ends it
  return float(i / 255.0);
}

KespLut* equalize_lut_setup(KespLut* lut, Histogram* histogram, int nchannels) {
  // The partition array has room for four channels, so any other count leaves a table set up for
  // none.
  if (nchannels < 1 || nchannels > 4) {
    kesp_lut_setup(lut, equalize_lut_func, nullptr, 0);
    return lut;
  }
  Partition part[4];
  // The weight an output value would hold if the pixels were spread evenly over all 256.
  const double per_value = histogram_get_count(histogram, 0, 255) / 256.0;
  for (int k = 0; k < nchannels; k++) {
    part[k][0] = 0;
    part[k][256] = 256;
    if (!(per_value > 0.0)) {
      // No weight at all: the walk below would never find its sums.
      for (int i = 1; i < 256; i++) part[k][i] = i;
      continue;
    }
    // The target grows with i, so j carries on from one i to the next and a channel takes a single
    // walk.
    int j = 0;
    // The sum runs one value ahead of j: it covers inputs 0 to j + 1, and the walk keeps it so.
    double sum = histogram_get_channel(histogram, k, 0) + histogram_get_channel(histogram, k, 1);
    for (int i = 1; i < 256; i++) {
      const double desired = i * per_value;
      // With weight in the channel the sum passes every desired value
      // before j reaches 255; the bound only guards a channel the
      // histogram lacks.
      while (sum <= desired && j < 255) {
        j++;
        sum += histogram_get_channel(histogram, k, j + 1);
      }
      const double dif = sum - histogram_get_channel(histogram, k, j);
      // Picks j or j + 1 as the boundary. With one pixel of each value, i = 3 wants 3: j stops at
      // 2 with a sum of 4, dif is 3, and 1 is not above 1.5, so the boundary is 3.
      part[k][i] = sum - desired > dif / 2.0 ? j : j + 1;
    }
  }
  kesp_lut_setup(lut, equalize_lut_func, part, nchannels);
  return lut;
}

KespLut* equalize_lut_new(Histogram* histogram, int nchannels) {
  return equalize_lut_setup(kesp_lut_new(), histogram, nchannels);
}
