// The floating selections the editor can make, as one table for the file
// formats' round trips: in an RGB, a gray and an indexed image, each layer
// type that may float there (the image's own two, and gray with alpha over a
// channel or a layer mask) over a layer without alpha, a layer with alpha,
// a channel and a layer mask, attached as the procedures attach a layer,
// and what a paste makes over each of them (the tools' floats).
//
// The pixels come in 16-pixel squares of one value, which a JPEG member
// keeps within a few levels. Built through the image model; the image is
// the caller's.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/support/pixel_access.h"
#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/floating_sel.h"
#include "model/global_edit.h"
#include "model/image_mask.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"

namespace floating_cases {

enum Target { BOTTOM, TOP, CHANNEL, MASK };
enum Way { ATTACHED, PASTED };

struct Case {
  int base;  // RGB, GRAY or INDEXED
  int type;  // of the attached layer; a paste makes its own
  Target target;
  Way way;
};

inline std::string name(const Case& c) {
  static const char* const types[] = {"RGB", "RGBA", "GRAY", "GRAYA", "INDEXED", "INDEXEDA"};
  static const char* const targets[] = {"a layer", "a layer with alpha", "a channel",
                                        "a layer mask"};
  const std::string what = c.way == PASTED ? std::string("a paste") : types[c.type];
  return what + " over " + targets[c.target] + " in the " + types[c.base * 2] + " image";
}

// Indexed images have no layer masks.
inline const std::vector<Case>& all() {
  static const std::vector<Case> cases = {
      {RGB, RGB_GIMAGE, BOTTOM, ATTACHED},          {RGB, RGB_GIMAGE, TOP, ATTACHED},
      {RGB, RGB_GIMAGE, CHANNEL, ATTACHED},         {RGB, RGB_GIMAGE, MASK, ATTACHED},
      {RGB, RGBA_GIMAGE, BOTTOM, ATTACHED},         {RGB, RGBA_GIMAGE, TOP, ATTACHED},
      {RGB, RGBA_GIMAGE, CHANNEL, ATTACHED},        {RGB, RGBA_GIMAGE, MASK, ATTACHED},
      {RGB, GRAYA_GIMAGE, CHANNEL, ATTACHED},       {RGB, GRAYA_GIMAGE, MASK, ATTACHED},
      {GRAY, GRAY_GIMAGE, BOTTOM, ATTACHED},        {GRAY, GRAY_GIMAGE, TOP, ATTACHED},
      {GRAY, GRAY_GIMAGE, CHANNEL, ATTACHED},       {GRAY, GRAY_GIMAGE, MASK, ATTACHED},
      {GRAY, GRAYA_GIMAGE, BOTTOM, ATTACHED},       {GRAY, GRAYA_GIMAGE, TOP, ATTACHED},
      {GRAY, GRAYA_GIMAGE, CHANNEL, ATTACHED},      {GRAY, GRAYA_GIMAGE, MASK, ATTACHED},
      {INDEXED, INDEXED_GIMAGE, BOTTOM, ATTACHED},  {INDEXED, INDEXED_GIMAGE, TOP, ATTACHED},
      {INDEXED, INDEXED_GIMAGE, CHANNEL, ATTACHED}, {INDEXED, INDEXEDA_GIMAGE, BOTTOM, ATTACHED},
      {INDEXED, INDEXEDA_GIMAGE, TOP, ATTACHED},    {INDEXED, INDEXEDA_GIMAGE, CHANNEL, ATTACHED},
      {INDEXED, GRAYA_GIMAGE, CHANNEL, ATTACHED},
      {RGB, 0, BOTTOM, PASTED},                     {RGB, 0, TOP, PASTED},
      {RGB, 0, CHANNEL, PASTED},                    {RGB, 0, MASK, PASTED},
      {GRAY, 0, BOTTOM, PASTED},                    {GRAY, 0, TOP, PASTED},
      {GRAY, 0, CHANNEL, PASTED},                   {GRAY, 0, MASK, PASTED},
      {INDEXED, 0, BOTTOM, PASTED},                 {INDEXED, 0, TOP, PASTED},
      {INDEXED, 0, CHANNEL, PASTED},
  };
  return cases;
}

// Byte c of a pixel at (x, y) of a drawable of the type: squares of 16
// alternating between two values (colour indices 3 and 4 of the colormap
// below), a distinct value per byte, and an alpha of 255 on the left half
// of the float and 128 elsewhere.
inline guchar pixel(int type, int x, int y, int c, int seed) {
  const int square = (x / 16 + y / 16 + seed) % 2;
  const int bytes = type / 2 == RGB ? 3 : 1;
  if (c == bytes) return guchar(x < 16 ? 255 : 128);
  if (type / 2 == INDEXED) return guchar(3 + square);
  return guchar(40 + 100 * square + 30 * c + 10 * seed);
}

inline void fill(KespDrawable* d, int seed) {
  const int type = d->type;
  pixel_access::fill_fn(d->tiles, [=](int x, int y, int c) { return pixel(type, x, y, c, seed); });
  if (KESP_IS_CHANNEL(d)) channel_pixels_changed(KESP_CHANNEL(d));
}

// The floating selection's position when attached; a paste lies centred
// on the selection (kSelection, inside every target).
constexpr int kFloatX = 5, kFloatY = 3;
constexpr int kSelection[4] = {10, 8, 16, 8};

// Into the empty image of c.base (40 x 30): "Bottom" (40 x 30, no alpha),
// "Top" (24 x 16 at (8, 6), with alpha, linked; with the mask "Top mask"
// unless indexed), the channel "Spot"; then the floating selection over the
// case's target. The floating layer, or null when it could not be made.
inline KespLayer* build(KespImage* im, const Case& c) {
  if (c.base == INDEXED) {
    g_free(im->cmap);
    im->cmap = g_new0(guchar, COLORMAP_SIZE);
    for (int i = 0; i < 16 * 3; i++) im->cmap[i] = guchar(i * 5 + (i % 3) * 60);
    im->num_cols = 16;
  }
  KespLayer* bottom = layer_new(im, 40, 30, c.base * 2, "Bottom", 255, 0);
  kesp_image_add_layer(im, bottom, 0);
  fill(KESP_DRAWABLE(bottom), 0);
  KespLayer* top = layer_new(im, 24, 16, c.base * 2 + 1, "Top", 200, 0);
  KESP_DRAWABLE(top)->offset_x = 8;
  KESP_DRAWABLE(top)->offset_y = 6;
  top->linked = TRUE;
  kesp_image_add_layer(im, top, 0);
  fill(KESP_DRAWABLE(top), 1);
  KespLayerMask* mask = nullptr;
  if (c.base != INDEXED) {
    mask = layer_add_mask(top, layer_create_mask(top, WHITE_MASK));
    fill(KESP_DRAWABLE(mask), 1);
  }
  const guchar red[3] = {255, 0, 0};
  KespChannel* spot = channel_new(im, 40, 30, "Spot", 128, red);
  kesp_image_add_channel(im, spot, 0);
  fill(KESP_DRAWABLE(spot), 0);
  KespDrawable* target = c.target == BOTTOM  ? KESP_DRAWABLE(bottom)
                         : c.target == TOP   ? KESP_DRAWABLE(top)
                         : c.target == MASK  ? KESP_DRAWABLE(mask)
                                             : KESP_DRAWABLE(spot);
  if (!target) return nullptr;
  if (c.way == PASTED) {
    channel_combine_rect(kesp_image_get_mask(im), REPLACE, kSelection[0], kSelection[1],
                         kSelection[2], kSelection[3]);
    return edit_paste(im, target, edit_copy(im, target), FALSE);
  }
  KespLayer* f = layer_new(im, 32, 16, c.type, "Floating", 255, 0);
  KESP_DRAWABLE(f)->offset_x = kFloatX;
  KESP_DRAWABLE(f)->offset_y = kFloatY;
  fill(KESP_DRAWABLE(f), 1);
  return floating_sel_attach(f, target) ? f : nullptr;
}

}  // namespace floating_cases
