// Filling clone dabs without a paint core: the source clipped to its
// drawable, patterns at negative places, colour conversion into indexed.
#include <string>
#include <vector>

#include "model/drawable.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "paint/ops/clone.h"
#include "pixel/pixel_region.h"
#include "pixel/temp_buf.h"
#include "pixel/tile.h"
#include "resources/patterns.h"
#include "tests/support/kesp_test.h"
#include "tests/support/pixel_access.h"

namespace {

using pixel_access::Bytes;
namespace px = pixel_access;

// Fills clone canvases from a source drawable or a pattern and checks the bytes, without running
// any brush stroke. For a drawable source, clone_source_rect first clips the canvas, shifted by
// the offset, to the source; a pixel region over that rectangle then feeds clone_fill_from_source.
// Patterns need no clipping because they repeat, so clone_fill_from_pattern takes the canvas
// directly. Images made by the layer helper belong to the fixture, while canvases and pattern
// masks are freed by the tests.
class CloneFillTest : public KespTest {
 protected:
  void TearDown() override {
    for (KespImage* i : images) qimage_delete(i);
    EXPECT_EQ(tile_lock_balance(), 0);
    KespTest::TearDown();
  }
  KespDrawable* layer(int w, int h, int base, int type) {
    // Each layer gets an image of its own, so source and destination never share one; the base
    // type passed must suit the layer type.
    KespImage* image = qimage_new(w, h, base);
    images.push_back(image);
    KespLayer* l = layer_new(image, w, h, type, "L", 255, 0);
    kesp_image_add_layer(image, l, -1);
    return KESP_DRAWABLE(l);
  }
  // Canvas pixel (x, y) in drawable coordinates.
  static Bytes at(TempBuf* c, int x, int y) {
    // The canvas stores its own place, which is subtracted before indexing. On a canvas 10 wide at
    // (20, 5), pixel (23, 6) is entry 13, or byte 52 at 4 bytes per pixel.
    const guchar* p = temp_buf_data(c) + (size_t(y - c->y) * c->width + (x - c->x)) * c->bytes;
    return Bytes(p, p + c->bytes);
  }
  std::vector<KespImage*> images;
};

TEST_F(CloneFillTest, ASourceHalfOutsideLeavesThatHalfTransparent) {
  KespDrawable* src = layer(20, 20, RGB, RGB_GIMAGE);
  // Red encodes the column and green the row, so a misplaced pixel shows where it came from. The
  // highest value is 190, which fits a byte.
  px::fill_fn(src->tiles, [](int x, int y, int c) { return guchar(c == 0 ? x * 10 : c == 1 ? y * 10 : 7); });
  KespDrawable* dest = layer(40, 40, RGB, RGBA_GIMAGE);
  // A 10 x 10 canvas at (20, 5) with offset (-15, 0): source columns 5..14
  // are inside; with offset (-25, 0) columns -5..4, half outside.
  for (int offset : {-15, -25}) {
    SCOPED_TRACE(offset);
    TempBuf* canvas = temp_buf_new(10, 10, 4, 20, 5, nullptr);
    int x1, y1, x2, y2;
    ASSERT_TRUE(clone_source_rect(canvas, src, offset, 0, &x1, &y1, &x2, &y2));
    PixelRegion pr;
    pixel_region_init(&pr, src->tiles, x1, y1, x2 - x1, y2 - y1, false);
    // The clipped corner is passed along so that the fill can tell where the region lands: at
    // offset -25, source column 0 belongs at canvas x = 25.
    clone_fill_from_source(dest, src, &pr, canvas, offset, 0, x1, y1);
    for (int y = 5; y < 15; y++)
      for (int x = 20; x < 30; x++) {
        const int sx = x + offset;
        // Columns left of the source must be fully zero, alpha included. At offset -25, x = 27
        // reads column 2 and expects red 20.
        const Bytes want = sx < 0 ? Bytes{0, 0, 0, 0} : Bytes{guchar(sx * 10), guchar(y * 10), 7, 255};
        ASSERT_EQ(at(canvas, x, y), want) << x << "," << y;
      }
    temp_buf_free(canvas);
  }
  // Wholly outside: nothing to take.
  TempBuf* canvas = temp_buf_new(10, 10, 4, 0, 0, nullptr);
  int x1, y1, x2, y2;
  // The first offset shifts the canvas to columns 25 to 34, past the width of 20; the second
  // shifts it to rows -10 to -1.
  EXPECT_FALSE(clone_source_rect(canvas, src, 25, 0, &x1, &y1, &x2, &y2));
  EXPECT_FALSE(clone_source_rect(canvas, src, 0, -10, &x1, &y1, &x2, &y2));
  temp_buf_free(canvas);
}

TEST_F(CloneFillTest, RGBOntoIndexedTakesTheNearestEntry) {
  KespDrawable* src = layer(4, 1, RGB, RGBA_GIMAGE);
  px::write_rect(src->tiles, 0, 0, 4, 1, {250, 5, 5, 255, 10, 240, 20, 128, 0, 0, 0, 0, 120, 120, 130, 255});
  KespDrawable* dest = layer(4, 1, INDEXED, INDEXED_GIMAGE);
  KespImage* im = kesp_drawable_qimage(dest);
  const guchar cmap[] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 128, 128, 128};
  // A colour map has room for 256 entries of three bytes, though just four are used here.
  if (!im->cmap) im->cmap = g_new0(guchar, 768);
  std::copy(cmap, cmap + sizeof cmap, im->cmap);
  im->num_cols = 4;
  // Two bytes per pixel: the palette index, then alpha.
  TempBuf* canvas = temp_buf_new(4, 1, 2, 0, 0, nullptr);
  int x1, y1, x2, y2;
  ASSERT_TRUE(clone_source_rect(canvas, src, 0, 0, &x1, &y1, &x2, &y2));
  PixelRegion pr;
  pixel_region_init(&pr, src->tiles, x1, y1, x2 - x1, y2 - y1, false);
  clone_fill_from_source(dest, src, &pr, canvas, 0, 0, x1, y1);
  // Alpha passes through unchanged, even 128 and 0, while colours turn into indices. The last
  // pixel, (120, 120, 130), is nearest to entry 3 at 128 gray.
  EXPECT_EQ(Bytes(temp_buf_data(canvas), temp_buf_data(canvas) + 8), (Bytes{1, 255, 2, 128, 0, 0, 3, 255}));
  temp_buf_free(canvas);
}

TEST_F(CloneFillTest, PatternsWrapAtNegativePlaces) {
  Pattern pat{};
  pat.mask = temp_buf_new(3, 2, 3, 0, 0, nullptr);
  for (int i = 0; i < 18; i++) temp_buf_data(pat.mask)[i] = guchar(i * 10);
  KespDrawable* dest = layer(30, 30, RGB, RGB_GIMAGE);
  struct Case {
    int cx, cy, ox, oy;
  } cases[] = {{0, 0, 0, 0}, {2, 3, -7, -11}, {10, 10, -13, -12}, {4, 1, 5, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ox) + "," + std::to_string(c.oy));
    TempBuf* canvas = temp_buf_new(7, 5, 4, c.cx, c.cy, nullptr);
    clone_fill_from_pattern(dest, &pat, canvas, c.ox, c.oy);
    for (int y = c.cy; y < c.cy + 5; y++)
      for (int x = c.cx; x < c.cx + 7; x++) {
        // The % operator keeps the sign of a negative operand, so the divisor is added and the
        // remainder taken again. For x = 2 and an offset of -7, -5 % 3 is -2, which becomes column
        // 1.
        const int px_ = (((x + c.ox) % 3) + 3) % 3, py_ = (((y + c.oy) % 2) + 2) % 2;
        const guchar* p = temp_buf_data(pat.mask) + (py_ * 3 + px_) * 3;
        ASSERT_EQ(at(canvas, x, y), (Bytes{p[0], p[1], p[2], 255})) << x << "," << y;
      }
    temp_buf_free(canvas);
  }
  // A gray pattern onto RGB.
  Pattern gray{};
  gray.mask = temp_buf_new(2, 1, 1, 0, 0, nullptr);
  temp_buf_data(gray.mask)[0] = 40;
  temp_buf_data(gray.mask)[1] = 90;
  TempBuf* canvas = temp_buf_new(3, 1, 4, 0, 0, nullptr);
  // An offset of -1 starts one pixel left of the pattern, which wraps to its last column, so the
  // result runs 90, 40, 90.
  clone_fill_from_pattern(dest, &gray, canvas, -1, 0);
  EXPECT_EQ(Bytes(temp_buf_data(canvas), temp_buf_data(canvas) + 12), (Bytes{90, 90, 90, 255, 40, 40, 40, 255, 90, 90, 90, 255}));
  temp_buf_free(canvas);
  temp_buf_free(gray.mask);
  temp_buf_free(pat.mask);
}

TEST_F(CloneFillTest, APatternSwappedOutIsReadBack) {
  Pattern pat{};
  pat.mask = temp_buf_new(2, 1, 3, 0, 0, nullptr);
  const Bytes pixels{10, 20, 30, 40, 50, 60};
  memcpy(temp_buf_data(pat.mask), pixels.data(), pixels.size());
  temp_buf_swap(pat.mask);
  // Makes sure the pixels really are swapped out; otherwise the fill would find them in memory and
  // the read-back would go untested.
  ASSERT_TRUE(pat.mask->swapped);
  KespDrawable* dest = layer(8, 8, RGB, RGB_GIMAGE);
  TempBuf* canvas = temp_buf_new(2, 1, 4, 0, 0, nullptr);
  clone_fill_from_pattern(dest, &pat, canvas, 0, 0);
  EXPECT_EQ(Bytes(temp_buf_data(canvas), temp_buf_data(canvas) + 8),
            (Bytes{10, 20, 30, 255, 40, 50, 60, 255}));
  temp_buf_free(canvas);
  temp_buf_free(pat.mask);
}

}  // namespace
