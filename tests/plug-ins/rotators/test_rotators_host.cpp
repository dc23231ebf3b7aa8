// rotators run by the plug-in host over real pipes, on images of the model:
// pixels against vips, the offsets, four turns, one undo step, the flags,
// masks, channels and the selection turned along, and the refusals.
#include <gtest/gtest.h>

#include "bench/support/plug_in_host.h"
#include "model/channel_ops.h"
#include "tests/plug-ins/plug_in_support.h"
#include "tests/support/kesp_test.h"

namespace {

using pixel_access::Bytes;

// The product x * y and the unequal factors make a swap of x and y visible: (1, 2) gives 7 + 26 +
// 2 = 35, but (2, 1) gives 14 + 13 + 2 = 29. Values above 255 wrap.
guchar pattern(int x, int y, int c) { return guchar((x * 7 + y * 13 + c * 61 + x * y) & 255); }

class RotatorsHost : public KespTest {
 protected:
  // The host is set up once for the whole suite, with rotators as its one program.
  static void SetUpTestSuite() { ASSERT_TRUE(hosttest::init({KESP_ROTATORS_PATH})); }
  void TearDown() override {
    // The plug-ins are stopped before the base class takes down what they work on.
    plug_in_kill();
    KespTest::TearDown();
  }
  // Runs one procedure non-interactively (run mode 1) and returns its status. The image is taken
  // from the layer in any case. A negative drawable stands for the layer itself, so a test can
  // pass another id to try a mask or an unknown drawable.
  int run(const char* proc, KespLayer* layer, int drawable = -1) {
    int n = 0;
    return hosttest::status_of(
        procedural_db_run_proc(proc, &n, PDB_INT32, 1, PDB_IMAGE, hosttest::image_id(layer),
                               PDB_DRAWABLE, drawable < 0 ? hosttest::id(layer) : drawable,
                               PDB_END),
        n);
  }
};

// The quarter turn of a w x h buffer, written out: (x, y) lands at
// (h - 1 - y, x) clockwise and at (y, w - 1 - x) anticlockwise.
Bytes turned(const Bytes& in, int w, int h, int bpp, bool clockwise) {
  // The result has as many bytes as the input, but its rows are h pixels wide.
  Bytes out(in.size());
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // For 100 x 40 the corner (0, 0) lands at (39, 0) clockwise and at (0, 99) anticlockwise.
      // The channels of a pixel move together and keep their order.
      const int nx = clockwise ? h - 1 - y : y, ny = clockwise ? x : w - 1 - x;
      for (int c = 0; c < bpp; c++)
        out[(size_t(ny) * h + nx) * bpp + c] = in[(size_t(y) * w + x) * bpp + c];
    }
  return out;
}

TEST_F(RotatorsHost, PixelsEqualVipsRot) {
  struct Case {
    int type, bpp;
    // Three bytes a pixel go through a PPM and one through a PGM. Neither format carries alpha, so
    // the four-byte layers of the other tests are checked against turned() instead.
    const char* ext;
  } cases[] = {{0, 3, ".ppm"}, {2, 1, ".pgm"}};
  for (const Case& c : cases)
    for (bool clockwise : {true, false}) {
      SCOPED_TRACE(testing::Message() << "type " << c.type << (clockwise ? " d90" : " d270"));
      KespLayer* layer = hosttest::image_with_layer(300, 200, 100, 40, c.type, 10, 10, pattern);
      // Copied before the run, because the layer is turned in place.
      const Bytes before = hosttest::pixels(KESP_DRAWABLE(layer));
      plugtest::Picture in{100, 40, c.bpp, before};
      const std::string src = dir_.file(std::string("in") + c.ext), out = dir_.file(std::string("out") + c.ext);
      ASSERT_TRUE(plugtest::write_pnm(src, in));
      ASSERT_EQ(plugtest::run_tool({"vips", "rot", src, out, clockwise ? "d90" : "d270"}), 0);
      plugtest::Picture want = plugtest::read_pnm(out);
      // Makes sure that vips did turn the picture: 100 x 40 has become 40 wide.
      ASSERT_EQ(want.width, 40);
      EXPECT_EQ(run(clockwise ? "plug_in_layer_rot90" : "plug_in_layer_rot270", layer), PDB_SUCCESS);
      KespDrawable* d = KESP_DRAWABLE(layer);
      ASSERT_EQ(d->width, 40);
      ASSERT_EQ(d->height, 100);
      // Comparing with both vips and turned() also proves turned() itself, on which the tests
      // below rely.
      EXPECT_TRUE(hosttest::pixels(d) == want.pixels);
      EXPECT_TRUE(hosttest::pixels(d) == turned(before, 100, 40, c.bpp, clockwise));
    }
}

TEST_F(RotatorsHost, OffsetsImageSizeAndFourTurns) {
  // A layer turn keeps the centre: 100 x 40 at (10, 10) has it at (60, 30), so 40 x 100 starts at
  // (60 - 20, 30 - 50) = (40, -20). An image turn moves the layer with the canvas of 300 x 200:
  // clockwise to x = 200 - 10 - 40 = 150 and y = 10, anticlockwise to x = 10 and y = 300 - 10 -
  // 100 = 190.
  struct Case {
    const char* proc;
    int x, y, image_w, image_h;
  } cases[] = {{"plug_in_layer_rot90", 40, -20, 300, 200},
               {"plug_in_layer_rot270", 40, -20, 300, 200},
               {"plug_in_image_rot90", 150, 10, 200, 300},
               {"plug_in_image_rot270", 10, 190, 200, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proc);
    KespLayer* layer = hosttest::image_with_layer(300, 200, 100, 40, 1, 10, 10, pattern);
    KespDrawable* d = KESP_DRAWABLE(layer);
    KespImage* image = kesp_drawable_qimage(d);
    const Bytes before = hosttest::pixels(d);
    ASSERT_EQ(run(c.proc, layer), PDB_SUCCESS);
    EXPECT_EQ(d->offset_x, c.x);
    EXPECT_EQ(d->offset_y, c.y);
    EXPECT_EQ(image->width, c.image_w);
    EXPECT_EQ(image->height, c.image_h);
    // With the run above these make four quarter turns, which must bring back size, offsets and
    // pixels exactly, with no drift from halving the sides.
    for (int i = 0; i < 3; i++) ASSERT_EQ(run(c.proc, layer), PDB_SUCCESS);
    EXPECT_EQ(d->width, 100);
    EXPECT_EQ(d->offset_x, 10);
    EXPECT_EQ(d->offset_y, 10);
    EXPECT_EQ(image->width, 300);
    EXPECT_TRUE(hosttest::pixels(d) == before);
  }
}

TEST_F(RotatorsHost, OneUndoStepRestoresEverything) {
  struct Case {
    const char* proc;
    bool clockwise;
  } cases[] = {{"plug_in_layer_rot90", true}, {"plug_in_image_rot270", false}};
  for (const auto& [proc, clockwise] : cases) {
    SCOPED_TRACE(proc);
    KespLayer* layer = hosttest::image_with_layer(300, 200, 100, 40, 1, 10, 10, pattern);
    KespDrawable* d = KESP_DRAWABLE(layer);
    KespImage* image = kesp_drawable_qimage(d);
    const Bytes before = hosttest::pixels(d);
    ASSERT_EQ(run(proc, layer), PDB_SUCCESS);
    // A single undo has to bring back pixels, size, offsets and canvas together, so the procedure
    // must keep all its changes in one group.
    ASSERT_TRUE(undo_pop(image));
    EXPECT_EQ(d->width, 100);
    EXPECT_EQ(d->height, 40);
    EXPECT_EQ(d->offset_x, 10);
    EXPECT_EQ(d->offset_y, 10);
    EXPECT_EQ(image->width, 300);
    EXPECT_EQ(image->height, 200);
    EXPECT_TRUE(hosttest::pixels(d) == before);
    // And one redo turns it all again.
    ASSERT_TRUE(undo_redo(image));
    EXPECT_EQ(d->width, 40);
    EXPECT_TRUE(hosttest::pixels(d) == turned(before, 100, 40, 4, clockwise));
  }
}

// Alpha is turned with the colour, though the layer keeps its transparency.
TEST_F(RotatorsHost, PreserveTransparencyIsRestored) {
  KespLayer* layer = hosttest::image_with_layer(300, 200, 100, 40, 1, 10, 10, pattern);
  // With this flag on, the alpha channel is normally kept from change. The turn must move alpha
  // all the same, and leave the flag as it was.
  layer->preserve_trans = 1;
  const Bytes before = hosttest::pixels(KESP_DRAWABLE(layer));
  ASSERT_EQ(run("plug_in_layer_rot90", layer), PDB_SUCCESS);
  EXPECT_EQ(layer->preserve_trans, 1);
  EXPECT_TRUE(hosttest::pixels(KESP_DRAWABLE(layer)) == turned(before, 100, 40, 4, true));
}

TEST_F(RotatorsHost, LayerMaskTurnsWithItsLayer) {
  for (bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "image" : "layer");
    KespLayer* layer = hosttest::image_with_layer(300, 200, 100, 40, 1, 10, 10, pattern);
    KespLayerMask* mask = layer_add_mask(layer, layer_create_mask(layer, 0));
    ASSERT_NE(mask, nullptr);
    KespDrawable* m = KESP_DRAWABLE(mask);
    // Unequal factors again, so that a mask turned the wrong way or merely transposed does not
    // match.
    pixel_access::fill_fn(m->tiles, [](int x, int y, int) { return guchar(x * 2 + y * 3); });
    const Bytes before = hosttest::pixels(m);
    ASSERT_EQ(run(whole ? "plug_in_image_rot270" : "plug_in_layer_rot270", layer), PDB_SUCCESS);
    // Fetched again from the layer, so that the check looks at the mask the layer has now, even if
    // the turn put a new one in place.
    m = KESP_DRAWABLE(layer_get_mask(layer));
    ASSERT_EQ(m->width, 40);
    ASSERT_EQ(m->height, 100);
    EXPECT_TRUE(hosttest::pixels(m) == turned(before, 100, 40, 1, false));
  }
}

TEST_F(RotatorsHost, ChannelsAndSelectionTurnWithTheImage) {
  for (bool clockwise : {true, false}) {
    SCOPED_TRACE(clockwise ? "d90" : "d270");
    // The layer covers the whole canvas, so layer, channel and selection are all 30 x 20 and
    // turned() takes the same size for each.
    KespLayer* layer = hosttest::image_with_layer(30, 20, 30, 20, 0, 0, 0, pattern);
    KespImage* image = kesp_drawable_qimage(KESP_DRAWABLE(layer));
    const guchar colour[3] = {0, 0, 0};
    KespChannel* channel = channel_new(image, 30, 20, "aux", 50, colour);
    ASSERT_NE(kesp_image_add_channel(image, channel, -1), nullptr);
    pixel_access::fill_fn(KESP_DRAWABLE(channel)->tiles, [](int x, int y, int) { return guchar(x + 40 * y); });
    KespChannel* selection = kesp_image_get_mask(image);
    // The rectangle of 10 x 5 at (3, 4) is off centre, so each direction puts it elsewhere:
    // clockwise it becomes 5 x 10 at (11, 3), anticlockwise 5 x 10 at (4, 17).
    channel_combine_rect(selection, 2 /* replace */, 3, 4, 10, 5);
    const Bytes channel_before = hosttest::pixels(KESP_DRAWABLE(channel));
    const Bytes selection_before = hosttest::pixels(KESP_DRAWABLE(selection));
    const Bytes layer_before = hosttest::pixels(KESP_DRAWABLE(layer));
    // Counted before the turn, so that a channel left behind by it shows up as one too many.
    const int nchannels = g_slist_length(image->channels);
    ASSERT_EQ(run(clockwise ? "plug_in_image_rot90" : "plug_in_image_rot270", layer), PDB_SUCCESS);
    EXPECT_TRUE(hosttest::pixels(KESP_DRAWABLE(channel)) == turned(channel_before, 30, 20, 1, clockwise));
    // The selection is asked for again, since the turn may have replaced the old channel.
    selection = kesp_image_get_mask(image);
    EXPECT_TRUE(hosttest::pixels(KESP_DRAWABLE(selection)) == turned(selection_before, 30, 20, 1, clockwise));
    // The layer was turned in full although a selection was there.
    EXPECT_TRUE(hosttest::pixels(KESP_DRAWABLE(layer)) == turned(layer_before, 30, 20, 3, clockwise));
    EXPECT_EQ(int(g_slist_length(image->channels)), nchannels) << "the set-aside copy is gone";
  }
}

TEST_F(RotatorsHost, ALayerWithASelectionTurnsInFullAndTheSelectionStays) {
  KespLayer* layer = hosttest::image_with_layer(300, 200, 100, 40, 0, 10, 10, pattern);
  KespImage* image = kesp_drawable_qimage(KESP_DRAWABLE(layer));
  // The rectangle lies inside the layer and covers just a part of it, so a turn confined to the
  // selection would not match the fully turned pixels.
  channel_combine_rect(kesp_image_get_mask(image), 2, 20, 15, 30, 10);
  const Bytes selection = hosttest::pixels(KESP_DRAWABLE(kesp_image_get_mask(image)));
  const Bytes before = hosttest::pixels(KESP_DRAWABLE(layer));
  ASSERT_EQ(run("plug_in_layer_rot90", layer), PDB_SUCCESS);
  EXPECT_TRUE(hosttest::pixels(KESP_DRAWABLE(layer)) == turned(before, 100, 40, 3, true));
  // A layer turn leaves the canvas as it is, so the selection has to stay byte for byte.
  EXPECT_TRUE(hosttest::pixels(KESP_DRAWABLE(kesp_image_get_mask(image))) == selection);
}

// A mask or a channel given to a layer procedure is left alone, inside an
// empty undo group; an unknown drawable is an execution error.
TEST_F(RotatorsHost, NotALayerAndUnknownDrawables) {
  KespLayer* layer = hosttest::image_with_layer(300, 200, 100, 40, 1, 10, 10, pattern);
  KespLayerMask* mask = layer_add_mask(layer, layer_create_mask(layer, 0));
  KespImage* image = kesp_drawable_qimage(KESP_DRAWABLE(layer));
  const Bytes before = hosttest::pixels(KESP_DRAWABLE(layer));
  // The id of the mask goes in where a layer is expected. The run still reports success, but size
  // and pixels of the layer stay.
  EXPECT_EQ(run("plug_in_layer_rot90", layer, drawable_ID(KESP_DRAWABLE(mask))), PDB_SUCCESS);
  EXPECT_EQ(KESP_DRAWABLE(layer)->width, 100);
  EXPECT_TRUE(hosttest::pixels(KESP_DRAWABLE(layer)) == before);
  // A depth of 0 shows that the group opened by the run was closed again, although nothing was
  // turned.
  EXPECT_EQ(undo_group_depth(image), 0);
  EXPECT_EQ(run("plug_in_layer_rot90", layer, 987654), PDB_EXECUTION_ERROR);  // no such drawable
}

}  // namespace
