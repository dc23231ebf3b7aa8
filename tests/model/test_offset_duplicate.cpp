// Offset with wrap-around and fill, duplicate, and both procedures run
// through the procedure database.
#include <gtest/gtest.h>

#include "model/channel_ops_offset.h"
#include "model/guides.h"
#include "model/image_duplicate.h"
#include "model/image_projection.h"
#include "model/channel_ops.h"
#include "model/floating_sel.h"
#include "model/image_size.h"
#include "model/undo.h"
#include "model/undo_types.h"
#include "pdb/procedural_db.h"
#include "pdb/procs/channel_ops_cmds.h"
#include "pdb/procs/image_size_cmds.h"
#include "pdb/procs/internal_procs.h"
#include "pixel/pixel_region.h"
#include "pixel/tile_manager.h"
#include "tests/model/image_fixture.h"
#include "tests/support/undo_levels.h"

namespace {

using namespace image_test;

// Also the base of Duplicate and Procedures, which reuse patterned. Its pixel values depend on
// position and channel, so a shifted or mixed-up pixel shows in a comparison.
class Offset : public ImageTest {
 protected:
  KespLayer* patterned(KespImage* im, int w, int h, int type) {
    KespLayer* layer = layer_new(im, w, h, type, "P", 255, 0);
    kesp_image_add_layer(im, layer, -1);
    KespDrawable* d = KESP_DRAWABLE(layer);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        Bytes px(d->bytes);
        // The value wraps at 256 when cast to guchar. At x 20, y 10, channel 2 the sum is 140 +
        // 130 + 100 + 1 = 371, which is stored as 115.
        for (int b = 0; b < d->bytes; b++) px[b] = guchar(x * 7 + y * 13 + b * 50 + 1);
        // Alpha gets a constant 200, which differs both from the 0 of an empty fill and from the
        // 255 of a background fill.
        if (d->has_alpha) px[d->bytes - 1] = 200;
        put(d, x, y, px);
      }
    return layer;
  }
};

// The shifted picture, pixel by pixel.
Bytes reference(const Bytes& before, int w, int h, int bpp, bool wrap, int ox, int oy,
                const Bytes& fill) {
  Bytes out(before.size());
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // Works backwards from each output pixel to its source. With ox 10 and w 130, x 3 gives sx
      // -7, which wraps to 123 or, without wrapping, falls outside and takes the fill.
      int sx = x - ox, sy = y - oy;
      const guchar* src = fill.data();
      if (wrap) {
        // The remainder of a negative number is negative or zero in C++, so w is added and the
        // remainder taken again: -7 % 130 + 130 is 123.
        sx = ((sx % w) + w) % w;
        sy = ((sy % h) + h) % h;
      }
      // After wrapping, both coordinates are always in range, so the fill is never read and a
      // caller that wraps may pass it empty.
      if (sx >= 0 && sx < w && sy >= 0 && sy < h) src = &before[(size_t(sy) * w + sx) * bpp];
      std::copy(src, src + bpp, &out[(size_t(y) * w + x) * bpp]);
    }
  return out;
}

TEST_F(Offset, MatchesTheReferenceShiftForEverySignAndSize) {
  const guchar bg[3] = {9, 8, 7}, fg[3] = {0, 0, 0};
  kesp_service_set_palette(fg, bg);
  struct Case {
    int type;
    bool wrap;
    int fill, ox, oy;
  } cases[] = {
      {RGBA_GIMAGE, true, 0, 10, 5},    {RGBA_GIMAGE, true, 0, -10, 5},
      {RGBA_GIMAGE, true, 0, 10, -5},   {RGBA_GIMAGE, true, 0, -70, -66},
      {RGBA_GIMAGE, true, 0, -160, 0},  {RGBA_GIMAGE, true, 0, 64, 64},
      {RGBA_GIMAGE, true, 0, 0, 7},     {RGB_GIMAGE, true, 0, 129, 69},
      {RGBA_GIMAGE, false, 1, 10, -5},  {RGBA_GIMAGE, false, 0, -33, 20},
      {RGB_GIMAGE, false, 0, 250, 0},   {GRAY_GIMAGE, false, 0, -5, -500},
      {GRAYA_GIMAGE, false, 1, 64, 0},  {RGB_GIMAGE, false, 0, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.wrap << " " << c.ox << "," << c.oy);
    const bool gray = c.type == GRAY_GIMAGE || c.type == GRAYA_GIMAGE;
    KespImage* im = image(130, 70, gray ? GRAY : RGB);
    KespDrawable* d = KESP_DRAWABLE(patterned(im, 130, 70, c.type));
    const Bytes before = all_pixels(d->tiles);
    // The expected fill is all zeros, including alpha, except for the background fill, which is
    // the image's background colour made opaque.
    Bytes fill(d->bytes, 0);
    if (c.fill == OFFSET_BACKGROUND) {
      kesp_image_get_background(im, d, fill.data());
      if (d->has_alpha) fill[d->bytes - 1] = 255;
    }
    // Starts from an empty undo history, so the levels compared below come from the offset alone.
    undo_free(im);
    channel_ops_offset(im, d, c.wrap, c.fill, c.ox, c.oy);
    // Reduces the offset to the shift that has an effect: with wrapping -160 becomes -30, and
    // without it 250 becomes 130, which moves the whole picture out and leaves only fill.
    const int ox = c.wrap ? c.ox % 130 : CLAMP(c.ox, -130, 130);
    const int oy = c.wrap ? c.oy % 70 : CLAMP(c.oy, -70, 70);
    EXPECT_EQ(all_pixels(d->tiles), reference(before, 130, 70, d->bytes, c.wrap, ox, oy, fill));
    // None of the cases reduces to 0,0, so each one should leave exactly one image-mod level.
    EXPECT_EQ(undo_levels(im), ox || oy ? UndoLevels{undo_record(UNDO_IMAGE_MOD)} : UndoLevels{});
  }
}

TEST_F(Offset, WholeTurnsAndNoDrawableDoNothing) {
  KespImage* im = image(100, 50);
  KespDrawable* d = KESP_DRAWABLE(patterned(im, 100, 50, RGBA_GIMAGE));
  // Keeps the tile manager's address, so the check below shows that the drawable still has the
  // same tiles and not merely equal pixels.
  TileManager* tiles = d->tiles;
  undo_free(im);
  channel_ops_offset(im, d, TRUE, 0, 100, 0);
  // -200 is two widths and 150 three heights, so both offsets reduce to zero.
  channel_ops_offset(im, d, TRUE, 0, -200, 150);
  channel_ops_offset(im, d, FALSE, 0, 0, 0);
  channel_ops_offset(im, nullptr, TRUE, 0, 5, 5);
  EXPECT_EQ(d->tiles, tiles);
  EXPECT_EQ(undo_levels(im), UndoLevels{});
}

TEST_F(Offset, SelectionMaskCachesFollowTheShift) {
  KespImage* im = image(100, 50);
  channel_combine_rect(im->selection_mask, ADD, 0, 0, 10, 10);
  int x1, y1, x2, y2;
  // The bounds are read once before the shift, so an answer remembered from this call would be
  // caught below if it were not renewed.
  ASSERT_TRUE(channel_bounds(im->selection_mask, &x1, &y1, &x2, &y2));
  channel_ops_offset(im, KESP_DRAWABLE(im->selection_mask), FALSE, 1, 20, 5);
  ASSERT_TRUE(channel_bounds(im->selection_mask, &x1, &y1, &x2, &y2));
  // The 10 by 10 square at the origin moves by 20,5. The upper bounds are exclusive: 10 + 20 is 30
  // and 10 + 5 is 15.
  EXPECT_EQ(x1, 20);
  EXPECT_EQ(y1, 5);
  EXPECT_EQ(x2, 30);
  EXPECT_EQ(y2, 15);
}

class Duplicate : public Offset {};

TEST_F(Duplicate, CopyIsWholeAndStaysWholeAfterTheSourceCloses) {
  KespImage* src = image(80, 60);
  KespLayer* bottom = patterned(src, 80, 60, RGB_GIMAGE);
  kesp_drawable_set_name(KESP_DRAWABLE(bottom), "Bottom");
  KespLayer* top = patterned(src, 30, 20, RGBA_GIMAGE);
  kesp_drawable_set_name(KESP_DRAWABLE(top), "Top");
  KESP_DRAWABLE(top)->offset_x = 5;
  layer_add_mask(top, layer_create_mask(top, WHITE_MASK));
  kesp_drawable_set_name(KESP_DRAWABLE(top->mask), "Top mask");
  guchar col[3] = {1, 2, 3};
  KespChannel* ch = channel_new(src, 80, 60, "Saved", 100, col);
  kesp_image_add_channel(src, ch, 0);
  fill_rect(KESP_DRAWABLE(ch), 3, 3, 4, 4, {77});
  channel_combine_rect(src->selection_mask, ADD, 10, 10, 5, 5);
  // The active layer is the lower one, so a copy that just picks its first layer fails the check.
  src->active_layer = bottom;
  KespGuide* g1 = kesp_image_add_hguide(src);
  g1->position = 12;
  KespGuide* g2 = kesp_image_add_vguide(src);
  g2->position = 34;
  src->visible[1] = FALSE;
  src->active[2] = FALSE;

  KespImage* copy = channel_ops_duplicate(src);
  ASSERT_TRUE(copy);
  copy->ref_count++;
  images_.push_back(copy);
  EXPECT_NE(copy, src);
  EXPECT_TRUE(copy->undo_on);
  ASSERT_EQ(g_slist_length(copy->layers), 2u);
  KespLayer* ctop = KESP_LAYER(copy->layers->data);
  KespLayer* cbottom = KESP_LAYER(copy->layers->next->data);
  EXPECT_STREQ(KESP_DRAWABLE(ctop)->name, "Top");
  EXPECT_STREQ(KESP_DRAWABLE(cbottom)->name, "Bottom");
  EXPECT_EQ(KESP_DRAWABLE(ctop)->offset_x, 5);
  EXPECT_EQ(copy->active_layer, cbottom);
  ASSERT_TRUE(ctop->mask);
  EXPECT_STREQ(KESP_DRAWABLE(ctop->mask)->name, "Top mask");
  ASSERT_EQ(g_slist_length(copy->channels), 1u);
  KespChannel* cch = KESP_CHANNEL(copy->channels->data);
  EXPECT_STREQ(KESP_DRAWABLE(cch)->name, "Saved");
  EXPECT_EQ(get(KESP_DRAWABLE(cch), 4, 4), Bytes{77});
  int x1, y1, x2, y2;
  ASSERT_TRUE(channel_bounds(copy->selection_mask, &x1, &y1, &x2, &y2));
  EXPECT_EQ(x1, 10);
  EXPECT_EQ(x2, 15);
  EXPECT_EQ(all_pixels(KESP_DRAWABLE(cbottom)->tiles), all_pixels(KESP_DRAWABLE(bottom)->tiles));
  EXPECT_FALSE(copy->visible[1]);
  EXPECT_FALSE(copy->active[2]);
  ASSERT_EQ(g_list_length(copy->guides), 2u);
  std::vector<std::pair<int, int>> guides;
  for (GList* l = copy->guides; l; l = l->next) {
    KespGuide* g = static_cast<KespGuide*>(l->data);
    guides.push_back({g->orientation, g->position});
    EXPECT_NE(g, g1);
    EXPECT_NE(g, g2);
  }
  // The vertical guide was added second but is expected first, and the pointers checked above must
  // be new guides, not the source's own.
  EXPECT_EQ(guides, (std::vector<std::pair<int, int>>{{VERTICAL, 34}, {HORIZONTAL, 12}}));
  // The back pointer of a copied drawable must name the copy; one still naming the source would
  // dangle after the release below.
  for (KespDrawable* d : {KESP_DRAWABLE(ctop), KESP_DRAWABLE(cbottom), KESP_DRAWABLE(ctop->mask),
                          KESP_DRAWABLE(cch)})
    EXPECT_EQ(d->qimage, copy);

  // The copy is independent: editing it leaves the source alone.
  fill_rect(KESP_DRAWABLE(cbottom), 0, 0, 80, 60, {1, 1, 1});
  EXPECT_NE(get(KESP_DRAWABLE(bottom), 0, 0), (Bytes{1, 1, 1}));

  // Close the source; everything of the copy still works (AddressSanitizer
  // would see any pointer into the freed source).
  release(src);
  KespDrawable* m = KESP_DRAWABLE(ctop->mask);
  drawable_update(m, 0, 0, m->width, m->height);
  int bx1, by1, bx2, by2;
  EXPECT_TRUE(kesp_drawable_mask_bounds(m, &bx1, &by1, &bx2, &by2));
  channel_ops_offset(copy, m, TRUE, 0, 3, 3);
  EXPECT_EQ(copy->active_channel, cch);
}

TEST_F(Duplicate, FloatingSelectionFloatsOnTheCopyOfTheSameDrawable) {
  struct Case {
    const char* what;
  } cases[] = {{"layer"}, {"mask"}, {"channel"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KespImage* src = image(40, 40);
    KespLayer* base = patterned(src, 40, 40, RGBA_GIMAGE);
    layer_add_mask(base, layer_create_mask(base, WHITE_MASK));
    guchar col[3] = {0, 0, 0};
    KespChannel* ch = channel_new(src, 40, 40, "C", 100, col);
    kesp_image_add_channel(src, ch, 0);
    KespDrawable* under = std::string(c.what) == "layer" ? KESP_DRAWABLE(base)
                          : std::string(c.what) == "mask" ? KESP_DRAWABLE(base->mask)
                                                           : KESP_DRAWABLE(ch);
    // A one-byte drawable gets a gray layer with alpha, a colour one gets RGBA, so the pixel
    // format suits the drawable underneath.
    KespLayer* fl = layer_new(src, 8, 8, under->bytes == 1 ? GRAYA_GIMAGE : RGBA_GIMAGE, "F", 255, 0);
    floating_sel_attach(fl, under);
    ASSERT_EQ(src->floating_sel, fl);

    KespImage* copy = channel_ops_duplicate(src);
    copy->ref_count++;
    images_.push_back(copy);
    ASSERT_TRUE(copy->floating_sel);
    EXPECT_NE(copy->floating_sel, fl);
    EXPECT_EQ(src->floating_sel, fl);
    // The copied floating selection has to point at the copied drawable. Comparing image, name and
    // object type tells a layer, its mask and a channel apart without knowing the pointer in
    // advance.
    KespDrawable* cunder = copy->floating_sel->fs.drawable;
    ASSERT_TRUE(cunder);
    EXPECT_EQ(cunder->qimage, copy);
    EXPECT_STREQ(cunder->name, under->name);
    EXPECT_EQ(G_OBJECT_TYPE(cunder), G_OBJECT_TYPE(under));
    EXPECT_EQ(copy->layers->data, copy->floating_sel);
    EXPECT_EQ(g_slist_length(copy->layers), 2u);
  }
}

class Procedures : public Offset {
 protected:
  // This static function hides the one in ImageTest, so the base has to be called explicitly. The
  // database is initialised before anything is registered in it.
  static void SetUpTestSuite() {
    ImageTest::SetUpTestSuite();
    procedural_db_init();
    channel_ops_procedures_register();
    // The "Image" group's two size records, on their own.
    procedural_db_register(&image_resize_proc);
    procedural_db_register(&image_scale_proc);
  }
};

TEST_F(Procedures, OffsetAndDuplicateRunThroughTheDatabase) {
  ProcedureRecord* off = procedural_db_lookup("kesp_channel_ops_offset");
  ASSERT_TRUE(off);
  EXPECT_EQ(off->num_args, 5);
  EXPECT_EQ(off->num_values, 0);
  EXPECT_STREQ(off->date, "1997");
  ProcedureRecord* dup = procedural_db_lookup("kesp_channel_ops_duplicate");
  ASSERT_TRUE(dup);
  EXPECT_EQ(dup->values[0].arg_type, PDB_IMAGE);

  KespImage* im = image(64, 32);
  KespDrawable* d = KESP_DRAWABLE(patterned(im, 64, 32, RGBA_GIMAGE));
  const Bytes before = all_pixels(d->tiles);
  int n = 0;
  struct {
    int drawable, wrap, fill;
    int status;
  } cases[] = {
      {d->ID, 7, 0, PDB_SUCCESS},           // any non-zero wraps
      {d->ID, 0, 2, PDB_EXECUTION_ERROR},   // unknown fill type
      {d->ID, 0, -1, PDB_EXECUTION_ERROR},
      {999999, 1, 0, PDB_EXECUTION_ERROR},  // unknown drawable
  };
  for (auto& c : cases) {
    // Arguments go in as type and value pairs closed by PDB_END. The result holds the status at
    // index 0 and n return values after it, which is why n + 1 entries are freed.
    Argument* r = procedural_db_run_proc("kesp_channel_ops_offset", &n, PDB_DRAWABLE, c.drawable,
                                         PDB_INT32, c.wrap, PDB_INT32, c.fill, PDB_INT32, 16,
                                         PDB_INT32, 0, PDB_END);
    ASSERT_TRUE(r);
    EXPECT_EQ(r[0].value.pdb_int, c.status);
    procedural_db_destroy_args(r, n + 1);
  }
  // Only the first case succeeds, so the picture must be shifted by 16 exactly once. The empty
  // fill is fine because the reference wraps here.
  EXPECT_EQ(all_pixels(d->tiles), reference(before, 64, 32, 4, true, 16, 0, {}));

  Argument* r = procedural_db_run_proc("kesp_channel_ops_duplicate", &n, PDB_IMAGE,
                                       pdb_image_to_id(im), PDB_END);
  ASSERT_TRUE(r);
  ASSERT_EQ(r[0].value.pdb_int, PDB_SUCCESS);
  // The id has to be read out of the result before the arguments are destroyed.
  KespImage* copy = pdb_id_to_image(r[1].value.pdb_int);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy, im);
  copy->ref_count++;
  images_.push_back(copy);
  procedural_db_destroy_args(r, n + 1);

  r = procedural_db_run_proc("kesp_channel_ops_duplicate", &n, PDB_IMAGE, 424242, PDB_END);
  ASSERT_TRUE(r);
  EXPECT_EQ(r[0].value.pdb_int, PDB_EXECUTION_ERROR);
  procedural_db_destroy_args(r, n + 1);
}

TEST_F(Procedures, ResizeAndScaleRefuseBadSizesBeforeTheModelRuns) {
  KespImage* im = image(40, 30);
  const int id = pdb_image_to_id(im);
  int n = 0;
  struct {
    const char* name;
    int image, w, h;
    int status;
  } cases[] = {
      {"kesp_image_resize", id, 0, 10, PDB_EXECUTION_ERROR},  // would end the program
      {"kesp_image_resize", id, 10, -1, PDB_EXECUTION_ERROR},
      {"kesp_image_resize", 77777, 10, 10, PDB_EXECUTION_ERROR},
      {"kesp_image_scale", id, 0, 0, PDB_EXECUTION_ERROR},
      {"kesp_image_scale", 77777, 10, 10, PDB_EXECUTION_ERROR},
      {"kesp_image_resize", id, 50, 35, PDB_SUCCESS},
      {"kesp_image_scale", id, 25, 70, PDB_SUCCESS},
  };
  for (auto& c : cases) {
    // Resize takes two arguments more than scale, here -3 and 4, so the variadic call must differ
    // by name; a wrong count would misread the list.
    Argument* r = std::string(c.name) == "kesp_image_resize"
                      ? procedural_db_run_proc(c.name, &n, PDB_IMAGE, c.image, PDB_INT32, c.w,
                                               PDB_INT32, c.h, PDB_INT32, -3, PDB_INT32, 4, PDB_END)
                      : procedural_db_run_proc(c.name, &n, PDB_IMAGE, c.image, PDB_INT32, c.w,
                                               PDB_INT32, c.h, PDB_END);
    ASSERT_TRUE(r);
    EXPECT_EQ(r[0].value.pdb_int, c.status) << c.name << " " << c.w << "x" << c.h;
    procedural_db_destroy_args(r, n + 1);
  }
  // The successful cases run last, in order: resize takes 40x30 to 50x35, then scale takes it to
  // 25x70.
  EXPECT_EQ(im->width, 25);
  EXPECT_EQ(im->height, 70);
}

}  // namespace
