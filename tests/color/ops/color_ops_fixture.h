// The fixture of the colour engine's tests over the image model: images
// with one layer of known pixels, selections drawn straight into the mask,
// and the undo history measured from an empty start. No display: the
// model's ports record what is asked of the windows.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "model/channel.h"
#include "model/image_stacks.h"
#include "model/undo.h"
#include "tests/model/drawable_fixture.h"

namespace color_test {

using Bytes = std::vector<guchar>;
using drawable_test::pixel_at;
using drawable_test::pixels;
using drawable_test::put_pixel;
using drawable_test::read_all;
using drawable_test::write_all;

class ColorOpsTest : public drawable_test::ModelFixture {
 protected:
  // An image of w × h with one layer of the type filled with seeded random
  // bytes (opaque alpha when it has alpha), at offsets (x, y). The undo
  // history and the record of port calls start empty.
  KespDrawable* layer_image(int w, int h, int type, int x = 0, int y = 0, int iw = 0,
                            int ih = 0) {
    const int base = type >= INDEXED_GIMAGE ? INDEXED : type >= GRAY_GIMAGE ? GRAY : RGB;
    image_ = image(iw ? iw : w, ih ? ih : h, base);
    KespLayer* layer = layer_new(image_, w, h, type, "L", 255, 0);
    KespDrawable* d = KESP_DRAWABLE(layer);
    d->offset_x = x;
    d->offset_y = y;
    std::mt19937 rng(unsigned(w * 31 + h * 7 + type));
    Bytes px = drawable_test::random_bytes(rng, size_t(w) * h * d->bytes);
    if (d->has_alpha)
      for (size_t i = d->bytes - 1; i < px.size(); i += d->bytes) px[i] = 255;
    write_all(d->tiles, px);
    kesp_image_add_layer(image_, layer, -1);
    undo_free(image_);
    kesp_service_calls_clear();
    return d;
  }
  // Sets mask bytes of the image's selection over an image rectangle.
  void select(int x, int y, int w, int h, guchar value = 255) {
    KespChannel* mask = kesp_image_get_mask(image_);
    PixelRegion pr;
    pixel_region_init(&pr, KESP_DRAWABLE(mask)->tiles, x, y, w, h, true);
    Bytes row(w, value);
    for (int j = 0; j < h; j++) pixel_region_set_row(&pr, x, y + j, w, row.data());
    channel_invalidate_bounds(mask);
  }
  int undo_depth() const { return int(g_slist_length(image_->undo_stack)); }

  KespImage* image_ = nullptr;
};

// The bytes of pixel (x, y) of a row-major pixel array w wide.
inline Bytes pixel_of(const Bytes& all, int w, int bytes, int x, int y) {
  auto p = all.begin() + (size_t(y) * w + x) * bytes;
  return Bytes(p, p + bytes);
}

}  // namespace color_test
