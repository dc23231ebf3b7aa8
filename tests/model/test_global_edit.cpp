// Cut, copy and paste through the global cut buffer, cropping, clear and
// fill, and named buffers (without their dialogs).
#include <gtest/gtest.h>

#include "model/global_edit.h"
#include "model/image_mask.h"
#include "model/image_projection.h"
#include "model/named_buffers.h"
#include "tests/model/image_fixture.h"
#include "pixel/tile_manager.h"
#include "pixel/pixel_region.h"
#include "model/channel_ops.h"
#include "model/floating_sel.h"
#include "model/undo_types.h"
#include "model/undo.h"
#include "tests/support/undo_levels.h"
#include "tests/support/fake_display.h"

namespace {

using namespace image_test;

// Runs the edit operations on images made by ImageTest, with pixel values chosen so that a result
// shows where it came from. SetUp installs a black foreground and the background 200, 210, 220,
// which fill and clear paint into layers. The global cut buffer and the named buffers belong to
// the process and not to an image, so TearDown frees both before the images go; otherwise a buffer
// from one test would be visible to the next. The layer helper fills a layer with one colour and
// places it at an offset before adding it to the image.
class Edit : public ImageTest {
 protected:
  void SetUp() override {
    ImageTest::SetUp();
    const guchar fg[3] = {0, 0, 0}, bg[3] = {200, 210, 220};
    kesp_service_set_palette(fg, bg);
  }
  void TearDown() override {
    global_edit_free();
    named_buffers_free();
    ImageTest::TearDown();
  }
  KespLayer* layer(KespImage* im, int w, int h, int type, Bytes px, int x = 0, int y = 0) {
    KespLayer* l = layer_new(im, w, h, type, "L", 255, 0);
    KESP_DRAWABLE(l)->offset_x = x;
    KESP_DRAWABLE(l)->offset_y = y;
    fill_rect(KESP_DRAWABLE(l), 0, 0, w, h, px);
    kesp_image_add_layer(im, l, -1);
    return l;
  }
};

// A fully transparent four-byte buffer, which the caller must destroy.
TileManager* rgba(int w, int h) {
  TileManager* t = tile_manager_new(w, h, 4);
  fill_rect(t, 0, 0, w, h, {0, 0, 0, 0});
  return t;
}

// The result of crop_buffer has three forms: null when no pixel is visible, the same pointer when
// there is nothing to change, and otherwise a new manager. A caller must compare the pointers
// before destroying both.
TEST_F(Edit, CropFindsTheVisiblePart) {
  TileManager* clear = rgba(30, 20);
  EXPECT_EQ(crop_buffer(clear, 0), nullptr);  // all transparent
  tile_manager_destroy(clear);

  TileManager* full = tile_manager_new(30, 20, 4);
  fill_rect(full, 0, 0, 30, 20, {1, 2, 3, 4});
  EXPECT_EQ(crop_buffer(full, 0), full);  // nothing to cut away
  // A border forces a new manager even though nothing is cut away. With 2 pixels on each side, 30
  // x 20 becomes 34 x 24, and the source pixels (0, 0) and (29, 19) land on (2, 2) and (31, 21).
  TileManager* bordered = crop_buffer(full, 2);
  ASSERT_NE(bordered, full);
  EXPECT_EQ(tile_manager_width(bordered), 34);
  EXPECT_EQ(tile_manager_height(bordered), 24);
  for (auto [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {1, 12}, {33, 23}, {20, 1}, {32, 22}})
    EXPECT_EQ(get(bordered, x, y), (Bytes{0, 0, 0, 0})) << x << "," << y;
  EXPECT_EQ(get(bordered, 2, 2), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(get(bordered, 31, 21), (Bytes{1, 2, 3, 4}));
  tile_manager_destroy(bordered);
  tile_manager_destroy(full);

  TileManager* part = rgba(100, 90);
  fill_rect(part, 20, 30, 10, 5, {5, 5, 5, 255});
  put(part, 25, 32, {0, 0, 0, 0});  // a hole keeps the extent
  TileManager* c = crop_buffer(part, 0);
  ASSERT_TRUE(c);
  EXPECT_EQ(tile_manager_width(c), 10);
  EXPECT_EQ(tile_manager_height(c), 5);
  // The cropped buffer remembers where its corner lay in the source.
  EXPECT_EQ(c->x, 20);
  EXPECT_EQ(c->y, 30);
  EXPECT_EQ(get(c, 0, 0), (Bytes{5, 5, 5, 255}));
  tile_manager_destroy(c);
  tile_manager_destroy(part);
}

TEST_F(Edit, CropMatchesABruteForceScanOfScatteredPixels) {
  // The fixed seed repeats the same 40 layouts on each run, so a failing round number can be
  // reproduced.
  GRand* rand = g_rand_new_with_seed(7);
  for (int round = 0; round < 40; round++) {
    const int w = g_rand_int_range(rand, 1, 150), h = g_rand_int_range(rand, 1, 90);
    TileManager* t = rgba(w, h);
    // The bounds start inverted, so the first pixel placed sets all four. At least one pixel is
    // placed in each round, so they never stay that way.
    int x1 = w, y1 = h, x2 = -1, y2 = -1;
    const int n = g_rand_int_range(rand, 1, 6);
    for (int i = 0; i < n; i++) {
      const int x = g_rand_int_range(rand, 0, w), y = g_rand_int_range(rand, 0, h);
      // The upper limit is exclusive, so alpha runs from 1 to 255, and even alpha 1 has to count
      // as visible.
      put(t, x, y, {1, 1, 1, guchar(g_rand_int_range(rand, 1, 256))});
      x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y);
    }
    TileManager* c = crop_buffer(t, 0);
    ASSERT_TRUE(c);
    const bool whole = x1 == 0 && y1 == 0 && x2 == w - 1 && y2 == h - 1;
    EXPECT_EQ(c == t, whole) << round;
    // When the extent is the whole buffer, c is t itself and must be destroyed only once, below.
    if (c != t) {
      EXPECT_EQ(c->x, x1) << round;
      EXPECT_EQ(c->y, y1) << round;
      EXPECT_EQ(tile_manager_width(c), x2 - x1 + 1) << round;
      EXPECT_EQ(tile_manager_height(c), y2 - y1 + 1) << round;
      tile_manager_destroy(c);
    }
    tile_manager_destroy(t);
  }
  g_rand_free(rand);
}

TEST_F(Edit, CopyWithoutSelectionCropsAndKeepsTheLayer) {
  KespImage* im = image(100, 90);
  KespLayer* l = layer(im, 100, 90, RGBA_GIMAGE, {0, 0, 0, 0});
  fill_rect(KESP_DRAWABLE(l), 20, 30, 10, 5, {7, 8, 9, 255});
  TileManager* buf = edit_copy(im, KESP_DRAWABLE(l));
  ASSERT_TRUE(buf);
  // The returned pointer is the global buffer and not a copy, so the test leaves freeing it to
  // TearDown.
  EXPECT_EQ(global_edit_buffer(), buf);
  EXPECT_EQ(tile_manager_width(buf), 10);
  EXPECT_EQ(tile_manager_height(buf), 5);
  EXPECT_EQ(buf->x, 20);
  EXPECT_EQ(buf->y, 30);
  EXPECT_EQ(g_slist_length(im->layers), 1u);

  // A fully transparent layer gives nothing and keeps the buffer.
  KespLayer* empty = layer(im, 50, 50, RGBA_GIMAGE, {9, 9, 9, 0});
  // The layer has colour but zero alpha, and only alpha decides whether there is something to
  // copy. The failed calls must also leave the earlier buffer in place.
  EXPECT_EQ(edit_copy(im, KESP_DRAWABLE(empty)), nullptr);
  EXPECT_EQ(edit_cut(im, KESP_DRAWABLE(empty)), nullptr);
  EXPECT_EQ(global_edit_buffer(), buf);
  EXPECT_EQ(edit_copy(nullptr, KESP_DRAWABLE(l)), nullptr);
  EXPECT_EQ(edit_copy(im, nullptr), nullptr);
}

TEST_F(Edit, CutWithSelectionPasteIntoAnotherImageRoundTrip) {
  KespImage* a = image(60, 40);
  KespLayer* src = layer(a, 60, 40, RGBA_GIMAGE, {10, 20, 30, 255});
  fill_rect(KESP_DRAWABLE(src), 5, 5, 2, 2, {99, 98, 97, 255});
  // Selects x 5 to 15 and y 5 to 11. The odd sizes make the rounding of the paste position visible
  // later on.
  channel_combine_rect(a->selection_mask, ADD, 5, 5, 11, 7);
  // Drops the steps recorded while setting up, so the undo check below sees the cut alone.
  undo_free(a);
  TileManager* buf = edit_cut(a, KESP_DRAWABLE(src));
  ASSERT_TRUE(buf);
  EXPECT_EQ(tile_manager_width(buf), 11);
  EXPECT_EQ(tile_manager_height(buf), 7);
  EXPECT_EQ(get(KESP_DRAWABLE(src), 6, 6)[3], 0);
  EXPECT_TRUE(qimage_mask_is_empty(a));
  // One group: the cut pixels and the cleared selection.
  EXPECT_EQ(undo_levels(a), UndoLevels{undo_group(UNDO_GROUP_CUT, 2)});

  KespImage* b = image(200, 100);
  KespLayer* dst = layer(b, 200, 100, RGB_GIMAGE, {0, 0, 0});
  KespLayer* pasted = edit_paste(b, KESP_DRAWABLE(dst), buf, FALSE);
  ASSERT_TRUE(pasted);
  KespDrawable* p = KESP_DRAWABLE(pasted);
  EXPECT_STREQ(p->name, "Pasted Layer");
  EXPECT_EQ(p->type, RGBA_GIMAGE);
  // The 200 x 100 layer has its centre at (100, 50). Half of the 11 x 7 buffer, rounded down, is 5
  // and 3, so the corner goes to (95, 47).
  EXPECT_EQ(p->offset_x, 100 - 5);
  EXPECT_EQ(p->offset_y, 50 - 3);
  EXPECT_EQ(b->floating_sel, pasted);
  EXPECT_EQ(pasted->fs.drawable, KESP_DRAWABLE(dst));
  // Buffer pixel (1, 1) was source pixel (6, 6), inside the 2 x 2 patch, and (5, 5) was (10, 10),
  // outside it.
  EXPECT_EQ(get(p, 1, 1), (Bytes{99, 98, 97, 255}));
  EXPECT_EQ(get(p, 5, 5), (Bytes{10, 20, 30, 255}));
}

// Without a selection the paste is centred on the layer, including its offset: for the second case
// x is -7 + 100 - 5 = 88. With one, the middle is taken in layer coordinates and moved back: in
// the third case 10 to 20 becomes 11 to 21, the middle is 16, and -1 + 16 - 1 = 14.
TEST_F(Edit, PasteCentresOnTheSelectionAndClearsItUnlessPastingInto) {
  struct Case {
    int bw, bh, ox, oy;
    bool select, into;
    int x, y;
  } cases[] = {
      {101, 51, 0, 0, false, false, 50, 25},  // the odd-size example
      {10, 10, -7, -3, false, false, 100 - 7 - 5, 50 - 3 - 5},
      // Selection 10..20 × 0..5 of the image, in drawable coordinates.
      {3, 3, -1, 0, true, false, -1 + ((11 + 21) >> 1) - 1, ((0 + 5) >> 1) - 1},
      {3, 3, 0, 0, true, true, ((10 + 20) >> 1) - 1, 2 - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bw << "x" << c.bh << " at " << c.ox << "," << c.oy);
    KespImage* im = image(200, 100);
    KespLayer* l = layer(im, 200, 100, RGBA_GIMAGE, {1, 1, 1, 255}, c.ox, c.oy);
    if (c.select) channel_combine_rect(im->selection_mask, ADD, 10, 0, 10, 5);
    TileManager* buf = tile_manager_new(c.bw, c.bh, 4);
    fill_rect(buf, 0, 0, c.bw, c.bh, {2, 2, 2, 255});
    KespLayer* pasted = edit_paste(im, KESP_DRAWABLE(l), buf, c.into);
    ASSERT_TRUE(pasted);
    EXPECT_EQ(KESP_DRAWABLE(pasted)->offset_x, c.x);
    EXPECT_EQ(KESP_DRAWABLE(pasted)->offset_y, c.y);
    // A plain paste drops the selection, while pasting into keeps it. The cases without a
    // selection end up empty either way.
    EXPECT_EQ(qimage_mask_is_empty(im), !(c.select && c.into));
    // Pasting does not take over the buffer, so the test still has to destroy it.
    tile_manager_destroy(buf);
  }
  KespImage* im = image(10, 10);
  EXPECT_EQ(edit_paste(im, nullptr, nullptr, FALSE), nullptr);
}

TEST_F(Edit, ClearAndFillPaintTheSelection) {
  KespImage* im = image(30, 30);
  KespLayer* alpha = layer(im, 30, 30, RGBA_GIMAGE, {1, 2, 3, 255});
  channel_combine_rect(im->selection_mask, ADD, 5, 5, 4, 4);
  // With an alpha channel, clearing makes the pixels transparent. The flat layer further down has
  // none and receives the background colour instead.
  ASSERT_TRUE(edit_clear(im, KESP_DRAWABLE(alpha)));
  EXPECT_EQ(get(KESP_DRAWABLE(alpha), 6, 6)[3], 0);
  EXPECT_EQ(get(KESP_DRAWABLE(alpha), 12, 12), (Bytes{1, 2, 3, 255}));
  ASSERT_TRUE(edit_fill(im, KESP_DRAWABLE(alpha)));
  // Filling also brings alpha back to 255 after the clear above had set it to 0.
  EXPECT_EQ(get(KESP_DRAWABLE(alpha), 6, 6), (Bytes{200, 210, 220, 255}));

  KespImage* im2 = image(30, 30);
  KespLayer* flat = layer(im2, 30, 30, RGB_GIMAGE, {1, 2, 3});
  channel_combine_rect(im2->selection_mask, ADD, 5, 5, 4, 4);
  ASSERT_TRUE(edit_clear(im2, KESP_DRAWABLE(flat)));
  EXPECT_EQ(get(KESP_DRAWABLE(flat), 6, 6), (Bytes{200, 210, 220}));
  EXPECT_EQ(get(KESP_DRAWABLE(flat), 12, 12), (Bytes{1, 2, 3}));

  // A selection off the layer leaves nothing to paint.
  KespLayer* small = layer(im2, 4, 4, RGB_GIMAGE, {1, 2, 3}, 20, 20);
  // Empties the undo stack first, so the check below proves that the refused fill recorded
  // nothing. The layer covers 20 to 23 and the selection 5 to 8, so they do not meet.
  undo_free(im2);
  EXPECT_FALSE(edit_fill(im2, KESP_DRAWABLE(small)));
  EXPECT_EQ(undo_levels(im2), UndoLevels{});
  EXPECT_FALSE(edit_clear(nullptr, KESP_DRAWABLE(small)));
}

TEST_F(Edit, DisplayCommandsWorkOnTheActiveDrawable) {
  KespImage* im = image(30, 30);
  KespLayer* l = layer(im, 30, 30, RGBA_GIMAGE, {4, 5, 6, 255});
  FakeDisplay gdisp{7, im};
  EXPECT_TRUE(global_edit_copy(gdisp.display()));
  ASSERT_TRUE(global_edit_buffer());
  EXPECT_EQ(tile_manager_width(global_edit_buffer()), 30);
  // Forgets the calls recorded so far, so the count covers the flush of the paste only.
  kesp_service_calls_clear();
  EXPECT_TRUE(global_edit_paste(gdisp.display(), FALSE));
  EXPECT_EQ(kesp_service_count("qdisplays_flush"), 1);
  EXPECT_TRUE(im->floating_sel);
  EXPECT_EQ(im->floating_sel->fs.drawable, KESP_DRAWABLE(l));

  KespImage* none = image(5, 5);
  // This image has no layer, so there is no drawable to cut from.
  FakeDisplay empty{8, none};
  EXPECT_FALSE(global_edit_cut(empty.display()));
  // The display still has an image and a layer here; the paste fails for want of a buffer.
  global_edit_free();
  EXPECT_FALSE(global_edit_paste(gdisp.display(), TRUE));
}

TEST_F(Edit, NamedBuffersShareTilesAndAreFreed) {
  TileManager* t = tile_manager_new(128, 64, 4);
  fill_rect(t, 0, 0, 128, 64, {1, 2, 3, 4});
  // A null source adds no entry, which the list length of 2 below confirms.
  named_buffer_new(nullptr, "nothing");
  named_buffer_new(t, "first");
  named_buffer_new(t, "second");
  GSList* l = named_buffers_list();
  ASSERT_EQ(g_slist_length(l), 2u);
  auto* nb = static_cast<NamedBuffer*>(l->data);
  EXPECT_STREQ(nb->name, "first");
  EXPECT_STREQ(static_cast<NamedBuffer*>(l->next->data)->name, "second");
  EXPECT_EQ(nb->buf->tiles[0], t->tiles[0]);  // shared copy-on-write
  EXPECT_EQ(get(nb->buf, 127, 63), (Bytes{1, 2, 3, 4}));
  // Writing to the original must give it a tile of its own and leave the named buffer unchanged.
  fill_rect(t, 0, 0, 1, 1, {9, 9, 9, 9});
  EXPECT_EQ(get(nb->buf, 0, 0), (Bytes{1, 2, 3, 4}));
  // Destroying the original must not take the shared tiles away from the two named buffers.
  tile_manager_destroy(t);
  EXPECT_EQ(get(nb->buf, 5, 5), (Bytes{1, 2, 3, 4}));
  named_buffers_free();
  EXPECT_EQ(named_buffers_list(), nullptr);
}

}  // namespace
