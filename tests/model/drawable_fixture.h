// Helpers of the selection, layer and projection tests: a fixture with
// images that need no display, and drawable pixel access on the shared
// helper of tests/support/pixel_access.h.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "model/drawable_names.h"
#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/image_projection.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "tests/support/model_recorder.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"
#include "tests/support/kesp_test.h"
#include "tests/support/pixel_access.h"

namespace drawable_test {

using Bytes = pixel_access::Bytes;
using pixel_access::read_all;
using pixel_access::write_all;

inline Bytes pixels(KespDrawable* d) { return read_all(d->tiles); }
inline Bytes pixels(KespChannel* c) { return read_all(KESP_DRAWABLE(c)->tiles); }

// Writes behind the caches' back, as a plug-in's tiles would.
inline void set_pixels(KespChannel* c, const Bytes& px) {
  write_all(KESP_DRAWABLE(c)->tiles, px);
  channel_invalidate_bounds(c);
}

inline Bytes pixel_at(KespDrawable* d, int x, int y) {
  return pixel_access::read_pixel(d->tiles, x, y);
}

inline void put_pixel(KespDrawable* d, int x, int y, const Bytes& px) {
  pixel_access::write_pixel(d->tiles, x, y, px);
}

inline Bytes random_bytes(std::mt19937& rng, size_t n) {
  Bytes b(n);
  std::uniform_int_distribution<int> dist(0, 255);
  for (auto& v : b) v = static_cast<guchar>(dist(rng));
  return b;
}

class ModelFixture : public KespTest {
 protected:
  static void SetUpTestSuite() {
    paint_funcs_setup();
    if (!image_set) image_set_init();
  }
  void SetUp() override {
    KespTest::SetUp();
    kesp_model_recorder_install();
  }
  void TearDown() override {
    for (KespImage* im : images_) qimage_delete(im);
    images_.clear();
    EXPECT_EQ(log_.count(G_LOG_LEVEL_WARNING), 0);
    EXPECT_EQ(log_.count(G_LOG_LEVEL_CRITICAL), 0);
    KespTest::TearDown();
  }
  KespImage* image(int w, int h, int type = RGB) {
    KespImage* im = qimage_new(w, h, type);
    im->ref_count++;  // one holder, like a display
    images_.push_back(im);
    return im;
  }
  // The image takes the reference; the first added is the top layer.
  KespLayer* add_layer(KespImage* im, KespLayer* layer) {
    im->layers = g_slist_append(im->layers, layer_ref(layer));
    drawable_names_added(im, KESP_DRAWABLE(layer));
    return layer;
  }
  KespChannel* add_channel(KespImage* im, KespChannel* channel) {
    im->channels = g_slist_append(im->channels, channel_ref(channel));
    drawable_names_added(im, KESP_DRAWABLE(channel));
    return channel;
  }
  std::vector<KespImage*> images_;
};

}  // namespace drawable_test
