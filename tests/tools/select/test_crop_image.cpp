// Cropping without a display: layers moved, clipped and removed, channels
// and the selection resized, guides unplaced and shifted, all undone in one
// step; the canvas resize; the layer-only crop with and without a floating
// selection; refused sizes; the background scan of the automatic rectangle.
#include <string>
#include <vector>

#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/floating_sel.h"
#include "model/guides.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/undo.h"
#include "tests/support/kesp_test.h"
#include "tests/support/pixel_access.h"
#include "tools/select/crop_image.h"
#include "tools/select/select_ops.h"

namespace {

using pixel_access::Bytes;

// Everything a crop changes, to compare before and after an undo.
struct Snapshot {
  int width, height;
  std::vector<std::string> layers;  // name, offsets, size
  // Pixels in the same order as layers, so index i of both describes the same layer.
  std::vector<Bytes> layer_pixels;
  Bytes channel, mask;
  // Oldest first, with -1 standing for a guide that is not placed.
  std::vector<int> guides;
  bool operator==(const Snapshot&) const = default;
};

// Fixture with a 40 × 30 image whose three layers lie outside, across and inside the rectangle
// (10, 8) to (30, 22). A test takes a snapshot, crops, checks the result, then undoes once and
// compares snapshots.
class CropImageTest : public KespTest {
 protected:
  void SetUp() override {
    KespTest::SetUp();
    image = qimage_new(40, 30, RGB);
    add_layer("outside", 32, 24, 5, 5);     // wholly right of and below the crop
    add_layer("straddling", 20, 15, 30, 20);
    add_layer("inside", 12, 10, 10, 6);
    const guchar col[3] = {0, 0, 0};
    channel = channel_new(image, 40, 30, "spot", 128, col);
    Bytes cv(40 * 30);
    // Values wrap at 256, but neighbours in a row differ by 3, so a shift by a single pixel shows
    // up in a comparison.
    for (size_t i = 0; i < cv.size(); i++) cv[i] = guchar(i * 3);
    pixel_access::write_all(KESP_DRAWABLE(channel)->tiles, cv);
    kesp_image_add_channel(image, channel, -1);
    // Selects columns 0 to 14 and rows 0 to 11. The crop at (10, 8) cuts through this, leaving a 5
    // × 4 corner.
    rect_select(image, 0, 0, 15, 12, REPLACE, FALSE, 0);
    // The order of creation matters: guides() lists them in this order, the horizontal ones first.
    for (int p : {10, 25, 8}) kesp_image_add_hguide(image)->position = p;
    for (int p : {30, 5, 9}) kesp_image_add_vguide(image)->position = p;
    kesp_image_add_hguide(image);  // never placed
    // The layer-only crop is given no layer; the tests expect it to act on the active one.
    kesp_image_set_active_layer(image, find("inside"));
  }
  void TearDown() override {
    qimage_delete(image);
    KespTest::TearDown();
  }
  void add_layer(const char* name, int x, int y, int w, int h) {
    KespLayer* layer = layer_new(image, w, h, RGBA_GIMAGE, name, 255, 0);
    Bytes px(size_t(w) * h * 4);
    // Starting from the first letter of the name gives the three layers different contents, so
    // pixels mixed up between layers would be noticed.
    for (size_t i = 0; i < px.size(); i++) px[i] = guchar(i * 7 + name[0]);
    pixel_access::write_all(KESP_DRAWABLE(layer)->tiles, px);
    KESP_DRAWABLE(layer)->offset_x = x;
    KESP_DRAWABLE(layer)->offset_y = y;
    kesp_image_add_layer(image, layer, -1);
  }
  // Gives nullptr when no layer has the name, which is how the tests see that a crop removed one.
  KespLayer* find(const std::string& name) {
    for (GSList* l = image->layers; l; l = l->next)
      if (name == layer_get_name(KESP_LAYER(l->data))) return KESP_LAYER(l->data);
    return nullptr;
  }
  // Formats name, offsets and size as in "inside 12,10 10x6", so one string comparison covers them
  // all.
  static std::string extent(KespLayer* layer) {
    KespDrawable* d = KESP_DRAWABLE(layer);
    return std::string(layer_get_name(layer)) + " " + std::to_string(d->offset_x) + "," +
           std::to_string(d->offset_y) + " " + std::to_string(d->width) + "x" +
           std::to_string(d->height);
  }
  // Guides oldest first.
  std::vector<int> guides() const {
    std::vector<int> out;
    // Newer guides sit nearer the head of the list, so the walk starts at the tail and goes back.
    for (GList* l = g_list_last(image->guides); l; l = l->prev)
      out.push_back(static_cast<KespGuide*>(l->data)->position);
    return out;
  }
  Snapshot snapshot() {
    Snapshot s{image->width, image->height, {}, {}, {}, {}, guides()};
    for (GSList* l = image->layers; l; l = l->next) {
      s.layers.push_back(extent(KESP_LAYER(l->data)));
      s.layer_pixels.push_back(pixel_access::read_all(KESP_DRAWABLE(l->data)->tiles));
    }
    s.channel = pixel_access::read_all(KESP_DRAWABLE(channel)->tiles);
    s.mask = pixel_access::read_all(KESP_DRAWABLE(kesp_image_get_mask(image))->tiles);
    return s;
  }
  KespImage* image = nullptr;
  KespChannel* channel = nullptr;
};

TEST_F(CropImageTest, CroppingClipsMovesAndRemovesAndOneUndoRestoresItAll) {
  const Snapshot before = snapshot();
  // Copied before the crop, because the clipped layer is later compared with these rows.
  const Bytes straddling = pixel_access::read_all(KESP_DRAWABLE(find("straddling"))->tiles);
  ASSERT_TRUE(crop_image(image, 10, 8, 30, 22, FALSE, TRUE));
  EXPECT_EQ(image->width, 20);
  EXPECT_EQ(image->height, 14);
  EXPECT_EQ(find("outside"), nullptr);
  EXPECT_EQ(extent(find("inside")), "inside 2,2 10x6");
  // (20, 15) 30 × 20 moves to (10, 7) and is clipped to the canvas 20 × 14.
  KespLayer* s = find("straddling");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(extent(s), "straddling 10,7 10x7");
  const Bytes clipped = pixel_access::read_all(KESP_DRAWABLE(s)->tiles);
  // The layer loses its right and bottom parts but keeps its top left, so x and y match in both
  // buffers. Only the row length differs: 10 pixels now, 30 before.
  for (int y = 0; y < 7; y++)
    for (int x = 0; x < 10; x++)
      for (int k = 0; k < 4; k++)
        ASSERT_EQ(clipped[(y * 10 + x) * 4 + k], straddling[(y * 30 + x) * 4 + k]);
  // The channel and the selection are the rectangle of the old ones.
  EXPECT_EQ(KESP_DRAWABLE(channel)->width, 20);
  // The new (0, 0) was (10, 8), which is index 330 in rows of 40; 330 × 3 = 990 wraps to 222.
  EXPECT_EQ(channel_value(channel, 0, 0), guchar((8 * 40 + 10) * 3));
  // These were (14, 11), the last selected pixel, and (15, 11), the first one past it.
  EXPECT_EQ(channel_value(kesp_image_get_mask(image), 4, 3), 255);
  EXPECT_EQ(channel_value(kesp_image_get_mask(image), 5, 3), 0);
  // Guides: 10 → 2, 25 out, 8 (on the edge) → 0; 30 (on the edge) → 20,
  // 5 and 9 out; the unplaced one stays so.
  EXPECT_EQ(guides(), (std::vector<int>{2, -1, 0, 20, -1, -1, -1}));
  ASSERT_TRUE(undo_pop(image));
  EXPECT_TRUE(snapshot() == before);
  EXPECT_NE(find("outside"), nullptr);
}

TEST_F(CropImageTest, ResizingTheCanvasMovesLayersWithoutClipping) {
  const Snapshot before = snapshot();
  // The rectangle reaches beyond the canvas on all sides: 45 + 5 = 50 wide and 36 + 4 = 40 high.
  // Contents move by (5, 4).
  ASSERT_TRUE(crop_image(image, -5, -4, 45, 36, FALSE, FALSE));
  EXPECT_EQ(image->width, 50);
  EXPECT_EQ(image->height, 40);
  EXPECT_EQ(extent(find("outside")), "outside 37,28 5x5");
  // The right edge is now at 25 + 30 = 55, past the width of 50, yet the layer keeps its full
  // size.
  EXPECT_EQ(extent(find("straddling")), "straddling 25,19 30x20");
  EXPECT_EQ(channel_value(channel, 5, 4), guchar(0));
  // The old (0, 0) holds 0, just like new canvas, so this neighbour with value 3 is what pins down
  // the shift.
  EXPECT_EQ(channel_value(channel, 6, 4), guchar(3));
  EXPECT_EQ(channel_value(channel, 0, 0), 0);  // new canvas
  // Horizontal guides gain 4 and vertical ones 5. The unplaced guide must stay -1 and not be
  // shifted with them.
  EXPECT_EQ(guides(), (std::vector<int>{14, 29, 12, 35, 10, 14, -1}));
  ASSERT_TRUE(undo_pop(image));
  EXPECT_TRUE(snapshot() == before);
}

TEST_F(CropImageTest, TheLayerOnlyCoversTheRectangle) {
  const Snapshot before = snapshot();
  const Bytes px = pixel_access::read_all(KESP_DRAWABLE(find("inside"))->tiles);
  ASSERT_TRUE(crop_image(image, 14, 9, 30, 13, TRUE, TRUE));
  EXPECT_EQ(image->width, 40);
  // The layer takes exactly the rectangle, 30 - 14 by 13 - 9. It loses columns 12 and 13 on the
  // left and grows on the right and by one row at the top.
  EXPECT_EQ(extent(find("inside")), "inside 14,9 16x4");
  // Pixel (14, 10) was the layer's (2, 0); columns beyond it are new.
  EXPECT_EQ(pixel_access::read_pixel(KESP_DRAWABLE(find("inside"))->tiles, 0, 1),
            Bytes(px.begin() + 2 * 4, px.begin() + 3 * 4));
  // Column 15, row 0 is image pixel (29, 9), outside the old layer, so it must be fully
  // transparent.
  EXPECT_EQ(pixel_access::read_pixel(KESP_DRAWABLE(find("inside"))->tiles, 15, 0)[3], 0);
  EXPECT_EQ(extent(find("straddling")), "straddling 20,15 30x20");
  EXPECT_EQ(guides(), before.guides);
  ASSERT_TRUE(undo_pop(image));
  EXPECT_TRUE(snapshot() == before);
}

TEST_F(CropImageTest, TheLayerOnlyCropOfAFloatingSelection) {
  KespLayer* fs = layer_new(image, 6, 6, RGBA_GIMAGE, "float", 255, 0);
  pixel_access::fill_rect(KESP_DRAWABLE(fs)->tiles, 0, 0, 6, 6, Bytes{9, 8, 7, 255});
  KESP_DRAWABLE(fs)->offset_x = 14;
  KESP_DRAWABLE(fs)->offset_y = 11;
  floating_sel_attach(fs, KESP_DRAWABLE(find("inside")));
  ASSERT_EQ(kesp_image_floating_sel(image), fs);
  // Recorded after attaching, so the later comparison shows what the crop alone does to the layer
  // underneath.
  const std::string under = extent(find("inside"));
  ASSERT_TRUE(crop_image(image, 15, 12, 18, 14, TRUE, TRUE));
  EXPECT_EQ(kesp_image_floating_sel(image), fs);
  EXPECT_EQ(extent(fs), "float 15,12 3x2");
  EXPECT_EQ(extent(find("inside")), under);
  ASSERT_TRUE(undo_pop(image));
  // The pointer fs is used again here, so the undo has to restore the same layer object, not put a
  // copy in its place.
  EXPECT_EQ(extent(fs), "float 14,11 6x6");
  EXPECT_EQ(kesp_image_floating_sel(image), fs);
}

TEST_F(CropImageTest, EmptyAndNegativeSizesAreRefused) {
  const Snapshot before = snapshot();
  // A snapshot cannot reveal a stray undo step, so the depth of the stack is compared as well.
  const int undo_before = g_slist_length(image->undo_stack);
  // In order: zero width, zero height, width 10 - 20 = -10, and height 0 - 30 = -30.
  const int cases[][4] = {{10, 10, 10, 20}, {10, 10, 20, 10}, {20, 10, 10, 30}, {0, 30, 40, 0}};
  for (auto& c : cases)
    for (gboolean layer_only : {gboolean(FALSE), gboolean(TRUE)}) {
      EXPECT_FALSE(crop_image(image, c[0], c[1], c[2], c[3], layer_only, TRUE));
    }
  EXPECT_TRUE(snapshot() == before);
  EXPECT_EQ(int(g_slist_length(image->undo_stack)), undo_before);
}

// ---- The background scan ----

TileManager* filled(int w, int h, int bpp, const Bytes& bg) {
  // The caller owns the result and has to destroy it.
  TileManager* tm = tile_manager_new(w, h, bpp);
  pixel_access::fill_rect(tm, 0, 0, w, h, bg);
  return tm;
}

TEST(CropAutoShrink, BordersCornersAndBackgrounds) {
  struct Case {
    const char* what;
    int bpp;
    gboolean alpha;
    void (*paint)(TileManager*);
    bool found;
    // The far edges are exclusive: a box at (4, 3) of 8 × 7 gives 12 and 10.
    int x1, y1, x2, y2;
  };
  const Case cases[] = {
      {"a uniform border", 3, FALSE,
       [](TileManager* t) { pixel_access::fill_rect(t, 4, 3, 8, 7, Bytes{99, 1, 2}); }, true, 4,
       3, 12, 10},
      {"transparent corners", 4, TRUE,
       [](TileManager* t) {
         // All four corners have alpha 0, and the box differs from them by alpha 1 alone, which is
         // enough to count as content.
         pixel_access::fill_rect(t, 0, 0, 70, 66, Bytes{10, 20, 30, 0});
         pixel_access::fill_rect(t, 65, 2, 3, 64, Bytes{10, 20, 30, 1});
       },
       true, 65, 2, 68, 66},
      {"two transparent corners at the bottom", 4, TRUE,
       [](TileManager* t) {
         // The top corners are opaque and the bottom two transparent; the transparent pair
         // decides, leaving rows 0 to 39.
         pixel_access::fill_rect(t, 0, 0, 70, 66, Bytes{1, 1, 1, 255});
         pixel_access::fill_rect(t, 0, 40, 70, 26, Bytes{1, 1, 1, 0});
       },
       true, 0, 0, 70, 40},
      {"the bottom-right corner's colour", 3, FALSE,
       [](TileManager* t) {
         // The two top corners differ from each other and from the bottom ones, so the background
         // is 5, 5, 5. Both odd corners then count as content and stretch the box to the full
         // width; the spot on row 30 sets the bottom at 31.
         pixel_access::write_pixel(t, 0, 0, Bytes{7, 7, 7});
         pixel_access::write_pixel(t, 69, 0, Bytes{8, 8, 8});
         pixel_access::fill_rect(t, 30, 30, 2, 1, Bytes{9, 9, 9});
       },
       true, 0, 0, 70, 31},
      {"four different corners", 3, FALSE,
       [](TileManager* t) {
         // With the untouched bottom right, no two corners agree, so there is no background to
         // shrink to.
         pixel_access::write_pixel(t, 0, 0, Bytes{7, 7, 7});
         pixel_access::write_pixel(t, 69, 0, Bytes{8, 8, 8});
         pixel_access::write_pixel(t, 0, 65, Bytes{9, 9, 9});
       },
       false, 0, 0, 0, 0},
      {"all background", 3, FALSE, [](TileManager*) {}, false, 0, 0, 0, 0},
      {"opaque corners do not count as transparent", 4, TRUE,
       [](TileManager* t) { pixel_access::fill_rect(t, 20, 20, 1, 1, Bytes{0, 0, 0, 0}); }, true,
       20, 20, 21, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TileManager* t = filled(70, 66, c.bpp, c.bpp == 3 ? Bytes{5, 5, 5} : Bytes{5, 5, 5, 255});
    c.paint(t);
    // A value no scan of this picture can produce, so the check on x1 below shows whether a failed
    // scan left it alone.
    int x1 = -7, y1 = -7, x2 = -7, y2 = -7;
    EXPECT_EQ(bool(crop_auto_shrink_bounds(t, c.alpha, &x1, &y1, &x2, &y2)), c.found);
    if (c.found) {
      EXPECT_EQ(x1, c.x1);
      EXPECT_EQ(y1, c.y1);
      EXPECT_EQ(x2, c.x2);
      EXPECT_EQ(y2, c.y2);
    } else {
      EXPECT_EQ(x1, -7);
    }
    tile_manager_destroy(t);
  }
}

}  // namespace
