// The points of the stroke benchmark, the same in the plug-in and the
// process: a closed figure of n points well inside a 1000 × 1000 drawable,
// consecutive points under a pixel apart.
#pragma once

#include <math.h>

#include <vector>

namespace benchsupport {

inline std::vector<double> stroke_points(int n) {
  std::vector<double> v;
  v.reserve(size_t(2 * n));
  for (int i = 0; i < n; i++) {
    const double t = 2 * M_PI * i / n;
    v.push_back(500 + 400 * cos(3 * t));
    v.push_back(500 + 400 * sin(2 * t));
  }
  return v;
}

}  // namespace benchsupport
