// Display pixels without the display: the colour-cube tables, one colour, and
// RGB buffers converted plainly or with Floyd-Steinberg dithering.
#include "libs/hox/hoxcolor_pixels.h"

#include <string.h>

#include <algorithm>

#include "libs/hox/hox_check.h"

namespace {

// Turns 8-bit RGB values into pixels, by a lookup in the cube tables on 8-bit pseudo-colour or
// from the channel bits on true and direct colour. The cube tables must be filled by
// hox_create_8bit_rgb, after the cells are allocated, before an 8-bit conversion reads them. For a
// buffer, hox_convert_rgb picks the conversion from the format and the dither setting, checks the
// sizes and runs the plain or the dithering loop; both loops write through put_pixel. Single
// colours take a separate path through hox_color_for_format and come back as a GdkColor.
constexpr const char* kModule = "hoxcolor";

// One channel of a true-colour pixel: its top prec bits at the shift.
inline guint32 channel(int value, int prec, int shift) {
  // The right shift runs first and drops the low bits: 200 with prec 5 and shift 11 becomes 25,
  // then 51200. prec must lie in 0..8, since 8 - prec is a shift count.
  return guint32(value & 0xff) >> (8 - prec) << shift;
}

inline guint32 true_color_pixel(const HoxPixelFormat& f, int r, int g, int b) {
  return channel(r, f.red_prec, f.red_shift) | channel(g, f.green_prec, f.green_shift) |
         channel(b, f.blue_prec, f.blue_shift);
}

// GdkColor channels have 16 bits, so the byte goes into the high half: 255 gives 65280.
void set_true_color(guint32 pixel, int r, int g, int b, GdkColor* out) {
  out->pixel = pixel;
  out->red = guint16((r & 0xff) * 256);
  out->green = guint16((g & 0xff) * 256);
  out->blue = guint16((b & 0xff) * 256);
}

inline bool is_true_color(GdkVisualType t) {
  return t == GDK_VISUAL_TRUE_COLOR || t == GDK_VISUAL_DIRECT_COLOR;
}

// r, g and b index 256-entry tables unmasked, so they must be 0..255; callers pass bytes or
// clamped values.
inline guint8 cube_cell(const HoxVisualRecord* v, int r, int g, int b) {
  return v->cube_pixel[v->level_r[r]][v->level_g[g]][v->level_b[b]];
}

// The product is taken in size_t so that a large image cannot overflow int.
inline guchar* image_row(const HoxPixelFormat& f, guchar* mem, int y) {
  return mem + size_t(y) * size_t(f.bpl);
}

// memcpy writes the word in host byte order and needs no alignment of the address.
inline void store16(guchar* at, guint32 pixel) {
  guint16 word = guint16(pixel);
  memcpy(at, &word, 2);
}

inline void store32(guchar* at, guint32 pixel) { memcpy(at, &pixel, 4); }

// Writes one converted pixel of the plain conversions.
void put_pixel(const HoxVisualRecord* v, const HoxPixelFormat& f, HoxImageConversion kind,
               guchar* at, int r, int g, int b) {
  // The _fs kinds share the plain cases: the dithering loop has already added the error to r, g
  // and b, and only the rounding to a pixel is left.
  switch (kind) {
    case HoxImageConversion::image8:
    case HoxImageConversion::image8_fs:
      *at = cube_cell(v, r, g, b);
      break;
    case HoxImageConversion::image16:
    case HoxImageConversion::image16_fs:
      store16(at, true_color_pixel(f, r, g, b));
      break;
    case HoxImageConversion::image24:
      // The bytes go out as blue, green, red, whatever shifts the format holds.
      at[0] = guchar(b);
      at[1] = guchar(g);
      at[2] = guchar(r);
      break;
    case HoxImageConversion::image32:
      store32(at, true_color_pixel(f, r, g, b));
      break;
    case HoxImageConversion::none:
      break;
  }
}

void convert_plain(const HoxVisualRecord* v, const HoxPixelFormat& f, HoxImageConversion kind,
                   const guchar* rgb, int width, int height, guchar* mem) {
  const int w = std::min(width, f.width), h = std::min(height, f.height);
  for (int y = 0; y < h; y++) {
    // Input rows are stepped by the full width even when the image is narrower: with width 10 and
    // an image of 8, 24 bytes of each 30-byte row are read.
    const guchar* in = rgb + size_t(y) * size_t(width) * 3;
    guchar* out = image_row(f, mem, y);
    for (int x = 0; x < w; x++, in += 3, out += f.bpp) put_pixel(v, f, kind, out, in[0], in[1], in[2]);
  }
}

// Floyd-Steinberg over the common area, rows top to bottom, left to right;
// errors are kept sixteen times too large, in Err (int32 for the cube, int16
// for true colour). quantise(c, value) gives the shown value of channel c.
template <typename Err, typename Quantise>
gboolean convert_dithered(const HoxVisualRecord* v, const HoxPixelFormat& f,
                          HoxImageConversion kind, const guchar* rgb, int width, int height,
                          guchar* mem, Quantise quantise) {
  const int W = std::min(width, f.width), H = std::min(height, f.height);
  // One error row for the current line and one for the line below, both starting at zero. A zero
  // width would give NULL here and look like a failure; hox_convert_rgb returns before that.
  Err* cur = g_try_new0(Err, size_t(width) * 3);
  Err* next = g_try_new0(Err, size_t(width) * 3);
  if (!cur || !next) {
    g_free(cur);
    g_free(next);
    return FALSE;
  }
  for (int y = 0; y < H; y++) {
    const guchar* in = rgb + size_t(y) * size_t(width) * 3;
    guchar* out = image_row(f, mem, y);
    const bool below = y < H - 1;
    for (int x = 0; x < W; x++, in += 3, out += f.bpp) {
      int value[3];
      for (int c = 0; c < 3; c++) {
        // Dividing by 16 with a shift rounds down, so a stored -14 counts as -1. The clamp keeps
        // val a valid index for the level tables.
        int val = in[c] + (int(cur[x * 3 + c]) >> 4);
        val = std::clamp(val, 0, 255);
        value[c] = val;
        // quantise must give the value that put_pixel will really show, or the error passed on
        // would not match the picture.
        const int e = val - quantise(c, val);
        // The pixel to the right gets 7/16 of the error and the one below it 1/16. With six
        // shades, 100 is shown as 102, so e is -2 and the right neighbour is sent -14.
        if (x < W - 1) {
          cur[(x + 1) * 3 + c] = Err(cur[(x + 1) * 3 + c] + 7 * e);
          if (below) next[(x + 1) * 3 + c] = Err(next[(x + 1) * 3 + c] + e);
        }
        if (x > 0 && below) {
          next[(x - 1) * 3 + c] = Err(next[(x - 1) * 3 + c] + 3 * e);
          next[x * 3 + c] = Err(next[x * 3 + c] + 5 * e);
        }
        // Each entry is cleared once used, so that after the swap this row can collect errors for
        // the next line from zero.
        cur[x * 3 + c] = 0;
      }
      put_pixel(v, f, kind, out, value[0], value[1], value[2]);
    }
    std::swap(cur, next);
  }
  g_free(cur);
  g_free(next);
  return TRUE;
}

}  // namespace

HoxPixelFormat hox_format_of_visual(const GdkVisual* visual) {
  // Size, bpp and bpl stay zero until the caller fills them from an image; single colours do not
  // need them.
  HoxPixelFormat f = {};
  f.type = visual->type;
  f.depth = visual->depth;
  f.red_shift = visual->red_shift;
  f.red_prec = visual->red_prec;
  f.green_shift = visual->green_shift;
  f.green_prec = visual->green_prec;
  f.blue_shift = visual->blue_shift;
  f.blue_prec = visual->blue_prec;
  return f;
}

// Takes one shade from the largest side, which keeps the cube nearly even: 6, 6, 6 goes to 6, 6,
// 5, then 5, 6, 5, then 5, 5, 5.
void hox_cube_shrink(int* r, int* g, int* b) {
  if (*b >= *r && *b >= *g)
    (*b)--;
  else if (*r >= *g && *r >= *b)
    (*r)--;
  else
    (*g)--;
}

extern "C" HoxVisualRecord* hox_create_8bit_rgb(HoxVisualRecord* visinfo) {
  HOX_CHECK(kModule, visinfo!=NULL);
  const int n[3] = {visinfo->shades_r, visinfo->shades_g, visinfo->shades_b};
  int m[3];
  // m is the number of steps between shades, held at 1 or more because it is a divisor below.
  for (int c = 0; c < 3; c++) m[c] = n[c] < 2 ? 1 : n[c] - 1;
  const double size = visinfo->visual ? visinfo->visual->colormap_size : 256;
  // Entries 0 and 1 belong to black and white. Blue runs fastest, then green, then red;
  // hox_rgb_to_color8 computes entry numbers from this same order, so the two must change
  // together.
  int i = 2;
  for (int rr = 0; rr < n[0]; rr++)
    for (int gg = 0; gg < n[1]; gg++)
      for (int bb = 0; bb < n[2] && i < 256; bb++, i++) {
        const gulong pixel = visinfo->allocated_pixels[i];
        visinfo->cube_pixels[i] = pixel;
        GdkColor& col = visinfo->colors[i];
        col.pixel = guint32(pixel);
        // With a colormap size of 256 and six shades, shade 3 becomes 3 * 256 * 255 / 5 = 39168
        // and the top shade 65280.
        col.red = guint16(rr * size * 255 / m[0] + 0.5);
        col.green = guint16(gg * size * 255 / m[1] + 0.5);
        col.blue = guint16(bb * size * 255 / m[2] + 0.5);
        if (rr < 7 && gg < 7 && bb < 7) visinfo->cube_pixel[rr][gg][bb] = guint8(pixel & 0xff);
      }
  guint8* level[3] = {visinfo->level_r, visinfo->level_g, visinfo->level_b};
  guint8* level_value[3] = {visinfo->level_value_r, visinfo->level_value_g,
                            visinfo->level_value_b};
  for (int c = 0; c < 3; c++)
    for (int v = 0; v < 256; v++) {
      // Rounds to the nearest shade: with m = 5, 100 gives 1.96 + 0.5, so shade 2, whose value is
      // 2 * 51 = 102. The value itself is cut, not rounded: with m = 6, shade 1 is 42.5 and is
      // stored as 42.
      const int l = int(double(m[c]) * v / 255 + 0.5);
      level[c][v] = guint8(l);
      level_value[c][v] = guint8(l * (255.0 / m[c]));
    }
  visinfo->colors[0] = {guint32(visinfo->allocated_pixels[0]), 0, 0, 0};
  visinfo->colors[1] = {guint32(visinfo->allocated_pixels[1]), 65535, 65535, 65535};
  return visinfo;
}

gboolean hox_rgb_to_color8(const HoxVisualRecord* v, int r, int g, int b, GdkColor* out) {
  // The entry of the cube cell, found by its place in the cube: the cell
  // holds a pixel value, which need not equal the entry's number.
  const int rr = v->level_r[r & 0xff], gg = v->level_g[g & 0xff], bb = v->level_b[b & 0xff];
  // In a 6 x 6 x 6 cube, 255, 0, 100 has shades 5, 0, 2 and so entry 2 + (5 * 6 + 0) * 6 + 2 =
  // 184.
  const int entry = 2 + (rr * v->shades_g + gg) * v->shades_b + bb;
  if (entry < 2 || entry >= 256) return FALSE;
  *out = v->colors[entry];
  return TRUE;
}

void hox_rgb_to_color16(const HoxPixelFormat& f, int r, int g, int b, GdkColor* out) {
  set_true_color(true_color_pixel(f, r, g, b), r, g, b, out);
}

void hox_rgb_to_color24(int r, int g, int b, GdkColor* out) {
  // The layout is fixed with red in the high byte, so no format is taken.
  set_true_color(guint32(r & 0xff) << 16 | guint32(g & 0xff) << 8 | guint32(b & 0xff), r, g, b,
                 out);
}

// Like 16 bits: the shifts come from the visual's masks.
void hox_rgb_to_color32(const HoxPixelFormat& f, int r, int g, int b, GdkColor* out) {
  hox_rgb_to_color16(f, r, g, b, out);
}

gboolean hox_color_for_format(const HoxVisualRecord* v, const HoxPixelFormat& f, int r, int g,
                              int b, GdkColor* out) {
  // Pseudo-colour of another depth falls through to the next test and fails. Whenever FALSE is
  // returned, out has not been written.
  if (f.type == GDK_VISUAL_PSEUDO_COLOR && f.depth == 8) return hox_rgb_to_color8(v, r, g, b, out);
  if (!is_true_color(f.type)) return FALSE;
  if (f.depth == 15 || f.depth == 16)
    hox_rgb_to_color16(f, r, g, b, out);
  else if (f.depth == 24)
    hox_rgb_to_color24(r, g, b, out);
  else if (f.depth == 32)
    hox_rgb_to_color32(f, r, g, b, out);
  else
    return FALSE;
  return TRUE;
}

HoxImageConversion hox_image_conversion(const HoxPixelFormat& f, int dither) {
  if (f.type == GDK_VISUAL_PSEUDO_COLOR && f.depth == 8 && f.bpp == 1) {
    if (dither == 0) return HoxImageConversion::image8;
    if (dither == 1) return HoxImageConversion::image8_fs;
    return HoxImageConversion::none;
  }
  if (!is_true_color(f.type)) return HoxImageConversion::none;
  if ((f.depth == 15 || f.depth == 16) && f.bpp == 2) {
    if (dither == 0) return HoxImageConversion::image16;
    if (dither == 1) return HoxImageConversion::image16_fs;
    return HoxImageConversion::none;
  }
  if (f.depth == 24 && f.bpp == 3) return HoxImageConversion::image24;
  // Depth 24 stored in 4 bytes goes by the visual's shifts like depth 32; only the 3-byte form has
  // a fixed byte order.
  if ((f.depth == 32 || f.depth == 24) && f.bpp == 4) return HoxImageConversion::image32;
  return HoxImageConversion::none;
}

void hox_rgb_to_image8(const HoxVisualRecord* v, const HoxPixelFormat& f, const guchar* rgb,
                       int width, int height, guchar* mem) {
  convert_plain(v, f, HoxImageConversion::image8, rgb, width, height, mem);
}

gboolean hox_rgb_to_image8_fs_dither(const HoxVisualRecord* v, const HoxPixelFormat& f,
                                     const guchar* rgb, int width, int height, guchar* mem) {
  // The shown value comes from the same rounding as the level tables that pick the cell, so the
  // error matches the pixel written.
  const guint8* lv[3] = {v->level_value_r, v->level_value_g, v->level_value_b};
  return convert_dithered<gint32>(v, f, HoxImageConversion::image8_fs, rgb, width, height, mem,
                                  [&](int c, int val) { return int(lv[c][val]); });
}

void hox_rgb_to_image16(const HoxVisualRecord* v, const HoxPixelFormat& f, const guchar* rgb,
                        int width, int height, guchar* mem) {
  convert_plain(v, f, HoxImageConversion::image16, rgb, width, height, mem);
}

gboolean hox_rgb_to_image16_fs_dither(const HoxVisualRecord* v, const HoxPixelFormat& f,
                                      const guchar* rgb, int width, int height, guchar* mem) {
  const int prec[3] = {f.red_prec, f.green_prec, f.blue_prec};
  return convert_dithered<gint16>(v, f, HoxImageConversion::image16_fs, rgb, width, height, mem,
                                  [&](int c, int val) {
                                    // Keeps the top prec bits, the same ones channel() keeps: with
                                    // prec 5 the mask is 0xf8, so 205 shows as 200 and leaves an
                                    // error of 5.
                                    return val & ((0xff << (8 - prec[c])) & 0xff);
                                  });
}

void hox_rgb_to_image24(const HoxVisualRecord* v, const HoxPixelFormat& f, const guchar* rgb,
                        int width, int height, guchar* mem) {
  convert_plain(v, f, HoxImageConversion::image24, rgb, width, height, mem);
}

void hox_rgb_to_image32(const HoxVisualRecord* v, const HoxPixelFormat& f, const guchar* rgb,
                        int width, int height, guchar* mem) {
  convert_plain(v, f, HoxImageConversion::image32, rgb, width, height, mem);
}

gboolean hox_convert_rgb(const HoxVisualRecord* v, const HoxPixelFormat& f, const guchar* rgb,
                         int width, int height, guchar* mem) {
  const HoxImageConversion kind = hox_image_conversion(f, v->dither);
  // This test comes before the one for an empty area, so an unsupported format fails even with
  // nothing to convert, while an empty area in a supported one succeeds.
  if (kind == HoxImageConversion::none) return FALSE;
  if (width <= 0 || height <= 0 || f.width <= 0 || f.height <= 0) return TRUE;
  // A row must have room for its pixels, or writing one would run into the next and, on the last
  // row, past bpl * height.
  if (f.bpl < f.width * f.bpp) return FALSE;
  switch (kind) {
    case HoxImageConversion::image8:
      hox_rgb_to_image8(v, f, rgb, width, height, mem);
      break;
    case HoxImageConversion::image8_fs:
      // The dithering forms can run out of memory for their error rows, which happens before a
      // pixel is written; the plain forms cannot fail.
      return hox_rgb_to_image8_fs_dither(v, f, rgb, width, height, mem);
    case HoxImageConversion::image16:
      hox_rgb_to_image16(v, f, rgb, width, height, mem);
      break;
    case HoxImageConversion::image16_fs:
      return hox_rgb_to_image16_fs_dither(v, f, rgb, width, height, mem);
    case HoxImageConversion::image24:
      hox_rgb_to_image24(v, f, rgb, width, height, mem);
      break;
    case HoxImageConversion::image32:
      hox_rgb_to_image32(v, f, rgb, width, height, mem);
      break;
    case HoxImageConversion::none:
      return FALSE;
  }
  return TRUE;
}
