// RGB to display pixels on format descriptors, without a display: the
// colour-cube tables, the shrink rule, one colour per visual, and image
// conversions, plain and dithered, into buffers with canary borders and
// padded rows.
#include <gtest/gtest.h>
#include <string.h>

#include <set>
#include <vector>

#include "libs/hox/hoxcolor_pixels.h"

namespace {

// Runs the RGB conversions on hand-made visual records and pixel formats, so no X display is
// needed. CubeRecord supplies the colour-cube tables, the small builders describe pixel layouts,
// and Image supplies a target buffer prefilled with this byte. A test converts a known picture,
// compares the pixels with a formula written out in the test, and then checks that the bytes
// around them still hold the canary. A stray write of the same value would go unnoticed.
constexpr guchar kCanary = 0xA5;

// A record with a 6 x 6 x 6 cube whose allocated pixels are not the entry
// numbers (pixel = 255 - entry), as a shared colormap hands them out.
struct CubeRecord {
  // v.visual points at this member, so a copied CubeRecord would still refer to the visual of the
  // original.
  GdkVisual visual = {};
  HoxVisualRecord v = {};
  explicit CubeRecord(int r = 6, int g = 6, int b = 6) {
    visual.type = GDK_VISUAL_PSEUDO_COLOR;
    visual.depth = 8;
    visual.colormap_size = 256;
    v.visual = &visual;
    v.shades_r = r;
    v.shades_g = g;
    v.shades_b = b;
    // Two entries come before the cube, black and white, which makes 218 for six shades of each
    // colour.
    v.color_count = r * g * b + 2;
    // Must be filled before the tables are built, because they are derived from these pixels. The
    // reversed numbering exposes code that confuses an entry number with its pixel value.
    for (int i = 0; i < 256; i++) v.allocated_pixels[i] = gulong(255 - i);
    hox_create_8bit_rgb(&v);
  }
};

// Takes shift and precision in bits for red, green and blue in turn; bpp counts bytes per pixel,
// not bits. Size and row length stay zero until Image sets them.
HoxPixelFormat true_color(int depth, int rs, int rp, int gs, int gp, int bs, int bp, int bpp) {
  HoxPixelFormat f = {};
  f.type = GDK_VISUAL_TRUE_COLOR;
  f.depth = depth;
  f.red_shift = rs;
  f.red_prec = rp;
  f.green_shift = gs;
  f.green_prec = gp;
  f.blue_shift = bs;
  f.blue_prec = bp;
  f.bpp = bpp;
  return f;
}
HoxPixelFormat rgb565() { return true_color(16, 11, 5, 5, 6, 0, 5, 2); }
// Depth 15 still occupies two bytes, so depth and bpp have to be given separately.
HoxPixelFormat rgb555() { return true_color(15, 10, 5, 5, 5, 0, 5, 2); }
HoxPixelFormat rgb888(int bpp) { return true_color(24, 16, 8, 8, 8, 0, 8, bpp); }
// Red sits in the lowest byte here, which catches conversions that assume red is on top.
HoxPixelFormat bgr888x() { return true_color(24, 0, 8, 8, 8, 16, 8, 4); }
HoxPixelFormat pseudo8() {
  HoxPixelFormat f = {};
  f.type = GDK_VISUAL_PSEUDO_COLOR;
  f.depth = 8;
  f.bpp = 1;
  return f;
}

// An image buffer of the format, rows of bpl bytes, with a canary border of
// one full row above and below and the padding of every row.
struct Image {
  HoxPixelFormat f;
  std::vector<guchar> bytes;
  // Allocates h + 2 rows. With 13 one-byte pixels and a padding of 3, a row has 16 bytes, and a
  // height of 5 gives 7 * 16 = 112 bytes.
  Image(HoxPixelFormat format, int w, int h, int pad = 0) : f(format) {
    f.width = w;
    f.height = h;
    f.bpl = w * f.bpp + pad;
    bytes.assign(size_t(f.bpl) * (h + 2), kCanary);
  }
  // The first pixel row starts one row in, after the upper canary row.
  guchar* mem() { return bytes.data() + f.bpl; }
  const guchar* at(int x, int y) const { return bytes.data() + size_t(f.bpl) * (y + 1) + x * f.bpp; }
  guint32 pixel(int x, int y) const {
    guint32 p = 0;
    // Copies only the pixel's own bytes into a zeroed word, which gives the right value on a
    // little-endian host.
    memcpy(&p, at(x, y), size_t(f.bpp));
    return f.bpp == 2 ? p & 0xffff : f.bpp == 1 ? p & 0xff : p;
  }
  // Every byte outside the pixels [0, w) x [0, h) still holds the canary.
  bool border_intact(int w, int h) const {
    for (size_t i = 0; i < bytes.size(); i++) {
      // Row -1 is the border above the image and row f.height the one below.
      const long row = long(i / size_t(f.bpl)) - 1, col = long(i % size_t(f.bpl));
      // w and h may be smaller than the image; the uncovered part then counts as border. With 0 x
      // 0 the whole buffer must be untouched.
      const bool inside = row >= 0 && row < h && col < long(w) * f.bpp;
      if (!inside && bytes[i] != kCanary) return false;
    }
    return true;
  }
};

std::vector<guchar> gradient(int w, int h) {
  // Rows are packed without padding, three bytes per pixel. Values wrap at 256: x = 7, y = 0 gives
  // 259, stored as 3. This brings sharp jumps as well as ramps into the picture.
  std::vector<guchar> rgb(size_t(w) * h * 3);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int c = 0; c < 3; c++) rgb[(size_t(y) * w + x) * 3 + c] = guchar(x * 37 + y * 11 + c * 85);
  return rgb;
}

TEST(HoxCubeTables, SixShadesOnTheFormulas) {
  CubeRecord cube;
  const HoxVisualRecord& v = cube.v;
  EXPECT_EQ(v.color_count, 218);
  // 5 * 128 / 255 is 2.51, which rounds to level 3, and 3 * 51 is 153.
  EXPECT_EQ(v.level_value_r[128], 153);
  // The first boundary between levels lies at 25.5, so 25 rounds down to 0 and 26 up to 1.
  EXPECT_EQ(v.level_r[25], 0);
  EXPECT_EQ(v.level_r[26], 1);
  for (int value = 0; value < 256; value++) {
    const int level = int(5.0 * value / 255 + 0.5);
    ASSERT_EQ(v.level_g[value], level) << value;
    ASSERT_EQ(v.level_value_b[value], int(level * 51.0)) << value;
  }
  // Entry i = 2 + rr*36 + gg*6 + bb: its pixel, its colour (multiples of
  // 13056), and the cube cell holding that pixel.
  for (int rr = 0; rr < 6; rr++)
    for (int gg = 0; gg < 6; gg++)
      for (int bb = 0; bb < 6; bb++) {
        // Blue varies fastest, then green, then red; the 2 skips black and white.
        const int i = 2 + rr * 36 + gg * 6 + bb;
        ASSERT_EQ(v.colors[i].pixel, guint32(255 - i));
        ASSERT_EQ(v.cube_pixels[i], gulong(255 - i));
        // 13056 is 51 * 256, so the brightest cube shade is 65280, while the separate white entry
        // reaches 65535.
        ASSERT_EQ(v.colors[i].red, rr * 13056);
        ASSERT_EQ(v.colors[i].green, gg * 13056);
        ASSERT_EQ(v.colors[i].blue, bb * 13056);
        ASSERT_EQ(v.cube_pixel[rr][gg][bb], 255 - i);
      }
  EXPECT_EQ(v.colors[0].red, 0);
  EXPECT_EQ(v.colors[0].pixel, 255u);
  EXPECT_EQ(v.colors[1].blue, 65535);
  EXPECT_EQ(v.colors[1].pixel, 254u);
}

TEST(HoxCubeTables, ShrinkRuleFavoursBlueThenRed) {
  struct Case {
    // The largest count drops by one, and ties go to blue, then red, then green. So 7,7,7 loses a
    // blue shade, 7,7,6 a red one and 6,7,6 a green one.
    int in[3], out[3];
  } cases[] = {{{7, 7, 7}, {7, 7, 6}}, {{7, 7, 6}, {6, 7, 6}}, {{6, 7, 6}, {6, 6, 6}},
               {{3, 5, 4}, {3, 4, 4}}, {{5, 4, 3}, {4, 4, 3}}, {{2, 2, 2}, {2, 2, 1}}};
  for (auto& k : cases) {
    int r = k.in[0], g = k.in[1], b = k.in[2];
    hox_cube_shrink(&r, &g, &b);
    EXPECT_EQ(r, k.out[0]);
    EXPECT_EQ(g, k.out[1]);
    EXPECT_EQ(b, k.out[2]);
  }
}

TEST(HoxColours, OnePixelPerVisual) {
  CubeRecord cube;
  struct Case {
    HoxPixelFormat f;
    // Wider than a byte on purpose, so that values above 255 can be passed in.
    int r, g, b;
    guint32 pixel;
  } cases[] = {
      {rgb888(4), 255, 0, 0, 0xFF0000},
      {rgb888(4), 0x12, 0x34, 0x56, 0x123456},
      {true_color(32, 16, 8, 8, 8, 0, 8, 4), 255, 0, 0, 0xFF0000},  // shifts from the masks
      {true_color(32, 0, 8, 8, 8, 16, 8, 4), 255, 0, 0, 0x0000FF},
      {rgb565(), 255, 255, 255, 0xFFFF},
      {rgb565(), 0xF8, 0xFC, 0xF8, 0xFFFF},
      {rgb565(), 0x08, 0x04, 0x08, 0x0821},
      {rgb555(), 0xF8, 0, 0, 0x7C00},
      {rgb555(), 0x07, 0x07, 0x07, 0x0000},
      {rgb565(), 0x1FF, 0x100, 0x100, 0xF800},  // only the low 8 bits count
  };
  for (auto& k : cases) {
    GdkColor c = {};
    ASSERT_TRUE(hox_color_for_format(&cube.v, k.f, k.r, k.g, k.b, &c));
    EXPECT_EQ(c.pixel, k.pixel) << std::hex << k.pixel;
    // The colour fields keep the full 8-bit input times 256 even where the pixel has fewer bits
    // per channel.
    EXPECT_EQ(c.red, (k.r & 0xff) * 256);
    EXPECT_EQ(c.blue, (k.b & 0xff) * 256);
  }
  // The cube colour: the allocated pixel of the nearest cell and its colour.
  GdkColor c;
  ASSERT_TRUE(hox_color_for_format(&cube.v, pseudo8(), 128, 0, 255, &c));
  // 128 falls on level 3, 0 on level 0 and 255 on level 5, so the entry is 2 + 108 + 0 + 5 = 115
  // and its pixel 140.
  const int entry = 2 + 3 * 36 + 0 * 6 + 5;
  EXPECT_EQ(c.pixel, guint32(255 - entry));
  EXPECT_EQ(c.red, 3 * 13056);
  EXPECT_EQ(c.blue, 5 * 13056);
  HoxPixelFormat gray = pseudo8();
  gray.type = GDK_VISUAL_STATIC_GRAY;
  // A grey visual and a 12-bit depth are not supported, and the function reports that by returning
  // FALSE.
  EXPECT_FALSE(hox_color_for_format(&cube.v, gray, 1, 2, 3, &c));
  EXPECT_FALSE(hox_color_for_format(&cube.v, true_color(12, 8, 4, 4, 4, 0, 4, 2), 1, 2, 3, &c));
}

TEST(HoxConversion, DispatchByVisualDepthBytesAndDither) {
  struct Case {
    HoxPixelFormat f;
    // For 8 and 16 bits only 0 and 1 select a conversion and other values give none. At 24 and 32
    // bits the setting has no influence.
    int dither;
    HoxImageConversion kind;
  } cases[] = {
      {pseudo8(), 0, HoxImageConversion::image8},
      {pseudo8(), 1, HoxImageConversion::image8_fs},
      {pseudo8(), 2, HoxImageConversion::none},
      {rgb565(), 0, HoxImageConversion::image16},
      {rgb555(), 1, HoxImageConversion::image16_fs},
      {rgb565(), 7, HoxImageConversion::none},
      {rgb888(3), 1, HoxImageConversion::image24},
      {rgb888(4), 0, HoxImageConversion::image32},  // 24 bits in 4 bytes
      {true_color(32, 16, 8, 8, 8, 0, 8, 4), 5, HoxImageConversion::image32},
      {true_color(12, 8, 4, 4, 4, 0, 4, 2), 0, HoxImageConversion::none},
  };
  for (auto& k : cases) EXPECT_EQ(hox_image_conversion(k.f, k.dither), k.kind) << k.f.depth;
}

// Plain conversions of every format against the pixel formula, with padded
// rows (odd widths) and the canary border.
TEST(HoxConversion, PlainPixelsForEveryFormatWithPaddedRows) {
  CubeRecord cube;
  cube.v.dither = 0;
  struct Case {
    HoxPixelFormat f;
    int pad;
  } cases[] = {{pseudo8(), 3}, {rgb565(), 2}, {rgb555(), 0}, {rgb888(3), 1},
               {rgb888(4), 0}, {bgr888x(), 4}};
  const int w = 13, h = 5;
  const std::vector<guchar> rgb = gradient(w, h);
  for (auto& k : cases) {
    Image img(k.f, w, h, k.pad);
    // The format carries the size and row length of the target, while w and h describe the source
    // picture.
    ASSERT_TRUE(hox_convert_rgb(&cube.v, img.f, rgb.data(), w, h, img.mem()));
    EXPECT_TRUE(img.border_intact(w, h)) << k.f.depth << " pad " << k.pad;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const guchar* in = &rgb[(size_t(y) * w + x) * 3];
        guint32 expect;
        const HoxPixelFormat& f = k.f;
        // Palette pixels come from the level tables and the cube, since the format's shifts and
        // precisions are zero for them.
        if (f.depth == 8)
          expect = cube.v.cube_pixel[cube.v.level_r[in[0]]][cube.v.level_g[in[1]]][cube.v.level_b[in[2]]];
        else if (f.bpp == 3)
          expect = guint32(in[2]) | guint32(in[1]) << 8 | guint32(in[0]) << 16;  // bytes B, G, R
        else
          expect = guint32(in[0] >> (8 - f.red_prec)) << f.red_shift |
                   guint32(in[1] >> (8 - f.green_prec)) << f.green_shift |
                   guint32(in[2] >> (8 - f.blue_prec)) << f.blue_shift;
        // For four-byte formats the whole word is compared, so the spare top byte has to be zero.
        ASSERT_EQ(img.pixel(x, y), expect) << "depth " << f.depth << " bpp " << f.bpp << " at " << x << "," << y;
      }
  }
}

TEST(HoxConversion, ClippingAndUntouchedAreas) {
  CubeRecord cube;
  cube.v.dither = 0;
  // 10 x 10 into 6 x 4: the top-left 6 x 4 in place.
  std::vector<guchar> big = gradient(10, 10);
  Image a(rgb888(4), 6, 4);
  ASSERT_TRUE(hox_convert_rgb(&cube.v, a.f, big.data(), 10, 10, a.mem()));
  EXPECT_TRUE(a.border_intact(6, 4));
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 6; x++) {
      // The source row is still 10 pixels long although only 6 are used; stepping by the clipped
      // width would shear the picture.
      const guchar* in = &big[(size_t(y) * 10 + x) * 3];
      ASSERT_EQ(a.pixel(x, y), guint32(in[0]) << 16 | guint32(in[1]) << 8 | in[2]);
    }
  // 4 x 4 into 6 x 6: the rest of the image untouched.
  std::vector<guchar> small = gradient(4, 4);
  for (bool dithered : {false, true}) {
    cube.v.dither = dithered;
    Image b(rgb565(), 6, 6);
    ASSERT_TRUE(hox_convert_rgb(&cube.v, b.f, small.data(), 4, 4, b.mem()));
    // Only 4 x 4 of the 6 x 6 image may change, so this also covers the unused columns and rows
    // inside it.
    EXPECT_TRUE(b.border_intact(4, 4)) << dithered;
    Image c(pseudo8(), 6, 6, 2);
    ASSERT_TRUE(hox_convert_rgb(&cube.v, c.f, small.data(), 4, 4, c.mem()));
    EXPECT_TRUE(c.border_intact(4, 4)) << dithered;
  }
  // No conversion writes nothing.
  cube.v.dither = 3;
  Image d(pseudo8(), 6, 6);
  // Dither 3 has no 8-bit conversion; the call must fail before it touches the buffer.
  EXPECT_FALSE(hox_convert_rgb(&cube.v, d.f, small.data(), 4, 4, d.mem()));
  EXPECT_TRUE(d.border_intact(0, 0));
}

TEST(HoxConversion, DitheredMidGreyUsesTheTwoNeighbouringShades) {
  CubeRecord cube;
  cube.v.dither = 1;
  const int w = 17, h = 9;
  std::vector<guchar> grey(size_t(w) * h * 3, 128);
  Image img(pseudo8(), w, h, 3);
  ASSERT_TRUE(hox_convert_rgb(&cube.v, img.f, grey.data(), w, h, img.mem()));
  EXPECT_TRUE(img.border_intact(w, h));
  auto cell = [&](int level) { return guint32(cube.v.cube_pixel[level][level][level]); };
  // 128 rounds to level 3, which is 153 and so 25 too bright. Passing 7/16 of that error to the
  // right lowers the next pixel to about 117, which rounds to level 2.
  EXPECT_EQ(img.pixel(0, 0), cell(3));  // 153
  EXPECT_EQ(img.pixel(1, 0), cell(2));  // 102
  std::set<guint32> seen;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) seen.insert(img.pixel(x, y));
  // Set equality asks for two things: no third shade appears, and both neighbours are really used.
  EXPECT_EQ(seen, (std::set<guint32>{cell(2), cell(3)}));
}

// The dithered 16-bit conversion against a direct transcription of the
// error diffusion: errors of 1/16, right 7, lower-right 1, lower-left 3 and
// below 5 (the last two not at x = 0).
TEST(HoxConversion, Dithered16BitFollowsTheErrorDiffusion) {
  CubeRecord cube;
  cube.v.dither = 1;
  const int w = 11, h = 7;
  const std::vector<guchar> rgb = gradient(w, h);
  for (HoxPixelFormat f : {rgb565(), rgb555()}) {
    Image img(f, w, h, 2);
    ASSERT_TRUE(hox_convert_rgb(&cube.v, img.f, rgb.data(), w, h, img.mem()));
    EXPECT_TRUE(img.border_intact(w, h));
    // Errors are kept in sixteenths and divided only when a pixel is read, so small shares add up
    // instead of being rounded away one by one.
    std::vector<int> err(size_t(w) * h * 3, 0);
    const int prec[3] = {f.red_prec, f.green_prec, f.blue_prec};
    const int shift[3] = {f.red_shift, f.green_shift, f.blue_shift};
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        guint32 expect = 0;
        for (int c = 0; c < 3; c++) {
          // Returns a reference, so the same helper reads the error of this pixel and adds to that
          // of its neighbours.
          auto e_at = [&](int xx, int yy) -> int& { return err[(size_t(yy) * w + xx) * 3 + c]; };
          int v = rgb[(size_t(y) * w + x) * 3 + c] + (e_at(x, y) >> 4);
          // A carried error can push a bright value past 255, for example 250 + 7, and without the
          // limit the shifted channel would spill into the next one.
          v = v < 0 ? 0 : v > 255 ? 255 : v;
          // Keeps the bits the display can show: 5 bits of precision give the mask 0xF8. For v =
          // 15, q is 8 and e is 7, so the right neighbour receives 49 sixteenths, which reads back
          // as 3.
          const int q = v & (0xff << (8 - prec[c]) & 0xff);
          const int e = v - q;
          // The last column has no right neighbour; without this test the error would land at the
          // start of the next row.
          if (x < w - 1) {
            e_at(x + 1, y) += 7 * e;
            if (y < h - 1) e_at(x + 1, y + 1) += e;
          }
          // Column 0 skips the pixel straight below as well as the missing one to its left, so 8
          // of the 16 shares are dropped there. The comparison is exact, so this must match the
          // library.
          if (x > 0 && y < h - 1) {
            e_at(x - 1, y + 1) += 3 * e;
            e_at(x, y + 1) += 5 * e;
          }
          expect |= guint32(v >> (8 - prec[c])) << shift[c];
        }
        ASSERT_EQ(img.pixel(x, y), expect) << f.depth << " at " << x << "," << y;
      }
  }
}

}  // namespace
