// Whole-image operations through the undo history: one Undo reverts a
// resize, a scale, an offset, a cut, a paste, a float or a saved selection
// exactly, and Redo makes it again.
#include <gtest/gtest.h>

#include "model/channel_ops_offset.h"
#include "model/global_edit.h"
#include "model/guides.h"
#include "model/image_mask.h"
#include "model/image_size.h"
#include "model/undo.h"
#include "tests/model/image_fixture.h"

namespace {

using namespace image_test;

// What an operation may change, for before/after comparison.
struct Snapshot {
  int width, height;
  // The pointer is compared along with size, offset and pixels, so an undo that rebuilt an equal
  // layer under a new address would count as a difference.
  std::vector<std::tuple<KespDrawable*, int, int, int, int, Bytes>> drawables;
  std::vector<int> guides;
  Bytes mask;
  KespLayer* floating;
  bool operator==(const Snapshot&) const = default;
};

// Walks the lists in their stored order, so a layer put back at the wrong depth also makes two
// snapshots unequal. Each layer is followed directly by its mask, if it has one. Guides are
// recorded by position alone.
Snapshot snap(KespImage* im) {
  Snapshot s{im->width, im->height, {}, {}, all_pixels(KESP_DRAWABLE(im->selection_mask)->tiles),
             im->floating_sel};
  auto add = [&](KespDrawable* d) {
    s.drawables.emplace_back(d, d->width, d->height, d->offset_x, d->offset_y, all_pixels(d->tiles));
  };
  for (GSList* l = im->layers; l; l = l->next) {
    KespLayer* layer = KESP_LAYER(l->data);
    add(KESP_DRAWABLE(layer));
    if (layer->mask) add(KESP_DRAWABLE(layer->mask));
  }
  for (GSList* l = im->channels; l; l = l->next) add(KESP_DRAWABLE(l->data));
  for (GList* l = im->guides; l; l = l->next) s.guides.push_back(static_cast<KespGuide*>(l->data)->position);
  return s;
}

class WholeImageUndo : public ImageTest {
 protected:
  void SetUp() override {
    ImageTest::SetUp();
    const guchar fg[3] = {0, 0, 0}, bg[3] = {50, 60, 70};
    kesp_service_set_palette(fg, bg);
    im_ = image(100, 80);
    bottom_ = layer_new(im_, 100, 80, RGB_GIMAGE, "Bottom", 255, 0);
    kesp_image_add_layer(im_, bottom_, -1);
    // Each pixel encodes its own coordinates, so content that returns even one pixel out of place
    // is noticed. Both values stay below 100 and fit a guchar.
    for (int y = 0; y < 80; y++)
      for (int x = 0; x < 100; x++) put(KESP_DRAWABLE(bottom_), x, y, {guchar(x), guchar(y), 9});
    top_ = layer_new(im_, 30, 30, RGBA_GIMAGE, "Top", 255, 0);
    KESP_DRAWABLE(top_)->offset_x = 60;
    KESP_DRAWABLE(top_)->offset_y = 10;
    kesp_image_add_layer(im_, top_, -1);
    fill_rect(KESP_DRAWABLE(top_), 0, 0, 30, 30, {1, 2, 3, 255});
    layer_add_mask(top_, layer_create_mask(top_, WHITE_MASK));
    guchar col[3] = {0, 0, 0};
    KespChannel* ch = channel_new(im_, 100, 80, "Saved", 127, col);
    kesp_image_add_channel(im_, ch, 0);
    fill_rect(KESP_DRAWABLE(ch), 20, 20, 10, 10, {180});
    kesp_image_add_hguide(im_)->position = 41;
    kesp_image_add_vguide(im_)->position = 77;
    kesp_image_add_vguide(im_);  // a deleted one, kept at -1
    channel_combine_rect(im_->selection_mask, ADD, 10, 10, 20, 20);
    // The selection was written straight into the mask's pixels above, so the image has to be told
    // that it changed.
    qimage_mask_invalidate(im_);
    undo_free(im_);  // the set-up is not part of the history
  }
  void TearDown() override {
    global_edit_free();
    ImageTest::TearDown();
  }
  // Leaves the image in the redone state, which is what the checks after a call look at. A failed
  // ASSERT in here or in the lambda returns only from that function, and the test itself goes on.
  void round_trip(const std::function<void()>& op) {
    const Snapshot before = snap(im_);
    op();
    // A group left open would swallow the steps that follow it.
    EXPECT_EQ(undo_group_depth(im_), 0);
    const Snapshot after = snap(im_);
    // Without this check an operation that did nothing would pass the undo and redo comparisons
    // trivially.
    EXPECT_FALSE(after == before) << "the operation changed nothing";
    ASSERT_TRUE(undo_pop(im_));
    EXPECT_TRUE(snap(im_) == before) << "one Undo restores everything";
    ASSERT_TRUE(undo_redo(im_));
    EXPECT_TRUE(snap(im_) == after) << "Redo makes it again";
    EXPECT_FALSE(undo_redo(im_));
  }
  KespImage* im_;
  KespLayer* bottom_;
  KespLayer* top_;
};

TEST_F(WholeImageUndo, Resize) {
  // The top layer starts at x 60 and moves with the 20 pixel shift, giving 80.
  round_trip([&] { kesp_image_resize(im_, 150, 90, 20, -5); });
  EXPECT_EQ(KESP_DRAWABLE(top_)->offset_x, 80);
}

// The newest guide comes first in the list. Halving turns 77 into 38 and 41 into 20, both rounded
// down. The deleted guide must stay at -1: scaled like the others, -1 * 50 / 100 would give 0 and
// bring it back at the edge.
TEST_F(WholeImageUndo, ScaleWithGuidesAndDeletedGuide) {
  round_trip([&] { kesp_image_scale(im_, 50, 40); });
  std::vector<int> positions;
  for (GList* l = im_->guides; l; l = l->next) positions.push_back(static_cast<KespGuide*>(l->data)->position);
  EXPECT_EQ(positions, (std::vector<int>{-1, 38, 20}));
}

TEST_F(WholeImageUndo, Offset) {
  round_trip([&] { channel_ops_offset(im_, KESP_DRAWABLE(bottom_), TRUE, 0, -37, 11); });
  // The top layer is one flat colour, so shifting it with wrap-around would change no pixel and
  // fail the check for a visible change.
  round_trip([&] { channel_ops_offset(im_, KESP_DRAWABLE(top_), FALSE, 1, 5, 5); });
}

TEST_F(WholeImageUndo, CutWithSelection) {
  im_->active_layer = bottom_;
  round_trip([&] { ASSERT_TRUE(edit_cut(im_, KESP_DRAWABLE(bottom_))); });
  EXPECT_TRUE(qimage_mask_is_empty(im_));
}

TEST_F(WholeImageUndo, CutOfAWholeLayer) {
  // Clearing the selection is a change of its own, so the history is emptied again before the cut
  // is measured.
  qimage_mask_clear(im_);
  undo_free(im_);
  round_trip([&] { ASSERT_TRUE(edit_cut(im_, KESP_DRAWABLE(top_))); });
  // With nothing selected the cut takes the layer itself, leaving one of the two. Undo must bring
  // back the same layer object together with its mask.
  EXPECT_EQ(g_slist_length(im_->layers), 1u);
}

TEST_F(WholeImageUndo, PasteAsFloatingSelection) {
  TileManager* buf = tile_manager_new(8, 8, 4);
  fill_rect(buf, 0, 0, 8, 8, {200, 100, 0, 255});
  round_trip([&] { ASSERT_TRUE(edit_paste(im_, KESP_DRAWABLE(bottom_), buf, FALSE)); });
  ASSERT_TRUE(im_->floating_sel);
  EXPECT_EQ(im_->floating_sel->fs.drawable, KESP_DRAWABLE(bottom_));
  // The caller still owns the buffer after the paste, and frees it once undo and redo have run.
  tile_manager_destroy(buf);
}

TEST_F(WholeImageUndo, FloatSelection) {
  round_trip([&] { ASSERT_TRUE(qimage_mask_float(im_, KESP_DRAWABLE(bottom_), 4, 4)); });
}

// Each operation starts from the redone result of the one before, and the history keeps growing.
// One Undo must therefore revert just the latest step.
TEST_F(WholeImageUndo, SaveSelectionAndSelectionChanges) {
  round_trip([&] { ASSERT_TRUE(qimage_mask_save(im_)); });
  round_trip([&] { qimage_mask_invert(im_); });
  round_trip([&] { qimage_mask_feather(im_, 3.0, 3.0); });
  round_trip([&] { qimage_mask_layer_alpha(im_, top_); });
}

}  // namespace

namespace {

using namespace image_test;

TEST_F(WholeImageUndo, ResizeAndScaleKeepThePixelsUnderAFloatingSelection) {
  TileManager* buf = tile_manager_new(8, 8, 4);
  fill_rect(buf, 0, 0, 8, 8, {250, 250, 250, 255});
  // With no selection the paste is centred on the bottom layer: (100 - 8) / 2 = 46, the x offset
  // expected below before the shift of 10.
  qimage_mask_clear(im_);
  KespLayer* fl = edit_paste(im_, KESP_DRAWABLE(bottom_), buf, FALSE);
  tile_manager_destroy(buf);
  ASSERT_TRUE(fl);
  const Bytes under = all_pixels(KESP_DRAWABLE(bottom_)->tiles);
  // Taken after the paste, so the single Undo below must revert the resize alone and leave the
  // floating selection in place.
  const Snapshot before = snap(im_);
  kesp_image_resize(im_, 120, 100, 10, 10);
  EXPECT_EQ(im_->floating_sel, fl);
  EXPECT_EQ(all_pixels(KESP_DRAWABLE(bottom_)->tiles), under);  // relaxed, then rigid again
  EXPECT_EQ(KESP_DRAWABLE(fl)->offset_x, 46 + 10);
  ASSERT_TRUE(undo_pop(im_));
  EXPECT_TRUE(snap(im_) == before);
  EXPECT_EQ(im_->floating_sel, fl);
}

}  // namespace
