// Selection by colour: the value of one pixel, the masks of gray, RGBA and
// indexed drawables and of the composite, where they land in the
// selection, and the preview's size and step.
#include <string>
#include <vector>

#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/image_mask.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/undo.h"
#include "pixel/tile.h"
#include "tests/support/kesp_test.h"
#include "tests/support/pixel_access.h"
#include "tools/select/by_color.h"
#include "tools/select/select_ops.h"

namespace {

using pixel_access::Bytes;

// Expected values fall in a straight line beyond the threshold: with antialiasing and threshold
// 15, each further step of difference costs 34. So 20 gives 255 - 5 * 34 = 85, 22 gives 255 - 7 *
// 34 = 17, and 23 would go below zero and gives 0. Without antialiasing the value drops from 255
// to 0 at threshold + 1.
TEST(ByColorPixelValue, Table) {
  const guchar colour[3] = {100, 100, 100};
  struct Case {
    int d, threshold;
    gboolean aa;
    int expect;
  } cases[] = {
      {15, 15, TRUE, 255}, {20, 15, TRUE, 85}, {22, 15, TRUE, 17}, {23, 15, TRUE, 0},
      {15, 15, FALSE, 255}, {16, 15, FALSE, 0},
      // Threshold 0: exact matches only, with or without antialiasing.
      {0, 0, TRUE, 255}, {1, 0, TRUE, 0}, {0, 0, FALSE, 255}, {1, 0, FALSE, 0},
  };
  for (const Case& c : cases) {
    // The difference in the last compared byte, above and below.
    for (int sign : {1, -1}) {
      // The largest d is 23, so the byte stays within 77 to 123 and the cast never wraps.
      const guchar px[3] = {100, 100, guchar(100 + sign * c.d)};
      EXPECT_EQ(by_color_pixel_value(colour, px, c.aa, c.threshold, 3, FALSE), c.expect)
          << "d " << sign * c.d << " t " << c.threshold << " aa " << c.aa;
    }
  }
}

TEST(ByColorPixelValue, AlphaIsNotComparedAndTransparentNeverSelected) {
  const guchar colour[4] = {10, 20, 30, 255};
  const guchar half[4] = {10, 20, 30, 1};
  const guchar clear[4] = {10, 20, 30, 0};
  // The alphas 255 and 1 differ by 254, yet threshold 0 still selects the pixel. The next check is
  // the opposite extreme: equal colour and threshold 255, but alpha 0 wins.
  EXPECT_EQ(by_color_pixel_value(colour, half, FALSE, 0, 4, TRUE), 255);
  EXPECT_EQ(by_color_pixel_value(colour, clear, TRUE, 255, 4, TRUE), 0);
  // Gray with alpha: one compared byte.
  const guchar gray[2] = {50, 255}, gpx[2] = {60, 7};
  // The gray bytes differ by exactly 10, so thresholds 10 and 9 lie on either side of the limit.
  EXPECT_EQ(by_color_pixel_value(gray, gpx, FALSE, 10, 2, TRUE), 255);
  EXPECT_EQ(by_color_pixel_value(gray, gpx, FALSE, 9, 2, TRUE), 0);
}

class ByColorTest : public KespTest {
 protected:
  void TearDown() override {
    // A test that deletes its image early must set the pointer to null, or this would delete it a
    // second time. The lock balance is read after the delete so that it covers that work too.
    if (image) qimage_delete(image);
    EXPECT_EQ(tile_lock_balance(), 0);
    KespTest::TearDown();
  }
  // Adds a layer with the given pixels, row by row, at offset (ox, oy). The first call also makes
  // the image, of size iw by ih or, where these are 0, of the layer's size; once an image exists,
  // base, iw and ih have no effect.
  KespLayer* add(int base, int type, int w, int h, int ox, int oy, const Bytes& px, int iw = 0,
                 int ih = 0) {
    if (!image) image = qimage_new(iw ? iw : w, ih ? ih : h, base);
    KespLayer* layer = layer_new(image, w, h, type, "L", 255, 0);
    KESP_DRAWABLE(layer)->offset_x = ox;
    KESP_DRAWABLE(layer)->offset_y = oy;
    kesp_image_add_layer(image, layer, -1);
    pixel_access::write_rect(KESP_DRAWABLE(layer)->tiles, 0, 0, w, h, px);
    return layer;
  }
  // Reads a channel row by row at its own size, so it serves layer-sized masks as well as the
  // image's selection.
  static std::vector<int> values(KespChannel* m) {
    std::vector<int> v;
    KespDrawable* d = KESP_DRAWABLE(m);
    for (int y = 0; y < d->height; y++)
      for (int x = 0; x < d->width; x++) v.push_back(channel_value(m, x, y));
    return v;
  }
  KespImage* image = nullptr;
};

TEST_F(ByColorTest, GrayRgbaAndIndexedMasks) {
  const guchar gray_ref[1] = {100};
  KespLayer* g = add(GRAY, GRAY_GIMAGE, 4, 1, 0, 0, {100, 115, 120, 200});
  // The differences are 0, 15, 20 and 100 against threshold 15. The caller deletes the returned
  // mask.
  KespChannel* m = by_color_select_mask(image, KESP_DRAWABLE(g), gray_ref, TRUE, 15, FALSE);
  EXPECT_EQ(values(m), (std::vector<int>{255, 255, 85, 0}));
  channel_delete(m);
  qimage_delete(image);
  image = nullptr;

  // RGBA: alpha is not compared, a transparent pixel of the very colour is
  // never selected.
  const guchar rgb_ref[3] = {10, 20, 30};
  // The third pixel is opaque but its green is 20 off, over the threshold of 15.
  KespLayer* r = add(RGB, RGBA_GIMAGE, 3, 1, 0, 0,
                     {10, 20, 30, 9, 10, 20, 30, 0, 10, 40, 30, 255});
  m = by_color_select_mask(image, KESP_DRAWABLE(r), rgb_ref, FALSE, 15, FALSE);
  EXPECT_EQ(values(m), (std::vector<int>{255, 0, 0}));
  channel_delete(m);
  qimage_delete(image);
  image = nullptr;

  // Indexed: the colormap's colours are compared, not the indices.
  image = qimage_new(3, 1, INDEXED);
  // Room for 256 colours of three bytes; the test fills only the first three.
  if (!image->cmap) image->cmap = static_cast<guchar*>(g_malloc0(768));
  image->num_cols = 3;
  const guchar map[9] = {10, 20, 30, 200, 200, 200, 12, 22, 28};
  memcpy(image->cmap, map, 9);
  KespLayer* ix = add(INDEXED, INDEXEDA_GIMAGE, 3, 1, 0, 0, {0, 255, 1, 255, 2, 0});
  m = by_color_select_mask(image, KESP_DRAWABLE(ix), rgb_ref, FALSE, 2, FALSE);
  EXPECT_EQ(values(m), (std::vector<int>{255, 0, 0}));  // entry 2 is near but transparent
  channel_delete(m);
  // Entry 2 is off by 2 in each of the three bytes, 6 in total, and threshold 2 accepts it once
  // opaque: the bytes are compared singly, not summed.
  pixel_access::write_pixel(KESP_DRAWABLE(ix)->tiles, 2, 0, {2, 255});
  m = by_color_select_mask(image, KESP_DRAWABLE(ix), rgb_ref, FALSE, 2, FALSE);
  EXPECT_EQ(values(m), (std::vector<int>{255, 0, 255}));
  channel_delete(m);
}

// Merged masks have the image's size and land at (0, 0); the others have
// the layer's and land at its offsets.
TEST_F(ByColorTest, MergedAtTheOriginOthersAtTheOffsets) {
  const guchar ref[1] = {200};
  KespLayer* l = add(GRAY, GRAY_GIMAGE, 2, 2, 2, 1, {200, 200, 200, 200}, 5, 3);
  KespChannel* m = by_color_select_mask(image, KESP_DRAWABLE(l), ref, FALSE, 0, TRUE);
  EXPECT_EQ(KESP_DRAWABLE(m)->width, 5);
  EXPECT_EQ(KESP_DRAWABLE(m)->height, 3);
  channel_delete(m);

  by_color_select(image, KESP_DRAWABLE(l), ref, 0, REPLACE, FALSE, FALSE, 0, FALSE);
  // This pointer is read again after the later selections and the undo, so the test relies on the
  // selection channel being changed in place.
  KespChannel* sel = kesp_image_get_mask(image);
  const std::vector<int> at_offsets = {0, 0, 0,   0,   0,  //
                                       0, 0, 255, 255, 0,  //
                                       0, 0, 255, 255, 0};
  EXPECT_EQ(values(sel), at_offsets);
  by_color_select(image, KESP_DRAWABLE(l), ref, 0, REPLACE, FALSE, FALSE, 0, TRUE);
  EXPECT_EQ(values(sel), at_offsets);  // the composite has the layer at its offsets too

  // Subtracting is one undo step.
  by_color_select(image, KESP_DRAWABLE(l), ref, 0, SUB, FALSE, FALSE, 0, FALSE);
  EXPECT_TRUE(qimage_mask_is_empty(image));
  // One pop must bring back the whole selection.
  ASSERT_TRUE(undo_pop(image));
  EXPECT_EQ(values(sel), at_offsets);
  // Without a drawable nothing happens.
  by_color_select(image, nullptr, ref, 0, REPLACE, FALSE, FALSE, 0, FALSE);
  // The call asked for REPLACE, so clearing the selection before looking at the drawable would
  // show here.
  EXPECT_EQ(values(sel), at_offsets);
}

// Held modifiers override the operation passed in, which counts only when neither is down.
TEST(ByColorOperation, Modifiers) {
  EXPECT_EQ(by_color_operation(0, REPLACE), REPLACE);
  EXPECT_EQ(by_color_operation(0, SUB), SUB);
  EXPECT_EQ(by_color_operation(GDK_SHIFT_MASK, REPLACE), ADD);
  EXPECT_EQ(by_color_operation(GDK_CONTROL_MASK, ADD), SUB);
  EXPECT_EQ(by_color_operation(GDK_SHIFT_MASK | GDK_CONTROL_MASK, ADD), INTERSECT);
}

// The longer side is limited to 256 and the other keeps the ratio: 1000x500 becomes 256x128.
// Smaller masks are not enlarged, and exactly 256 counts as unscaled. The steps agree with half
// the reduction, truncated: 3000 / 256 is about 11.7 and gives 5, 1000 / 256 is about 3.9 and
// gives 1.
TEST(ByColorPreview, SizeAndStep) {
  struct Case {
    int mw, mh, w, h;
    gboolean scaled;
    int step;
  } cases[] = {
      {1000, 500, 256, 128, TRUE, 1},
      {3000, 3000, 256, 256, TRUE, 5},
      {200, 100, 200, 100, FALSE, 1},
      {500, 1000, 128, 256, TRUE, 1},
      {256, 256, 256, 256, FALSE, 1},
  };
  for (const Case& c : cases) {
    int w, h;
    gboolean scaled;
    by_color_preview_size(c.mw, c.mh, &w, &h, &scaled);
    EXPECT_EQ(w, c.w) << c.mw << "x" << c.mh;
    EXPECT_EQ(h, c.h) << c.mw << "x" << c.mh;
    EXPECT_EQ(scaled, c.scaled) << c.mw << "x" << c.mh;
    // The step is checked for scaled previews only; the 1 in the unscaled rows is not compared.
    if (scaled) {
      EXPECT_EQ(by_color_preview_step(c.mw, c.mh, w, h), c.step) << c.mw << "x" << c.mh;
    }
  }
}

}  // namespace
