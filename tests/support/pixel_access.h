// Pixel access for tests (bench/support/pixel_access.h), with the
// comparisons of two tile managers as test assertions.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "bench/support/pixel_access.h"

namespace pixel_access {

// Whether the w × h areas at (ax, ay) of a and at (bx, by) of b hold the
// same bytes; on failure names the first differing pixel and the count.
inline ::testing::AssertionResult same_rect(TileManager* a, int ax, int ay, TileManager* b,
                                            int bx, int by, int w, int h) {
  const int bpp = tile_manager_bpp(a);
  if (bpp != tile_manager_bpp(b))
    return ::testing::AssertionFailure()
           << "bytes per pixel differ: " << bpp << " and " << tile_manager_bpp(b);
  const Bytes pa = read_rect(a, ax, ay, w, h), pb = read_rect(b, bx, by, w, h);
  long differing = 0;
  std::string first;
  for (size_t i = 0; i < pa.size(); i += bpp) {
    if (memcmp(&pa[i], &pb[i], bpp) == 0) continue;
    if (differing++ == 0) {
      const size_t n = i / bpp;
      first = "first at (" + std::to_string(n % w) + ", " + std::to_string(n / w) +
              ") of the area: byte " + std::to_string(pa[i]) + " and " + std::to_string(pb[i]);
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " pixels differ, " << first;
}

// Whether two managers of one size hold the same pixels.
inline ::testing::AssertionResult same_pixels(TileManager* a, TileManager* b) {
  if (tile_manager_width(a) != tile_manager_width(b) ||
      tile_manager_height(a) != tile_manager_height(b))
    return ::testing::AssertionFailure() << "sizes differ";
  return same_rect(a, 0, 0, b, 0, 0, tile_manager_width(a), tile_manager_height(a));
}

}  // namespace pixel_access
