// The selection operations of an image: extracting, floating, the outline,
// whole-selection changes, saving, and stroking through the paint core.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "bench/support/model_port.h"
#include "model/image_mask.h"
#include "model/image_projection.h"
#include "pixel/temp_buf.h"
#include "tests/model/image_fixture.h"
#include "pixel/tile_manager.h"
#include "pixel/pixel_region.h"
#include "model/channel_ops.h"
#include "model/floating_sel.h"
#include "model/undo_types.h"
#include "model/undo.h"
#include "tests/support/undo_levels.h"

// A one-pixel paint core, installed through the paint port: dabs at every
// grid point between the last and the current point.
namespace stroke_probe {
// What the port's callbacks share. They are lambdas without captures, stored as plain function
// pointers, so their state has to live in the namespace. A stroke starts by keeping the drawable
// and the dab function; move_to sets the start point and line_to steps towards its target, calling
// the dab function at each grid point. The probe never calls paint_area or paste_canvas itself:
// that is left to the code being tested, and the two hand over a single pixel through area.
// Refusal and the dab counters are reset before each test, while the recorded paint settings keep
// their last values.
bool refuse = false;
int dabs = 0;
int empty_during_dabs = 0;
int image_opacity = -1, mode = -1, hardness = -1, application = -1;
KespDrawable* drawable = nullptr;
KespDabFunc dab_func = nullptr;
TempBuf* area = nullptr;
int px = 0, py = 0;
double lastx = 0, lasty = 0;

// The position must be stored before dab_func runs, because paint_area reads px and py to place
// its pixel. The selection is queried at the same moment, so the counter shows what a paint core
// would see in the middle of a stroke.
void dab(KespDrawable* d, int x, int y) {
  px = x, py = y;
  dabs++;
  if (qimage_mask_is_empty(kesp_drawable_qimage(d))) empty_during_dabs++;
  dab_func(d);
}

const ModelPaintPort port = {
    .stroke_begin =
        [](KespDrawable* d, double, double, KespDabFunc f) -> gboolean {
          // A refused stroke posts the message and stores nothing, as if no brush were there.
          if (refuse) {
            g_message("No brushes available for use with this tool.");
            return FALSE;
          }
          drawable = d;
          dab_func = f;
          return TRUE;
        },
    .stroke_move_to = [](double x, double y) { lastx = x, lasty = y; },
    .stroke_line_to =
        [](KespDrawable* d, double cx, double cy) {
          // Coordinates are cut to whole pixels, and the start point itself gets no dab. A line
          // from (0, 0) to (3, 1) dabs (1, 1), (2, 1) and (3, 1). Joined segments therefore never
          // count their shared corner twice, and a closed outline dabs its starting corner once,
          // at the end.
          int x = int(lastx), y = int(lasty);
          const int tx = int(cx), ty = int(cy);
          while (x != tx || y != ty) {
            // The two comparisons give 1, 0 or -1, so an axis that has reached its target stands
            // still while the other goes on.
            x += (tx > x) - (tx < x);
            y += (ty > y) - (ty < y);
            dab(d, x, y);
          }
          // The next segment continues from here without another move_to.
          lastx = cx, lasty = cy;
        },
    .stroke_finish = [](KespDrawable*) {},
    .stroke_cleanup =
        [] {
          if (area) temp_buf_free(area);
          // Reset so that the next paint_area does not free the same buffer again.
          area = nullptr;
        },
    .paint_area =
        [](KespDrawable* d) -> TempBuf* {
          // An outline runs along pixel edges, so a selection touching the right or bottom border
          // of the drawable yields points at x = width or y = height. Those get no buffer.
          if (px < 0 || py < 0 || px >= d->width || py >= d->height) return nullptr;
          if (area) temp_buf_free(area);
          // The buffer always carries alpha: an RGB drawable of 3 bytes gets 4. The previous
          // buffer is freed first, so at most one exists at a time.
          area = temp_buf_new(1, 1, d->has_alpha ? d->bytes : d->bytes + 1, px, py, nullptr);
          return area;
        },
    .paste_canvas =
        [](KespDrawable* d, int, int opacity, int paint_mode, int brush_hardness, int app_mode) {
          // The settings are only recorded. The pixel is written as it is, without blending by
          // opacity or mode, and the first of the integers is ignored.
          image_opacity = opacity;
          mode = paint_mode;
          hardness = brush_hardness;
          application = app_mode;
          // Copies only as many bytes as the drawable has, which leaves out the alpha added in
          // paint_area when the drawable has none.
          image_test::Bytes pixel(temp_buf_data(area), temp_buf_data(area) + d->bytes);
          image_test::put(d, area->x, area->y, pixel);
        },
};
}  // namespace stroke_probe

namespace {

using namespace image_test;

// Puts the probe in place of the paint core for each test and restores the port afterwards.
// Foreground and background differ, so a painted pixel tells which of the two was used.
class ImageMask : public ImageTest {
 protected:
  void TearDown() override {
    reset_model_port(&ModelPorts::paint);
    ImageTest::TearDown();
  }
  void SetUp() override {
    ImageTest::SetUp();
    const guchar fg[3] = {10, 20, 30}, bg[3] = {200, 210, 220};
    kesp_service_set_palette(fg, bg);
    stroke_probe::refuse = false;
    stroke_probe::dabs = stroke_probe::empty_during_dabs = 0;
    replace_model_port(&ModelPorts::paint, stroke_probe::port);
  }
  KespLayer* layer(KespImage* im, int w, int h, int type, int x = 0, int y = 0,
                   Bytes px = {}) {
    KespLayer* l = layer_new(im, w, h, type, "L", 255, 0);
    KESP_DRAWABLE(l)->offset_x = x;
    KESP_DRAWABLE(l)->offset_y = y;
    // Without given pixels the whole layer is filled with the byte 100, alpha included, so tests
    // that need an opaque layer must pass their own.
    if (px.empty()) px.assign(KESP_DRAWABLE(l)->bytes, 100);
    fill_rect(KESP_DRAWABLE(l), 0, 0, w, h, px);
    kesp_image_add_layer(im, l, -1);
    return l;
  }
};

// The result always has an alpha byte. Colour gives 4 bytes and gray 2; an indexed drawable gives
// 4 when its colours are looked up and 2 when the index is kept.
TEST_F(ImageMask, ExtractFormatFollowsTheDrawableType) {
  struct Case {
    int base, type;
    bool keep, select;
    int bytes;
  } cases[] = {
      {RGB, RGB_GIMAGE, false, false, 4},      {RGB, RGBA_GIMAGE, false, true, 4},
      {GRAY, GRAY_GIMAGE, false, false, 2},    {GRAY, GRAYA_GIMAGE, true, true, 2},
      {INDEXED, INDEXED_GIMAGE, false, false, 4}, {INDEXED, INDEXED_GIMAGE, true, false, 2},
      {INDEXED, INDEXEDA_GIMAGE, false, true, 4}, {INDEXED, INDEXEDA_GIMAGE, true, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " keep " << c.keep << " select " << c.select);
    KespImage* im = image(40, 30, c.base);
    if (!im->cmap) im->cmap = g_new0(guchar, COLORMAP_SIZE);
    // Three bytes per colour put entry 1 at bytes 3 to 5. Index 1 therefore reads as 1, 2, 3 once
    // it is converted.
    im->cmap[3] = 1, im->cmap[4] = 2, im->cmap[5] = 3;
    im->num_cols = 2;
    Bytes px;
    // Types with alpha need an explicit 255, as the default fill of 100 would fail the alpha check
    // below. RGB and gray can keep the default.
    switch (c.type) {
      case INDEXED_GIMAGE: px = {1}; break;
      case INDEXEDA_GIMAGE: px = {1, 255}; break;
      case RGBA_GIMAGE: px = {100, 100, 100, 255}; break;
      case GRAYA_GIMAGE: px = {100, 255}; break;
      default: break;
    }
    KespLayer* l = layer(im, 20, 10, c.type, 5, 6, px);
    if (c.select) channel_combine_rect(im->selection_mask, ADD, 10, 8, 4, 3);
    TileManager* t = qimage_mask_extract(im, KESP_DRAWABLE(l), FALSE, c.keep);
    ASSERT_TRUE(t);
    EXPECT_EQ(tile_manager_bpp(t), c.bytes);
    // The buffer's origin is in image coordinates: the corner of the selection, or the layer's
    // offset when nothing is selected.
    EXPECT_EQ(t->x, c.select ? 10 : 5);
    EXPECT_EQ(t->y, c.select ? 8 : 6);
    EXPECT_EQ(tile_manager_width(t), c.select ? 4 : 20);
    EXPECT_EQ(get(t, 0, 0).back(), 255);  // alpha of a fully selected pixel
    if (c.base == INDEXED && !c.keep) EXPECT_EQ(get(t, 0, 0), (Bytes{1, 2, 3, 255}));
    if (c.base == INDEXED && c.keep) EXPECT_EQ(get(t, 0, 0), (Bytes{1, 255}));
    EXPECT_EQ(g_slist_length(im->layers), 1u);  // copying leaves the layer
    tile_manager_destroy(t);
  }
}

TEST_F(ImageMask, CuttingTheSelectionClearsItAndLeavesTransparencyOrBackground) {
  KespImage* im = image(40, 30);
  KespLayer* alpha = layer(im, 40, 30, RGBA_GIMAGE, 0, 0, {50, 60, 70, 255});
  channel_combine_rect(im->selection_mask, ADD, 2, 2, 5, 5);
  TileManager* t = qimage_mask_extract(im, KESP_DRAWABLE(alpha), TRUE, FALSE);
  ASSERT_TRUE(t);
  // The selection starts at (2, 2), so buffer pixel (1, 1) is the layer's pixel (3, 3) that was
  // cut.
  EXPECT_EQ(get(t, 1, 1), (Bytes{50, 60, 70, 255}));
  EXPECT_EQ(get(KESP_DRAWABLE(alpha), 3, 3)[3], 0);
  EXPECT_EQ(get(KESP_DRAWABLE(alpha), 10, 10), (Bytes{50, 60, 70, 255}));
  EXPECT_TRUE(qimage_mask_is_empty(im));
  tile_manager_destroy(t);

  KespImage* im2 = image(40, 30);
  KespLayer* flat = layer(im2, 40, 30, RGB_GIMAGE, 0, 0, {50, 60, 70});
  channel_combine_rect(im2->selection_mask, ADD, 2, 2, 5, 5);
  t = qimage_mask_extract(im2, KESP_DRAWABLE(flat), TRUE, FALSE);
  ASSERT_TRUE(t);
  // There is no alpha to clear, so the hole is filled with the background colour.
  EXPECT_EQ(get(KESP_DRAWABLE(flat), 3, 3), (Bytes{200, 210, 220}));
  tile_manager_destroy(t);
}

TEST_F(ImageMask, CuttingWithoutSelectionTakesTheWholeDrawable) {
  KespImage* im = image(40, 30);
  KespLayer* l = layer(im, 10, 10, RGB_GIMAGE);
  // Cutting removes the layer from the image, so the test holds a reference of its own and
  // releases it at the end.
  gtk_object_ref(GTK_OBJECT(l));
  TileManager* t = qimage_mask_extract(im, KESP_DRAWABLE(l), TRUE, FALSE);
  ASSERT_TRUE(t);
  EXPECT_EQ(get(t, 0, 0), (Bytes{100, 100, 100, 255}));
  EXPECT_EQ(im->layers, nullptr);
  tile_manager_destroy(t);
  gtk_object_unref(GTK_OBJECT(l));

  guchar col[3] = {0, 0, 0};
  KespChannel* ch = channel_new(im, 40, 30, "C", 100, col);
  kesp_image_add_channel(im, ch, 0);
  // A channel is treated like a layer here: with nothing selected, the cut takes it out of the
  // image.
  t = qimage_mask_extract(im, KESP_DRAWABLE(ch), TRUE, FALSE);
  ASSERT_TRUE(t);
  EXPECT_EQ(tile_manager_bpp(t), 2);  // a channel is a gray drawable
  EXPECT_EQ(im->channels, nullptr);
  tile_manager_destroy(t);
}

TEST_F(ImageMask, EmptySelectedRegionAndNoSelectionAreRefusedWithMessages) {
  KespImage* im = image(40, 30);
  KespLayer* l = layer(im, 10, 10, RGBA_GIMAGE);
  // The selection is not empty as such. It covers 20 to 24 while the layer ends at 9, and that
  // overlap is what gets tested.
  channel_combine_rect(im->selection_mask, ADD, 20, 20, 5, 5);  // outside the layer
  EXPECT_EQ(qimage_mask_extract(im, KESP_DRAWABLE(l), FALSE, FALSE), nullptr);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE,
                            "Unable to cut/copy because the selected\nregion is empty."));
  EXPECT_EQ(qimage_mask_extract(im, nullptr, FALSE, FALSE), nullptr);

  qimage_mask_clear(im);
  // Starts from an empty undo stack, so the check below shows that the refused float recorded
  // nothing.
  undo_free(im);
  EXPECT_EQ(qimage_mask_float(im, KESP_DRAWABLE(l), 0, 0), nullptr);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "Float Selection: No selection to float."));
  EXPECT_EQ(undo_levels(im), UndoLevels{});

  qimage_mask_layer_alpha(im, layer(im, 5, 5, RGB_GIMAGE));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE,
                            "The active layer has no alpha channel\nto convert to a selection."));
  qimage_mask_layer_mask(im, l);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE,
                            "The active layer has no mask\nto convert to a selection."));
  EXPECT_TRUE(qimage_mask_is_empty(im));
}

TEST_F(ImageMask, FloatCutsTheSelectionIntoAFloatingLayer) {
  KespImage* im = image(40, 30);
  KespLayer* l = layer(im, 30, 20, RGBA_GIMAGE, 4, 2, {9, 8, 7, 255});
  channel_combine_rect(im->selection_mask, ADD, 10, 10, 6, 4);
  undo_free(im);
  KespLayer* fl = qimage_mask_float(im, KESP_DRAWABLE(l), 3, -2);
  ASSERT_TRUE(fl);
  EXPECT_STREQ(KESP_DRAWABLE(fl)->name, "Floated Layer");
  // The selection's corner (10, 10) moved by the given (3, -2) gives (13, 8).
  EXPECT_EQ(KESP_DRAWABLE(fl)->offset_x, 13);
  EXPECT_EQ(KESP_DRAWABLE(fl)->offset_y, 8);
  EXPECT_EQ(KESP_DRAWABLE(fl)->width, 6);
  EXPECT_EQ(im->floating_sel, fl);
  EXPECT_EQ(fl->fs.drawable, KESP_DRAWABLE(l));
  EXPECT_EQ(get(KESP_DRAWABLE(fl), 0, 0), (Bytes{9, 8, 7, 255}));
  // Image pixel (10, 10) less the layer's offset (4, 2) is (6, 8) in the layer.
  EXPECT_EQ(get(KESP_DRAWABLE(l), 6, 8)[3], 0);
  // The group must be closed again, or later steps would end up inside it.
  EXPECT_EQ(undo_group_depth(im), 0);
  // One group: the cut pixels, the cleared selection, the new layer and its
  // floating state.
  EXPECT_EQ(undo_levels(im), UndoLevels{undo_group(UNDO_GROUP_FLOAT, 4)});
}

// Gathers both ends of the segments. The set merges corners shared by neighbours, and the order
// and direction of the segments no longer matter.
std::set<std::pair<int, int>> points(BoundarySegment* segs, int n) {
  std::set<std::pair<int, int>> s;
  for (int i = 0; i < n; i++) {
    s.insert({segs[i].x1, segs[i].y1});
    s.insert({segs[i].x2, segs[i].y2});
  }
  return s;
}

TEST_F(ImageMask, OutlineClipsToTheActiveLayerChannelOrFloat) {
  KespImage* im = image(40, 30);
  BoundarySegment *in, *out;
  int nin, nout;
  EXPECT_FALSE(qimage_mask_boundary(im, &in, &out, &nin, &nout));
  // The counts are read after a failed call, so the function must set them to zero even when it
  // returns false.
  EXPECT_EQ(nin + nout, 0);

  KespLayer* l = layer(im, 10, 30, RGBA_GIMAGE);
  channel_combine_rect(im->selection_mask, ADD, 5, 5, 10, 10);  // half on the layer
  qimage_mask_invalidate(im);  // as every caller does after a selection change
  ASSERT_TRUE(qimage_mask_boundary(im, &in, &out, &nin, &nout));
  // The layer is 10 wide and the selection spans 5 to 14, so the inner outline has to stop at x =
  // 10 and the remainder goes to the outer list.
  for (auto [x, y] : points(in, nin)) EXPECT_LE(x, 10);
  EXPECT_GT(nout, 0);

  guchar col[3] = {0, 0, 0};
  KespChannel* ch = channel_new(im, 40, 30, "C", 100, col);
  kesp_image_add_channel(im, ch, 0);
  qimage_mask_invalidate(im);
  ASSERT_TRUE(qimage_mask_boundary(im, &in, &out, &nin, &nout));
  // The channel is as large as the image, so nothing falls outside. The rectangle is then four
  // segments with its far corner at 5 + 10 = 15.
  EXPECT_EQ(nout, 0);
  EXPECT_EQ(nin, 4);
  EXPECT_TRUE(points(in, nin).count({15, 15}));
  // Otherwise the channel would still be the active drawable for the rest of the test.
  im->active_channel = nullptr;

  KespLayer* fl = qimage_mask_float(im, KESP_DRAWABLE(l), 0, 0);
  ASSERT_TRUE(fl);
  // Floating cleared the selection, so a new one is needed for the outer outline. It covers 20 to
  // 23, which puts its far corner at (24, 24).
  channel_combine_rect(im->selection_mask, ADD, 20, 20, 4, 4);
  qimage_mask_invalidate(im);
  ASSERT_TRUE(qimage_mask_boundary(im, &in, &out, &nin, &nout));
  int fn;
  // Compares pointers: the inner list is the float's own outline and not a copy.
  EXPECT_EQ(in, floating_sel_boundary(fl, &fn));
  EXPECT_EQ(nin, fn);
  EXPECT_TRUE(points(out, nout).count({24, 24}));  // the whole mask's outline
}

TEST_F(ImageMask, SaveMakesAHiddenActiveChannelCopy) {
  KespImage* im = image(40, 30);
  channel_combine_rect(im->selection_mask, ADD, 1, 2, 3, 4);
  KespChannel* saved = qimage_mask_save(im);
  ASSERT_TRUE(saved);
  EXPECT_FALSE(KESP_DRAWABLE(saved)->visible);
  EXPECT_EQ(im->active_channel, saved);
  EXPECT_STREQ(KESP_DRAWABLE(saved)->name, "Selection Mask copy");
  EXPECT_EQ(get(KESP_DRAWABLE(saved), 2, 3), Bytes{255});
  // Clearing first proves that the value read after loading comes from the saved channel.
  qimage_mask_clear(im);
  qimage_mask_load(im, saved);
  EXPECT_EQ(qimage_mask_value(im, 2, 3), 255);
}

// The steps build on one another, so their order matters. The square of columns 10 to 19 is
// inverted twice, which restores it, moved to 15 to 24, grown to 13 to 26 and shrunk back to 15 to
// 24.
TEST_F(ImageMask, WholeSelectionChanges) {
  KespImage* im = image(40, 30);
  qimage_mask_all(im);
  EXPECT_EQ(qimage_mask_value(im, 39, 29), 255);
  qimage_mask_none(im);
  EXPECT_TRUE(qimage_mask_is_empty(im));
  channel_combine_rect(im->selection_mask, ADD, 10, 10, 10, 10);
  qimage_mask_invert(im);
  EXPECT_EQ(qimage_mask_value(im, 0, 0), 255);
  EXPECT_EQ(qimage_mask_value(im, 15, 15), 0);
  qimage_mask_invert(im);
  qimage_mask_translate(im, 5, 0);
  EXPECT_EQ(qimage_mask_value(im, 24, 15), 255);
  EXPECT_EQ(qimage_mask_value(im, 12, 15), 0);
  qimage_mask_grow(im, 2, 2);
  EXPECT_EQ(qimage_mask_value(im, 13, 15), 255);
  qimage_mask_shrink(im, 2, 2, FALSE);
  EXPECT_EQ(qimage_mask_value(im, 13, 15), 0);
  // The low 16 bits of 1 << 20 are all zero, so a radius narrowed to 16 bits would become 0 and
  // leave the corner unselected.
  qimage_mask_grow(im, 1 << 20, 1 << 20);  // no narrowing of huge radii
  EXPECT_EQ(qimage_mask_value(im, 0, 0), 255);
  // The mask is full at this point and ADD would change nothing, so it is emptied before the
  // square is set again.
  qimage_mask_none(im);
  channel_combine_rect(im->selection_mask, ADD, 10, 10, 10, 10);
  qimage_mask_feather(im, 4.0, 4.0);
  // Column 10 is the edge of the square, where feathering must leave a partial value. Sharpening
  // may then push it either way, but not leave it in between.
  const int edge = qimage_mask_value(im, 10, 15);
  EXPECT_GT(edge, 0);
  EXPECT_LT(edge, 255);
  qimage_mask_sharpen(im);
  EXPECT_TRUE(qimage_mask_value(im, 10, 15) == 0 || qimage_mask_value(im, 10, 15) == 255);
  qimage_mask_border(im, 2, 2);
  // The centre lies 5 pixels from the edge, beyond the border radius of 2.
  EXPECT_EQ(qimage_mask_value(im, 15, 15), 0);
  KespLayer* l = layer(im, 10, 10, RGBA_GIMAGE, 3, 3, {1, 1, 1, 255});
  qimage_mask_layer_alpha(im, l);
  EXPECT_EQ(qimage_mask_value(im, 5, 5), 255);
  EXPECT_EQ(qimage_mask_value(im, 20, 20), 0);
}

TEST_F(ImageMask, StrokePaintsTheOutlineWhileTheSelectionCountsAsEmpty) {
  KespImage* im = image(40, 30);
  KespLayer* l = layer(im, 40, 30, RGB_GIMAGE, 0, 0, {0, 0, 0});
  // With neither a selection nor an active layer there is no outline to follow.
  im->active_layer = nullptr;
  EXPECT_FALSE(qimage_mask_stroke(im, KESP_DRAWABLE(l)));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "No selection to stroke!"));
  im->active_layer = l;

  channel_combine_rect(im->selection_mask, ADD, 10, 5, 8, 6);
  qimage_mask_invalidate(im);
  ASSERT_TRUE(qimage_mask_stroke(im, KESP_DRAWABLE(l)));
  EXPECT_FALSE(qimage_mask_stroking);
  EXPECT_FALSE(qimage_mask_is_empty(im));
  // The outline of an 8 x 6 rectangle is 28 steps long, and the probe dabs once per step.
  EXPECT_EQ(stroke_probe::dabs, 2 * (8 + 6));
  // The selection has to read as empty during the dabs, since part of the outline lies outside it:
  // columns 10 to 17 are selected, yet the right edge runs at x = 18 and must be painted too.
  // Afterwards the selection is back unchanged.
  EXPECT_EQ(stroke_probe::empty_during_dabs, stroke_probe::dabs);
  EXPECT_EQ(stroke_probe::image_opacity, 255);
  EXPECT_EQ(stroke_probe::hardness, SOFT);
  EXPECT_EQ(stroke_probe::application, CONTINUOUS);
  for (auto [x, y] : std::vector<std::pair<int, int>>{{10, 5}, {18, 5}, {18, 11}, {10, 11}, {14, 5}})
    EXPECT_EQ(get(KESP_DRAWABLE(l), x, y), (Bytes{10, 20, 30})) << x << "," << y;
  // Only the outline is painted, not the area it encloses.
  EXPECT_EQ(get(KESP_DRAWABLE(l), 14, 8), (Bytes{0, 0, 0}));

  stroke_probe::refuse = true;
  EXPECT_FALSE(qimage_mask_stroke(im, KESP_DRAWABLE(l)));
  // The flag must be off after a refused stroke as well, not just after one that ran to its end.
  EXPECT_FALSE(qimage_mask_stroking);
}

TEST_F(ImageMask, WithoutAPaintCoreTheStrokeIsRefused) {
  // Takes out the probe that SetUp installed. The refusal and its message then come from the
  // default port, and the layer stays unpainted.
  reset_model_port(&ModelPorts::paint);  // the program before the paint core starts
  KespImage* im = image(20, 20);
  KespLayer* l = layer(im, 20, 20, RGB_GIMAGE, 0, 0, {0, 0, 0});
  channel_combine_rect(im->selection_mask, ADD, 2, 2, 5, 5);
  EXPECT_FALSE(qimage_mask_stroke(im, KESP_DRAWABLE(l)));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "No brushes available for use with this tool."));
  EXPECT_FALSE(qimage_mask_stroking);
  EXPECT_EQ(get(KESP_DRAWABLE(l), 2, 2), (Bytes{0, 0, 0}));
}

}  // namespace
