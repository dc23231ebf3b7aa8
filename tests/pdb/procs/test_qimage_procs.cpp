// The "Image" group through procedural_db_execute: creation, lists and
// stacks, then properties and active items; main paths and refusals as
// tables of cases, and items of other images, masks and the selection mask
// refused where a stack member is expected.
#include <string.h>

#include "base/kespunit.h"
#include "model/channel.h"
#include "model/image_stacks.h"
#include "model/layer.h"
#include "tests/pdb/procs/procs_test_util.h"

namespace {

using namespace procs_test;

// Fixture for the image tests. The helpers rebuild a stack from a procedure's reply, so a test can
// compare the whole order with one expected vector instead of walking the image's own lists.
class ImageProcs : public Procs {
 protected:
  // The reply holds the number of layers as value 0 and the array of IDs as value 1, so the first
  // value gives the length for reading the second. An image without layers gives an empty vector.
  // The order is the procedure's own, top layer first.
  std::vector<int> layers_of(gint32 img) {
    Reply r = call("kesp_image_get_layers", {IMG(img)});
    return r.ints(1, r.i(0));
  }
  // Same reply layout as layers_of: a count, then that many IDs, top channel first.
  std::vector<int> channels_of(gint32 img) {
    Reply r = call("kesp_image_get_channels", {IMG(img)});
    return r.ints(1, r.i(0));
  }
  // A channel of the image's size, not in its stack.
  gint32 new_channel(gint32 img) {
    // Only the ID is returned. A test that wants the channel stacked must still pass it to
    // kesp_image_add_channel, and the refusal tests depend on it not being stacked before that.
    KespImage* im = pdb_id_to_image(img);
    const guchar black[3] = {0, 0, 0};
    return drawable_ID(KESP_DRAWABLE(channel_new(im, im->width, im->height, "c", 128, black)));
  }
  // Counts every message logged since the last log_.clear(). A test that expects an exact number
  // must clear the log first, and the counts of successive calls add up.
  int messages() { return log_.count(G_LOG_LEVEL_MESSAGE); }
};

// Width and height must be positive, and the type must lie in 0 to 2: 3 and -1 are refused, while
// 1 and 2 pass. The 1x1 case is the smallest size accepted.
TEST_F(ImageProcs, NewImageChecksItsArguments) {
  struct Case {
    int w, h, type;
    gint32 status;
  } cases[] = {
      {64, 48, 1, PDB_SUCCESS}, {1, 1, 2, PDB_SUCCESS},         {64, 48, 3, PDB_EXECUTION_ERROR},
      {0, 48, 0, PDB_EXECUTION_ERROR}, {64, -1, 0, PDB_EXECUTION_ERROR}, {64, 48, -1, PDB_EXECUTION_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " type " << c.type);
    Reply r = call("kesp_image_new", {I(c.w), I(c.h), I(c.type)});
    EXPECT_EQ(r.status(), c.status);
    // A refused call yields no image, so the checks below apply to the successful cases only.
    if (!r.ok()) continue;
    adopt(r.i(0));
    KespImage* im = pdb_id_to_image(r.i(0));
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im->width, c.w);
    EXPECT_EQ(im->base_type, c.type);
    Reply layers = call("kesp_image_get_layers", {IMG(r.i(0))});
    EXPECT_EQ(layers.i(0), 0);
    // One element is requested although the count is 0. With a length of 0 the vector would be
    // empty whatever the reply held; asking for one shows that there is no array behind the count.
    EXPECT_EQ(layers.ints(1, 1), std::vector<int>());  // no array
  }
}

TEST_F(ImageProcs, ImagesAreListedOldestFirst) {
  // Other images may exist already, so the test compares against this earlier count and looks only
  // at the last two IDs.
  Reply before = call("kesp_list_images");
  gint32 a = image(4, 4), b = image(4, 4);
  Reply after = call("kesp_list_images");
  ASSERT_EQ(after.i(0), before.i(0) + 2);
  std::vector<int> ids = after.ints(1, after.i(0));
  EXPECT_EQ(ids[ids.size() - 2], a);
  EXPECT_EQ(ids.back(), b);
}

TEST_F(ImageProcs, ResizeScaleAndSizes) {
  gint32 img = image(100, 50);
  EXPECT_TRUE(call("kesp_image_resize", {IMG(img), I(120), I(60), I(-10), I(-5)}).ok());
  EXPECT_EQ(call("kesp_image_width", {IMG(img)}).i(0), 120);
  EXPECT_EQ(call("kesp_image_height", {IMG(img)}).i(0), 60);
  // A zero width is refused here and a zero height in the scale call below, so each procedure is
  // tried with one bad dimension while the other is valid.
  EXPECT_EQ(call("kesp_image_resize", {IMG(img), I(0), I(60), I(0), I(0)}).status(), PDB_EXECUTION_ERROR);
  EXPECT_TRUE(call("kesp_image_scale", {IMG(img), I(30), I(20)}).ok());
  EXPECT_EQ(call("kesp_image_width", {IMG(img)}).i(0), 30);
  EXPECT_EQ(call("kesp_image_scale", {IMG(img), I(30), I(0)}).status(), PDB_EXECUTION_ERROR);
  EXPECT_TRUE(call("kesp_image_free_shadow", {IMG(img)}).ok());
}

// A displayed image is held by its display: deleting it is refused.
TEST_F(ImageProcs, ADisplayedImageIsNotDeleted) {
  gint32 shown = image(8, 8);
  // The count is raised by hand, so no real display is needed. With the extra reference the delete
  // must report an error and the ID must still find the image.
  pdb_id_to_image(shown)->ref_count++;  // one display holds it
  EXPECT_EQ(call("kesp_image_delete", {IMG(shown)}).status(), PDB_EXECUTION_ERROR);
  EXPECT_NE(pdb_id_to_image(shown), nullptr);

  // The counterpart without an extra reference: the delete succeeds, the ID no longer resolves,
  // and a second delete with the same stale ID is refused.
  Reply r = call("kesp_image_new", {I(8), I(8), I(0)});
  EXPECT_TRUE(call("kesp_image_delete", {IMG(r.i(0))}).ok());
  EXPECT_EQ(pdb_id_to_image(r.i(0)), nullptr);
  EXPECT_EQ(call("kesp_image_delete", {IMG(r.i(0))}).status(), PDB_EXECUTION_ERROR);
}

TEST_F(ImageProcs, StacksAreListedTopFirstWithoutMasks) {
  gint32 img = image(32, 32);
  // layer() stacks each new layer on top, so the one created last is listed first.
  gint32 bottom = layer(img, 32, 32), top = layer(img, 32, 32);
  EXPECT_EQ(layers_of(img), (std::vector<int>{top, bottom}));
  // The mask is attached so that the two listings at the end can show it in neither: the channel
  // list holds only c1 and c2, and the layer list is unchanged.
  Reply mask = call("kesp_layer_create_mask", {LAY(top), I(0)});
  ASSERT_TRUE(call("kesp_image_add_layer_mask", {IMG(img), LAY(top), CHN(mask.i(0))}).ok());
  gint32 c1 = new_channel(img), c2 = new_channel(img);
  ASSERT_TRUE(call("kesp_image_add_channel", {IMG(img), CHN(c1), I(0)}).ok());
  ASSERT_TRUE(call("kesp_image_add_channel", {IMG(img), CHN(c2), I(5)}).ok());
  EXPECT_EQ(channels_of(img), (std::vector<int>{c2, c1}));  // on top whatever the position
  EXPECT_EQ(layers_of(img), (std::vector<int>{top, bottom}));
}

TEST_F(ImageProcs, AddLayerChecksTypeAndPosition) {
  gint32 rgb = image(16, 16);
  gint32 other = image(16, 16);
  gint32 a = layer(rgb, 16, 16), b = layer(rgb, 16, 16);
  // Without this, b would be active as the layer stacked last. Making a active lets the later
  // insertion show that a new layer goes above the active one and not simply on top of the stack.
  ASSERT_TRUE(call("kesp_image_set_active_layer", {IMG(rgb), LAY(a)}).ok());

  // Start of the message count for the two refusals below: 0 after the type mismatch, then 1 in
  // total after the layer of another image.
  log_.clear();
  EXPECT_EQ(call("kesp_image_add_layer", {IMG(rgb), LAY(new_layer(rgb, 16, 16, GRAY_GIMAGE)), I(0)}).status(),
            PDB_EXECUTION_ERROR);
  EXPECT_EQ(messages(), 0) << "a type mismatch is refused silently";
  EXPECT_EQ(call("kesp_image_add_layer", {IMG(rgb), LAY(new_layer(other, 16, 16)), I(0)}).status(),
            PDB_EXECUTION_ERROR);
  EXPECT_EQ(messages(), 1) << "another image's layer: the operation's message";
  // The third refusal: a is already in this image's stack and must not be added twice.
  EXPECT_EQ(call("kesp_image_add_layer", {IMG(rgb), LAY(a), I(0)}).status(), PDB_EXECUTION_ERROR);

  // -5 acts as -1: just above the active layer.
  gint32 c = new_layer(rgb, 16, 16);
  // The stack is {b, a} with a active, so c lands between them.
  EXPECT_TRUE(call("kesp_image_add_layer", {IMG(rgb), LAY(c), I(-5)}).ok());
  EXPECT_EQ(layers_of(rgb), (std::vector<int>{b, c, a}));
  gint32 d = new_layer(rgb, 16, 16);
  // Makes a active again so that -1 starts from the same place as -5 did. d then goes directly
  // above a and below c; had c been active, the result would be {b, d, c, a}.
  EXPECT_TRUE(call("kesp_image_set_active_layer", {IMG(rgb), LAY(a)}).ok());
  EXPECT_TRUE(call("kesp_image_add_layer", {IMG(rgb), LAY(d), I(-1)}).ok());
  EXPECT_EQ(layers_of(rgb), (std::vector<int>{b, c, d, a}));
}

// Items of another image, masks and the selection mask are refused where a
// member of the image's own stack is expected, and neither image changes.
TEST_F(ImageProcs, StackProceduresRefuseItemsTheImageDoesNotStack) {
  gint32 img = image(16, 16), other = image(16, 16);
  gint32 a = layer(img, 16, 16), b = layer(img, 16, 16);
  gint32 foreign = layer(other, 16, 16);
  // Created for img but never added to its stack. It shows that belonging to the right image is
  // not enough: removal needs a layer that is actually stacked.
  gint32 loose = new_layer(img, 16, 16);
  gint32 chan = new_channel(img);
  ASSERT_TRUE(call("kesp_image_add_channel", {IMG(img), CHN(chan), I(0)}).ok());
  gint32 foreign_chan = new_channel(other);
  ASSERT_TRUE(call("kesp_image_add_channel", {IMG(other), CHN(foreign_chan), I(0)}).ok());
  gint32 selection = call("kesp_image_get_selection", {IMG(img)}).i(0);
  // Two masks are needed: this one is attached to b, while spare_mask is made from a and stays
  // unattached. Neither may enter the channel stack, and the attached one may not be given to a
  // second layer.
  Reply mask = call("kesp_layer_create_mask", {LAY(b), I(0)});
  ASSERT_TRUE(call("kesp_image_add_layer_mask", {IMG(img), LAY(b), CHN(mask.i(0))}).ok());
  gint32 spare_mask = call("kesp_layer_create_mask", {LAY(a), I(1)}).i(0);

  // Each case uses live items of a declared type the procedure accepts, so the refusal has to come
  // from the item's place in the image. kesp_image_lower_channel is therefore given a layer, as
  // its declared argument is a LAYER.
  struct Case {
    const char* proc;
    std::vector<Argument> args;
  } cases[] = {
      {"kesp_image_remove_layer", {IMG(img), LAY(foreign)}},
      {"kesp_image_remove_layer", {IMG(img), LAY(loose)}},
      {"kesp_image_raise_layer", {IMG(img), LAY(foreign)}},
      {"kesp_image_lower_layer", {IMG(img), LAY(foreign)}},
      {"kesp_image_raise_layer_to_top", {IMG(img), LAY(foreign)}},
      {"kesp_image_lower_layer_to_bottom", {IMG(img), LAY(foreign)}},
      {"kesp_image_lower_channel", {IMG(img), LAY(foreign)}},
      {"kesp_image_merge_down", {IMG(img), LAY(foreign), I(0)}},
      {"kesp_image_remove_layer_mask", {IMG(other), LAY(b), I(1)}},
      {"kesp_image_set_active_layer", {IMG(img), LAY(foreign)}},
      {"kesp_image_add_layer_mask", {IMG(other), LAY(foreign), CHN(spare_mask)}},
      {"kesp_image_add_layer_mask", {IMG(img), LAY(a), CHN(mask.i(0))}},  // held by b
      {"kesp_image_add_layer_mask", {IMG(img), LAY(a), CHN(chan)}},       // not a mask
      {"kesp_image_remove_channel", {IMG(img), CHN(foreign_chan)}},
      {"kesp_image_remove_channel", {IMG(img), CHN(selection)}},
      {"kesp_image_remove_channel", {IMG(img), CHN(mask.i(0))}},
      {"kesp_image_raise_channel", {IMG(img), CHN(foreign_chan)}},
      {"kesp_image_set_active_channel", {IMG(img), CHN(foreign_chan)}},
      {"kesp_image_add_channel", {IMG(img), CHN(selection), I(0)}},
      {"kesp_image_add_channel", {IMG(img), CHN(mask.i(0)), I(0)}},
      {"kesp_image_add_channel", {IMG(img), CHN(spare_mask), I(0)}},
  };
  // Taken once, before the loop. Every case must leave both images exactly as they were here, so a
  // change made by one refused call would also make the following cases fail.
  const std::vector<int> layers = layers_of(img), other_layers = layers_of(other);
  const std::vector<int> channels = channels_of(img), other_channels = channels_of(other);
  KespImage* im = pdb_id_to_image(img);
  KespLayer* active = im->active_layer;
  for (Case& c : cases) {
    SCOPED_TRACE(c.proc);
    ProcedureRecord* rec = procedural_db_lookup(c.proc);
    // The array returned holds the status ahead of the declared return values, hence num_values +
    // 1 elements.
    Reply r(procedural_db_execute(c.proc, c.args.data()), rec->num_values + 1);
    EXPECT_EQ(r.status(), PDB_EXECUTION_ERROR);
    EXPECT_TRUE(r.cleared());
    EXPECT_EQ(layers_of(img), layers);
    EXPECT_EQ(layers_of(other), other_layers);
    EXPECT_EQ(channels_of(img), channels);
    EXPECT_EQ(channels_of(other), other_channels);
    EXPECT_EQ(im->active_layer, active);
    // The lists do not show masks, so they are checked on the layers: b must keep its mask after
    // the refused removals and a must still have none after the refused additions.
    EXPECT_EQ(layer_get_ID(b)->mask, layer_mask_get_ID(mask.i(0)));
    EXPECT_EQ(layer_get_ID(a)->mask, nullptr);
  }
  // The spare mask and the loose layer were refused everywhere, so no image stack holds them and
  // the test deletes them itself.
  layer_mask_delete(layer_mask_get_ID(spare_mask));
  layer_delete(layer_get_ID(loose));
}

TEST_F(ImageProcs, StackOrderMergeAndFlatten) {
  gint32 img = image(16, 16);
  gint32 a = layer(img, 16, 16), b = layer(img, 16, 16), c = layer(img, 16, 16);
  EXPECT_EQ(layers_of(img), (std::vector<int>{c, b, a}));
  // The steps form a sequence: each starts from the order the previous one left. For example,
  // raising a to the top turns {b, c, a} into {a, b, c}, and lowering it to the bottom gives {b,
  // c, a} again. The first step is refused and must leave the order alone.
  struct Step {
    const char* proc;
    gint32 layer;
    gint32 status;
    std::vector<int> after;
  } steps[] = {
      {"kesp_image_raise_layer", c, PDB_EXECUTION_ERROR, {c, b, a}},  // already on top
      {"kesp_image_lower_layer", c, PDB_SUCCESS, {b, c, a}},
      {"kesp_image_raise_layer_to_top", a, PDB_SUCCESS, {a, b, c}},
      {"kesp_image_lower_layer_to_bottom", a, PDB_SUCCESS, {b, c, a}},
      {"kesp_image_raise_layer", c, PDB_SUCCESS, {c, b, a}},
      {"kesp_image_lower_channel", c, PDB_SUCCESS, {b, c, a}},  // a LAYER, lowered
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::Message() << s.proc << " " << s.layer);
    EXPECT_EQ(call(s.proc, {IMG(img), LAY(s.layer)}).status(), s.status);
    EXPECT_EQ(layers_of(img), s.after);
  }
  // The channel-lowering procedure's declared LAYER refuses a CHANNEL.
  gint32 chan = new_channel(img);
  ASSERT_TRUE(call("kesp_image_add_channel", {IMG(img), CHN(chan), I(0)}).ok());
  // The status is a calling error, unlike the execution errors in the table: the argument's type
  // is wrong, not its position in the stack.
  EXPECT_EQ(call("kesp_image_lower_channel", {IMG(img), CHN(chan)}).status(), PDB_CALLING_ERROR);

  const size_t before = layers_of(img).size();
  // Merge type 3 is refused, while 0 and 1 are used as valid types below. Comparing the stack size
  // makes sure the check comes before any layer is touched.
  EXPECT_EQ(call("kesp_image_merge_visible_layers", {IMG(img), I(3)}).status(), PDB_EXECUTION_ERROR);
  EXPECT_EQ(layers_of(img).size(), before) << "refused before merging";
  // The stack is {b, c, a} after the steps above, so b merges with c. The result takes their place
  // above a under the ID the procedure returns.
  Reply down = call("kesp_image_merge_down", {IMG(img), LAY(b), I(0)});
  ASSERT_TRUE(down.ok());
  EXPECT_EQ(layers_of(img), (std::vector<int>{down.i(0), a}));
  Reply merged = call("kesp_image_merge_visible_layers", {IMG(img), I(1)});
  ASSERT_TRUE(merged.ok());
  EXPECT_EQ(layers_of(img), (std::vector<int>{merged.i(0)}));
  // Earlier calls may have logged messages, so the log is cleared before the count. Only one layer
  // is left at this point, which is why a valid merge type fails.
  log_.clear();
  EXPECT_EQ(call("kesp_image_merge_visible_layers", {IMG(img), I(0)}).status(), PDB_EXECUTION_ERROR);
  EXPECT_GE(messages(), 1) << "one visible layer: the operation's message";
  // Gives flatten two layers to combine, the upper one smaller than the image. The result must be
  // the only layer left and must not be d reused.
  gint32 d = layer(img, 8, 8);
  Reply flat = call("kesp_image_flatten", {IMG(img)});
  ASSERT_TRUE(flat.ok());
  EXPECT_EQ(layers_of(img), (std::vector<int>{flat.i(0)}));
  EXPECT_NE(flat.i(0), d);
}

TEST_F(ImageProcs, LayerMasksAndChannels) {
  gint32 img = image(16, 16);
  gint32 a = layer(img, 16, 16);
  gint32 mask = call("kesp_layer_create_mask", {LAY(a), I(0)}).i(0);
  EXPECT_EQ(call("kesp_image_remove_layer_mask", {IMG(img), LAY(a), I(2)}).status(),
            PDB_EXECUTION_ERROR);
  ASSERT_TRUE(call("kesp_image_add_layer_mask", {IMG(img), LAY(a), CHN(mask)}).ok());
  // The same mask ID must come back while it is attached; after the removal below, -1 stands for
  // no mask.
  EXPECT_EQ(call("kesp_layer_mask", {LAY(a)}).i(0), mask);
  EXPECT_TRUE(call("kesp_image_remove_layer_mask", {IMG(img), LAY(a), I(1)}).ok());
  EXPECT_EQ(call("kesp_layer_mask", {LAY(a)}).i(0), -1);

  gint32 c1 = new_channel(img), c2 = new_channel(img);
  // A negative position is accepted as well. c2 is added after it and lands on top, so the order
  // is {c2, c1} and c2, the latest addition, is active.
  EXPECT_TRUE(call("kesp_image_add_channel", {IMG(img), CHN(c1), I(-7)}).ok());
  EXPECT_TRUE(call("kesp_image_add_channel", {IMG(img), CHN(c2), I(0)}).ok());
  EXPECT_EQ(call("kesp_image_get_active_channel", {IMG(img)}).i(0), c2);
  // c1 lies below c2, so raising it by one step swaps the two.
  EXPECT_TRUE(call("kesp_image_raise_channel", {IMG(img), CHN(c1)}).ok());
  EXPECT_EQ(channels_of(img), (std::vector<int>{c1, c2}));
  EXPECT_TRUE(call("kesp_image_set_active_channel", {IMG(img), CHN(c2)}).ok());
  // Layer a is still in the image, yet an active channel takes precedence as the active drawable.
  EXPECT_EQ(call("kesp_image_active_drawable", {IMG(img)}).i(0), c2);
  EXPECT_TRUE(call("kesp_image_unset_active_channel", {IMG(img)}).ok());
  EXPECT_EQ(call("kesp_image_get_active_channel", {IMG(img)}).i(0), -1);
  // Unsetting again with no active channel is a success, not an error.
  EXPECT_TRUE(call("kesp_image_unset_active_channel", {IMG(img)}).ok());
  EXPECT_TRUE(call("kesp_image_remove_channel", {IMG(img), CHN(c2)}).ok());
  EXPECT_EQ(channels_of(img), (std::vector<int>{c1}));
  EXPECT_TRUE(call("kesp_image_remove_layer", {IMG(img), LAY(a)}).ok());
  EXPECT_EQ(layers_of(img), std::vector<int>());
}

TEST_F(ImageProcs, ActiveItemsAndTheirAbsence) {
  gint32 img = image(16, 16);
  // With neither a layer nor a channel there is no drawable to return, and this procedure reports
  // an error. The queries in the table below succeed instead and answer -1, so callers must handle
  // the two kinds of absence differently.
  EXPECT_EQ(call("kesp_image_active_drawable", {IMG(img)}).status(), PDB_EXECUTION_ERROR);
  struct Case {
    const char* proc;
  } none[] = {{"kesp_image_get_active_layer"},
              {"kesp_image_get_active_channel"},
              {"kesp_image_floating_selection"},
              {"kesp_image_floating_sel_attached_to"}};
  for (const Case& c : none) {
    Reply r = call(c.proc, {IMG(img)});
    EXPECT_TRUE(r.ok()) << c.proc;
    EXPECT_EQ(r.i(0), -1) << c.proc;
  }
  // The layer stacked last becomes active, so b is expected first and a only after it is set
  // explicitly.
  gint32 a = layer(img, 16, 16), b = layer(img, 16, 16);
  EXPECT_EQ(call("kesp_image_get_active_layer", {IMG(img)}).i(0), b);
  EXPECT_TRUE(call("kesp_image_set_active_layer", {IMG(img), LAY(a)}).ok());
  EXPECT_EQ(call("kesp_image_active_drawable", {IMG(img)}).i(0), a);
  // The point (100, 100) lies outside the 16x16 image and its layers, so no layer is found and the
  // answer is -1, with no need for an error.
  EXPECT_EQ(call("kesp_image_pick_correlate_layer", {IMG(img), I(100), I(100)}).i(0), -1);
  Reply sel = call("kesp_image_get_selection", {IMG(img)});
  // The value is typed as a selection and not as a plain channel, although its ID is that of the
  // image's selection mask drawable.
  EXPECT_EQ(sel.value(0).arg_type, PDB_SELECTION);
  EXPECT_EQ(sel.i(0), drawable_ID(KESP_DRAWABLE(pdb_id_to_image(img)->selection_mask)));
}

TEST_F(ImageProcs, Thumbnails) {
  gint32 wide = image(200, 100);
  layer(wide, 200, 100);
  gint32 line = image(1000, 1);
  gint32 gray = image(50, 50, GRAY);
  // w and h are the box requested; tw, th and bpp are the thumbnail expected. The aspect ratio is
  // kept: 200x100 in a 64x64 box gives 64 wide and 100 * 64 / 200 = 32 high, and a 50x50 image in
  // 30x20 is limited by the height to 20x20. The RGB images give 4 bytes per pixel, the gray one
  // 2.
  struct Case {
    gint32 img;
    int w, h;
    gint32 status;
    int tw, th, bpp;
  } cases[] = {
      {wide, 64, 64, PDB_SUCCESS, 64, 32, 4},
      {wide, 200, 10, PDB_SUCCESS, 0, 0, 0},  // beyond 128: nothing computed
      {wide, 10, 129, PDB_SUCCESS, 0, 0, 0},
      {wide, 0, 10, PDB_EXECUTION_ERROR, 0, 0, 0},
      {wide, 10, -1, PDB_EXECUTION_ERROR, 0, 0, 0},
      {line, 100, 100, PDB_SUCCESS, 100, 1, 4},  // at least one row
      {gray, 30, 20, PDB_SUCCESS, 20, 20, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
    Reply r = call("kesp_image_thumbnail", {IMG(c.img), I(c.w), I(c.h)});
    // The values are read even after an error, when the sizes and the byte count must all be 0.
    ASSERT_EQ(r.status(), c.status);
    EXPECT_EQ(r.i(0), c.tw);
    EXPECT_EQ(r.i(1), c.th);
    EXPECT_EQ(r.i(2), c.bpp);
    // Value 3 is the length of the pixel array in value 4, for example 64 * 32 * 4 = 8192 bytes.
    // The array itself must be absent whenever the size is 0, including the oversized requests
    // that report success.
    EXPECT_EQ(r.i(3), c.tw * c.th * c.bpp);
    EXPECT_EQ(r.bytes(4) != nullptr, c.tw > 0);
  }
}

TEST_F(ImageProcs, Colormaps) {
  gint32 indexed = image(8, 8, INDEXED);
  gint32 rgb = image(8, 8);
  // One byte more than a full colormap of 256 * 3 = 768, so the oversized case still passes a
  // buffer as long as the count it claims.
  guint8 bytes[769];
  // The cast wraps modulo 256: entry 37 is 259 and becomes 3. Neighbouring bytes therefore differ,
  // and shifted or swapped data would show in the comparison.
  for (int i = 0; i < 769; i++) bytes[i] = guint8(i * 7);
  KespImage* im = pdb_id_to_image(indexed);
  // n counts bytes, not colors: 7 bytes make 7 / 3 = 2 entries and the odd byte is dropped. The
  // cases run in order on one image, so a refused count such as 769 or -3 must leave the 2 entries
  // set before it.
  struct Case {
    int n;
    gint32 status;
    int entries;
  } cases[] = {
      {6, PDB_SUCCESS, 2}, {769, PDB_EXECUTION_ERROR, 2}, {7, PDB_SUCCESS, 2},
      {-3, PDB_EXECUTION_ERROR, 2}, {768, PDB_SUCCESS, 256}, {0, PDB_SUCCESS, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(call("kesp_image_set_cmap", {IMG(indexed), I(c.n), BYTES(bytes)}).status(), c.status);
    EXPECT_EQ(im->num_cols, c.entries);
    Reply r = call("kesp_image_get_cmap", {IMG(indexed)});
    // The count read back is in bytes too and is a multiple of 3, so setting 7 bytes returns 6.
    EXPECT_EQ(r.i(0), c.entries * 3);
    EXPECT_EQ(r.byte_values(1, r.i(0)), std::vector<int>(bytes, bytes + c.entries * 3));
  }
  // An indexed image always keeps its whole colormap buffer.
  ASSERT_NE(im->cmap, nullptr);
  // The last case set a count of 0, yet the buffer is still there and can be read.
  EXPECT_EQ(im->cmap[0], 0);
  // A count without its bytes is refused.
  EXPECT_EQ(call("kesp_image_set_cmap", {IMG(indexed), I(3), BYTES(nullptr)}).status(),
            PDB_EXECUTION_ERROR);
  // An RGB image starts without a colormap, which reads as a count of 0 and no array. It can still
  // be given one, and the 3 bytes are then reported back.
  Reply none = call("kesp_image_get_cmap", {IMG(rgb)});
  EXPECT_EQ(none.i(0), 0);
  EXPECT_EQ(none.bytes(1), nullptr);
  EXPECT_TRUE(call("kesp_image_set_cmap", {IMG(rgb), I(3), BYTES(bytes)}).ok());
  EXPECT_EQ(call("kesp_image_get_cmap", {IMG(rgb)}).i(0), 3);
}

TEST_F(ImageProcs, ComponentsFollowTheBaseType) {
  gint32 rgb = image(8, 8), gray = image(8, 8, GRAY), indexed = image(8, 8, INDEXED);
  // The valid component numbers depend on the base type: 0 to 2 for RGB, 3 for gray and 4 for
  // indexed. A number valid for one type is refused for another, such as 3 on an RGB or an indexed
  // image.
  struct Case {
    gint32 img;
    int component;
    gint32 status;
  } cases[] = {
      {rgb, 0, PDB_SUCCESS},           {rgb, 2, PDB_SUCCESS},
      {rgb, 3, PDB_EXECUTION_ERROR},   {rgb, 5, PDB_EXECUTION_ERROR},
      {gray, 3, PDB_SUCCESS},          {gray, 0, PDB_EXECUTION_ERROR},
      {indexed, 4, PDB_SUCCESS},       {indexed, 3, PDB_EXECUTION_ERROR},
      {rgb, -1, PDB_EXECUTION_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.img << " component " << c.component);
    // Getters and setters must agree on which components exist, so all four procedures are held to
    // the same expected status.
    for (const char* proc : {"kesp_image_get_component_active", "kesp_image_get_component_visible"})
      EXPECT_EQ(call(proc, {IMG(c.img), I(c.component)}).status(), c.status) << proc;
    for (const char* proc : {"kesp_image_set_component_active", "kesp_image_set_component_visible"})
      EXPECT_EQ(call(proc, {IMG(c.img), I(c.component), I(1)}).status(), c.status) << proc;
  }
  // A nonzero value counts as true and is normalized: setting 5 reads back as 1.
  EXPECT_TRUE(call("kesp_image_set_component_visible", {IMG(rgb), I(1), I(5)}).ok());
  EXPECT_EQ(call("kesp_image_get_component_visible", {IMG(rgb), I(1)}).i(0), 1);
  EXPECT_TRUE(call("kesp_image_set_component_active", {IMG(rgb), I(1), I(0)}).ok());
  EXPECT_EQ(call("kesp_image_get_component_active", {IMG(rgb), I(1)}).i(0), 0);
}

TEST_F(ImageProcs, PropertiesUnitsAndTattoos) {
  gint32 img = image(8, 8);
  // An image that was never given a name reports this placeholder, not a null string.
  EXPECT_STREQ(call("kesp_image_get_filename", {IMG(img)}).s(0), "Untitled");
  EXPECT_EQ(call("kesp_image_set_filename", {IMG(img), S(nullptr)}).status(), PDB_EXECUTION_ERROR);
  EXPECT_TRUE(call("kesp_image_set_filename", {IMG(img), S("/tmp/a.kesp")}).ok());
  EXPECT_STREQ(call("kesp_image_get_filename", {IMG(img)}).s(0), "/tmp/a.kesp");

  EXPECT_TRUE(call("kesp_image_set_resolution", {IMG(img), F(300), F(150.5)}).ok());
  Reply res = call("kesp_image_get_resolution", {IMG(img)});
  // Exact comparison works here because 300 and 150.5 have exact binary representations.
  EXPECT_EQ(res.f(0), 300);
  EXPECT_EQ(res.f(1), 150.5);
  // No image has the ID -42, so the call fails although both resolutions are usable.
  EXPECT_EQ(call("kesp_image_set_resolution", {IMG(-42), F(1), F(1)}).status(), PDB_EXECUTION_ERROR);

  const int units = kesp_unit_get_number_of_units();
  // Unit 0 is refused and the valid range is 1 to units - 1, so both ends and their outer
  // neighbours are tried.
  struct Case {
    int unit;
    gint32 status;
  } unit_cases[] = {{0, PDB_EXECUTION_ERROR}, {1, PDB_SUCCESS}, {units - 1, PDB_SUCCESS},
                    {units, PDB_EXECUTION_ERROR}, {-1, PDB_EXECUTION_ERROR}};
  for (const Case& c : unit_cases)
    EXPECT_EQ(call("kesp_image_set_unit", {IMG(img), I(c.unit)}).status(), c.status) << c.unit;
  // The last two cases were refused, so the unit from the last successful one must remain.
  EXPECT_EQ(call("kesp_image_get_unit", {IMG(img)}).i(0), units - 1);

  EXPECT_EQ(call("kesp_image_base_type", {IMG(img)}).i(0), RGB);
  EXPECT_EQ(call("kesp_image_enable_undo", {IMG(img)}).i(0), 1);
  EXPECT_EQ(call("kesp_image_disable_undo", {IMG(img)}).i(0), 1);
  EXPECT_EQ(call("kesp_image_enable_undo", {IMG(img)}).i(0), 1);
  // Set directly, to give clean_all a nonzero count to reset.
  pdb_id_to_image(img)->dirty = 3;
  EXPECT_TRUE(call("kesp_image_clean_all", {IMG(img)}).ok());
  EXPECT_EQ(pdb_id_to_image(img)->dirty, 0);

  gint32 a = layer(img, 8, 8);
  gint32 tattoo = call("kesp_layer_get_tattoo", {LAY(a)}).i(0);
  // Tattoo 0 never identifies a layer: a real one must differ from it, and the lookups by 0 below
  // are refused for layers and channels alike.
  EXPECT_NE(tattoo, 0);
  EXPECT_EQ(call("kesp_image_get_layer_by_tattoo", {IMG(img), I(tattoo)}).i(0), a);
  EXPECT_EQ(call("kesp_image_get_layer_by_tattoo", {IMG(img), I(0)}).status(), PDB_EXECUTION_ERROR);
  // The image has a single layer, so a tattoo 100 above its own matches nothing. A failed lookup
  // is an error here, not a -1.
  EXPECT_EQ(call("kesp_image_get_layer_by_tattoo", {IMG(img), I(tattoo + 100)}).status(),
            PDB_EXECUTION_ERROR);
  EXPECT_EQ(call("kesp_image_get_channel_by_tattoo", {IMG(img), I(0)}).status(), PDB_EXECUTION_ERROR);
}

}  // namespace
