/*
 * Turns bins and counts into bar columns and heights, and pointer columns back into bins.
 */
#include "widgets/core/histogram_bars.h"

#include <math.h>

int histogram_bar_column(int bin, int w) { return (w * bin) / 256 + 1; }

int histogram_bar_height(double count, double maximum, int h) {
  if (count <= 0.0 || h <= 0) return 0;
  const double scale = maximum > 1.0 ? log(maximum) : 1.0;
  // With h 100 and maximum 1000, a count of 10 gives 33.
  const double y = floor(log(count) * h / scale);
  if (!(y > 0.0)) return 0;  // also a NaN
  return y >= h ? h : (int)y;
}

int histogram_bin_at(double x, int w) {
  if (w <= 0) return 0;
  const double b = (x - 1) * 256 / w;
  if (b > 255) return 255;
  if (b < 0) return 0;
  return (int)b;
}
