// The "Channel" and "Image mask" groups through procedural_db_execute:
// creation and its checks, masks accepted where a channel is, deleting only
// what nobody else holds, returned copies, and the selection operations'
// main paths and refusals.
#include "model/channel.h"
#include "model/layer.h"
#include "model/undo.h"
#include "tests/pdb/procs/procs_test_util.h"

namespace {

using namespace procs_test;

// Runs channel and selection procedures by name on small images and judges each by its reply
// status, then by asking another procedure or by looking up the model object behind the ID.
// ChannelProcs makes the channels, and SelectionProcs builds on it to turn a painted channel into
// a selection and read it back. Procedures and helpers pass objects around as IDs. Images go in
// the tear-down of Procs, while a channel that was never added to an image is deleted by the test
// or helper that made it.
inline Argument COL(const guint8* rgb) { return P(PDB_COLOR, rgb); }

class ChannelProcs : public Procs {
 protected:
  // The channel comes back loose: it has the image's ID but is not in its stack, so the caller has
  // to add it or delete it. The default opacity of 50 percent is stored as 127.
  gint32 new_channel(gint32 img, int w, int h, double opacity = 50.0) {
    static const guint8 red[3] = {255, 0, 0};
    Reply r = call("kesp_channel_new", {IMG(img), I(w), I(h), S("chan"), F(opacity), COL(red)});
    EXPECT_TRUE(r.ok());
    return r.i(0);
  }
  // This is the ID of the mask the image itself owns, not a new channel, so kesp_channel_delete
  // refuses it.
  gint32 selection_of(gint32 img) { return call("kesp_image_get_selection", {IMG(img)}).i(0); }
  // The mask is created on its own and then attached. From then on the layer holds it, and
  // deleting it as a channel fails. Callers pass a layer that is already in the image's stack.
  gint32 mask_of(gint32 img, gint32 lay) {
    Reply mask = call("kesp_layer_create_mask", {LAY(lay), I(WHITE_MASK)});
    EXPECT_TRUE(call("kesp_image_add_layer_mask", {IMG(img), LAY(lay), CHN(mask.i(0))}).ok());
    return mask.i(0);
  }
};

TEST_F(ChannelProcs, NewChannelChecksItsArguments) {
  gint32 img = image(16, 16);
  static const guint8 rgb[3] = {1, 2, 3};
  // Each refused row differs from a good one in a single argument, so the status can be put down
  // to that argument. Opacity goes from percent to a byte with the fraction dropped: 50 * 255 /
  // 100 = 127.5 is stored as 127, and 100 gives 255.
  struct Case {
    const char* what;
    int w;
    const char* name;
    double opacity;
    const guint8* color;
    gint32 status;
    int stored;
  } cases[] = {
      {"opacity 100", 8, "a", 100.0, rgb, PDB_SUCCESS, 255},
      {"opacity 50", 8, "a", 50.0, rgb, PDB_SUCCESS, 127},
      {"opacity -1", 8, "a", -1.0, rgb, PDB_EXECUTION_ERROR, 0},
      {"no name", 8, nullptr, 50.0, rgb, PDB_EXECUTION_ERROR, 0},
      {"no colour", 8, "a", 50.0, nullptr, PDB_EXECUTION_ERROR, 0},
      {"width 0", 0, "a", 50.0, rgb, PDB_EXECUTION_ERROR, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reply r = call("kesp_channel_new",
                   {IMG(img), I(c.w), I(8), S(c.name), F(c.opacity), COL(c.color)});
    EXPECT_EQ(r.status(), c.status);
    if (!r.ok()) {
      // A refusal must not leave anything in the value slot that a caller could take for an ID.
      // There is no channel to look up either, so the row ends here.
      EXPECT_TRUE(r.cleared());
      continue;
    }
    KespChannel* ch = channel_get_ID(r.i(0));
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(ch->opacity, c.stored);
    // The last colour byte has a value of its own, so a shifted or reordered copy would show.
    EXPECT_EQ(ch->col[2], 3);
    EXPECT_EQ(call("kesp_image_get_channels", {IMG(img)}).i(0), 0) << "not stacked";
    EXPECT_TRUE(call("kesp_channel_delete", {CHN(r.i(0))}).ok());
  }
}

// The accessors take every kind of channel: a stacked channel, a layer mask
// and the selection mask.
TEST_F(ChannelProcs, EveryKindOfChannelIsAChannel) {
  gint32 img = image(16, 16);
  gint32 stacked = new_channel(img, 16, 16);
  ASSERT_TRUE(call("kesp_image_add_channel", {IMG(img), CHN(stacked), I(0)}).ok());
  gint32 lay = layer(img, 16, 16);
  // The mask needs its layer in the stack first, which is why the layer is added before this list
  // is built.
  const gint32 kinds[] = {stacked, mask_of(img, lay), selection_of(img)};
  for (gint32 ch : kinds) {
    SCOPED_TRACE(ch);
    EXPECT_TRUE(call("kesp_channel_set_opacity", {CHN(ch), F(100.0)}).ok());
    EXPECT_DOUBLE_EQ(call("kesp_channel_get_opacity", {CHN(ch)}).f(0), 100.0);
    EXPECT_TRUE(call("kesp_channel_set_opacity", {CHN(ch), F(50.0)}).ok());
    // The byte decides what is read back: 50 is stored as 127, which returns as about 49.8. Only
    // values that fall exactly on a byte, such as 100, survive the round trip.
    EXPECT_DOUBLE_EQ(call("kesp_channel_get_opacity", {CHN(ch)}).f(0), 127 * 100.0 / 255.0);
    EXPECT_EQ(call("kesp_channel_set_opacity", {CHN(ch), F(100.5)}).status(), PDB_EXECUTION_ERROR);
    // 5 shows that a nonzero flag reads back as 1, and 0 then shows that it can be cleared again.
    for (int v : {5, 0}) {
      EXPECT_TRUE(call("kesp_channel_set_visible", {CHN(ch), I(v)}).ok());
      EXPECT_EQ(call("kesp_channel_get_visible", {CHN(ch)}).i(0), v ? 1 : 0);
      EXPECT_TRUE(call("kesp_channel_set_show_masked", {CHN(ch), I(v)}).ok());
      EXPECT_EQ(call("kesp_channel_get_show_masked", {CHN(ch)}).i(0), v ? 1 : 0);
    }
    // Putting the ID in the name makes it different for each channel, so an answer taken from
    // another one would fail.
    const std::string name = "named " + std::to_string(ch);
    EXPECT_TRUE(call("kesp_channel_set_name", {CHN(ch), S(name.c_str())}).ok());
    EXPECT_EQ(std::string(call("kesp_channel_get_name", {CHN(ch)}).s(0)), name);
    EXPECT_EQ(call("kesp_channel_set_name", {CHN(ch), S(nullptr)}).status(), PDB_EXECUTION_ERROR);
    call("kesp_channel_get_tattoo", {CHN(ch)});
  }
  // A layer typed as a channel fails its look-up.
  EXPECT_EQ(call("kesp_channel_get_opacity", {CHN(lay)}).status(), PDB_EXECUTION_ERROR);
}

TEST_F(ChannelProcs, TheColourIsACopyBothWays) {
  gint32 img = image(8, 8);
  gint32 ch = new_channel(img, 8, 8);
  guint8 in[3] = {10, 20, 30};
  ASSERT_TRUE(call("kesp_channel_set_color", {CHN(ch), COL(in)}).ok());
  // If the channel had kept the caller's pointer, the query below would return 99 instead of 10.
  in[0] = 99;
  Reply got = call("kesp_channel_get_color", {CHN(ch)});
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got.byte_values(0, 3), (std::vector<int>{10, 20, 30}));
  // The same check the other way: writing into the returned array must leave the channel's own
  // green at 20.
  got.bytes(0)[1] = 77;
  EXPECT_EQ(channel_get_ID(ch)->col[1], 20);
  EXPECT_EQ(call("kesp_channel_set_color", {CHN(ch), COL(nullptr)}).status(), PDB_EXECUTION_ERROR);

  // The copy has its own ID and the same colour. Neither channel was ever added to the image, so
  // both deletions succeed.
  Reply copy = call("kesp_channel_copy", {CHN(ch)});
  ASSERT_TRUE(copy.ok());
  EXPECT_NE(copy.i(0), ch);
  EXPECT_EQ(channel_get_ID(copy.i(0))->col[2], 30);
  EXPECT_TRUE(call("kesp_channel_delete", {CHN(copy.i(0))}).ok());
  EXPECT_TRUE(call("kesp_channel_delete", {CHN(ch)}).ok());
}

// Only the creator's reference goes: a stacked channel, an attached mask,
// the selection mask and a removed channel that undo keeps are refused.
TEST_F(ChannelProcs, DeleteDropsOnlyTheCreatorsReference) {
  gint32 img = image(16, 16);
  gint32 lay = layer(img, 16, 16);
  gint32 attached = mask_of(img, lay);
  gint32 loose = new_channel(img, 16, 16);
  gint32 stacked = new_channel(img, 16, 16), removed = new_channel(img, 16, 16);
  for (gint32 c : {stacked, removed})
    ASSERT_TRUE(call("kesp_image_add_channel", {IMG(img), CHN(c), I(0)}).ok());
  ASSERT_TRUE(call("kesp_image_remove_channel", {IMG(img), CHN(removed)}).ok());
  // The order of the rows matters: "never added" really deletes the loose channel, and the last
  // row uses that same ID again to show that it no longer resolves.
  struct Case {
    const char* what;
    gint32 channel;
    gint32 status;
    bool remains;
  } cases[] = {
      {"in the stack", stacked, PDB_EXECUTION_ERROR, true},
      {"held by undo", removed, PDB_EXECUTION_ERROR, true},
      {"an attached mask", attached, PDB_EXECUTION_ERROR, true},
      {"the selection mask", selection_of(img), PDB_EXECUTION_ERROR, true},
      {"never added", loose, PDB_SUCCESS, false},
      {"already deleted", loose, PDB_EXECUTION_ERROR, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(call("kesp_channel_delete", {CHN(c.channel)}).status(), c.status);
    EXPECT_EQ(channel_get_ID(c.channel) != nullptr, c.remains);
  }
  // The refused deletion must also leave the mask attached to its layer.
  EXPECT_EQ(call("kesp_layer_mask", {LAY(lay)}).i(0), attached);
}

class SelectionProcs : public ChannelProcs {
 protected:
  // The first number is 1 when something is selected; then come the left, top, right and bottom
  // edges, the last two exclusive. A 10 x 4 rectangle at 5,6 gives 1, 5, 6, 15, 10. With nothing
  // selected the flag is 0 and the edges are those of the whole image.
  std::vector<int> bounds(gint32 img) {
    Reply r = call("kesp_selection_bounds", {IMG(img)});
    return {r.i(0), r.i(1), r.i(2), r.i(3), r.i(4)};
  }
  int value(gint32 img, int x, int y) {
    return call("kesp_selection_value", {IMG(img), I(x), I(y)}).i(0);
  }
  // Selects the rectangle through a channel loaded as the selection.
  void select_rect(gint32 img, int x, int y, int w, int h) {
    KespImage* im = pdb_id_to_image(img);
    // The channel takes the image's size because kesp_selection_load refuses any other.
    gint32 ch = new_channel(img, im->width, im->height);
    PixelRegion pr;
    pixel_region_init(&pr, kesp_drawable_data(KESP_DRAWABLE(channel_get_ID(ch))), x, y, w, h, TRUE);
    std::vector<guchar> row(size_t(w), 255);
    for (int j = 0; j < h; j++) pixel_region_set_row(&pr, x, y + j, w, row.data());
    // ASSERT_TRUE leaves only this helper, not the test that called it. After a successful load
    // the selection no longer depends on the channel, which can then be deleted.
    ASSERT_TRUE(call("kesp_selection_load", {CHN(ch)}).ok());
    call("kesp_channel_delete", {CHN(ch)});
  }
};

TEST_F(SelectionProcs, BoundsValuesAndEmptiness) {
  gint32 img = image(40, 30);
  EXPECT_EQ(bounds(img), (std::vector<int>{0, 0, 0, 40, 30}));
  EXPECT_EQ(call("kesp_selection_is_empty", {IMG(img)}).i(0), 1);
  select_rect(img, 5, 6, 10, 4);
  EXPECT_EQ(bounds(img), (std::vector<int>{1, 5, 6, 15, 10}));
  EXPECT_EQ(call("kesp_selection_is_empty", {IMG(img)}).i(0), 0);
  // 14,9 is the last pixel inside and 15,9 the first one past the right edge. Points outside the
  // image read as 0 rather than failing.
  struct Case {
    int x, y, value;
  } cases[] = {{5, 6, 255}, {14, 9, 255}, {15, 9, 0}, {4, 6, 0}, {-1, -1, 0}, {40, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(value(img, c.x, c.y), c.value) << c.x << "," << c.y;

  EXPECT_TRUE(call("kesp_selection_translate", {IMG(img), I(2), I(-1)}).ok());
  // Moving by 2,-1 shifts both corners: 5..15 becomes 7..17 and 6..10 becomes 5..9.
  EXPECT_EQ(bounds(img), (std::vector<int>{1, 7, 5, 17, 9}));
  EXPECT_TRUE(call("kesp_selection_invert", {IMG(img)}).ok());
  EXPECT_EQ(value(img, 7, 5), 0);
  EXPECT_EQ(value(img, 0, 0), 255);
  EXPECT_TRUE(call("kesp_selection_none", {IMG(img)}).ok());
  EXPECT_EQ(call("kesp_selection_is_empty", {IMG(img)}).i(0), 1);
  EXPECT_TRUE(call("kesp_selection_all", {IMG(img)}).ok());
  // The edges match those of an empty selection, so only the leading 1 tells the two apart.
  EXPECT_EQ(bounds(img), (std::vector<int>{1, 0, 0, 40, 30}));
  EXPECT_TRUE(call("kesp_selection_clear", {IMG(img)}).ok());
  EXPECT_EQ(call("kesp_selection_is_empty", {IMG(img)}).i(0), 1);
  EXPECT_EQ(call("kesp_selection_bounds", {IMG(-5)}).status(), PDB_EXECUTION_ERROR);
}

// Radii and steps must be positive; each change is one undo step.
TEST_F(SelectionProcs, GrowShrinkBorderFeatherAndSharpen) {
  gint32 img = image(40, 40);
  select_rect(img, 10, 10, 10, 10);
  struct Refusal {
    const char* proc;
    Argument amount;
  } refusals[] = {
      {"kesp_selection_feather", F(0.0)}, {"kesp_selection_feather", F(-1.0)},
      {"kesp_selection_grow", I(0)},      {"kesp_selection_shrink", I(0)},
      {"kesp_selection_border", I(-2)},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.proc);
    EXPECT_EQ(call(r.proc, {IMG(img), r.amount}).status(), PDB_EXECUTION_ERROR);
    // A refused amount must leave the selection as it was, which also lets every row start from
    // the same rectangle.
    EXPECT_EQ(bounds(img), (std::vector<int>{1, 10, 10, 20, 20}));
  }
  EXPECT_TRUE(call("kesp_selection_grow", {IMG(img), I(2)}).ok());
  // Growing by 2 moves each edge outwards, 10..20 to 8..22; shrinking by 3 then brings it in to
  // 11..19.
  EXPECT_EQ(bounds(img), (std::vector<int>{1, 8, 8, 22, 22}));
  EXPECT_TRUE(call("kesp_selection_shrink", {IMG(img), I(3)}).ok());
  EXPECT_EQ(bounds(img), (std::vector<int>{1, 11, 11, 19, 19}));
  // A single pop takes back the shrink alone and returns to the grown rectangle, which the border
  // below starts from.
  ASSERT_TRUE(undo_pop(pdb_id_to_image(img)));
  EXPECT_EQ(bounds(img), (std::vector<int>{1, 8, 8, 22, 22}));
  EXPECT_TRUE(call("kesp_selection_border", {IMG(img), I(1)}).ok());
  EXPECT_EQ(value(img, 15, 15), 0) << "the inside is no longer selected";
  EXPECT_TRUE(call("kesp_selection_feather", {IMG(img), F(3.0)}).ok());
  // This pixel lies on the left edge of the border, where feathering must leave a partial value.
  // Without one, the sharpen check below would prove nothing.
  const int soft = value(img, 8, 12);
  EXPECT_GT(soft, 0);
  EXPECT_LT(soft, 255);
  EXPECT_TRUE(call("kesp_selection_sharpen", {IMG(img)}).ok());
  for (int x = 0; x < 40; x++) {
    const int v = value(img, x, 12);
    EXPECT_TRUE(v == 0 || v == 255) << x << " " << v;
  }
}

TEST_F(SelectionProcs, FloatSaveLoadAndLayerAlpha) {
  gint32 img = image(20, 20);
  gint32 lay = layer(img, 20, 20);
  EXPECT_EQ(call("kesp_selection_float", {DRW(lay), I(0), I(0)}).status(), PDB_EXECUTION_ERROR)
      << "nothing selected";
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "No selection to float"));

  select_rect(img, 2, 2, 5, 5);
  Reply saved = call("kesp_selection_save", {IMG(img)});
  ASSERT_TRUE(saved.ok());
  // Value 0 is the number of channels and value 1 the array of their IDs, so this reads the first
  // ID.
  EXPECT_EQ(call("kesp_image_get_channels", {IMG(img)}).ints(1, 1), (std::vector<int>{saved.i(0)}));
  Reply floated = call("kesp_selection_float", {DRW(lay), I(3), I(1)});
  ASSERT_TRUE(floated.ok());
  EXPECT_EQ(call("kesp_layer_is_floating_sel", {LAY(floated.i(0))}).i(0), 1);
  // The offset is added to where the selection was: 2 + 3 = 5.
  EXPECT_EQ(call("kesp_drawable_offsets", {DRW(floated.i(0))}).i(0), 5);
  ASSERT_TRUE(call("kesp_floating_sel_anchor", {LAY(floated.i(0))}).ok());

  // Loading: a channel of the image's size only.
  ASSERT_TRUE(call("kesp_selection_none", {IMG(img)}).ok());
  EXPECT_TRUE(call("kesp_selection_load", {CHN(saved.i(0))}).ok());
  EXPECT_EQ(bounds(img), (std::vector<int>{1, 2, 2, 7, 7}));
  // One column too narrow is enough for a refusal.
  gint32 narrow = new_channel(img, 19, 20);
  EXPECT_EQ(call("kesp_selection_load", {CHN(narrow)}).status(), PDB_EXECUTION_ERROR);
  EXPECT_TRUE(call("kesp_channel_delete", {CHN(narrow)}).ok());

  // A layer's alpha becomes the selection; without alpha nothing changes,
  // and the call still succeeds.
  ASSERT_TRUE(call("kesp_drawable_fill", {DRW(lay), I(3)}).ok());  // transparent
  // The selection loaded above is still there, so finding it empty afterwards shows that the
  // layer's alpha replaced it.
  EXPECT_TRUE(call("kesp_selection_layer_alpha", {LAY(lay)}).ok());
  EXPECT_EQ(call("kesp_selection_is_empty", {IMG(img)}).i(0), 1);
  gint32 opaque = layer(img, 20, 20, RGB_GIMAGE);
  // A selection is made first so that "nothing changes" can be seen: the same 1..3 square must
  // remain.
  select_rect(img, 1, 1, 2, 2);
  EXPECT_TRUE(call("kesp_selection_layer_alpha", {LAY(opaque)}).ok());
  EXPECT_EQ(bounds(img), (std::vector<int>{1, 1, 1, 3, 3}));
}

}  // namespace
