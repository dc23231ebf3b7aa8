// The image map stepped by hand, without a display: passes over the saved
// copy, restoring when the selection moves, commit and abort with the undo
// history, a drawable that leaves its image, depth changes, and the
// unmapped colour under a point.
#include "color/ops/image_map.h"

#include "color/lut_funcs.h"
#include "tests/color/ops/color_ops_fixture.h"

namespace {

using namespace color_test;

// Maps every byte of the pixels through the table, as the model of a pass
// over fully selected pixels.
Bytes mapped(const Bytes& px, KespLut* lut) {
  // Bytes are interleaved, so i modulo the channel count picks the table of the byte's channel.
  // The table must have as many channels as the pixels have bytes, or the channels would drift
  // apart from pixel to pixel.
  Bytes out(px.size());
  for (size_t i = 0; i < px.size(); i++) out[i] = lut->luts[i % lut->nchannels][px[i]];
  return out;
}

// Runs the pass to its end by hand; the number of steps it took.
int finish(ImageMap* map) {
  // Counting starts at 1 because the call that returns FALSE has still done the last tile. A pass
  // must have been started, since a map at rest would be counted as one step too.
  int steps = 1;
  while (image_map_do(map)) steps++;
  return steps;
}

class ImageMapTest : public ColorOpsTest {
 protected:
  void TearDown() override {
    // The map is given a bare pointer and uses it in steps that run after apply() has returned.
    // Tables therefore live until the test body is over, by which time the map should be committed
    // or aborted.
    for (KespLut* l : luts_) kesp_lut_free(l);
    ColorOpsTest::TearDown();
  }
  KespLut* lut(KespLut* l) {
    luts_.push_back(l);
    return l;
  }
  // Starts a pass but maps nothing yet; the pixels change in the steps that follow, by hand or
  // from the main loop.
  void apply(ImageMap* map, KespLut* l) { image_map_apply(map, kesp_lut_image_map_process, l); }
  std::vector<KespLut*> luts_;
};

TEST_F(ImageMapTest, EveryPassMapsTheSavedCopy) {
  KespDrawable* d = layer_image(100, 90, RGB_GIMAGE);
  const Bytes before = pixels(d);
  KespLut* invert = lut(invert_lut_new(3));
  KespLut* bright = lut(brightness_contrast_lut_new(0.3, 0.2, 3));

  ImageMap* map = image_map_create(nullptr, d);
  EXPECT_EQ(map->state, 0);
  apply(map, invert);
  EXPECT_EQ(map->state, 1);
  EXPECT_NE(map->idle, 0u);
  // Tiles are 64 pixels wide and high, so 100 × 90 is covered by 2 × 2 of them.
  EXPECT_EQ(finish(map), 4);  // one step per tile of 100 × 90
  EXPECT_EQ(map->state, 0);
  EXPECT_EQ(map->idle, 0u);
  EXPECT_EQ(pixels(d), mapped(before, invert));

  // The second pass starts from the saved pixels, not from the preview.
  apply(map, bright);
  EXPECT_EQ(finish(map), 4);
  EXPECT_EQ(pixels(d), mapped(before, bright));
  EXPECT_EQ(undo_depth(), 0);
  // Without a display the windows are told only at each pass's end.
  EXPECT_EQ(kesp_service_count("qdisplays_update_area"), 0);
  // One flush belongs to each of the two finished passes; layer_image() had cleared the record
  // before the map was made.
  EXPECT_EQ(kesp_service_count("qdisplays_flush"), 2);

  // Previews leave the history alone, and the commit turns the last one into a single step whose
  // undo goes back to the pixels before the first pass.
  image_map_commit(map);
  EXPECT_EQ(undo_depth(), 1);
  EXPECT_TRUE(undo_pop(image_));
  EXPECT_EQ(pixels(d), before);
}

TEST_F(ImageMapTest, AChangedSelectionRestoresBeforeSavingAgain) {
  KespDrawable* d = layer_image(80, 80, RGBA_GIMAGE);
  const Bytes before = pixels(d);
  KespLut* invert = lut(invert_lut_new(4));
  ImageMap* map = image_map_create(nullptr, d);
  select(0, 0, 40, 40);
  apply(map, invert);
  finish(map);
  // select() writes mask bytes and does not replace the old selection, so the whole mask is set to
  // 0 before the new square is drawn.
  select(0, 0, 80, 80, 0);
  select(30, 50, 20, 20);
  apply(map, invert);
  ASSERT_NE(map->saved, nullptr);
  // The saved copy covers just the bounds of the new selection. The old square must be put back
  // before that copy is replaced, because afterwards its original pixels would be nowhere to be
  // found.
  EXPECT_EQ(map->saved->x, 30);
  EXPECT_EQ(map->saved->y, 50);
  EXPECT_EQ(map->saved->width, 20);
  finish(map);
  const Bytes after = pixels(d), inverted = mapped(before, invert);
  for (int y = 0; y < 80; y++)
    for (int x = 0; x < 80; x++) {
      const bool in = x >= 30 && x < 50 && y >= 50 && y < 70;
      // Comparing the whole layer also catches remains of the first pass in the 40 × 40 corner,
      // which has to be back to the original.
      ASSERT_EQ(pixel_of(after, 80, 4, x, y), pixel_of(in ? inverted : before, 80, 4, x, y))
          << x << "," << y;
    }
  image_map_abort(map);
  EXPECT_EQ(pixels(d), before);
}

TEST_F(ImageMapTest, CommitMidPassMapsTheRestAndUndoesExactly) {
  KespDrawable* d = layer_image(150, 130, GRAYA_GIMAGE, 0, 0, 200, 200);
  // The selection covers columns 20 to 139 and rows 10 to 119, parts of 3 × 2 tiles, so after the
  // single step below five portions are still open.
  select(20, 10, 120, 110);
  const Bytes before = pixels(d);
  KespLut* post = lut(posterize_lut_new(3, 2));
  ImageMap* map = image_map_create(nullptr, d);
  apply(map, post);
  EXPECT_TRUE(image_map_do(map));
  // The commit has to finish the open portions itself, as no idle step will come later. It also
  // frees the map, so the pointer must not be used after this line.
  image_map_commit(map);  // the record is gone now
  const Bytes after = pixels(d), want = mapped(before, post);
  for (int y = 0; y < 130; y++)
    for (int x = 0; x < 150; x++) {
      const bool in = x >= 20 && x < 140 && y >= 10 && y < 120;
      ASSERT_EQ(pixel_of(after, 150, 2, x, y), pixel_of(in ? want : before, 150, 2, x, y))
          << x << "," << y;
    }
  EXPECT_EQ(undo_depth(), 1);
  // Part of the layer was already mapped when the commit came, so the undo step has to be built
  // from the saved copy and not from the pixels as they stood.
  EXPECT_TRUE(undo_pop(image_));
  EXPECT_EQ(pixels(d), before);
}

TEST_F(ImageMapTest, AbortMidPassRestoresAndAsksForTheRedraw) {
  KespDrawable* d = layer_image(100, 100, RGB_GIMAGE);
  const Bytes before = pixels(d);
  ImageMap* map = image_map_create(nullptr, d);
  apply(map, lut(invert_lut_new(3)));
  EXPECT_TRUE(image_map_do(map));
  EXPECT_NE(pixels(d), before);
  // Clears what the step itself may have asked for, so the one update counted below belongs to the
  // abort.
  kesp_service_calls_clear();
  image_map_abort(map);
  EXPECT_EQ(pixels(d), before);
  EXPECT_EQ(undo_depth(), 0);
  EXPECT_EQ(kesp_service_count("qdisplays_update_area"), 1);
}

TEST_F(ImageMapTest, CommitOrAbortBeforeAnyApplyChangeNothing) {
  for (bool commit : {true, false}) {
    KespDrawable* d = layer_image(30, 30, RGB_GIMAGE);
    const Bytes before = pixels(d);
    ImageMap* map = image_map_create(nullptr, d);
    EXPECT_EQ(map->saved, nullptr);
    // From here on the record shows what commit or abort asks of the windows, which should be
    // nothing when no pass has touched the pixels.
    kesp_service_calls_clear();
    commit ? image_map_commit(map) : image_map_abort(map);
    EXPECT_EQ(pixels(d), before);
    EXPECT_EQ(undo_depth(), 0);
    EXPECT_TRUE(kesp_service_calls().empty());
  }
  EXPECT_EQ(log_.count(G_LOG_LEVEL_MESSAGE), 0);
}

TEST_F(ImageMapTest, ADrawableThatLeftItsImageEndsThePassUntouched) {
  for (bool commit : {true, false}) {
    KespDrawable* d = layer_image(100, 100, RGB_GIMAGE);
    ImageMap* map = image_map_create(nullptr, d);
    apply(map, lut(invert_lut_new(3)));
    EXPECT_TRUE(image_map_do(map));
    const Bytes part = pixels(d);
    KespImage* owner = kesp_drawable_qimage(d);
    // Taking away the owner imitates a layer deleted while its dialog is still open. The next step
    // has to notice this, return FALSE and drop its idle source instead of mapping on.
    kesp_drawable_set_qimage(d, nullptr);
    EXPECT_FALSE(image_map_do(map));
    EXPECT_EQ(map->state, 0);
    EXPECT_EQ(map->idle, 0u);
    apply(map, lut(invert_lut_new(3)));  // nothing to start
    EXPECT_EQ(map->state, 0);
    commit ? image_map_commit(map) : image_map_abort(map);
    // Neither ending may write to the drawable now, so the half-mapped state stays as it was, even
    // on abort.
    EXPECT_EQ(pixels(d), part);
    // The owner is put back so that the fixture's clean-up finds the layer attached to its image
    // again.
    kesp_drawable_set_qimage(d, owner);
    EXPECT_EQ(undo_depth(), 0);
  }
}

TEST_F(ImageMapTest, TheIdleStepsRunTheWholePassFromTheMainLoop) {
  KespDrawable* d = layer_image(130, 70, RGB_GIMAGE);
  const Bytes before = pixels(d);
  KespLut* invert = lut(invert_lut_new(3));
  int fake_window = 0;  // never looked into: only handed to the display port
  ImageMap* map = image_map_create(reinterpret_cast<QDisplay*>(&fake_window), d);
  // The test calls no step itself: the idle source that apply() installs does the work, and the
  // loop blocks in the main context until the last step sets the state back to 0.
  apply(map, invert);
  while (map->state == 1) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(pixels(d), mapped(before, invert));
  // With a display every portion (6 tiles) is redrawn and flushed at once.
  EXPECT_EQ(kesp_service_count("qdisplays_update_area"), 6);
  // The layer of 130 × 70 has 3 × 2 tiles, so six flushes come from the portions and the seventh
  // from the end of the pass.
  EXPECT_EQ(kesp_service_count("qdisplays_flush"), 7);
  image_map_commit(map);
  EXPECT_EQ(undo_depth(), 1);
}

TEST_F(ImageMapTest, AnEmptySelectionOfTheDrawableStartsNoPass) {
  KespDrawable* d = layer_image(40, 40, RGB_GIMAGE, 0, 0, 100, 100);
  // The image has a selection, but its overlap with the 40 × 40 layer is empty. This must not be
  // taken for the case without a selection, which maps the whole layer.
  select(60, 60, 10, 10);  // outside the layer
  ImageMap* map = image_map_create(nullptr, d);
  apply(map, lut(invert_lut_new(3)));
  EXPECT_EQ(map->state, 0);
  EXPECT_EQ(map->saved, nullptr);
  image_map_commit(map);
  EXPECT_EQ(undo_depth(), 0);
}

// ---- depth changes ----

TEST_F(ImageMapTest, AbortAfterGainingAlphaRestoresWithOpaqueAlpha) {
  KespDrawable* d = layer_image(100, 100, RGB_GIMAGE);
  select(10, 10, 70, 60);
  const Bytes before = pixels(d);
  ImageMap* map = image_map_create(nullptr, d);
  apply(map, lut(invert_lut_new(3)));
  EXPECT_TRUE(image_map_do(map));
  // Replaces the three-byte tiles by four-byte ones while a pass is open, so the saved copy no
  // longer has the depth of the drawable.
  layer_add_alpha(KESP_LAYER(d));
  ASSERT_EQ(d->bytes, 4);
  image_map_abort(map);
  EXPECT_EQ(log_.count(G_LOG_LEVEL_MESSAGE), 0);
  Bytes want;
  // The saved colours come back with alpha 255 appended, inside the selection as well as outside,
  // where adding the channel had already made the pixels opaque.
  for (size_t i = 0; i < before.size(); i += 3) want.insert(want.end(), {before[i], before[i + 1], before[i + 2], 255});
  EXPECT_EQ(pixels(d), want);
}

TEST_F(ImageMapTest, ApplyAfterADepthChangeSavesAnew) {
  KespDrawable* d = layer_image(70, 70, GRAY_GIMAGE);
  const Bytes before = pixels(d);
  ImageMap* map = image_map_create(nullptr, d);
  apply(map, lut(invert_lut_new(1)));
  finish(map);
  layer_add_alpha(KESP_LAYER(d));
  // Adding alpha leaves an undo step of its own. The history is emptied so that the depth of 1
  // checked later counts the commit alone.
  undo_free(image_);
  // The gray layer has two bytes per pixel now, so the one-channel table of the first pass no
  // longer fits.
  KespLut* invert2 = lut(invert_lut_new(2));
  apply(map, invert2);
  ASSERT_NE(map->saved, nullptr);
  EXPECT_EQ(map->saved->bpp, 2);
  finish(map);
  Bytes opaque;
  for (guchar v : before) opaque.insert(opaque.end(), {v, 255});
  // The model starts from the original gray values with alpha 255. Saving the inverted preview of
  // the first pass instead would bring the gray channel back to its original after the second
  // inversion.
  EXPECT_EQ(pixels(d), mapped(opaque, invert2));
  image_map_commit(map);
  EXPECT_EQ(undo_depth(), 1);
  EXPECT_TRUE(undo_pop(image_));
  EXPECT_EQ(pixels(d), opaque);
}

TEST_F(ImageMapTest, AbortAfterAnotherDepthChangeSaysSoAndKeepsThePixels) {
  KespDrawable* d = layer_image(50, 50, RGB_GIMAGE);
  ImageMap* map = image_map_create(nullptr, d);
  apply(map, lut(invert_lut_new(3)));
  finish(map);
  // The layer turned gray behind the map's back, as a conversion does.
  TileManager* gray = tile_manager_new(50, 50, 1);
  write_all(gray, Bytes(2500, 9));
  // The tiles, byte count and type are exchanged together, as code that reads the drawable expects
  // them to agree.
  tile_manager_destroy(d->tiles);
  d->tiles = gray;
  d->bytes = 1;
  d->type = GRAY_GIMAGE;
  image_map_abort(map);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE,
                            "image depth change, unable to restore original image"));
  // A three-byte copy cannot be written back into one-byte pixels, so the abort reports it and
  // leaves the value 9 everywhere.
  EXPECT_EQ(pixels(d), Bytes(2500, 9));
}

// ---- the unmapped colour ----

TEST_F(ImageMapTest, ColourAtReadsTheSavedCopy) {
  KespDrawable* d = layer_image(60, 60, RGBA_GIMAGE);
  put_pixel(d, 10, 20, {1, 2, 3, 4});
  put_pixel(d, 5, 5, {9, 8, 7, 6});
  ImageMap* map = image_map_create(nullptr, d);
  // Without a saved copy the colour is read from the drawable itself. The caller owns the returned
  // bytes and frees them; there are five, the four channels and a closing 0.
  guchar* current = image_map_get_color_at(map, 5, 5);  // no copy yet
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(Bytes(current, current + 5), (Bytes{9, 8, 7, 6, 0}));
  g_free(current);

  // The copy will cover columns 10 to 39 and rows 20 to 49, so the point (10, 20) asked for below
  // is its first pixel.
  select(10, 20, 30, 30);
  apply(map, lut(invert_lut_new(4)));
  finish(map);
  guchar* c = image_map_get_color_at(map, 10, 20);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Bytes(c, c + 5), (Bytes{1, 2, 3, 4, 0}));  // unmapped
  g_free(c);
  // Once a copy exists, points outside it give null even though the layer has pixels there. Column
  // 40 is the first one past the right edge.
  EXPECT_EQ(image_map_get_color_at(map, 0, 0), nullptr);
  EXPECT_EQ(image_map_get_color_at(map, 40, 20), nullptr);
  EXPECT_EQ(image_map_get_color_at(nullptr, 10, 20), nullptr);
  image_map_abort(map);
}

}  // namespace
