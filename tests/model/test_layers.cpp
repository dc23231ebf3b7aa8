// Layers and layer masks: creation, copies, masks, moving, scaling,
// resizing, outlines, the pick test and previews.
#include <string.h>

#include <functional>

#include "base/intl.h"
#include "model/parasite.h"
#include "tests/model/drawable_fixture.h"
#include "pixel/tile_manager.h"
#include "pixel/pixel_region.h"
#include "model/image_size.h"
#include "model/guides.h"
#include "model/image_projection.h"
#include "model/channel_ops.h"
#include "model/floating_sel.h"
#include "model/undo_types.h"
#include "model/undo.h"
#include "tests/support/undo_levels.h"

namespace {

using namespace drawable_test;

// Drives the layer functions against a 200 × 150 image made anew for each test, and compares
// pixels, offsets, flags and undo records with values worked out by hand or by a second, simpler
// method in the test. Layers from layer() join that image at once, while copies and layers made
// from buffers stay outside it and are deleted by the test. Pixels and offsets are mostly written
// straight into the tiles and the drawable. Where undo records are compared, undo_free comes after
// the set-up, so that only the call under test is counted.
class Layers : public ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    im_ = image(200, 150);
  }
  KespLayer* layer(int w, int h, int type, const char* name = "l") {
    return add_layer(im_, layer_new(im_, w, h, type, name, 255, NORMAL_MODE));
  }
  KespImage* im_;
};

TEST_F(Layers, ZeroSizeIsRefused) {
  // Either side alone at zero is enough, and each refusal logs one message and returns null.
  EXPECT_EQ(layer_new(im_, 0, 5, RGB_GIMAGE, "z", 255, 0), nullptr);
  EXPECT_EQ(layer_new(im_, 5, 0, RGB_GIMAGE, "z", 255, 0), nullptr);
  EXPECT_EQ(log_.texts(G_LOG_LEVEL_MESSAGE),
            (std::vector<std::string>{"Zero width or height layers not allowed.",
                                      "Zero width or height layers not allowed."}));
  KespLayer* l = layer(3, 4, GRAYA_GIMAGE);
  EXPECT_EQ(layer_get_ID(drawable_ID(KESP_DRAWABLE(l))), l);
  EXPECT_TRUE(l->fs.initial);
  EXPECT_EQ(layer_get_ID(drawable_ID(KESP_DRAWABLE(im_->selection_mask))), nullptr);
}

TEST_F(Layers, CopiesKeepPixelsFlagsMaskAndParasites) {
  // add_alpha picks the variant with alpha of the same base type; a type that has alpha already
  // stays as it is, and FALSE keeps the type.
  struct Case {
    int type;
    gboolean add_alpha;
    int want_type;
  } cases[] = {
      {RGB_GIMAGE, TRUE, RGBA_GIMAGE},     {GRAY_GIMAGE, TRUE, GRAYA_GIMAGE},
      {INDEXED_GIMAGE, TRUE, INDEXEDA_GIMAGE}, {RGBA_GIMAGE, TRUE, RGBA_GIMAGE},
      {RGB_GIMAGE, FALSE, RGB_GIMAGE},     {GRAYA_GIMAGE, FALSE, GRAYA_GIMAGE},
  };
  std::mt19937 rng(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const std::string name = "Layer " + std::to_string(&c - cases);
    KespLayer* l = layer(70, 66, c.type, name.c_str());
    KespDrawable* d = KESP_DRAWABLE(l);
    d->offset_x = -5;
    d->offset_y = 9;
    layer_set_linked(l, TRUE);
    l->preserve_trans = TRUE;
    const Bytes px = random_bytes(rng, size_t(70) * 66 * d->bytes);
    write_all(d->tiles, px);
    KespLayer* copy = layer_copy(l, c.add_alpha);
    KespDrawable* cd = KESP_DRAWABLE(copy);
    EXPECT_EQ(cd->type, c.want_type);
    EXPECT_EQ(std::string(cd->name), name + " copy");
    EXPECT_EQ((std::vector<int>{cd->offset_x, cd->offset_y, copy->linked, copy->preserve_trans}),
              (std::vector<int>{-5, 9, TRUE, TRUE}));
    const Bytes got = pixels(cd);
    if (c.want_type == c.type) {
      EXPECT_EQ(got, px);
    } else {
      // The two indexes step by different pixel sizes. For RGB, i moves by 3 and j by 4: three
      // colour bytes match and got[j + 3] is the new opaque alpha.
      for (size_t i = 0, j = 0; i < px.size(); i += d->bytes, j += cd->bytes) {
        ASSERT_TRUE(std::equal(&px[i], &px[i] + d->bytes, &got[j]));
        ASSERT_EQ(got[j + d->bytes], 255);
      }
    }
    layer_delete(copy);
  }
  // The mask goes along, linked to the copy, and the parasites too.
  KespLayer* l = layer(20, 10, RGBA_GIMAGE, "Alpha #2");
  KespLayerMask* mask = layer_add_mask(l, layer_create_mask(l, WHITE_MASK));
  // This and the next flag differ from what layer_add_mask sets, so the copy can show them only if
  // layer_copy carries them over.
  l->show_mask = TRUE;
  l->apply_mask = FALSE;
  KespParasite* p = parasite_new("p", PARASITE_PERSISTENT, 1, "x");
  kesp_drawable_attach_parasite(KESP_DRAWABLE(l), p);
  parasite_free(p);
  KespLayer* copy = layer_copy(l, FALSE);
  // The name is kept, then made unique in the image.
  EXPECT_STREQ(KESP_DRAWABLE(copy)->name, "Alpha #3");
  ASSERT_NE(copy->mask, nullptr);
  EXPECT_NE(copy->mask, mask);
  EXPECT_EQ(copy->mask->layer, copy);
  EXPECT_STREQ(KESP_DRAWABLE(copy->mask)->name, "Alpha #2 mask copy");
  EXPECT_EQ((std::vector<int>{copy->apply_mask, copy->edit_mask, copy->show_mask}),
            (std::vector<int>{FALSE, TRUE, TRUE}));
  EXPECT_EQ(pixels(KESP_DRAWABLE(copy->mask)), pixels(KESP_DRAWABLE(mask)));
  EXPECT_NE(kesp_drawable_find_parasite(KESP_DRAWABLE(copy), "p"), nullptr);
  layer_delete(copy);
  EXPECT_EQ(mask->layer, l);
}

TEST_F(Layers, FromBuffers) {
  guchar cmap[6] = {0, 0, 0, 250, 250, 250};
  KespImage* gray = image(10, 10, GRAY);
  KespImage* indexed = image(10, 10, INDEXED);
  memcpy(indexed->cmap, cmap, 6);
  indexed->num_cols = 2;
  KespLayer* rgb_l = add_layer(im_, layer_new(im_, 4, 4, RGB_GIMAGE, "r", 255, 0));
  KespLayer* gray_l = add_layer(gray, layer_new(gray, 4, 4, GRAY_GIMAGE, "g", 255, 0));
  KespLayer* idx_l = add_layer(indexed, layer_new(indexed, 4, 4, INDEXED_GIMAGE, "i", 255, 0));
  // The result has alpha though the drawables have none. (10, 20, 30) into gray is about 3 + 11.8
  // + 3.3 = 18.1 with the usual 0.30, 0.59 and 0.11 weights, which gives 18. (200, 240, 255) is
  // far nearer to colour 1, the 250 grey, than to black, so it becomes index 1. Alpha passes
  // through unchanged.
  struct Case {
    const char* what;
    KespImage* image;
    KespLayer* drawable;
    Bytes pixel;  // of the buffer
    int want_type;
    Bytes want;
  } cases[] = {
      {"RGBA into RGB: copied", im_, rgb_l, {10, 20, 30, 40}, RGBA_GIMAGE, {10, 20, 30, 40}},
      {"gray into RGB", im_, rgb_l, {77, 99}, RGBA_GIMAGE, {77, 77, 77, 99}},
      {"RGBA into gray", gray, gray_l, {10, 20, 30, 5}, GRAYA_GIMAGE, {18, 5}},
      {"gray+alpha into gray: copied", gray, gray_l, {33, 44}, GRAYA_GIMAGE, {33, 44}},
      {"RGBA into indexed", indexed, idx_l, {200, 240, 255, 9}, INDEXEDA_GIMAGE, {1, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int bpp = static_cast<int>(c.pixel.size());
    TileManager* tm = tile_manager_new(3, 2, bpp);
    Bytes all;
    for (int i = 0; i < 6; i++) all.insert(all.end(), c.pixel.begin(), c.pixel.end());
    write_all(tm, all);
    KespLayer* l = layer_from_tiles(c.image, KESP_DRAWABLE(c.drawable), tm, "Floated", 200,
                                    SCREEN_MODE);
    ASSERT_NE(l, nullptr);
    // The new layer belongs to no image yet, so the test has to delete it itself.
    EXPECT_EQ(KESP_DRAWABLE(l)->qimage, nullptr);
    EXPECT_EQ(KESP_DRAWABLE(l)->type, c.want_type);
    EXPECT_EQ((std::vector<int>{l->opacity, l->mode}), (std::vector<int>{200, SCREEN_MODE}));
    EXPECT_EQ(pixel_at(KESP_DRAWABLE(l), 2, 1), c.want);
    layer_delete(l);
    // The layer does not take over the buffer: the two are freed separately.
    tile_manager_destroy(tm);
  }
  EXPECT_EQ(layer_from_tiles(im_, KESP_DRAWABLE(rgb_l), nullptr, "n", 255, 0), nullptr);
}

TEST_F(Layers, MasksCreatedAttachedAppliedDiscarded) {
  KespLayer* l = layer(5, 4, RGBA_GIMAGE, "L");
  KespDrawable* d = KESP_DRAWABLE(l);
  d->offset_x = 7;
  d->offset_y = 3;
  Bytes px(5 * 4 * 4);
  for (size_t i = 0; i < px.size(); i++) px[i] = static_cast<guchar>(i * 13);
  write_all(d->tiles, px);
  struct Case {
    int kind;
    std::function<guchar(int)> want;  // by pixel index
  } cases[] = {
      {WHITE_MASK, [](int) { return guchar(255); }},
      {BLACK_MASK, [](int) { return guchar(0); }},
      {ALPHA_MASK, [&](int i) { return px[i * 4 + 3]; }},
  };
  for (const Case& c : cases) {
    KespLayerMask* m = layer_create_mask(l, c.kind);
    KespDrawable* md = KESP_DRAWABLE(m);
    EXPECT_STREQ(md->name, "L mask");
    EXPECT_EQ((std::vector<int>{md->offset_x, md->offset_y, md->width, md->height}),
              (std::vector<int>{7, 3, 5, 4}));
    EXPECT_EQ(KESP_CHANNEL(m)->opacity, 255);
    const Bytes mp = pixels(md);
    for (int i = 0; i < 20; i++) ASSERT_EQ(mp[i], c.want(i)) << c.kind;
    EXPECT_EQ(m->layer, nullptr);
    layer_mask_delete(m);
  }
  // A layer without alpha is opaque: its alpha mask is white.
  KespLayer* opaque = layer(3, 3, RGB_GIMAGE);
  KespLayerMask* om = layer_create_mask(opaque, ALPHA_MASK);
  EXPECT_EQ(pixels(KESP_DRAWABLE(om)), Bytes(9, 255));
  layer_apply_mask(opaque, APPLY);  // no mask: nothing
  layer_mask_delete(om);

  KespLayerMask* m = layer_create_mask(l, BLACK_MASK);
  Bytes mpx(20);
  for (int i = 0; i < 20; i++) mpx[i] = static_cast<guchar>(i * 12);
  write_all(KESP_DRAWABLE(m)->tiles, mpx);
  EXPECT_EQ(layer_add_mask(l, m), m);
  EXPECT_EQ((std::vector<int>{l->apply_mask, l->edit_mask, l->show_mask}),
            (std::vector<int>{TRUE, TRUE, FALSE}));
  EXPECT_EQ(m->layer, l);
  // A layer takes one mask at a time. The refused one stays with the caller, who must delete it.
  KespLayerMask* second = layer_create_mask(l, WHITE_MASK);
  EXPECT_EQ(layer_add_mask(l, second), nullptr);
  layer_mask_delete(second);

  undo_free(im_);
  layer_mask_ref(m);  // the caller's record would hold it
  layer_apply_mask(l, APPLY);
  EXPECT_EQ(undo_levels(im_), UndoLevels{undo_record(UNDO_IMAGE)});
  EXPECT_EQ(l->mask, nullptr);
  EXPECT_EQ((std::vector<int>{l->apply_mask, l->edit_mask, l->show_mask}),
            (std::vector<int>{FALSE, FALSE, FALSE}));
  const Bytes got = pixels(d);
  for (int i = 0; i < 20; i++) {
    ASSERT_TRUE(std::equal(&px[i * 4], &px[i * 4] + 3, &got[i * 4]));
    // The mask is multiplied into alpha with 255 as one: pixel 1 has alpha 91 and mask 12, and 91
    // * 12 / 255 = 4.28 gives 4.
    ASSERT_EQ(got[i * 4 + 3], round_mul(px[i * 4 + 3], mpx[i])) << i;
  }
  layer_mask_unref(m);  // the reference the layer held
  layer_mask_unref(m);

  // DISCARD leaves the alpha as it was.
  write_all(d->tiles, px);
  layer_add_mask(l, layer_create_mask(l, BLACK_MASK));
  // layer_apply_mask clears l->mask but leaves the layer's reference to be dropped by the caller,
  // so the pointer is saved beforehand.
  KespLayerMask* held = l->mask;
  layer_apply_mask(l, DISCARD);
  EXPECT_EQ(pixels(d), px);
  EXPECT_EQ(l->mask, nullptr);
  layer_mask_unref(held);
}

TEST_F(Layers, TranslateMovesTheMaskAlong) {
  KespLayer* l = layer(10, 10, RGBA_GIMAGE);
  layer_add_mask(l, layer_create_mask(l, WHITE_MASK));
  channel_combine_rect(im_->selection_mask, ADD, 0, 0, 5, 5);
  // Drops the calls the set-up made, so that only those of the move are counted; the selection is
  // made before this for the same reason.
  kesp_service_calls_clear();
  undo_free(im_);
  layer_translate(l, 4, -6);
  EXPECT_EQ((std::vector<int>{KESP_DRAWABLE(l)->offset_x, KESP_DRAWABLE(l)->offset_y}),
            (std::vector<int>{4, -6}));
  EXPECT_EQ((std::vector<int>{KESP_DRAWABLE(l->mask)->offset_x,
                              KESP_DRAWABLE(l->mask)->offset_y}),
            (std::vector<int>{4, -6}));
  EXPECT_EQ(undo_levels(im_), UndoLevels{undo_record(UNDO_LAYER_DISPLACE)});
  // An undoable move asks for this twice; the version without undo, checked at the end, does not
  // ask at all.
  EXPECT_EQ(kesp_service_count("qdisplays_selection_visibility"), 2);
  EXPECT_FALSE(im_->selection_mask->bounds_known);
  // Old and new places redrawn.
  std::vector<std::vector<int>> areas;
  // The calls are kept in the order they were made, and a to d are x, y, width and height, so the
  // old place must come first.
  for (const ServiceCall& c : kesp_service_calls())
    if (c.name == "qdisplays_update_area") areas.push_back({c.a, c.b, c.c, c.d});
  EXPECT_EQ(areas, (std::vector<std::vector<int>>{{0, 0, 10, 10}, {4, -6, 10, 10}}));
  kesp_service_calls_clear();
  undo_free(im_);
  layer_translate_without_undo(l, -4, 6);
  EXPECT_EQ(KESP_DRAWABLE(l->mask)->offset_x, 0);
  EXPECT_EQ(undo_levels(im_), UndoLevels{});
  EXPECT_EQ(kesp_service_count("qdisplays_selection_visibility"), 0);
}

TEST_F(Layers, AddAlpha) {
  int restructured = 0;
  // The plus turns the lambda into a plain function pointer, which GTK_SIGNAL_FUNC can cast; it
  // works only while nothing is captured, so the counter travels as the data pointer.
  gtk_signal_connect(GTK_OBJECT(im_), "restructure",
                     GTK_SIGNAL_FUNC(+[](GtkObject*, gpointer n) { ++*static_cast<int*>(n); }),
                     &restructured);
  KespLayer* l = layer(3, 2, GRAY_GIMAGE);
  write_all(KESP_DRAWABLE(l)->tiles, {1, 2, 3, 4, 5, 6});
  undo_free(im_);
  layer_add_alpha(l);
  KespDrawable* d = KESP_DRAWABLE(l);
  EXPECT_EQ((std::vector<int>{d->type, d->bytes, d->has_alpha}),
            (std::vector<int>{GRAYA_GIMAGE, 2, TRUE}));
  EXPECT_EQ(pixels(d), (Bytes{1, 255, 2, 255, 3, 255, 4, 255, 5, 255, 6, 255}));
  EXPECT_EQ(undo_levels(im_), UndoLevels{undo_record(UNDO_LAYER_MOD)});
  EXPECT_EQ(restructured, 1);
  layer_add_alpha(l);  // has alpha: nothing
  EXPECT_EQ(restructured, 1);
}

TEST_F(Layers, ScaleKeepsTheCentreOrScalesTheOffsets) {
  // With local_origin the centre stays: 10 + 50 = 60, less half of the new 50, is 35. Without it
  // the offset is scaled like the size: 10 * 50 / 100 = 5.
  struct Case {
    gboolean local_origin;
    int want_x, want_y;
  } cases[] = {{TRUE, 35, 35}, {FALSE, 5, 5}};
  for (const Case& c : cases) {
    KespLayer* l = layer(100, 100, RGB_GIMAGE);
    KespDrawable* d = KESP_DRAWABLE(l);
    d->offset_x = d->offset_y = 10;
    kesp_drawable_fill(d, 40, 80, 120, 255);
    layer_add_mask(l, layer_create_mask(l, WHITE_MASK));
    layer_scale(l, 50, 50, c.local_origin);
    EXPECT_EQ((std::vector<int>{d->offset_x, d->offset_y, d->width, d->height}),
              (std::vector<int>{c.want_x, c.want_y, 50, 50}));
    KespDrawable* md = KESP_DRAWABLE(l->mask);
    EXPECT_EQ((std::vector<int>{md->offset_x, md->offset_y, md->width, md->height}),
              (std::vector<int>{c.want_x, c.want_y, 50, 50}));
    const Bytes px = pixels(d);
    for (size_t i = 0; i < px.size(); i += 3)
      ASSERT_EQ((Bytes{px[i], px[i + 1], px[i + 2]}), (Bytes{40, 80, 120}));
    EXPECT_EQ(pixels(md), Bytes(2500, 255));
  }
  KespLayer* l = layer(10, 10, INDEXED_GIMAGE);
  undo_free(im_);
  layer_scale(l, 0, 5, TRUE);
  EXPECT_EQ(KESP_DRAWABLE(l)->width, 10);
  EXPECT_EQ(undo_levels(im_), UndoLevels{});
  // Indexed pixels are picked, never averaged.
  Bytes idx(100);
  // The width is even, so these are columns of 7 and 3, and a blend of the two would give a value
  // in between. 10 to 7 shrinks and 10 to 13 grows, so both ways are tried in one call.
  for (int i = 0; i < 100; i++) idx[i] = static_cast<guchar>(i % 2 ? 3 : 7);
  write_all(KESP_DRAWABLE(l)->tiles, idx);
  layer_scale(l, 7, 13, FALSE);
  for (guchar v : pixels(KESP_DRAWABLE(l))) ASSERT_TRUE(v == 3 || v == 7);
}

TEST_F(Layers, ResizeFillsWithBackgroundOrTransparency) {
  const guchar fg[3] = {0, 0, 0}, bg[3] = {9, 8, 7};
  kesp_service_set_palette(fg, bg);
  for (int type : {RGB_GIMAGE, RGBA_GIMAGE}) {
    SCOPED_TRACE(type);
    KespLayer* l = layer(4, 3, type);
    KespDrawable* d = KESP_DRAWABLE(l);
    d->offset_x = 20;
    d->offset_y = 30;
    const Bytes px(4 * 3 * d->bytes, 200);
    write_all(d->tiles, px);
    layer_add_mask(l, layer_create_mask(l, WHITE_MASK));
    // The old content lands at (2, -1) of a 6 × 4 canvas: its top row is cut.
    layer_resize(l, 6, 4, 2, -1);
    // The offset moves the other way, 20 - 2 and 30 + 1, so that the old pixels stay at the same
    // place in the image.
    EXPECT_EQ((std::vector<int>{d->offset_x, d->offset_y, d->width, d->height}),
              (std::vector<int>{18, 31, 6, 4}));
    const Bytes fill = type == RGB_GIMAGE ? Bytes{9, 8, 7} : Bytes{0, 0, 0, 0};
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 6; x++) {
        // Four old columns start at 2 and reach the right edge; three old rows start at -1, so
        // only rows 0 and 1 are left of them.
        const bool kept = x >= 2 && y < 2;
        EXPECT_EQ(pixel_at(d, x, y), kept ? Bytes(d->bytes, 200) : fill) << x << "," << y;
      }
    KespDrawable* md = KESP_DRAWABLE(l->mask);
    EXPECT_EQ((std::vector<int>{md->offset_x, md->offset_y, md->width, md->height}),
              (std::vector<int>{18, 31, 6, 4}));
    EXPECT_EQ(pixel_at(md, 3, 1), Bytes{255});
    EXPECT_EQ(pixel_at(md, 0, 3), Bytes{0});
  }
}

TEST_F(Layers, BoundaryAndPick) {
  KespLayer* l = layer(30, 20, RGBA_GIMAGE);
  KespDrawable* d = KESP_DRAWABLE(l);
  d->offset_x = 5;
  d->offset_y = 7;
  int n = 0;
  // The segments are in image coordinates: 5 + 30 = 35 and 7 + 20 = 27. The fifth number compared
  // below is open, 1 for the left and top edges and 0 for the right and bottom ones. The caller
  // frees the array.
  BoundarySegment* s = layer_boundary(l, &n);
  ASSERT_EQ(n, 4);
  std::vector<std::vector<int>> got;
  for (int i = 0; i < 4; i++) got.push_back({s[i].x1, s[i].y1, s[i].x2, s[i].y2, s[i].open});
  g_free(s);
  EXPECT_EQ(got, (std::vector<std::vector<int>>{
                     {5, 7, 5, 27, 1}, {5, 7, 35, 7, 1}, {35, 7, 35, 27, 0}, {5, 27, 35, 27, 0}}));
  // A floating selection over a channel has no outline.
  KespChannel* ch = add_channel(im_, channel_new(im_, 200, 150, "c", 255, nullptr));
  // Setting this by hand is enough to make the layer count as a floating selection; it is cleared
  // again below so that the layer ends as a plain one.
  l->fs.drawable = KESP_DRAWABLE(ch);
  s = layer_boundary(l, &n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(s, nullptr);
  l->fs.drawable = nullptr;

  // A mask of -1 means none. The limit lies between 63 and 64, and a mask lowers alpha first: 128
  // * 127 / 255 = 63.7 misses, 128 * 128 / 255 = 64.3 hits.
  struct Case {
    int alpha, mask;
    gboolean want;
  } cases[] = {{128, -1, TRUE}, {63, -1, FALSE}, {64, -1, TRUE}, {128, 127, FALSE},
               {128, 128, TRUE}, {255, 0, FALSE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.alpha << " " << c.mask);
    KespLayer* p = layer(3, 3, GRAYA_GIMAGE);
    KespDrawable* pd = KESP_DRAWABLE(p);
    pd->offset_x = 70;
    pd->offset_y = 80;
    put_pixel(pd, 1, 2, {0, static_cast<guchar>(c.alpha)});
    if (c.mask >= 0) {
      layer_add_mask(p, layer_create_mask(p, BLACK_MASK));
      put_pixel(KESP_DRAWABLE(p->mask), 1, 2, {static_cast<guchar>(c.mask)});
    }
    // The point is in image coordinates: (71, 82) less the offset (70, 80) is pixel (1, 2), the
    // one written. 73 is the first column past the right edge.
    EXPECT_EQ(layer_pick_correlate(p, 71, 82), c.want);
    EXPECT_FALSE(layer_pick_correlate(p, 73, 82));
    pd->visible = FALSE;
    EXPECT_FALSE(layer_pick_correlate(p, 71, 82));
  }
  KespLayer* opaque = layer(3, 3, RGB_GIMAGE);
  EXPECT_TRUE(layer_pick_correlate(opaque, 0, 0));
  EXPECT_FALSE(layer_pick_correlate(opaque, -1, 0));
}

// Mean of each block, truncated: what an area-averaging reduction by whole
// factors must give.
TEST_F(Layers, PreviewScaleAgainstABoxFilter) {
  std::mt19937 rng(4);
  // step thins the source out first: 120 × 80 at step 2 counts as 60 × 40, so each of the 20 × 10
  // target pixels averages 3 × 4 samples. The last case has blocks of one pixel and must return
  // the source.
  struct Case {
    int sw, sh, bytes, dw, dh, step;
  } cases[] = {{64, 48, 4, 16, 12, 1}, {90, 60, 1, 30, 20, 1}, {120, 80, 2, 20, 10, 2},
               {7, 5, 3, 7, 5, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
    TileManager* tm = tile_manager_new(c.sw, c.sh, c.bytes);
    const Bytes src = random_bytes(rng, size_t(c.sw) * c.sh * c.bytes);
    write_all(tm, src);
    PixelRegion srcPR, destPR;
    pixel_region_init(&srcPR, tm, 0, 0, c.sw, c.sh, false);
    Bytes out(size_t(c.dw) * c.dh * c.bytes, 0);
    // The target is plain memory, not tiles, so the region is filled in by hand; rowstride is
    // exactly one row, as out has no padding.
    destPR.data = out.data();
    destPR.bytes = c.bytes;
    destPR.w = c.dw;
    destPR.h = c.dh;
    destPR.rowstride = c.dw * c.bytes;
    layer_preview_scale(c.bytes == 1 || c.bytes == 2 ? 1 : 0, nullptr, &srcPR, &destPR, c.step);
    const int fx = c.sw / c.step / c.dw, fy = c.sh / c.step / c.dh;
    for (int y = 0; y < c.dh; y++)
      for (int x = 0; x < c.dw; x++)
        for (int b = 0; b < c.bytes; b++) {
          // Samples lie step pixels apart in both directions. In the step 2 case, x = 1 and i = 2
          // read source column (1 * 3 + 2) * 2 = 10.
          double sum = 0;
          for (int j = 0; j < fy; j++)
            for (int i = 0; i < fx; i++)
              sum += src[(size_t((y * fy + j) * c.step) * c.sw + (x * fx + i) * c.step) * c.bytes +
                         b];
          const int want = static_cast<int>(sum / (fx * fy));
          ASSERT_EQ(out[(y * c.dw + x) * c.bytes + b], want) << x << "," << y;
        }
    tile_manager_destroy(tm);
  }
}

TEST_F(Layers, PreviewsAreCachedUntilInvalidated) {
  KespImage* indexed = image(40, 40, INDEXED);
  indexed->cmap[3] = 10;
  indexed->cmap[4] = 20;
  indexed->cmap[5] = 30;
  indexed->num_cols = 2;
  KespLayer* l = add_layer(indexed, layer_new(indexed, 40, 40, INDEXEDA_GIMAGE, "i", 255, 0));
  Bytes px(40 * 40 * 2);
  for (size_t i = 0; i < px.size(); i += 2) {
    px[i] = 1;
    px[i + 1] = 128;
  }
  write_all(KESP_DRAWABLE(l)->tiles, px);
  TempBuf* p = layer_preview(l, 10, 10);
  ASSERT_NE(p, nullptr);
  // The preview is in colour with alpha although the layer has two bytes per pixel: index 1 is
  // looked up in the colour map and the alpha of 128 is kept.
  EXPECT_EQ(p->bytes, 4);
  const guchar* d = temp_buf_data(p);
  EXPECT_EQ((Bytes{d[0], d[1], d[2], d[3]}), (Bytes{10, 20, 30, 128}));
  EXPECT_EQ(layer_preview(l, 10, 10), p);
  EXPECT_EQ(layer_mask_preview(l, 10, 10), nullptr);
  layer_invalidate_previews(indexed);
  // The address is not compared, as a new buffer could get the old one's; the flag shows that the
  // preview is valid again.
  TempBuf* again = layer_preview(l, 10, 10);
  EXPECT_TRUE(KESP_DRAWABLE(l)->preview_valid);
  (void)again;
  layer_add_mask(l, layer_create_mask(l, WHITE_MASK));
  MaskBuf* mp = layer_mask_preview(l, 8, 8);
  ASSERT_NE(mp, nullptr);
  EXPECT_EQ(mp->bytes, 1);
  EXPECT_EQ(temp_buf_data(mp)[0], 255);
}

TEST_F(Layers, RemovedSignal) {
  KespLayer* l = layer(2, 2, RGB_GIMAGE);
  int removed = 0;
  gtk_signal_connect(GTK_OBJECT(l), "removed",
                     GTK_SIGNAL_FUNC(+[](GtkObject*, gpointer n) { ++*static_cast<int*>(n); }),
                     &removed);
  // Called directly, so only the signal is tested; nothing here takes the layer out of the image.
  layer_removed(l);
  EXPECT_EQ(removed, 1);
}

}  // namespace
