// The clone and convolve strokes of the procedures, without a display, on
// real layers through the paint core.
#include <gtest/gtest.h>

#include <vector>

#include "paint/clone_tool.h"
#include "paint/convolve_tool.h"
#include "resources/patterns.h"
#include "tests/paint/paint_fixture.h"

namespace {

using namespace paint_test;
namespace px = pixel_access;

class CloneStroke : public PaintTest {};

// The brush's sub-pixel mask lets a hard dab's centre through at 252 of
// 255, so colours under a full dab come within a few levels.
::testing::AssertionResult near(const Bytes& got, const Bytes& want) {
  for (size_t i = 0; i < want.size(); i++)
    if (std::abs(int(got[i]) - int(want[i])) > 4)
      return ::testing::AssertionFailure() << "byte " << i << ": " << int(got[i]) << " vs " << int(want[i]);
  return ::testing::AssertionSuccess();
}

TEST_F(CloneStroke, CloningOntoItselfCopiesThePixelsAsTheyWere) {
  KespDrawable* d = rgba(80, 40);
  px::fill_fn(d->tiles, [](int x, int y, int c) { return guchar(c == 3 ? 255 : c == 0 ? x * 3 : y * 5); });
  const Bytes before = px::read_all(d->tiles);
  brush(5, 5, flat_mask(5, 5, 255), 10);
  // Source 10 pixels left of the stroke, which runs right over what it
  // has just painted.
  const double pts[] = {20, 20, 40, 20, 60, 20};
  ASSERT_TRUE(clone_stroke(d, d, IMAGE_CLONE, 10, 20, 3, pts));
  for (int x = 22; x <= 58; x += 4) {
    const Bytes got = px::read_pixel(d->tiles, x, 20);
    EXPECT_TRUE(near(got, {guchar((x - 10) * 3), 100, 100, 255})) << x;
  }
  ASSERT_TRUE(undo_pop(kesp_drawable_qimage(d)));
  EXPECT_EQ(px::read_all(d->tiles), before);
}

TEST_F(CloneStroke, ASourceHalfOutsidePaintsOnlyWhereItHasPixels) {
  KespImage* im = image(40, 40);
  KespDrawable* src = layer(im, 40, 40, RGB_GIMAGE, {10, 20, 30});
  KespDrawable* dest = rgba(40, 40, {200, 200, 200, 255});
  brush(9, 9, flat_mask(9, 9, 255));
  // The dab at (20, 20) reads source columns 16-4 .. 16+4 - 20: x < 0 is
  // outside.
  const double pt[] = {20, 20};
  ASSERT_TRUE(clone_stroke(dest, src, IMAGE_CLONE, 0, 20, 1, pt));
  EXPECT_EQ(px::read_pixel(dest->tiles, 18, 20), (Bytes{200, 200, 200, 255}));
  EXPECT_TRUE(near(px::read_pixel(dest->tiles, 22, 20), {10, 20, 30, 255}));
}

TEST_F(CloneStroke, APatternStrokeIgnoresTheSourceDrawable) {
  auto* p = g_new0(Pattern, 1);
  p->name = g_strdup("two");
  p->mask = temp_buf_new(2, 1, 3, 0, 0, nullptr);
  const guchar pix[] = {255, 0, 0, 0, 0, 255};
  std::copy(pix, pix + 6, temp_buf_data(p->mask));
  patterns_list = g_slist_append(patterns_list, p);
  patterns_set_active(p);
  KespDrawable* dest = rgba(30, 30, {9, 9, 9, 255});
  brush(7, 7, flat_mask(7, 7, 255));
  const double pt[] = {15, 15};
  ASSERT_TRUE(clone_stroke(dest, nullptr, PATTERN_CLONE, 16, 15, 1, pt));
  // Offset 1: column x shows pattern column (x + 1) mod 2.
  EXPECT_TRUE(near(px::read_pixel(dest->tiles, 14, 15), {0, 0, 255, 255}));
  EXPECT_TRUE(near(px::read_pixel(dest->tiles, 15, 15), {255, 0, 0, 255}));
  patterns_free();
}

TEST_F(CloneStroke, ADestroyedSourceIsForgotten) {
  KespImage* other = qimage_new(10, 10, RGB);
  KespLayer* l = layer_new(other, 10, 10, RGB_GIMAGE, "src", 255, 0);
  kesp_image_add_layer(other, l, -1);
  clone_set_src_drawable(KESP_DRAWABLE(l));
  EXPECT_EQ(clone_state().src_drawable, KESP_DRAWABLE(l));
  qimage_delete(other);
  EXPECT_EQ(clone_state().src_drawable, nullptr);
  EXPECT_EQ(clone_state().src_display.get(), nullptr);
}

class ConvolveStroke : public PaintTest {
 protected:
  // A gray layer of 20 with one pixel of 200 at (20, 20), convolved by a
  // one-point stroke there with a hard 11-pixel brush.
  int centre_after(int type, double pressure, int w = 40) {
    KespDrawable* d = layer(image(w, 40), w, 40, GRAY_GIMAGE, {20});
    px::write_pixel(d->tiles, std::min(20, w - 1), 20, {200});
    brush(11, 11, flat_mask(11, 11, 255));
    const double pt[] = {double(std::min(20, w - 1)), 20};
    EXPECT_TRUE(convolve_stroke(d, pressure, type, 1, pt));
    return px::read_pixel(d->tiles, std::min(20, w - 1), 20)[0];
  }
};

TEST_F(ConvolveStroke, ThePenPressureOfAProcedureStrokeIsAHalf) {
  struct Case {
    int type;
    double pressure;
    int centre;  // the kernel's centre weight at rate pressure / 100 x 0.5
    int divisor;
  } cases[] = {{BLUR, 100, 321250, 401250}, {BLUR, 0, 640000, 720000}, {SHARPEN, 100, -2880000, -2800000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pressure);
    const int want = std::clamp((200 * c.centre + 20 * 80000) / c.divisor, 0, 255);
    EXPECT_EQ(centre_after(c.type, c.pressure), want);
  }
}

TEST_F(ConvolveStroke, NarrowAreasAndIndexedDrawablesStayAsTheyWere) {
  EXPECT_EQ(centre_after(BLUR, 100, 4), 200);
  KespImage* im = image(30, 30, INDEXED);
  KespDrawable* d = layer(im, 30, 30, INDEXED_GIMAGE, {3});
  px::write_pixel(d->tiles, 15, 15, {7});
  const Bytes before = px::read_all(d->tiles);
  brush(11, 11, flat_mask(11, 11, 255));
  const double pts[] = {15, 15, 18, 15};
  EXPECT_TRUE(convolve_stroke(d, 100, BLUR, 2, pts));
  EXPECT_EQ(px::read_all(d->tiles), before);
}

}  // namespace
