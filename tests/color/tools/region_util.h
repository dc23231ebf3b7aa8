// Buffer regions over plain pixel arrays, for the region functions of the
// colour tools.
#pragma once

#include <vector>

#include "pixel/pixel_region.h"

namespace color_tools_test {

using Bytes = std::vector<guchar>;

// Maps the pixels (n pixels of `bytes` bytes in one row) through a region
// function of the image map's form and returns what it wrote.
template <typename D>
Bytes map_row(void (*func)(PixelRegion*, PixelRegion*, D*), D* data, const Bytes& in, int bytes) {
  Bytes src = in, out(in.size(), 0xEE);
  PixelRegion s, d;
  s.data = src.data();
  d.data = out.data();
  s.bytes = d.bytes = bytes;
  s.w = d.w = int(in.size()) / bytes;
  s.h = d.h = 1;
  s.rowstride = d.rowstride = int(in.size());
  func(&s, &d, data);
  return out;
}

}  // namespace color_tools_test
