/*
 * Makes a portion black and white by testing one intensity per pixel against an inclusive range;
 * both entry points run the same loop.
 */
#include "color/threshold.h"

#include <algorithm>

#include "pixel/pixel_region.h"

void threshold_region(PixelRegion* src, PixelRegion* dest, ThresholdParams* p) {
  const int bytes = src->bytes;
  // Two and four bytes mean alpha comes last: with 4, d[0] to d[2] get the result and d[3] is
  // copied.
  const bool alpha = bytes == 2 || bytes == 4;
  const int colour_bytes = alpha ? bytes - 1 : bytes;
  for (int row = 0; row < src->h; row++) {
    const guchar* s = src->data + row * src->rowstride;
    guchar* d = dest->data + row * dest->rowstride;
    for (int x = 0; x < src->w; x++, s += bytes, d += dest->bytes) {
      const int value = p->color && bytes >= 3 ? std::max({s[0], s[1], s[2]}) : s[0];
      const guchar out = value >= p->low && value <= p->high ? 255 : 0;
      for (int b = 0; b < colour_bytes; b++) d[b] = out;
      if (alpha) d[bytes - 1] = s[bytes - 1];
    }
  }
}

void threshold_region_process(ThresholdParams* params, PixelRegion* src, PixelRegion* dest) {
  threshold_region(src, dest, params);
}
