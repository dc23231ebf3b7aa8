// Floating-point colours: arithmetic, the HSV, HSL and HWB models, bilinear
// interpolation and adaptive supersampling. Nothing here touches the display.
#include <math.h>
#include <stdint.h>

#include <algorithm>

#include "libs/hox/hox_check.h"
#include "libs/hox/hoxcolor.h"

namespace {

// Does colour arithmetic on doubles: sums and scaling in place, conversion to and from three hue
// models, blending of four corner values, and rendering that samples a pixel more densely where
// its corners differ. The conversions mark a grey with hue -1, and the way back relies on that
// marker. The supersampler keeps one pixel's samples in a grid with ready flags, which the
// recursion fills on demand; shared edges are handed to the next pixel and the next row, so that
// no point is rendered twice.
constexpr const char* kModule = "hoxcolor";

}  // namespace

extern "C" {

const HoxColorValue hox_rgb_white = {1.0, 1.0, 1.0, 1.0};
const HoxColorValue hox_rgb_black = {0.0, 0.0, 0.0, 1.0};
// Differs from hox_rgb_black in a alone: hox_rgb_dist between the two is 0, hox_rgba_dist is 1.
const HoxColorValue hox_rgb_zero = {0.0, 0.0, 0.0, 0.0};
const HoxColorValue hox_rgb_full = {1.0, 1.0, 1.0, 1.0};

// Leaves p->a as it was. The sum is not limited, so 0.75 + 0.5 stays 1.25 until hox_rgb_clamp cuts
// it to 1.
void hox_rgb_add(HoxColorValue* p, HoxColorValue* q) {
  HOX_CHECK(kModule, p!=NULL);
  HOX_CHECK(kModule, q!=NULL);
  p->r += q->r;
  p->g += q->g;
  p->b += q->b;
}

void hox_rgb_sub(HoxColorValue* p, HoxColorValue* q) {
  HOX_CHECK(kModule, p!=NULL);
  HOX_CHECK(kModule, q!=NULL);
  p->r -= q->r;
  p->g -= q->g;
  p->b -= q->b;
}

void hox_rgb_mul(HoxColorValue* p, double k) {
  HOX_CHECK(kModule, p!=NULL);
  p->r *= k;
  p->g *= k;
  p->b *= k;
}

// Sums the absolute differences instead of taking the straight-line distance: (1, 0, 0) to (0, 1,
// 0) gives 2.
double hox_rgb_dist(HoxColorValue* p, HoxColorValue* q) {
  HOX_CHECK(kModule, p!=NULL);
  HOX_CHECK(kModule, q!=NULL);
  return fabs(p->r - q->r) + fabs(p->g - q->g) + fabs(p->b - q->b);
}

double hox_rgb_max(HoxColorValue* p) {
  HOX_CHECK(kModule, p!=NULL);
  return std::max({p->r, p->g, p->b});
}

double hox_rgb_min(HoxColorValue* p) {
  HOX_CHECK(kModule, p!=NULL);
  return std::min({p->r, p->g, p->b});
}

// A NaN fails both comparisons and comes back unchanged.
static double clamp_unit(double c) {
  if (c > 1.0) c = 1.0;
  if (c < 0.0) c = 0.0;
  return c;
}

void hox_rgb_clamp(HoxColorValue* p) {
  HOX_CHECK(kModule, p!=NULL);
  p->r = clamp_unit(p->r);
  p->g = clamp_unit(p->g);
  p->b = clamp_unit(p->b);
}

void hox_rgb_set(HoxColorValue* p, double r, double g, double b) {
  HOX_CHECK(kModule, p!=NULL);
  p->r = r;
  p->g = g;
  p->b = b;
}

// Gamma 0 gives exponent 0 instead of a division by zero; pow then yields 1 whatever the component
// was.
static double gamma_exponent(double gamma) { return gamma == 0.0 ? 0.0 : 1.0 / gamma; }

// Gamma 2 turns 0.25 into 0.5. Components must not be negative, since pow of a negative base with
// a fractional exponent is NaN.
void hox_rgb_gamma(HoxColorValue* p, double gamma) {
  HOX_CHECK(kModule, p!=NULL);
  const double e = gamma_exponent(gamma);
  p->r = pow(p->r, e);
  p->g = pow(p->g, e);
  p->b = pow(p->b, e);
}

void hox_rgba_add(HoxColorValue* p, HoxColorValue* q) {
  HOX_CHECK(kModule, p!=NULL);
  HOX_CHECK(kModule, q!=NULL);
  p->r += q->r;
  p->g += q->g;
  p->b += q->b;
  p->a += q->a;
}

void hox_rgba_sub(HoxColorValue* p, HoxColorValue* q) {
  HOX_CHECK(kModule, p!=NULL);
  HOX_CHECK(kModule, q!=NULL);
  p->r -= q->r;
  p->g -= q->g;
  p->b -= q->b;
  p->a -= q->a;
}

void hox_rgba_mul(HoxColorValue* p, double k) {
  HOX_CHECK(kModule, p!=NULL);
  p->r *= k;
  p->g *= k;
  p->b *= k;
  p->a *= k;
}

// Ranges from 0 to 4 for components in 0 to 1, which is the scale of the threshold in
// hox_render_sub_pixel.
double hox_rgba_dist(HoxColorValue* p, HoxColorValue* q) {
  HOX_CHECK(kModule, p!=NULL);
  HOX_CHECK(kModule, q!=NULL);
  return fabs(p->r - q->r) + fabs(p->g - q->g) + fabs(p->b - q->b) + fabs(p->a - q->a);
}

double hox_rgba_max(HoxColorValue* p) {
  HOX_CHECK(kModule, p!=NULL);
  return std::max({p->r, p->g, p->b, p->a});
}

double hox_rgba_min(HoxColorValue* p) {
  HOX_CHECK(kModule, p!=NULL);
  return std::min({p->r, p->g, p->b, p->a});
}

void hox_rgba_clamp(HoxColorValue* p) {
  HOX_CHECK(kModule, p!=NULL);
  p->r = clamp_unit(p->r);
  p->g = clamp_unit(p->g);
  p->b = clamp_unit(p->b);
  p->a = clamp_unit(p->a);
}

void hox_rgba_set(HoxColorValue* p, double r, double g, double b, double a) {
  HOX_CHECK(kModule, p!=NULL);
  p->r = r;
  p->g = g;
  p->b = b;
  p->a = a;
}

// Unlike hox_rgb_gamma, this puts a through the curve as well.
void hox_rgba_gamma(HoxColorValue* p, double gamma) {
  HOX_CHECK(kModule, p!=NULL);
  const double e = gamma_exponent(gamma);
  p->r = pow(p->r, e);
  p->g = pow(p->g, e);
  p->b = pow(p->b, e);
  p->a = pow(p->a, e);
}

// The hue of a chromatic colour from its largest and smallest component, as
// HSV and HSL share it; ties go to red, then green.
static double hue_of(const HoxColorValue* p, double max, double min) {
  // Callers must have ruled out max == min, because d is the divisor below.
  const double d = max - min;
  double h;
  // An exact comparison works here because max is a copy of one of the three components.
  if (max == p->r)
    h = (p->g - p->b) / d;
  else if (max == p->g)
    h = 2 + (p->b - p->r) / d;
  else
    h = 4 + (p->r - p->g) / d;
  h *= 60;
  // With red largest and b above g the angle is negative: (1, 0, 0.5) gives -0.5 * 60 = -30, which
  // becomes 330.
  if (h < 0) h += 360;
  return h;
}

void hox_rgb_to_hsv(HoxColorValue* p, double* h, double* s, double* v) {
  HOX_CHECK(kModule, p!=NULL);
  HOX_CHECK(kModule, h!=NULL);
  HOX_CHECK(kModule, s!=NULL);
  HOX_CHECK(kModule, v!=NULL);
  const double max = hox_rgb_max(p), min = hox_rgb_min(p);
  *v = max;
  *s = max == 0 ? 0 : (max - min) / max;
  // A grey, black included, has no hue. Returning here keeps hue_of from dividing by zero, and -1
  // is the marker hox_hsv_to_rgb looks for.
  if (*s == 0) {
    *h = -1.0;
    return;
  }
  *h = hue_of(p, max, min);
}

void hox_hsv_to_rgb(double h, double s, double v, HoxColorValue* p) {
  HOX_CHECK(kModule, p!=NULL);
  // With s 0 the grey is written for the marker hue -1; another hue leaves p unchanged.
  if (s == 0) {
    if (h == -1.0) p->r = p->g = p->b = v;
    return;
  }
  // 360 is the same hue as 0 but would give sector 6, which the switch has no case for.
  if (h == 360) h = 0;
  h /= 60;
  // Splits the hue into a sector and the position within it: 210 becomes 3.5, so i = 3 and f =
  // 0.5. With s = 1 and v = 1, q is 0.5 and the colour is (0, 0.5, 1).
  const int i = int(h);
  const double f = h - i;
  const double p1 = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (i) {
    case 0: hox_rgb_set(p, v, t, p1); break;
    case 1: hox_rgb_set(p, q, v, p1); break;
    case 2: hox_rgb_set(p, p1, v, t); break;
    case 3: hox_rgb_set(p, p1, q, v); break;
    case 4: hox_rgb_set(p, t, p1, v); break;
    case 5: hox_rgb_set(p, v, p1, q); break;
    default: break;
  }
}

void hox_rgb_to_hsl(HoxColorValue* p, double* h, double* s, double* l) {
  HOX_CHECK(kModule, p!=NULL);
  HOX_CHECK(kModule, h!=NULL);
  HOX_CHECK(kModule, s!=NULL);
  HOX_CHECK(kModule, l!=NULL);
  const double max = hox_rgb_max(p), min = hox_rgb_min(p);
  *l = (max + min) / 2;
  // Must come before the divisions: equal components make the hue's divisor 0, and for black and
  // white the saturation's too.
  if (max == min) {
    *s = 0;
    *h = -1.0;
    return;
  }
  *s = *l <= 0.5 ? (max - min) / (max + min) : (max - min) / (2 - max - min);
  *h = hue_of(p, max, min);
}

// Gives one component for a hue: it climbs from m1 to m2 by 60, holds m2 until 180, falls back by
// 240 and then stays at m1. One wrap is enough for hues of 0 to 360 with the 120 that
// hox_hsl_to_rgb adds or subtracts.
double _hox_value(double m1, double m2, double hue) {
  if (hue > 360)
    hue -= 360;
  else if (hue < 0)
    hue += 360;
  if (hue < 60) return m1 + (m2 - m1) * hue / 60;
  if (hue < 180) return m2;
  if (hue < 240) return m1 + (m2 - m1) * (240 - hue) / 60;
  return m1;
}

void hox_hsl_to_rgb(double h, double s, double l, HoxColorValue* p) {
  HOX_CHECK(kModule, p!=NULL);
  // m2 is the largest and m1 the smallest component, with l midway. For h = 0, s = 1, l = 0.75
  // they are 1 and 0.5, and the result is (1, 0.5, 0.5).
  const double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s;
  const double m1 = 2 * l - m2;
  if (s == 0) {
    if (h == -1.0) p->r = p->g = p->b = l;
    return;
  }
  hox_rgb_set(p, _hox_value(m1, m2, h + 120), _hox_value(m1, m2, h),
              _hox_value(m1, m2, h - 120));
}

void hox_rgb_to_hwb(HoxColorValue* p, double* h, double* w, double* b) {
  HOX_CHECK(kModule, p!=NULL);
  HOX_CHECK(kModule, h!=NULL);
  HOX_CHECK(kModule, w!=NULL);
  HOX_CHECK(kModule, b!=NULL);
  const double v = hox_rgb_max(p);
  *w = hox_rgb_min(p);
  *b = 1 - v;
  if (v == *w) {
    *h = -1.0;
    return;
  }
  double f;
  int i;
  // The smallest component selects the third of the circle opposite to it, and f shifts the hue
  // from that third's middle, 60 * i. Pure red has g smallest, so f = -1 and i = 5, which gives
  // 360 and not 0.
  if (p->r == *w) {
    f = p->g - p->b;
    i = 3;
  } else if (p->g == *w) {
    f = p->b - p->r;
    i = 5;
  } else {
    f = p->r - p->g;
    i = 1;
  }
  *h = 60 * (i - f / (v - *w));
}

void hox_hwb_to_rgb(double h, double w, double b, HoxColorValue* p) {
  HOX_CHECK(kModule, p!=NULL);
  const double v = 1 - b;
  // The grey is taken from b alone; w plays no part.
  if (h == -1.0) {
    p->r = p->g = p->b = v;
    return;
  }
  const double hh = h * 6 / 360;
  const int i = int(floor(hh));
  double f = hh - i;
  // The middle component rises in even sectors and falls in odd ones, so f is mirrored. Hue 75
  // gives i = 1 and f = 0.25, turned into 0.75; with w = 0 and b = 0 the colour is (0.75, 1, 0).
  if (i & 1) f = 1 - f;
  const double n = w + f * (v - w);
  // Sector 6 is hue 360, which hox_rgb_to_hwb returns for pure red, so it shares the case of
  // sector 0.
  switch (i) {
    case 0:
    case 6: hox_rgb_set(p, v, n, w); break;
    case 1: hox_rgb_set(p, n, v, w); break;
    case 2: hox_rgb_set(p, w, v, n); break;
    case 3: hox_rgb_set(p, w, n, v); break;
    case 4: hox_rgb_set(p, n, w, v); break;
    case 5: hox_rgb_set(p, v, w, n); break;
    default: break;
  }
}

// fmod keeps the sign of its argument, so -0.25 is moved up to 0.75 and blending runs the same way
// on both sides of zero.
static double unit_fraction(double v) {
  double f = fmod(v, 1.0);
  if (f < 0) f += 1.0;
  return f;
}

static double lerp2(double fx, double fy, double tl, double tr, double bl, double br) {
  const double top = (1 - fx) * tl + fx * tr;
  const double bottom = (1 - fx) * bl + fx * br;
  return (1 - fy) * top + fy * bottom;
}

// values holds top left, top right, bottom left, bottom right. Whole parts of x and y are dropped,
// so x = 1 reads the left pair just as x = 0 does.
double hox_bilinear(double x, double y, double* values) {
  HOX_CHECK(kModule, values!=NULL);
  return lerp2(unit_fraction(x), unit_fraction(y), values[0], values[1], values[2], values[3]);
}

// The blend is truncated, not rounded: halfway between 0 and 255 is 127.5 and gives 127.
guchar hox_bilinear_8(double x, double y, guchar* values) {
  HOX_CHECK(kModule, values!=NULL);
  return guchar(int64_t(lerp2(unit_fraction(x), unit_fraction(y), values[0], values[1],
                              values[2], values[3])));
}

guint16 hox_bilinear_16(double x, double y, guint16* values) {
  HOX_CHECK(kModule, values!=NULL);
  return guint16(int64_t(lerp2(unit_fraction(x), unit_fraction(y), values[0], values[1],
                               values[2], values[3])));
}

guint32 hox_bilinear_32(double x, double y, guint32* values) {
  HOX_CHECK(kModule, values!=NULL);
  return guint32(int64_t(lerp2(unit_fraction(x), unit_fraction(y), values[0], values[1],
                               values[2], values[3])));
}

// Sets a to 0; hox_bilinear_rgba replaces it with the blended value.
HoxColorValue hox_bilinear_rgb(double x, double y, HoxColorValue* values) {
  HOX_CHECK(kModule, values!=NULL);
  const double fx = unit_fraction(x), fy = unit_fraction(y);
  const HoxColorValue* v = values;
  HoxColorValue out = {lerp2(fx, fy, v[0].r, v[1].r, v[2].r, v[3].r),
                       lerp2(fx, fy, v[0].g, v[1].g, v[2].g, v[3].g),
                       lerp2(fx, fy, v[0].b, v[1].b, v[2].b, v[3].b), 0.0};
  return out;
}

HoxColorValue hox_bilinear_rgba(double x, double y, HoxColorValue* values) {
  HOX_CHECK(kModule, values!=NULL);
  HoxColorValue out = hox_bilinear_rgb(x, y, values);
  out.a = lerp2(unit_fraction(x), unit_fraction(y), values[0].a, values[1].a, values[2].a,
                values[3].a);
  return out;
}

// Computes the colour of the grid square x1..x3 by y1..y3 from its corners, or from four quarter
// squares when the corners differ enough. Returns how many times render_func was called, not
// counting samples that were ready.
gulong hox_render_sub_pixel(int max_depth, int depth, HoxSample** block, int x, int y, int x1,
                            int y1, int x3, int y3, double threshold, int sub_pixel_size,
                            HoxSampleRenderer render_func, HoxColorValue* color) {
  const int s = sub_pixel_size, half = s / 2;
  // Grid positions become offsets from the pixel: with s = 4, positions 0, 2 and 4 give -0.5, 0
  // and 0.5. With s = 1, half is 0 and the offsets are 0 and 1.
  const double dx1 = double(x1 - half) / s, dx3 = double(x3 - half) / s;
  const double dy1 = double(y1 - half) / s, dy3 = double(y3 - half) / s;
  struct Corner {
    int col, row;
    double dx, dy;
  } corners[4] = {{x1, y1, dx1, dy1}, {x3, y1, dx3, dy1}, {x1, y3, dx1, dy3}, {x3, y3, dx3, dy3}};
  HoxColorValue c[4];
  gulong calls = 0;
  for (int i = 0; i < 4; i++) {
    HoxSample& sample = block[corners[i].row][corners[i].col];
    if (!sample.ready) {
      render_func(x + corners[i].dx, y + corners[i].dy, &sample.color);
      sample.ready = 1;
      calls++;
    }
    c[i] = sample.color;
  }
  // From depth 1 with s = 2^max_depth, the square is one grid step wide once depth passes
  // max_depth, so a midpoint still falls between the corners whenever it is split.
  if (depth <= max_depth) {
    static const int pairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    bool differ = false;
    for (const auto& pr : pairs)
      if (hox_rgba_dist(&c[pr[0]], &c[pr[1]]) >= threshold) {
        differ = true;
        break;
      }
    if (differ) {
      // The quarters take their corners from block, not from c, so their results can overwrite c
      // and be averaged below in place of the corners.
      const int x2 = (x1 + x3) / 2, y2 = (y1 + y3) / 2;
      calls += hox_render_sub_pixel(max_depth, depth + 1, block, x, y, x1, y1, x2, y2, threshold,
                                    s, render_func, &c[0]);
      calls += hox_render_sub_pixel(max_depth, depth + 1, block, x, y, x2, y1, x3, y2, threshold,
                                    s, render_func, &c[1]);
      calls += hox_render_sub_pixel(max_depth, depth + 1, block, x, y, x1, y2, x2, y3, threshold,
                                    s, render_func, &c[2]);
      calls += hox_render_sub_pixel(max_depth, depth + 1, block, x, y, x2, y2, x3, y3, threshold,
                                    s, render_func, &c[3]);
    }
  }
  // a is averaged over the four, the colour just over those with a nonzero: two white opaque
  // corners and two of hox_rgb_zero give white with a = 0.5.
  color->a = (c[0].a + c[1].a + c[2].a + c[3].a) / 4;
  int opaque = 0;
  double r = 0, g = 0, b = 0;
  for (const HoxColorValue& k : c)
    if (k.a != 0) {
      opaque++;
      r += k.r;
      g += k.g;
      b += k.b;
    }
  // Only the corners that show count; none gives black.
  const double weight = opaque ? 1.0 / opaque : 0.0;
  color->r = weight * r;
  color->g = weight * g;
  color->b = weight * b;
  return calls;
}

gulong hox_adaptive_supersample_area(int x1, int y1, int x2, int y2, int max_depth,
                                     double threshold, HoxSampleRenderer render_func,
                                     HoxPixelSink put_pixel_func,
                                     HoxLineProgress progress_func) {
  // Sizes that cannot be held are refused before anything is allocated.
  if (max_depth < 0 || max_depth > 30 || x2 < x1 || y2 < y1 || !render_func || !put_pixel_func)
    return 0;
  const int64_t s = int64_t(1) << max_depth;
  const int64_t width = int64_t(x2) - x1 + 1;
  const int64_t row_len = s * width + 1;
  // Limits the edge rows and the grid to 2^31 samples. For the grid that allows s up to 32768, so
  // a max_depth above 15 also ends here with 0.
  if (row_len > (int64_t(1) << 31) || (s + 1) * (s + 1) > (int64_t(1) << 31)) return 0;
  HoxSample* top = g_try_new0(HoxSample, row_len);
  HoxSample* bottom = g_try_new0(HoxSample, row_len);
  HoxSample* cells = g_try_new0(HoxSample, (s + 1) * (s + 1));
  HoxSample** block = g_try_new0(HoxSample*, s + 1);
  gulong total = 0;
  if (top && bottom && cells && block) {
    for (int64_t i = 0; i <= s; i++) block[i] = cells + i * (s + 1);
    for (int y = y1; y <= y2; y++) {
      // After the swap at the end of a row, bottom holds old top samples, which must not pass as
      // ready. The left column is cleared too, as the first pixel has no neighbour to inherit
      // from.
      for (int64_t i = 0; i < row_len; i++) bottom[i].ready = 0;
      for (int64_t i = 0; i <= s; i++) block[i][0].ready = 0;
      for (int x = x1; x <= x2; x++) {
        const int64_t at = int64_t(x - x1) * s;
        for (int64_t i = 1; i <= s; i++)
          for (int64_t j = 1; j <= s; j++) block[i][j].ready = 0;
        // The top edge comes from the row above; in the first row it is zeroed memory, hence not
        // ready.
        for (int64_t j = 0; j <= s; j++) block[0][j] = top[at + j];
        HoxColorValue color;
        total += hox_render_sub_pixel(max_depth, 1, block, x, y, 0, 0, int(s), int(s), threshold,
                                      int(s), render_func, &color);
        put_pixel_func(x, y, &color);
        // The next pixel copies its top left corner from top, so a corner sampled just now has to
        // be written back first.
        top[at + s] = block[0][s];
        for (int64_t j = 0; j <= s; j++) bottom[at + j] = block[s][j];
        // The right column becomes the left column of the next pixel; the stale one moved to the
        // right is cleared at the start of that pixel.
        for (int64_t i = 0; i <= s; i++) std::swap(block[i][0], block[i][s]);
      }
      std::swap(top, bottom);
      if (progress_func) progress_func(y1, y2, y);
    }
  }
  g_free(block);
  g_free(cells);
  g_free(top);
  g_free(bottom);
  return total;
}

}  // extern "C"
