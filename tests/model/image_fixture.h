// Fixtures of the image-level operation tests: images entered into the
// image set and held by the test, and pixel access on the shared helper of
// tests/support/pixel_access.h.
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
#include "tests/support/pixel_access.h"

namespace image_test {

using Bytes = pixel_access::Bytes;

inline void put(TileManager* tm, int x, int y, const Bytes& px) {
  pixel_access::write_pixel(tm, x, y, px);
}
inline Bytes get(TileManager* tm, int x, int y) { return pixel_access::read_pixel(tm, x, y); }
inline void put(KespDrawable* d, int x, int y, const Bytes& px) { put(d->tiles, x, y, px); }
inline Bytes get(KespDrawable* d, int x, int y) { return get(d->tiles, x, y); }

inline void fill_rect(TileManager* tm, int x, int y, int w, int h, const Bytes& px) {
  pixel_access::fill_rect(tm, x, y, w, h, px);
}
// A channel written behind its caches' back is told so.
inline void fill_rect(KespDrawable* d, int x, int y, int w, int h, const Bytes& px) {
  fill_rect(d->tiles, x, y, w, h, px);
  if (KESP_IS_CHANNEL(d)) channel_pixels_changed(KESP_CHANNEL(d));
}
// Every pixel of the manager, row-major.
inline Bytes all_pixels(TileManager* tm) { return pixel_access::read_all(tm); }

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
