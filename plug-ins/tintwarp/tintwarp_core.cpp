/*
 * Maps pixels a row at a time: map_line widens the first three bytes of each pixel to 16 bits,
 * transform sends each through map_one with its own stretch and mode, and the low byte is stored.
 * map_preview_size is separate integer arithmetic, and no state is kept between calls.
 */
#include "plug-ins/tintwarp/tintwarp_core.h"

#include <algorithm>
#include <cmath>

namespace {
int16_t map_one(int16_t c, double stretch, int32_t mode) {
  const double pi = 4.0 * std::atan(1.0);
  const int s = int(stretch);
  int v = c;
  if (mode == MAP_SINE)
    v = int(s * (1.0 + std::sin((c / 128.0 - 1.0) * pi)));
  else if (mode == MAP_COSINE)
    v = int(s * (1.0 + std::cos((c / 128.0 - 1.0) * pi)));
  // With stretch 128 the peak of a curve is 128 * (1 + 1) = 256, which the cosine reaches at c =
  // 128; stored as a byte it would wrap to 0.
  if (v == 256) v = 255;
  return int16_t(v);
}
}  // namespace

bool map_settings_valid(const MapSettings& s) {
  for (double v : {s.redstretch, s.greenstretch, s.bluestretch})
    if (!std::isfinite(v) || std::fabs(v) > 128.0) return false;
  for (int32_t m : {s.redmode, s.greenmode, s.bluemode})
    if (m < MAP_SINE || m > MAP_NONE) return false;
  return true;
}

void transform(int16_t* red, int16_t* green, int16_t* blue, const MapSettings& s) {
  *red = map_one(*red, s.redstretch, s.redmode);
  *green = map_one(*green, s.greenstretch, s.greenmode);
  *blue = map_one(*blue, s.bluestretch, s.bluemode);
}

void map_line(const uint8_t* src, uint8_t* dest, int n, int bpp, const MapSettings& s) {
  for (int i = 0; i < n; i++, src += bpp, dest += bpp) {
    // All three are read before any is written, so src and dest may be the same row.
    int16_t r = src[0], g = src[1], b = src[2];
    transform(&r, &g, &b, s);
    dest[0] = uint8_t(r);
    dest[1] = uint8_t(g);
    dest[2] = uint8_t(b);
    for (int k = 3; k < bpp; k++) dest[k] = src[k];
  }
}

void map_preview_size(int sw, int sh, int* width, int* height) {
  int pw, ph;
  // A selection of 400 x 100 gives a width of 128 and a height of 100 * 128 / 400 = 32.
  if (sh < sw) {
    pw = std::min(sw, 128);
    ph = sh * pw / sw;
  } else {
    ph = std::min(sh, 128);
    pw = sw * ph / std::max(sh, 1);
  }
  *width = std::max(pw, 2);
  *height = std::max(ph, 2);
}
