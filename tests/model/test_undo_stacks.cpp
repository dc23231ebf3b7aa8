// Layer and channel stacks, merging, the floating selection, a randomized
// run of model operations undone and redone, and the undo memory of a
// one-tile change.
#include <algorithm>
#include <functional>
#include <random>

#include "tests/model/undo_snapshot.h"

using namespace undo_snapshot;

namespace {

// The layer members are borrowed pointers: the image or its undo records own the layers, and a
// test that needs one for longer must take a reference. They are valid only after three_layers has
// been called.
class Stacks : public UndoTest {
 protected:
  // Background (opaque, bottom) and two RGBA layers above it.
  KespImage* three_layers() {
    KespImage* im = image(100, 80);
    // Each layer is added at position 0, so the list ends up as top 0, mid 1, bg 2. Mid covers 10
    // to 50 by 5 to 35 and top 30 to 50 by 20 to 40, so the two overlap and a merge has something
    // to blend.
    bg_ = kesp_image_add_layer(im, new_layer(im, 100, 80, RGB_GIMAGE, {10, 20, 30}, "bg"), 0);
    mid_ = kesp_image_add_layer(im, new_layer(im, 40, 30, RGBA_GIMAGE, {200, 0, 0, 255}, "mid"), 0);
    KESP_DRAWABLE(mid_)->offset_x = 10;
    KESP_DRAWABLE(mid_)->offset_y = 5;
    top_ = kesp_image_add_layer(im, new_layer(im, 20, 20, RGBA_GIMAGE, {0, 0, 200, 128}, "top"), 0);
    KESP_DRAWABLE(top_)->offset_x = 30;
    KESP_DRAWABLE(top_)->offset_y = 20;
    // Drops the records of the setup, so that tests can count levels from zero and undo back to
    // this image.
    undo_free(im);
    return im;
  }
  KespLayer* bg_ = nullptr;
  KespLayer* mid_ = nullptr;
  KespLayer* top_ = nullptr;
};

// Layers and channels are looked up in the image's own lists before anything happens. A foreign
// object must lose no reference and must leave no record, since undoing such a record would insert
// it into the wrong image.
TEST_F(Stacks, RemovingWhatIsNotInTheImageChangesNothing) {
  KespImage* im = three_layers();
  KespImage* other = image(100, 80);
  KespLayer* stranger = kesp_image_add_layer(other, new_layer(other, 5, 5, RGBA_GIMAGE, {1, 1, 1, 1}), 0);
  KespChannel* ch = kesp_image_add_channel(other, channel_new(other, 100, 80, "c", 128, nullptr), 0);
  const std::string before = snapshot(im);
  const guint refs = G_OBJECT(stranger)->ref_count;
  EXPECT_EQ(kesp_image_remove_layer(im, stranger), nullptr);
  EXPECT_EQ(kesp_image_remove_channel(im, ch), nullptr);
  EXPECT_EQ(G_OBJECT(stranger)->ref_count, refs);
  EXPECT_TRUE(same(snapshot(im), before));
  EXPECT_EQ(im->undo_stack, nullptr);
  // Twice: the second removal finds it gone.
  EXPECT_NE(kesp_image_remove_layer(im, mid_), nullptr);
  EXPECT_EQ(kesp_image_remove_layer(im, mid_), nullptr);
  // The failed second removal adds no level, so one undo is enough to get back to the start.
  EXPECT_EQ(im->undo_levels, 1);
  EXPECT_TRUE(undo_pop(im));
  EXPECT_TRUE(same(snapshot(im), before));
}

TEST_F(Stacks, OrderMessagesAndTheRemovedActiveLayer) {
  KespImage* im = three_layers();
  // The layer is already at index 0. A move that cannot be made returns null and gives a message.
  EXPECT_EQ(kesp_image_raise_layer(im, top_), nullptr);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "Layer cannot be raised any further"));
  EXPECT_EQ(kesp_image_lower_layer(im, mid_), nullptr);  // the background has no alpha
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "Layer cannot be lowered any further"));
  log_.clear();
  // Bottom means just above a background without alpha, so the layer lands at index 1 and the call
  // succeeds in spite of the message.
  EXPECT_EQ(kesp_image_lower_layer_to_bottom(im, top_), top_);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "BG has no alpha, layer was placed above"));
  EXPECT_EQ(kesp_image_get_layer_index(im, top_), 1);
  log_.clear();
  // It already is where it would be put, so nothing moves and the result is null. The same single
  // message appears and no second one about not being able to lower it.
  EXPECT_EQ(kesp_image_lower_layer_to_bottom(im, top_), nullptr);
  EXPECT_EQ(log_.texts(G_LOG_LEVEL_MESSAGE),
            (std::vector<std::string>{"BG has no alpha, layer was placed above"}));
  EXPECT_EQ(kesp_image_raise_layer_to_top(im, top_), top_);
  // Removing the active layer makes the one active before it active again.
  kesp_image_set_active_layer(im, bg_);
  // Activating bg_ and then mid_ puts them in that order in the image's memory of active layers,
  // which the removal uses to choose the next one.
  kesp_image_set_active_layer(im, mid_);
  kesp_image_remove_layer(im, mid_);
  EXPECT_EQ(im->active_layer, bg_);
  // The undo restores the place in the stack and also the active layer, not just the membership in
  // the list.
  EXPECT_TRUE(undo_pop(im));
  EXPECT_EQ(im->active_layer, mid_);
  EXPECT_EQ(kesp_image_get_layer_index(im, mid_), 1);
  EXPECT_TRUE(undo_redo(im));  // as on the removal itself
  EXPECT_EQ(im->active_layer, bg_);
}

// Every move is undone by one Undo, also below an older record whose
// positions it must not disturb: the addition before it undoes to the start.
TEST_F(Stacks, OneUndoGivesBackTheOrderBeforeAMove) {
  struct Case {
    const char* what;
    std::function<void*(KespImage*)> move;
  };
  auto layer = [](KespImage* im, int i) { return KESP_LAYER(g_slist_nth_data(im->layers, i)); };
  auto channel = [](KespImage* im, int i) {
    return KESP_CHANNEL(g_slist_nth_data(im->channels, i));
  };
  // The indexes refer to the order c d b a of the layers and y z x of the channels, as built in
  // the loop below. Raising layer 2 gives c b d a, for example, and lowering channel 0 gives z y
  // x. All the layers have alpha, so no background stops a move.
  const Case cases[] = {
      {"raise layer", [&](KespImage* im) -> void* {
         return kesp_image_raise_layer(im, layer(im, 2));
       }},
      {"lower layer", [&](KespImage* im) -> void* {
         return kesp_image_lower_layer(im, layer(im, 1));
       }},
      {"raise layer to top", [&](KespImage* im) -> void* {
         return kesp_image_raise_layer_to_top(im, layer(im, 3));
       }},
      {"lower layer to bottom", [&](KespImage* im) -> void* {
         return kesp_image_lower_layer_to_bottom(im, layer(im, 0));
       }},
      {"raise channel", [&](KespImage* im) -> void* {
         return kesp_image_raise_channel(im, channel(im, 2));
       }},
      {"lower channel", [&](KespImage* im) -> void* {
         return kesp_image_lower_channel(im, channel(im, 0));
       }},
  };
  auto order = [](KespImage* im) {
    std::string s;
    for (GSList* l = im->layers; l; l = l->next) s += std::string(KESP_DRAWABLE(l->data)->name) + " ";
    s += "|";
    for (GSList* l = im->channels; l; l = l->next) s += std::string(" ") + KESP_DRAWABLE(l->data)->name;
    return s;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KespImage* im = image(60, 40);
    for (const char* name : {"a", "b", "c"})
      kesp_image_add_layer(im, new_layer(im, 60, 40, RGBA_GIMAGE, {1, 2, 3, 4}, name), 0);
    for (const char* name : {"x", "y"})
      kesp_image_add_channel(im, channel_new(im, 60, 40, name, 128, nullptr), 0);
    // From here on the history holds just the two additions and then the move.
    undo_free(im);
    const std::string start = order(im);
    // Inserted at index 1, between existing layers, so its record depends on a position. If
    // undoing the move left the order wrong, undoing this addition would no longer lead back to
    // the start.
    kesp_image_add_layer(im, new_layer(im, 60, 40, RGBA_GIMAGE, {5, 6, 7, 8}, "d"), 1);
    kesp_image_add_channel(im, channel_new(im, 60, 40, "z", 128, nullptr), 1);
    const std::string before = order(im);
    const int levels = im->undo_levels;
    ASSERT_NE(c.move(im), nullptr);
    const std::string after = order(im);
    // Makes sure that the move really changed the order, without which the checks of undo and redo
    // would prove nothing.
    ASSERT_NE(after, before);
    EXPECT_EQ(im->undo_levels, levels + 1);
    ASSERT_TRUE(undo_pop(im));
    EXPECT_EQ(order(im), before);
    ASSERT_TRUE(undo_redo(im));
    EXPECT_EQ(order(im), after);
    ASSERT_TRUE(undo_pop(im));
    // The two levels left are the addition of the channel and that of the layer.
    EXPECT_EQ(undo_all(im), 2);
    EXPECT_EQ(order(im), start);
    close(im);
  }
}

TEST_F(Stacks, MasksAndChannelsAreChecked) {
  KespImage* im = three_layers();
  EXPECT_EQ(kesp_image_add_layer_mask(im, bg_, layer_create_mask(bg_, WHITE_MASK)), nullptr);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "Cannot add layer mask to a layer\nwith no alpha channel."));
  KespLayerMask* small = layer_mask_new(im, 3, 3, "m", 255, nullptr);
  EXPECT_EQ(kesp_image_add_layer_mask(im, mid_, small), nullptr);
  // A refused mask still belongs to the caller, who has to delete it. The refused channel below is
  // treated in the same way.
  layer_mask_delete(small);
  // The checks come before any push, so a refusal leaves no empty level that the user would have
  // to undo.
  EXPECT_EQ(im->undo_stack, nullptr);
  // A channel of another size would be read past its end by the projection.
  KespChannel* wrong = channel_new(im, 10, 10, "w", 128, nullptr);
  EXPECT_EQ(kesp_image_add_channel(im, wrong, 0), nullptr);
  channel_delete(wrong);
  EXPECT_EQ(im->channels, nullptr);
}

TEST_F(Stacks, MergeDownKeepsGeometryModesAndTheDisabledMask) {
  KespImage* im = three_layers();
  mid_->mode = 3;  // MULTIPLY: not how the bottom layer is put onto transparency
  KespLayerMask* m = kesp_image_add_layer_mask(im, top_, layer_create_mask(top_, BLACK_MASK));
  ASSERT_NE(m, nullptr);
  top_->apply_mask = FALSE;  // switched off: shown without it, merged without it
  undo_free(im);
  const std::string before = snapshot(im);
  KespLayer* merged = kesp_image_merge_down(im, top_, CLIP_TO_BOTTOM_LAYER);
  ASSERT_NE(merged, nullptr);
  KespDrawable* d = KESP_DRAWABLE(merged);
  // Clipping to the bottom layer gives the result the offset and size of mid_, although top_
  // reaches below it to 40.
  EXPECT_EQ((std::vector<int>{d->offset_x, d->offset_y, d->width, d->height}),
            (std::vector<int>{10, 5, 40, 30}));
  // The result takes the place of the two layers, above bg_, which the merge does not touch.
  EXPECT_EQ(kesp_image_get_layer_index(im, merged), 0);
  EXPECT_STREQ(d->name, "mid");
  // Pixel 0, 0 of the result is 10, 5 in the image, where top_ does not reach. It would differ if
  // mid_ had been put onto the transparent result with its own mode.
  EXPECT_EQ(get(d, 0, 0), (Bytes{200, 0, 0, 255}));  // the bottom layer as it was
  // This is 25 + 10, 20 + 5 = 35, 25 in the image, inside top_. The mask is black, so applying it
  // would have left the pixel as plain mid_.
  Bytes over = get(d, 25, 20);                        // top over mid, mask not applied
  EXPECT_NE(over, (Bytes{200, 0, 0, 255}));
  // Mid_ lives on in the undo record and must come back with the mode it had, so it is checked
  // both here and after the undo.
  EXPECT_EQ(mid_->mode, 3);
  EXPECT_EQ(im->undo_levels, 1);
  EXPECT_TRUE(undo_pop(im));
  EXPECT_TRUE(same(snapshot(im), before));
  EXPECT_EQ(mid_->mode, 3);
  EXPECT_TRUE(undo_redo(im));
  EXPECT_EQ(kesp_image_get_layer_index(im, merged), 0);
}

TEST_F(Stacks, IncompatibleMergeChangesNothing) {
  KespImage* im = three_layers();
  // A gray layer in an RGB image cannot go onto an RGBA merge layer.
  KespLayer* gray = kesp_image_add_layer(im, new_layer(im, 10, 10, GRAYA_GIMAGE, {9, 255}), 1);
  undo_free(im);
  const std::string before = snapshot(im);
  // The types are checked before anything is recorded or changed, so a refusal leaves the image
  // and its history as they were.
  EXPECT_EQ(kesp_image_merge_visible_layers(im, EXPAND_AS_NECESSARY), nullptr);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "attempting to merge incompatible layers"));
  EXPECT_TRUE(same(snapshot(im), before));
  EXPECT_EQ(im->undo_stack, nullptr);
  EXPECT_EQ(kesp_image_get_layer_index(im, gray), 1);
}

TEST_F(Stacks, FlattenRemovesHiddenLayersOntoTheBackgroundColour) {
  KespImage* im = image(60, 50);
  KespLayer* a = kesp_image_add_layer(im, new_layer(im, 20, 20, RGBA_GIMAGE, {0, 255, 0, 255}), 0);
  KespLayer* hidden = kesp_image_add_layer(im, new_layer(im, 60, 50, RGBA_GIMAGE, {1, 1, 1, 255}), 0);
  KESP_DRAWABLE(hidden)->visible = FALSE;
  undo_free(im);
  const unsigned char fg[3] = {0, 0, 0}, bg[3] = {250, 240, 230};
  kesp_service_set_palette(fg, bg);
  const std::string before = snapshot(im);
  KespLayer* flat = kesp_image_flatten(im);
  ASSERT_NE(flat, nullptr);
  EXPECT_EQ(g_slist_length(im->layers), 1u);
  EXPECT_FALSE(KESP_DRAWABLE(flat)->has_alpha);
  // The visible layer covers 0 to 20, so 5, 5 shows its green and 40, 40 below shows the
  // background colour. The hidden layer would have covered both with 1, 1, 1.
  EXPECT_EQ(get(KESP_DRAWABLE(flat), 5, 5), (Bytes{0, 255, 0}));
  EXPECT_EQ(get(KESP_DRAWABLE(flat), 40, 40), (Bytes{250, 240, 230}));
  EXPECT_TRUE(undo_pop(im));
  EXPECT_TRUE(same(snapshot(im), before));
  // The hidden layer was removed as well and is back at index 0, which puts this one at index 1
  // again.
  EXPECT_EQ(kesp_image_get_layer_index(im, a), 1);
  // The palette belongs to the service and not to the image, so it is set to a white background
  // again for the tests that follow.
  const unsigned char white[3] = {255, 255, 255};
  kesp_service_set_palette(fg, white);
}

// ---- Floating selection ----

class Floating : public Stacks {
 protected:
  // Makes an opaque green float of 16 by 16 at image position x, y. Attaching sits in a group so
  // that the paste is a single level. The float is not composited yet; a test that wants to see
  // its pixels calls show afterwards.
  KespLayer* float_over(KespImage* im, KespDrawable* d, int x, int y) {
    KespLayer* f = new_layer(im, 16, 16, RGBA_GIMAGE, {0, 250, 0, 255}, "float");
    KESP_DRAWABLE(f)->offset_x = x;
    KESP_DRAWABLE(f)->offset_y = y;
    undo_push_group_start(im, UNDO_GROUP_PASTE);
    floating_sel_attach(f, d);
    undo_push_group_end(im);
    return f;
  }
  // What the projection does before building an area.
  void show(KespLayer* f) {
    KespDrawable* d = KESP_DRAWABLE(f);
    // Covers exactly the area of the float. The pixels of the drawable below are really replaced,
    // while the old ones wait in the float's backing store.
    floating_sel_composite(f, d->offset_x, d->offset_y, d->width, d->height, FALSE);
  }
};

TEST_F(Floating, AttachStaysOnTopAndAnchorUndoesExactly) {
  KespImage* im = three_layers();
  KespDrawable* bgd = KESP_DRAWABLE(bg_);
  const std::string before = snapshot(im);
  // The float spans 90 to 106 by 70 to 86 on a background of 100 by 80, so both compositing and
  // the backing store have to be clipped to the part inside.
  KespLayer* f = float_over(im, bgd, 90, 70);  // partly off the background
  EXPECT_EQ(im->floating_sel, f);
  EXPECT_EQ(kesp_image_get_layer_index(im, f), 0);
  // Nothing goes above it.
  KespLayer* extra = kesp_image_add_layer(im, new_layer(im, 4, 4, RGBA_GIMAGE, {1, 1, 1, 1}), 0);
  // Position 0 was asked for, but it belongs to the float, so the new layer goes to index 1.
  // Raising it from there counts as being at the top already.
  EXPECT_EQ(kesp_image_get_layer_index(im, extra), 1);
  EXPECT_EQ(kesp_image_raise_layer(im, extra), nullptr);
  EXPECT_EQ(kesp_image_raise_layer_to_top(im, extra), nullptr);
  EXPECT_EQ(kesp_image_get_layer_index(im, f), 0);
  // Merging would composite it a second time.
  show(f);
  // The background has no alpha, so its pixels have three bytes.
  EXPECT_EQ(get(bgd, 95, 75), (Bytes{0, 250, 0}));
  log_.clear();
  EXPECT_EQ(kesp_image_merge_visible_layers(im, EXPAND_AS_NECESSARY), nullptr);
  EXPECT_EQ(kesp_image_flatten(im), nullptr);
  EXPECT_EQ(kesp_image_merge_down(im, extra, EXPAND_AS_NECESSARY), nullptr);
  GSList* pair = g_slist_append(g_slist_append(nullptr, extra), mid_);
  EXPECT_EQ(kesp_image_merge_layers(im, pair, EXPAND_AS_NECESSARY), nullptr);
  g_slist_free(pair);
  // One message for each of the four refused calls, so none of them did part of its work through
  // another that complained again.
  EXPECT_EQ(log_.count(G_LOG_LEVEL_MESSAGE), 4);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "Cannot merge layers while a floating selection"));
  kesp_image_remove_layer(im, extra);

  floating_sel_anchor(f);
  EXPECT_EQ(im->floating_sel, nullptr);
  EXPECT_EQ(kesp_image_get_layer_index(im, f), -1);
  EXPECT_EQ(get(bgd, 95, 75), (Bytes{0, 250, 0}));
  // The pixel just left of the float keeps the background colour.
  EXPECT_EQ(get(bgd, 89, 75), (Bytes{10, 20, 30}));
  const std::string anchored = snapshot(im);
  EXPECT_TRUE(undo_pop(im));  // the anchor group
  EXPECT_EQ(im->floating_sel, f);
  // After this undo the float is attached again but not composited, so the background shows its
  // own pixels.
  EXPECT_EQ(get(bgd, 95, 75), (Bytes{10, 20, 30}));
  EXPECT_TRUE(undo_pop(im));  // removing extra
  EXPECT_TRUE(undo_pop(im));  // adding extra
  EXPECT_TRUE(undo_pop(im));  // the paste
  EXPECT_TRUE(same(snapshot(im), before));
  // The four levels are the paste, adding extra, removing extra and the anchor.
  EXPECT_EQ(redo_all(im), 4);
  EXPECT_TRUE(same(snapshot(im), anchored));
}

// A hidden floating selection leaves its drawable's own pixels, so a
// composite must leave it "initial": the drawable may then be painted, and
// a later composite (hidden or shown) must not put back the backing store
// saved before the painting.
TEST_F(Floating, AHiddenCompositeKeepsItInitialSoLaterPaintingStays) {
  KespImage* im = three_layers();
  KespDrawable* bgd = KESP_DRAWABLE(bg_);
  KespLayer* f = float_over(im, bgd, 10, 10);
  // True means that no pixels of the float are in the drawable, so there is nothing to put back
  // before the next composite.
  ASSERT_TRUE(f->fs.initial);
  KESP_DRAWABLE(f)->visible = FALSE;
  show(f);
  EXPECT_TRUE(f->fs.initial) << "nothing was composited";
  EXPECT_EQ(get(bgd, 12, 12), (Bytes{10, 20, 30}));

  // Paint under the hidden float, then composite it again, hidden and shown.
  fill_rect(bgd, 10, 10, 16, 16, Bytes{77, 77, 77});
  show(f);
  EXPECT_EQ(get(bgd, 12, 12), (Bytes{77, 77, 77})) << "the painting stays";
  KESP_DRAWABLE(f)->visible = TRUE;
  // Saves the pixels as they are now, with the painting in them. If the older store were used,
  // hiding the float later would bring back the background from before the painting.
  floating_sel_rigor(f, FALSE);  // what showing the float stores first
  show(f);
  EXPECT_FALSE(f->fs.initial);
  EXPECT_EQ(get(bgd, 12, 12), (Bytes{0, 250, 0}));
  KESP_DRAWABLE(f)->visible = FALSE;
  // Now that the float has been composited, a hidden composite does restore the store, unlike the
  // two earlier ones.
  show(f);
  EXPECT_EQ(get(bgd, 12, 12), (Bytes{77, 77, 77})) << "the store made after the painting";
}

TEST_F(Floating, ASecondAttachAnchorsTheFirst) {
  KespImage* im = three_layers();
  KespLayer* f = float_over(im, KESP_DRAWABLE(bg_), 0, 0);
  // Floating on the old floating selection means floating on what becomes
  // active once it is anchored.
  KespLayer* g = float_over(im, KESP_DRAWABLE(f), 5, 5);
  EXPECT_EQ(kesp_image_get_layer_index(im, f), -1);
  EXPECT_EQ(im->floating_sel, g);
  EXPECT_EQ(g->fs.drawable, KESP_DRAWABLE(bg_));
  // The point lies inside the first float, which starts at 0, 0, but outside the second, which
  // starts at 5, 5, so the green can only come from the anchored one.
  EXPECT_EQ(get(KESP_DRAWABLE(bg_), 1, 1), (Bytes{0, 250, 0}));
}

TEST_F(Floating, RemoveAndToLayerWithUndo) {
  KespImage* im = three_layers();
  KespDrawable* bgd = KESP_DRAWABLE(bg_);
  const std::string before = snapshot(im);
  KespLayer* f = float_over(im, bgd, 10, 10);
  // Composited first, so that the removal has covered pixels to give back.
  show(f);
  undo_push_group_start(im, UNDO_GROUP_MISC);  // as Clear does
  floating_sel_remove(f);
  undo_push_group_end(im);
  EXPECT_EQ(im->floating_sel, nullptr);
  EXPECT_EQ(im->active_layer, bg_);
  EXPECT_EQ(get(bgd, 12, 12), (Bytes{10, 20, 30}));
  EXPECT_TRUE(undo_pop(im));
  EXPECT_EQ(im->floating_sel, f);
  // This second undo takes back the paste itself; the one before only made the layer float again.
  EXPECT_TRUE(undo_pop(im));
  EXPECT_TRUE(same(snapshot(im), before));

  f = float_over(im, bgd, 10, 10);
  layer_ref(f);  // ours, to see that every other holder lets go exactly once
  show(f);
  floating_sel_to_layer(f);
  EXPECT_EQ(im->floating_sel, nullptr);
  EXPECT_FALSE(layer_is_floating_sel(f));
  EXPECT_EQ(kesp_image_get_layer_index(im, f), 0);
  EXPECT_EQ(get(bgd, 12, 12), (Bytes{10, 20, 30}));  // the layer is on its own now
  const std::string as_layer = snapshot(im);
  EXPECT_TRUE(undo_pop(im));
  EXPECT_EQ(im->floating_sel, f);
  // The float must regain its link to the drawable and not just its place at the top, since
  // compositing and anchoring go through it.
  EXPECT_EQ(f->fs.drawable, bgd);
  EXPECT_TRUE(undo_redo(im));
  EXPECT_TRUE(same(snapshot(im), as_layer));
  // Freeing the history with the layer removed afterwards touches nothing
  // freed.
  kesp_image_remove_layer(im, f);
  undo_free(im);
  close(im);
  // The image, its history and the floating state have each dropped their reference once. A lower
  // count would mean one was released twice, a higher one a leak.
  EXPECT_EQ(G_OBJECT(f)->ref_count, 1u);
  layer_unref(f);
}

// A floating selection that changed size after its backing store was
// taken gives back only what the store holds.
TEST_F(Floating, ARestoreAfterAResizeWritesOnlyWhatWasStored) {
  KespImage* im = three_layers();
  KespDrawable* bgd = KESP_DRAWABLE(bg_);
  KespLayer* f = float_over(im, bgd, 10, 10);  // 16 × 16
  show(f);
  EXPECT_EQ(get(bgd, 12, 12), (Bytes{0, 250, 0}));
  // The layer now spans 10 to 50, while the store still holds only the 16 by 16 pixels from 10 to
  // 26.
  layer_resize(f, 40, 40, 0, 0);
  floating_sel_relax(f, FALSE);
  EXPECT_EQ(get(bgd, 12, 12), (Bytes{10, 20, 30}));  // the stored part is back
  // Inside the enlarged float but outside the store. Restoring by the new size would write pixels
  // here that were never saved.
  EXPECT_EQ(get(bgd, 40, 40), (Bytes{10, 20, 30}));  // never covered, untouched
}

// The floating selection never floats on something outside the image:
// removing the layer or channel under it anchors it there first, and one
// Undo gives back both.
TEST_F(Floating, RemovingWhatItFloatsOnAnchorsItFirst) {
  KespImage* im = three_layers();
  KespChannel* ch = kesp_image_add_channel(im, channel_new(im, 100, 80, "c", 0, nullptr), 0);
  struct Case {
    const char* what;
    KespDrawable* under;
    std::function<void()> remove;
  } cases[] = {
      {"layer", KESP_DRAWABLE(mid_), [&] { EXPECT_NE(kesp_image_remove_layer(im, mid_), nullptr); }},
      {"channel", KESP_DRAWABLE(ch), [&] { EXPECT_NE(kesp_image_remove_channel(im, ch), nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KespLayer* f = float_over(im, c.under, 12, 6);
    ASSERT_EQ(im->floating_sel, f);
    const std::string floating = snapshot(im);  // with the pixels under it back
    // The anchor and the removal must together add just one level to this count.
    const int levels = im->undo_levels;
    c.remove();
    EXPECT_EQ(im->floating_sel, nullptr);
    EXPECT_EQ(kesp_image_get_layer_index(im, f), -1);
    if (KESP_IS_LAYER(c.under)) {
      // Coordinates of the layer: the float at 12, 6 begins at 2, 1 inside mid_, whose offset is
      // 10, 5, so 13, 7 lies under it.
      EXPECT_EQ(get(c.under, 13, 7), (Bytes{0, 250, 0, 255}));  // anchored into it
    }
    EXPECT_EQ(im->undo_levels, levels + 1);
    ASSERT_TRUE(undo_pop(im));
    EXPECT_EQ(im->floating_sel, f);
    EXPECT_TRUE(same(snapshot(im), floating));
    // Ends the float that the undo brought back, so the next case starts without one and its
    // snapshot holds only its own.
    floating_sel_anchor(f);
  }
}

// A float whose pixels are of another kind than what it floats on, or lack
// the alpha the combination needs, is shown and anchored converted to that
// drawable's type (colours by their intensity); its own pixels stay.
TEST_F(Floating, AFloatOfAnotherKindIsConvertedOntoItsDrawable) {
  enum On { CHANNEL, MASK, LAYER_WITH_ALPHA };
  struct Case {
    const char* what;
    int base, type;
    Bytes pixel;
    On on;
    // What the drawable holds under the float afterwards. With the usual weights 0.30, 0.59 and
    // 0.11 the colour 100, 150, 200 has the intensity 30 + 88.5 + 22 = 140.5, stored as 140. The
    // indexed float with alpha gives the same value, as its colour 3 is that colour.
    Bytes expected;
  } cases[] = {
      {"RGBA on a channel", RGB, RGBA_GIMAGE, {100, 150, 200, 255}, CHANNEL, {140}},
      {"RGB on a layer mask", RGB, RGB_GIMAGE, {100, 150, 200}, MASK, {140}},
      {"indexed on an indexed layer with alpha", INDEXED, INDEXED_GIMAGE, {3}, LAYER_WITH_ALPHA,
       {3, 255}},
      {"indexed with alpha on a channel", INDEXED, INDEXEDA_GIMAGE, {3, 255}, CHANNEL, {140}},
      {"gray with alpha on a channel, as it is", RGB, GRAYA_GIMAGE, {77, 255}, CHANNEL, {77}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_.clear();
    KespImage* im = image(40, 30, c.base);
    if (c.base == INDEXED) {
      ASSERT_TRUE(im->cmap);
      // The colour map has three bytes for each colour, so colour 3 starts at 9. Four colours make
      // 3 the highest valid index.
      im->cmap[9] = 100, im->cmap[10] = 150, im->cmap[11] = 200;  // colour 3
      im->num_cols = 4;
    }
    // The expression for the type gives the one with alpha for this base. The layer starts out
    // fully transparent, so an opaque result can only come from the float.
    KespLayer* layer = kesp_image_add_layer(
        im, new_layer(im, 40, 30, c.base * 2 + 1, c.base == INDEXED ? Bytes{1, 0} : Bytes{1, 1, 1, 0}),
        0);
    KespDrawable* d = KESP_DRAWABLE(layer);
    if (c.on == MASK) d = KESP_DRAWABLE(layer_add_mask(layer, layer_create_mask(layer, BLACK_MASK)));
    if (c.on == CHANNEL) {
      d = KESP_DRAWABLE(kesp_image_add_channel(im, channel_new(im, 40, 30, "c", 128, nullptr), 0));
      // Clears the channel, so that the values read later are those of the float alone.
      fill_rect(d, 0, 0, 40, 30, Bytes{0});
    }
    // The drawable is uniform, so this one pixel serves as the old value both under the float, at
    // 1, 1, and just outside its 8 by 8 area, at 8, 8.
    const Bytes own = get(d, 5, 5);
    KespLayer* f = new_layer(im, 8, 8, c.type, c.pixel, "float");
    ASSERT_TRUE(floating_sel_attach(f, d));
    show(f);
    EXPECT_EQ(get(d, 1, 1), c.expected);
    // The conversion works on a copy: the float must keep its own type, as it may still be moved
    // to another drawable or turned into a layer.
    EXPECT_EQ(get(KESP_DRAWABLE(f), 1, 1), c.pixel);
    floating_sel_relax(f, FALSE);
    EXPECT_EQ(get(d, 1, 1), own);
    floating_sel_anchor(f);
    // Anchoring after the pixels were given back must lead to the same value as showing the float
    // did, so what was seen is what is kept.
    EXPECT_EQ(get(d, 1, 1), c.expected);
    EXPECT_EQ(get(d, 8, 8), own);
    EXPECT_EQ(log_.count(G_LOG_LEVEL_MESSAGE), 0);
  }
}

// A layer of another type than the image's floats only as the gray float
// of a channel or a layer mask; anything else is refused with a message,
// before the image's floating selection is anchored.
TEST_F(Floating, AttachRefusesALayerThatCannotFloatThere) {
  KespImage* im = three_layers();
  KespChannel* ch = kesp_image_add_channel(im, channel_new(im, 100, 80, "c", 128, nullptr), 0);
  KespLayer* current = float_over(im, KESP_DRAWABLE(bg_), 0, 0);
  struct Case {
    const char* what;
    int type;
    KespDrawable* on;
  } refused[] = {
      {"gray with alpha on a layer", GRAYA_GIMAGE, KESP_DRAWABLE(mid_)},
      {"gray without alpha on a channel", GRAY_GIMAGE, KESP_DRAWABLE(ch)},
      {"indexed on a channel", INDEXEDA_GIMAGE, KESP_DRAWABLE(ch)},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    log_.clear();
    KespLayer* l = layer_new(im, 8, 8, c.type, "l", 255, 0);
    EXPECT_FALSE(floating_sel_suits(l, c.on));
    // The attach makes the same decision as floating_sel_suits, so a caller can ask first. As with
    // other refusals the layer stays with the caller, who deletes it below.
    EXPECT_FALSE(floating_sel_attach(l, c.on));
    EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "This layer cannot float there"));
    // The earlier float is still there. Had it been anchored before the check, a failed paste
    // would have changed the image.
    EXPECT_EQ(im->floating_sel, current);
    EXPECT_FALSE(layer_is_floating_sel(l));
    layer_delete(l);
  }
}

TEST_F(Floating, ToLayerIsRefusedOverAChannel) {
  KespImage* im = three_layers();
  KespChannel* ch = kesp_image_add_channel(im, channel_new(im, 100, 80, "c", 128, nullptr), 0);
  KespLayer* f = float_over(im, KESP_DRAWABLE(ch), 0, 0);
  floating_sel_to_layer(f);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "Cannot create a new layer from the floating"));
  EXPECT_EQ(im->floating_sel, f);
  // An ordinary layer has nothing to be anchored to, so the call only gives a message.
  floating_sel_anchor(KESP_LAYER(top_));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "Cannot anchor this layer because"));
}

TEST_F(Floating, UndoAfterTheImageClosed) {
  KespImage* im = three_layers();
  KespLayer* f = float_over(im, KESP_DRAWABLE(bg_), 10, 10);
  floating_sel_to_layer(f);
  // These references keep both layers alive once the image and its records are gone, so the calls
  // after the close work on valid objects.
  gtk_object_ref(GTK_OBJECT(f));
  gtk_object_ref(GTK_OBJECT(mid_));
  kesp_image_remove_layer(im, mid_);
  // Brings mid_ back into the image; the next undo then reverses the change to a layer.
  ASSERT_TRUE(undo_pop(im));
  ASSERT_TRUE(undo_pop(im));  // f floats again
  close(im);
  // The layers outlive their image; operations on them now do nothing.
  EXPECT_EQ(KESP_DRAWABLE(f)->qimage, nullptr);
  floating_sel_anchor(f);
  floating_sel_to_layer(f);
  floating_sel_remove(f);
  gtk_object_unref(GTK_OBJECT(f));
  gtk_object_unref(GTK_OBJECT(mid_));
}

// ---- Randomized ----

TEST_F(Stacks, RandomOperationsUndoToTheStartAndRedoToTheEnd) {
  // Each seed gives its own sequence of operations on a fresh image, and the traces name the seed,
  // step and operation, so a failing run can be found and repeated.
  for (unsigned seed = 1; seed <= 12; seed++) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto colour = [&]() {
      return Bytes{guchar(pick(256)), guchar(pick(256)), guchar(pick(256)), guchar(pick(256))};
    };
    KespImage* im = three_layers();
    kesp_image_add_channel(im, channel_new(im, 100, 80, "saved", 90, nullptr), 0);
    undo_free(im);
    auto layer_at = [&](int i) { return KESP_LAYER(g_slist_nth_data(im->layers, i)); };
    auto nlayers = [&]() { return static_cast<int>(g_slist_length(im->layers)); };
    const std::string start = snapshot(im);
    int levels = 0;
    for (int step = 0; step < 40; step++) {
      int before_levels = im->undo_levels;
      const std::string before = snapshot(im);
      KespLayer* fs = im->floating_sel;
      int op = pick(12);
      // Without layers the other cases would call pick with 0, a division by zero, or would have
      // nothing to work on, so a layer is added.
      if (nlayers() == 0) op = 0;
      SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op));
      switch (op) {
        case 0: {
          KespLayer* l = new_layer(im, 1 + pick(70), 1 + pick(50), RGBA_GIMAGE, colour());
          KESP_DRAWABLE(l)->offset_x = pick(80) - 10;
          KESP_DRAWABLE(l)->offset_y = pick(60) - 10;
          // The position runs from -1 to 2, and the offsets above from -10 upwards, so layers also
          // stick out of the image and odd insert positions are tried.
          kesp_image_add_layer(im, l, pick(4) - 1);
          break;
        }
        case 1:
          // Keeps at least one layer, although flattening and merging may still replace them.
          if (nlayers() > 1) kesp_image_remove_layer(im, layer_at(pick(nlayers())));
          break;
        case 2: {
          KespLayer* l = layer_at(pick(nlayers()));
          switch (pick(6)) {
            case 0: kesp_image_raise_layer(im, l); break;
            case 1: kesp_image_lower_layer(im, l); break;
            case 2: kesp_image_raise_layer_to_top(im, l); break;
            case 3: kesp_image_lower_layer_to_bottom(im, l); break;
            case 4:
              // The last channel is the one that can be raised and the first the one that can be
              // lowered. With a single channel neither moves, which tests a step without a record.
              if (im->channels) kesp_image_raise_channel(im, KESP_CHANNEL(g_slist_last(im->channels)->data));
              break;
            default:
              if (im->channels) kesp_image_lower_channel(im, KESP_CHANNEL(im->channels->data));
              break;
          }
          break;
        }
        case 3:
          if (!fs && nlayers() > 2) kesp_image_merge_down(im, layer_at(0), pick(3));
          break;
        case 4:
          if (!fs && pick(3) == 0) kesp_image_flatten(im);
          break;
        case 5: {
          KespLayer* l = layer_at(pick(nlayers()));
          // Adds a mask where there is none and the layer has alpha, otherwise removes the
          // existing one, so repeated steps go back and forth between the two.
          if (!l->mask && kesp_drawable_has_alpha(KESP_DRAWABLE(l)))
            kesp_image_add_layer_mask(im, l, layer_create_mask(l, pick(3)));
          else if (l->mask)
            kesp_image_remove_layer_mask(im, l, pick(2));
          break;
        }
        case 6:
        case 7: {
          KespDrawable* d = kesp_image_active_drawable(im);
          if (!d || (fs && d == KESP_DRAWABLE(fs))) break;
          int x = pick(d->width), y = pick(d->height);
          // Keeps the rectangle inside the drawable and never empty: with a width of 100 and x at
          // 90, w runs from 1 to 10.
          int w = 1 + pick(d->width - x), h = 1 + pick(d->height - y);
          undo_push_image(im, d, x, y, x + w, y + h);
          Bytes c = colour();
          // The colour always has four bytes, but the active drawable may be a channel or a layer
          // without alpha, so it is cut to the bytes of one pixel.
          c.resize(d->bytes);
          fill_rect(d, x, y, w, h, c);
          break;
        }
        case 8: {
          KespChannel* mask = im->selection_mask;
          channel_push_undo(mask);
          // The rectangle may run past the mask, to 89 + 40 = 129 on a width of 100, so clipping
          // is part of the test.
          channel_combine_rect(mask, pick(2) ? ADD : SUB, pick(90), pick(70), 1 + pick(40),
                               1 + pick(30));
          break;
        }
        case 9:
          if (fs) break;
          if (KespDrawable* d = kesp_image_active_drawable(im)) {
            KespLayer* f = new_layer(im, 1 + pick(30), 1 + pick(30), RGBA_GIMAGE, colour());
            KESP_DRAWABLE(f)->offset_x = pick(100) - 10;
            KESP_DRAWABLE(f)->offset_y = pick(80) - 10;
            undo_push_group_start(im, UNDO_GROUP_PASTE);
            floating_sel_attach(f, d);
            undo_push_group_end(im);
            // Puts the float's pixels into the drawable at once, so later steps and their undos
            // meet a drawable that really is covered.
            floating_sel_composite(f, 0, 0, 100, 80, FALSE);
          }
          break;
        case 10:
          if (!fs) break;
          switch (pick(3)) {
            case 0: floating_sel_anchor(fs); break;
            case 1:
              // Two records; the callers (clear, delete) make them one step.
              undo_push_group_start(im, UNDO_GROUP_MISC);
              floating_sel_remove(fs);
              undo_push_group_end(im);
              break;
            default: floating_sel_to_layer(fs); break;
          }
          break;
        case 11:
          if (im->channels && pick(3) == 0) {
            kesp_image_remove_channel(im, KESP_CHANNEL(im->channels->data));
          } else {
            KespChannel* c = channel_new(im, 100, 80, "c", 128, nullptr);
            fill_rect(KESP_DRAWABLE(c), pick(50), pick(40), 20, 20, {guchar(pick(256))});
            kesp_image_add_channel(im, c, 0);
          }
          break;
      }
      EXPECT_LE(im->undo_levels - before_levels, 1);  // every operation one level at most
      // Each step undoes and redoes on its own, too: one Undo gives back the
      // state before it, one Redo the state after it. A step that left no
      // record changed nothing.
      const std::string done = snapshot(im);
      // A new level means that there is a record to try out. The redo puts the image back where
      // the step left it, so the random run continues from the same state.
      if (im->undo_levels > before_levels) {
        ASSERT_TRUE(undo_pop(im));
        EXPECT_TRUE(same(snapshot(im), before));
        EXPECT_TRUE(undo_redo(im));
        EXPECT_TRUE(same(snapshot(im), done));
      } else {
        EXPECT_TRUE(same(done, before));
      }
      EXPECT_EQ(undo_group_depth(im), 0);
      if (im->floating_sel) EXPECT_EQ(kesp_image_get_layer_index(im, im->floating_sel), 0);
    }
    levels = im->undo_levels;
    const std::string end = snapshot(im);
    // Getting back to the start needs every level since the history was emptied, so the limit on
    // levels must not be reached within the 40 steps. The count returned also shows that no undo
    // stopped early.
    EXPECT_EQ(undo_all(im), levels);
    EXPECT_TRUE(same(snapshot(im), start));
    EXPECT_EQ(redo_all(im), levels);
    EXPECT_TRUE(same(snapshot(im), end));
    close(im);
  }
}

// ---- Memory ----

// Bytes of pixel memory the record's tile manager holds on its own.
size_t record_bytes(TileManager* tm) {
  size_t bytes = 0;
  // A manager that has not been used yet has no tile array, so it holds nothing.
  if (!tm->tiles) return 0;
  // Goes through the whole grid but counts only tiles whose pixel data is allocated. Places
  // without a tile, and tiles without data, cost no pixel memory.
  for (int i = 0; i < tm->ntile_rows * tm->ntile_cols; i++)
    if (Tile* t = tm->tiles[i]; t && t->data) bytes += size_t(tile_size(t));
  return bytes;
}

TEST_F(Stacks, AOneTileChangeOfALargeLayerKeepsOneTile) {
  KespImage* im = image(4000, 3000);
  KespLayer* l = kesp_image_add_layer(im, layer_new(im, 4000, 3000, RGBA_GIMAGE, "big", 255, 0), 0);
  undo_free(im);
  KespDrawable* d = KESP_DRAWABLE(l);
  struct Case {
    int x, y, w, h;
    size_t max_bytes;
  } cases[] = {
      {1984, 1472, 64, 64, 64 * 64 * 4},  // one whole aligned tile, shared until written
      {2000, 1500, 10, 10, 64 * 64 * 4},  // part of one tile
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(undo_push_image(im, d, c.x, c.y, c.x + c.w, c.y + c.h));
    // The change has to come before measuring, because the record may share the tile with the
    // layer until one of them is written to.
    fill_rect(d, c.x, c.y, c.w, c.h, {1, 2, 3, 4});
    // Valid only while this record exists; it is the top of the undo stack because the push above
    // was the last one.
    auto* rec = static_cast<ImageUndoData*>(static_cast<KespUndo*>(im->undo_stack->data)->data);
    size_t bytes = record_bytes(rec->tiles);
    RecordProperty("record_bytes_" + std::to_string(c.w), static_cast<int>(bytes));
    // A record without any pixels would also stay below the limit, so the lower bound is checked
    // too.
    EXPECT_GT(bytes, 0u);
    EXPECT_LE(bytes, c.max_bytes);
    EXPECT_TRUE(undo_pop(im));
    EXPECT_EQ(get(d, c.x, c.y), (Bytes{0, 0, 0, 0}));
  }
}

}  // namespace
