// Fixtures of the paint tests: an image with one layer held by the test,
// brushes made from masks written in the test, and a model of the dab
// places that the paint core must reach.
#pragma once

#include <gtest/gtest.h>
#include <math.h>

#include <functional>
#include <vector>

#include "bench/support/model_port.h"
#include "model/drawable.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/undo.h"
#include "paint/paint_core.h"
#include "resources/brush.h"
#include "resources/brushes.h"
#include "resources/palettes.h"
#include "tests/support/kesp_test.h"
#include "tests/support/model_recorder.h"
#include "tests/support/pixel_access.h"

namespace paint_test {

using Bytes = pixel_access::Bytes;

// A brush of the mask (row-major, w × h), held by the caller until
// drop_brush.
inline KespBrush* make_brush(int w, int h, const Bytes& mask, int spacing) {
  auto* brush = KESP_BRUSH(gtk_type_new(kesp_brush_get_type()));
  gtk_object_ref(GTK_OBJECT(brush));
  gtk_object_sink(GTK_OBJECT(brush));
  brush->name = g_strdup("test");
  brush->spacing = spacing;
  brush->mask = mask_buf_new(w, h);
  memcpy(mask_buf_data(brush->mask), mask.data(), mask.size());
  brush->x_axis[0] = w / 2.0;
  brush->x_axis[1] = 0;
  brush->y_axis[0] = 0;
  brush->y_axis[1] = h / 2.0;
  return brush;
}
inline void drop_brush(KespBrush* brush) { gtk_object_unref(GTK_OBJECT(brush)); }

// A w × h mask of one value everywhere.
inline Bytes flat_mask(int w, int h, guchar v) { return Bytes(size_t(w) * h, v); }

// A disc of radius r in a (2r+1)-square mask: 255 inside, a soft ring
// 128 on the edge.
inline Bytes disc_mask(int r) {
  const int n = 2 * r + 1;
  Bytes m(size_t(n) * n, 0);
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) {
      const double d = hypot(x - r, y - r);
      m[size_t(y) * n + x] = d <= r - 1 ? 255 : d <= r ? 128 : 0;
    }
  return m;
}

class PaintTest : public KespTest {
 protected:
  static void SetUpTestSuite() {
    if (!image_set) image_set_init();
  }
  void SetUp() override {
    KespTest::SetUp();
    kesp_model_recorder_install();
    palette_set_default_colors();
    // The model reads the painting colours from the palettes.
    static const ModelContextPort palette = {.foreground = palette_get_foreground,
                                            .background = palette_get_background};
    replace_model_port(&ModelPorts::context, palette);
  }
  void TearDown() override {
    for (KespImage* image : images_) qimage_delete(image);
    images_.clear();
    for (KespBrush* b : brushes_) drop_brush(b);
    brushes_.clear();
    paint_core_cleanup(&non_interactive_paint_core);
    KespTest::TearDown();
  }
  KespImage* image(int w, int h, int base = RGB) {
    KespImage* im = qimage_new(w, h, base);
    im->ref_count++;
    images_.push_back(im);
    return im;
  }
  // A layer of the type filled with px, added to the image and active.
  KespDrawable* layer(KespImage* im, int w, int h, int type, const Bytes& px) {
    KespLayer* l = layer_new(im, w, h, type, "L", 255, 0);
    pixel_access::fill_rect(KESP_DRAWABLE(l)->tiles, 0, 0, w, h, px);
    kesp_image_add_layer(im, l, -1);
    return KESP_DRAWABLE(l);
  }
  // An RGBA image of the size with one layer of px.
  KespDrawable* rgba(int w, int h, const Bytes& px = {255, 255, 255, 255}) {
    return layer(image(w, h), w, h, RGBA_GIMAGE, px);
  }
  KespBrush* brush(int w, int h, const Bytes& mask, int spacing = 25) {
    KespBrush* b = make_brush(w, h, mask, spacing);
    brushes_.push_back(b);
    brushes_set_active(b);
    return b;
  }
  std::vector<KespImage*> images_;
  std::vector<KespBrush*> brushes_;
};

}  // namespace paint_test
