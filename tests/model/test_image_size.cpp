// Canvas resize and scale, the shadow buffer, guides and image parasites.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/kesp_dirs.h"

#include "model/guides.h"
#include "model/image_size.h"
#include "model/undo.h"
#include "model/parasite.h"
#include "model/parasite_list.h"
#include "tests/model/image_fixture.h"
#include "pixel/tile_manager.h"
#include "pixel/pixel_region.h"
#include "model/image_projection.h"
#include "model/channel_ops.h"
#include "model/floating_sel.h"
#include "model/undo_types.h"
#include "tests/support/undo_levels.h"

namespace {

using namespace image_test;

// Runs resize, scale, shadow, guide and parasite calls on small images, then reads the image's own
// fields, pixels and undo stack to see what each call did. Layers, channels and guides first get
// hand-picked positions, so that the expected numbers follow from the sizes in the test. Where
// undo records are compared, the stack is emptied or the image is fresh beforehand, so that the
// set-up is not counted.
class ImageSize : public ImageTest {};

KespLayer* add_layer(KespImage* im, int w, int h, int x, int y, int type = RGBA_GIMAGE) {
  KespLayer* layer = layer_new(im, w, h, type, "Layer", 255, 0);
  KESP_DRAWABLE(layer)->offset_x = x;
  KESP_DRAWABLE(layer)->offset_y = y;
  kesp_image_add_layer(im, layer, -1);
  return layer;
}

TEST_F(ImageSize, ShadowIsKeptForTheSameSizeAndMadeAgainForAnother) {
  KespImage* im = image(50, 40);
  TileManager* a = kesp_image_shadow(im, 50, 40, 3);
  EXPECT_EQ(kesp_image_shadow(im, 50, 40, 3), a);
  // Only the bytes per pixel differ here, and only the width in the next request; either is enough
  // to get a new buffer. Depth and width are checked instead of addresses, because an allocator
  // may hand a released address out again.
  TileManager* b = kesp_image_shadow(im, 50, 40, 4);
  EXPECT_EQ(tile_manager_bpp(b), 4);
  EXPECT_EQ(im->shadow, b);
  TileManager* c = kesp_image_shadow(im, 20, 40, 4);
  EXPECT_EQ(tile_manager_width(c), 20);
  TileManager* d = kesp_image_allocate_shadow(im, 20, 40, 4);
  EXPECT_EQ(im->shadow, d);
  kesp_image_free_shadow(im);
  EXPECT_EQ(im->shadow, nullptr);
  kesp_image_free_shadow(im);  // twice is harmless
}

TEST_F(ImageSize, GuideIdsAreProgramWideAndRemovedGuidesStayTheCallers) {
  KespImage* a = image(10, 10);
  KespImage* b = image(10, 10);
  // Reading the next ID does not use it up: the first guide made below gets this very number.
  const int first = kesp_guide_next_ID();
  KespGuide* g1 = kesp_image_add_hguide(a);
  // A guide on the other image comes between the two on a, so one counter per image would give g3
  // first + 1 instead of first + 2.
  KespGuide* g2 = kesp_image_add_vguide(b);
  KespGuide* g3 = kesp_image_add_vguide(a);
  EXPECT_EQ(g1->guide_ID, first);
  EXPECT_EQ(g2->guide_ID, first + 1);
  EXPECT_EQ(g3->guide_ID, first + 2);
  EXPECT_EQ(g1->position, -1);
  EXPECT_EQ(g1->ref_count, 0);
  EXPECT_EQ(g1->orientation, HORIZONTAL);
  EXPECT_EQ(g2->orientation, VERTICAL);
  ASSERT_EQ(g_list_length(a->guides), 2u);
  EXPECT_EQ(a->guides->data, g3);  // newest first

  kesp_image_remove_guide(a, g1);
  EXPECT_EQ(g_list_length(a->guides), 1u);
  // The removed guide is still whole and can be listed again. It returns at the head, before g3.
  kesp_image_add_guide(a, g1);
  kesp_image_add_guide(a, g1);  // listed once only
  EXPECT_EQ(g_list_length(a->guides), 2u);
  EXPECT_EQ(a->guides->data, g1);
  kesp_image_delete_guide(a, g1);
  kesp_image_delete_guide(a, g3);
  kesp_image_delete_guide(b, g2);
  EXPECT_EQ(a->guides, nullptr);
}

TEST_F(ImageSize, ResizeMovesLayersAndChannelsButNotGuides) {
  KespImage* im = image(100, 100);
  KespLayer* layer = add_layer(im, 30, 20, 5, 7);
  guchar col[3] = {0, 0, 0};
  KespChannel* ch = channel_new(im, 100, 100, "Saved", 127, col);
  kesp_image_add_channel(im, ch, 0);
  fill_rect(KESP_DRAWABLE(ch), 10, 10, 5, 5, {200});
  channel_combine_rect(im->selection_mask, ADD, 0, 0, 10, 10);
  KespGuide* g = kesp_image_add_hguide(im);
  g->position = 60;
  undo_free(im);

  // The last two arguments say where the old origin lands in the new canvas: the layer at (5, 7)
  // goes to (55, 47), its size unchanged.
  kesp_image_resize(im, 200, 180, 50, 40);
  EXPECT_EQ(im->width, 200);
  EXPECT_EQ(im->height, 180);
  KespDrawable* d = KESP_DRAWABLE(layer);
  EXPECT_EQ(d->width, 30);
  EXPECT_EQ(d->height, 20);
  EXPECT_EQ(d->offset_x, 55);
  EXPECT_EQ(d->offset_y, 47);
  EXPECT_EQ(KESP_DRAWABLE(ch)->width, 200);
  EXPECT_EQ(get(KESP_DRAWABLE(ch), 60, 50), Bytes{200});
  // New (10, 10) would be old (-40, -30), outside the former canvas, so it holds the empty value.
  EXPECT_EQ(get(KESP_DRAWABLE(ch), 10, 10), Bytes{0});
  int x1, y1, x2, y2;
  // The selection was 0 to 10 both ways; x2 and y2 are one past the last selected pixel, so it
  // becomes 50 to 60 by 40 to 50.
  ASSERT_TRUE(channel_bounds(im->selection_mask, &x1, &y1, &x2, &y2));
  EXPECT_EQ(x1, 50);
  EXPECT_EQ(y1, 40);
  EXPECT_EQ(x2, 60);
  EXPECT_EQ(y2, 50);
  EXPECT_EQ(g->position, 60);
  EXPECT_EQ(tile_manager_width(kesp_image_projection(im)), 200);
  // One group, opened here and closed by the image's "resize" handler: the
  // size, the channel and the selection mask, the layer's offsets; no
  // record for the guide, which stays.
  EXPECT_EQ(undo_group_depth(im), 0);
  EXPECT_EQ(undo_levels(im), UndoLevels{undo_group(UNDO_GROUP_IMAGE_MOD, 4)});
}

TEST_F(ImageSize, ResizeToNothingEndsTheProgram) {
  // The threadsafe style starts the test program anew for the dying child instead of relying on a
  // bare fork, which is risky once threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  KespImage* im = image(10, 10);
  EXPECT_DEATH(kesp_image_resize(im, 0, 10, 0, 0), "new_width > 0 && new_height > 0");
}

TEST_F(ImageSize, ScaleFollowsTheImageRatioAndLeavesDeletedGuidesAlone) {
  KespImage* im = image(100, 80);
  KespLayer* big = add_layer(im, 30, 30, 10, 20);
  // Both ratios are one half. The 3 × 1 size gives 1.5 and 0.5: the first is cut to 1, the second
  // raised to 1 so that the layer does not vanish. The offset 79 becomes 39.5, cut to 39.
  KespLayer* thin = add_layer(im, 3, 1, 90, 79);
  KespLayer* narrow = add_layer(im, 1, 2, 0, 0);
  KespGuide* h = kesp_image_add_hguide(im);
  h->position = 41;
  KespGuide* v = kesp_image_add_vguide(im);
  v->position = 99;
  // It keeps position -1, which marks a guide as not placed. Scaling that like the others would
  // give -1 * 50 / 100 = 0 and put a guide on the edge.
  KespGuide* gone = kesp_image_add_vguide(im);  // deleted, kept for undo
  fill_rect(KESP_DRAWABLE(big), 0, 0, 30, 30, {10, 20, 30, 255});
  undo_free(im);

  kesp_image_scale(im, 50, 40);
  EXPECT_EQ(im->width, 50);
  EXPECT_EQ(im->height, 40);
  struct {
    KespLayer* layer;
    int w, h, x, y;
  } expect[] = {{big, 15, 15, 5, 10}, {thin, 1, 1, 45, 39}, {narrow, 1, 1, 0, 0}};
  for (auto& e : expect) {
    KespDrawable* d = KESP_DRAWABLE(e.layer);
    EXPECT_EQ(d->width, e.w);
    EXPECT_EQ(d->height, e.h);
    EXPECT_EQ(d->offset_x, e.x);
    EXPECT_EQ(d->offset_y, e.y);
  }
  EXPECT_EQ(get(KESP_DRAWABLE(big), 7, 7), (Bytes{10, 20, 30, 255}));
  EXPECT_EQ(h->position, 20);  // 41 * 40 / 80 = 20.5
  EXPECT_EQ(v->position, 49);
  EXPECT_EQ(gone->position, -1);
  EXPECT_EQ(KESP_DRAWABLE(im->selection_mask)->width, 50);
  // One size record, one record per placed guide, all inside the one group
  // with the selection mask's, three layers' pixels and one layer's offsets.
  EXPECT_EQ(undo_group_depth(im), 0);
  // The eight are 1 for the size, 2 for guides, 1 for the selection mask, 3 for pixels and 1 for
  // offsets; the unplaced guide adds none.
  EXPECT_EQ(undo_levels(im), UndoLevels{undo_group(UNDO_GROUP_IMAGE_MOD, 8)});

  // Sizes below 1 are refused and change nothing.
  const int levels = im->undo_levels;
  for (auto [w, h] : {std::pair{0, 40}, std::pair{50, -1}}) {
    kesp_image_scale(im, w, h);
    EXPECT_EQ(im->width, 50);
    EXPECT_EQ(im->height, 40);
  }
  EXPECT_EQ(im->undo_levels, levels);
  EXPECT_EQ(KESP_DRAWABLE(big)->width, 15);
  EXPECT_EQ(log_.count(G_LOG_LEVEL_CRITICAL), 2);
  // The guides' records are in the group: one Undo places them back.
  ASSERT_TRUE(undo_pop(im));
  EXPECT_EQ(h->position, 41);
  EXPECT_EQ(v->position, 99);
}

TEST_F(ImageSize, ScaleKeepsLayerMasksWithTheirLayers) {
  KespImage* im = image(64, 64);
  KespLayer* layer = add_layer(im, 32, 32, 32, 0);
  // The ratios differ, 2 across and one half down, so a mask scaled with swapped ratios would
  // show: 32 × 32 at (32, 0) becomes 64 × 16 at (64, 0).
  layer_add_mask(layer, layer_create_mask(layer, WHITE_MASK));
  kesp_image_scale(im, 128, 32);
  KespDrawable* m = KESP_DRAWABLE(layer->mask);
  EXPECT_EQ(m->width, 64);
  EXPECT_EQ(m->height, 16);
  EXPECT_EQ(m->offset_x, 64);
  EXPECT_EQ(m->offset_y, 0);
}

// The size is strlen, so the closing zero byte is not part of the data. The caller still has to
// free the result after attaching it.
KespParasite* para(const char* name, guint32 flags, const char* data) {
  return parasite_new(name, flags, strlen(data), data);
}

TEST_F(ImageSize, PersistentParasiteDirtiesOnlyWhenItChanges) {
  KespImage* im = image(10, 10);
  const int dirty0 = im->dirty;
  KespParasite* p = para("comment", PARASITE_PERSISTENT, "hello");
  kesp_image_attach_parasite(im, p);
  EXPECT_EQ(im->dirty, dirty0 + 1);
  kesp_image_attach_parasite(im, p);  // the same again
  EXPECT_EQ(im->dirty, dirty0 + 1);
  KespParasite* q = para("comment", PARASITE_PERSISTENT, "other");
  kesp_image_attach_parasite(im, q);
  EXPECT_EQ(im->dirty, dirty0 + 2);
  KespParasite* t = para("scratch", 0, "x");
  kesp_image_attach_parasite(im, t);
  EXPECT_EQ(im->dirty, dirty0 + 2);
  // The stored one handed back in: nothing freed is read.
  kesp_image_attach_parasite(im, kesp_image_find_parasite(im, "comment"));
  EXPECT_EQ(im->dirty, dirty0 + 2);

  int n = 0;
  // Both the array and the names in it are the caller's to free. The comment, attached several
  // times over, is one entry, as a name is stored once.
  char** names = kesp_image_parasite_list(im, &n);
  ASSERT_EQ(n, 2);
  std::vector<std::string> got{names[0], names[1]};
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"comment", "scratch"}));
  for (int i = 0; i < n; i++) g_free(names[i]);
  g_free(names);

  kesp_image_detach_parasite(im, "scratch");  // not persistent: clean
  EXPECT_EQ(im->dirty, dirty0 + 2);
  kesp_image_detach_parasite(im, "comment");
  EXPECT_EQ(im->dirty, dirty0 + 3);
  kesp_image_detach_parasite(im, "comment");  // gone: nothing
  EXPECT_EQ(im->dirty, dirty0 + 3);
  EXPECT_EQ(kesp_image_find_parasite(im, "comment"), nullptr);
  parasite_free(p);
  parasite_free(q);
  parasite_free(t);
}

TEST_F(ImageSize, UndoableParasitesDirtyOnceAndUndoCleanly) {
  KespImage* im = image(10, 10);
  kesp_image_clean_all(im);
  KespParasite* p = para("u", PARASITE_UNDOABLE | PARASITE_PERSISTENT, "v");
  kesp_image_attach_parasite(im, p);
  EXPECT_EQ(undo_levels(im), UndoLevels{undo_record(UNDO_MISC)});
  EXPECT_NE(kesp_image_find_parasite(im, "u"), nullptr);
  EXPECT_EQ(im->dirty, 1);  // the record counts; no second dirtying
  ASSERT_TRUE(undo_pop(im));
  EXPECT_EQ(im->dirty, 0);
  EXPECT_EQ(kesp_image_find_parasite(im, "u"), nullptr);
  ASSERT_TRUE(undo_redo(im));
  EXPECT_NE(kesp_image_find_parasite(im, "u"), nullptr);

  // Detaching an undoable parasite makes a second record beside the redone one; undoing it brings
  // the parasite back and takes the count from 2 to 1.
  kesp_image_detach_parasite(im, "u");
  EXPECT_EQ(undo_levels(im), (UndoLevels{undo_record(UNDO_MISC), undo_record(UNDO_MISC)}));
  EXPECT_EQ(im->dirty, 2);
  ASSERT_TRUE(undo_pop(im));
  EXPECT_NE(kesp_image_find_parasite(im, "u"), nullptr);
  EXPECT_EQ(im->dirty, 1);
  parasite_free(p);
}

TEST_F(ImageSize, ParentFlagShiftsAndAttachesGlobally) {
  const std::string home = dir_.file("home");
  mkdir(home.c_str(), 0700);
  // The order matters: the directory is set and the remembered ones are dropped before the global
  // list is built afresh, so that the test works in its temporary directory.
  g_setenv("KESP_DIRECTORY", home.c_str(), TRUE);
  kesp_dirs_forget();
  kesp_free_parasites();
  kesp_init_parasites();
  KespImage* im = image(10, 10);
  KespParasite* p = para("both", PARASITE_ATTACH_PARENT | (PARASITE_PERSISTENT << 8), "z");
  p->flags = PARASITE_ATTACH_PARENT | (PARASITE_PERSISTENT << 8);  // full flags, as from a plug-in
  kesp_image_attach_parasite(im, p);
  // Attaching writes to the caller's own parasite: the flags are moved down by 8, so the bits
  // meant for the parent become the ordinary ones for the global copy.
  EXPECT_EQ(p->flags, PARASITE_PERSISTENT | (PARASITE_ATTACH_PARENT >> 8));
  ASSERT_NE(kesp_parasite_find("both"), nullptr);
  EXPECT_NE(kesp_image_find_parasite(im, "both"), nullptr);
  kesp_parasite_detach("both");
  parasite_free(p);
  kesp_free_parasites();
  g_unsetenv("KESP_DIRECTORY");
  kesp_dirs_forget();
}

}  // namespace
