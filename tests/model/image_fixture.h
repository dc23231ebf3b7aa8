// Fixtures of the image-level operation tests: images entered into the
// image set and held by the test, and pixel access.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/image_stacks.h"
#include "model/floating_sel.h"
#include "tests/support/model_recorder.h"
#include "pixel/pixel_region.h"
#include "tests/support/kesp_test.h"

namespace image_test {

using Bytes = std::vector<guchar>;

inline void put(TileManager* tm, int x, int y, const Bytes& px) {
  PixelRegion pr;
  pixel_region_init(&pr, tm, 0, 0, tm->width, tm->height, true);
  pixel_region_set_row(&pr, x, y, 1, px.data());
}
inline Bytes get(TileManager* tm, int x, int y) {
  Bytes px(tm->bpp);
  PixelRegion pr;
  pixel_region_init(&pr, tm, 0, 0, tm->width, tm->height, false);
  pixel_region_get_row(&pr, x, y, 1, px.data(), 1);
  return px;
}
inline void put(KespDrawable* d, int x, int y, const Bytes& px) { put(d->tiles, x, y, px); }
inline Bytes get(KespDrawable* d, int x, int y) { return get(d->tiles, x, y); }

inline void fill_rect(TileManager* tm, int x, int y, int w, int h, const Bytes& px) {
  PixelRegion pr;
  pixel_region_init(&pr, tm, x, y, w, h, true);
  std::vector<guchar> row;
  for (int i = 0; i < w; i++) row.insert(row.end(), px.begin(), px.end());
  for (int j = 0; j < h; j++) pixel_region_set_row(&pr, x, y + j, w, row.data());
}
inline void fill_rect(KespDrawable* d, int x, int y, int w, int h, const Bytes& px) {
  fill_rect(d->tiles, x, y, w, h, px);
  if (KESP_IS_CHANNEL(d)) channel_pixels_changed(KESP_CHANNEL(d));
}
// Every pixel of the drawable, row by row.
inline Bytes all_pixels(TileManager* tm) {
  Bytes out(size_t(tm->width) * tm->height * tm->bpp);
  PixelRegion pr;
  pixel_region_init(&pr, tm, 0, 0, tm->width, tm->height, false);
  for (int y = 0; y < tm->height; y++)
    pixel_region_get_row(&pr, 0, y, tm->width, out.data() + size_t(y) * tm->width * tm->bpp, 1);
  return out;
}

class ImageTest : public KespTest {
 protected:
  static void SetUpTestSuite() {
    if (!image_set) image_set_init();
  }
  void SetUp() override {
    KespTest::SetUp();
    kesp_model_recorder_install();
  }
  void TearDown() override {
    for (KespImage* image : images_) qimage_delete(image);
    images_.clear();
    KespTest::TearDown();
  }
  // An image held by the test (as a display would hold it).
  KespImage* image(int w, int h, int type = RGB) {
    KespImage* im = qimage_new(w, h, type);
    im->ref_count++;
    images_.push_back(im);
    return im;
  }
  void release(KespImage* im) {
    std::erase(images_, im);
    qimage_delete(im);
  }
  std::vector<KespImage*> images_;
};

}  // namespace image_test
