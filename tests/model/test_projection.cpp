// The image projection against a per-pixel model of the layer stack, the
// refresh of areas, the compositing of edits into drawables, colour
// conversion and the composite preview.
#include <string.h>

#include "tests/model/drawable_fixture.h"
#include "pixel/tile_manager.h"
#include "pixel/pixel_region.h"
#include "model/drawable_names.h"
#include "model/image_size.h"
#include "model/guides.h"
#include "model/image_projection.h"
#include "model/channel_ops.h"
#include "model/floating_sel.h"
#include "model/undo_types.h"
#include "model/undo.h"
#include "tests/support/undo_levels.h"

namespace {

using namespace drawable_test;

// The image is wider than one tile. The refresh test depends on that: the tile at x = 70 must be
// another than the one at x = 10.
constexpr int W = 150, H = 130;

class Projection : public ModelFixture {};

// The stack composited pixel by pixel with the row functions, in the order
// and with the choices the projection must make: bottom layer first, the
// first visible layer starting the composite, masks applied or shown,
// channels last.
Bytes model_projection(KespImage* im) {
  // A projection pixel carries alpha: two bytes for gray, four for colour. Indexed images are not
  // modelled, since no colour map is looked up here.
  const int pb = im->base_type == GRAY ? 2 : 4;
  Bytes out(size_t(W) * H * pb, 0);
  std::vector<KespLayer*> layers;
  // The image lists its layers top first. Inserting at the front turns that round, so index 0 is
  // the bottom layer.
  for (GSList* l = im->layers; l; l = l->next) layers.insert(layers.begin(), KESP_LAYER(l->data));
  std::vector<KespChannel*> channels;
  for (GSList* l = im->channels; l; l = l->next)
    channels.insert(channels.begin(), KESP_CHANNEL(l->data));
  // Pixels are read once, before the loops. A layer without a mask still gets an empty entry, so
  // that index k means the same layer in all the vectors.
  std::vector<Bytes> lpx, mpx;
  for (KespLayer* l : layers) {
    lpx.push_back(pixels(KESP_DRAWABLE(l)));
    mpx.push_back(l->mask ? pixels(KESP_DRAWABLE(l->mask)) : Bytes());
  }
  std::vector<Bytes> cpx;
  for (KespChannel* c : channels) cpx.push_back(pixels(c));
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      guchar* pix = &out[(size_t(y) * W + x) * pb];
      bool first = true;
      for (size_t k = 0; k < layers.size(); k++) {
        KespLayer* l = layers[k];
        KespDrawable* d = KESP_DRAWABLE(l);
        if (!d->visible) continue;
        const bool was_first = first;
        // Cleared before the extent is tested: the lowest visible layer counts as the first even
        // at pixels it does not reach. Layers above it there are combined with the transparent
        // pixel instead of starting the composite.
        first = false;
        const int lx = x - d->offset_x, ly = y - d->offset_y;
        if (lx < 0 || ly < 0 || lx >= d->width || ly >= d->height) continue;
        const guchar* s = &lpx[k][(size_t(ly) * d->width + lx) * d->bytes];
        const guchar* m = l->mask ? &mpx[k][size_t(ly) * d->width + lx] : nullptr;
        // A shown mask replaces the pixel with its gray value. The layer's own pixels, mode and
        // opacity play no part.
        if (l->mask && l->show_mask) {
          gray_to_color_alpha_row(m, pix, 1, pb);
          continue;
        }
        // A mask that is neither shown nor applied has no effect. The null pointer stands for full
        // coverage.
        const guchar* mask = l->mask && l->apply_mask ? m : nullptr;
        // Components hidden in the image are not written by the layer and keep what lies below.
        const int* affect = im->visible;
        guchar res[4];
        if (was_first) {
          if (l->mode == DISSOLVE_MODE) {
            // The first layer's dissolve noise follows layer coordinates.
            guchar tmp[4];
            // dissolve_row writes an alpha byte even for a layer without one, so an RGB row of 3
            // bytes becomes 4. The layer's opacity is used up in that step, which is why 255 is
            // passed on next.
            const int db = d->has_alpha ? d->bytes : d->bytes + 1;
            dissolve_row(s, tmp, lx, ly, l->opacity, 1, d->bytes, db, d->has_alpha);
            initial_row_color_alpha(tmp, res, mask, 255, affect, 1, db);
          } else if (d->has_alpha) {
            initial_row_color_alpha(s, res, mask, l->opacity, affect, 1, d->bytes);
          } else {
            initial_row_color(s, res, mask, l->opacity, affect, 1, d->bytes);
          }
        } else {
          const guchar* r;
          int aa = 0, opacity = l->opacity, bytes2 = d->bytes;
          // The mode step picks the row to combine, through r, and the kind of combination,
          // through its result. Here x and y are image coordinates, unlike those of the first
          // layer's dissolve.
          const int type = layer_mode_apply_row(pix, s, &r, x, y, l->opacity, 1, l->mode, pb,
                                                d->bytes, 1, d->has_alpha, &aa);
          // Dissolve has already turned the opacity into alpha. Applying it again would count it
          // twice, and the row is one byte wider if the layer had no alpha.
          if (l->mode == DISSOLVE_MODE) {
            opacity = 255;
            if (!d->has_alpha) bytes2++;
          }
          combine_row(type, pix, r, res, mask, nullptr, opacity, affect, aa, 1, pb, bytes2);
        }
        // The result is built in res because pix is itself an input to the combination.
        memcpy(pix, res, pb);
      }
      for (size_t k = 0; k < channels.size(); k++) {
        KespChannel* c = channels[k];
        if (!KESP_DRAWABLE(c)->visible) continue;
        // The row length is W, so the model holds only for channels as large as the image.
        // random_stack makes them that size.
        const guchar* s = &cpx[k][size_t(y) * W + x];
        guchar res[4];
        // Channels act on all components, whatever im->visible says.
        static const int all[4] = {1, 1, 1, 1};
        // Without a visible layer the lowest visible channel starts the pixel, and then neither
        // its colour nor its opacity is used.
        if (first)
          initial_row_channel(s, res, 1, pb);
        else
          combine_row(c->show_masked ? COMBINE_COLOR_ALPHA_WITH_CHANNEL_MASK
                                     : COMBINE_COLOR_ALPHA_WITH_CHANNEL_SELECTION,
                      pix, s, res, nullptr, c->col, c->opacity, all, 0, 1, pb, 1);
        first = false;
        memcpy(pix, res, pb);
      }
    }
  return out;
}

// Fills the image with random layers and channels, including cases on the edge of the canvas or
// beyond it. A layer 10 wide at offset -40 ends at -30 and lies wholly outside. Coin gives 0 to 3,
// so a test for nonzero holds three times in four and a test for zero once in four.
void random_stack(std::mt19937& rng, KespImage* im, int nlayers, int nchannels) {
  std::uniform_int_distribution<int> Off(-40, W - 10), Size(10, 160), Mode(0, 17), Byte(0, 255),
      Coin(0, 3);
  const bool gray = im->base_type == GRAY;
  for (int i = 0; i < nlayers; i++) {
    const bool alpha = Coin(rng) != 0;
    const int type = gray ? (alpha ? GRAYA_GIMAGE : GRAY_GIMAGE) : (alpha ? RGBA_GIMAGE : RGB_GIMAGE);
    const int w = Size(rng), h = Size(rng);
    KespLayer* l = layer_new(im, w, h, type, "l", Coin(rng) ? Byte(rng) : 255,
                             Coin(rng) ? Mode(rng) : NORMAL_MODE);
    KespDrawable* d = KESP_DRAWABLE(l);
    d->offset_x = Off(rng);
    d->offset_y = Off(rng);
    d->visible = Coin(rng) != 0;
    write_all(d->tiles, random_bytes(rng, size_t(w) * h * d->bytes));
    if (Coin(rng) == 0) {
      layer_add_mask(l, layer_create_mask(l, WHITE_MASK));
      write_all(KESP_DRAWABLE(l->mask)->tiles, random_bytes(rng, size_t(w) * h));
      l->apply_mask = Coin(rng) != 0;
      l->show_mask = Coin(rng) == 0;
    }
    // The list is edited directly, so the reference it holds is taken here and the name is
    // registered by hand. Appending makes the first layer created the topmost.
    im->layers = g_slist_append(im->layers, layer_ref(l));
    drawable_names_added(im, KESP_DRAWABLE(l));
  }
  for (int i = 0; i < nchannels; i++) {
    const guchar col[3] = {static_cast<guchar>(Byte(rng)), static_cast<guchar>(Byte(rng)),
                           static_cast<guchar>(Byte(rng))};
    // Channels are made W by H because model_projection indexes them with that row length.
    KespChannel* c = channel_new(im, W, H, "c", Byte(rng), col);
    KESP_DRAWABLE(c)->visible = Coin(rng) != 0;
    c->show_masked = Coin(rng) & 1;
    write_all(KESP_DRAWABLE(c)->tiles, random_bytes(rng, size_t(W) * H));
    im->channels = g_slist_append(im->channels, channel_ref(c));
    drawable_names_added(im, KESP_DRAWABLE(c));
  }
}

Bytes projection_pixels(KespImage* im) { return read_all(kesp_image_projection(im)); }

// Index of the first differing byte, or -1.
long first_difference(const Bytes& a, const Bytes& b) {
  // The second sequence is read as far as the first one goes, so b must be at least as long as a.
  auto m = std::mismatch(a.begin(), a.end(), b.begin());
  return m.first == a.end() ? -1 : long(m.first - a.begin());
}

TEST_F(Projection, RandomStacksEqualTheModel) {
  // A fixed seed makes a failing round come out the same on the next run.
  std::mt19937 rng(12345);
  for (int round = 0; round < 12; round++) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    // Rounds 2, 5, 8 and 11 are gray and have two channels. The number of layers runs from 2 to 6.
    // Rounds 3, 7 and 11 hide component 1, which is green in the first two and alpha in round 11.
    KespImage* im = image(W, H, round % 3 == 2 ? GRAY : RGB);
    random_stack(rng, im, 2 + round % 5, round % 3);
    if (round % 4 == 3) im->visible[1] = FALSE;
    EXPECT_EQ(kesp_image_projection_bytes(im), im->base_type == GRAY ? 2 : 4);
    const Bytes got = projection_pixels(im);
    const Bytes want = model_projection(im);
    const long diff = first_difference(got, want);
    // Dividing the byte index by the pixel size gives the pixel number, counted row by row. Byte
    // 610 of a colour image is pixel 152, which is column 2 of row 1.
    EXPECT_EQ(diff, -1) << "pixel " << diff / (im->base_type == GRAY ? 2 : 4);
    // Built again over the whole area, nothing of the last build shows.
    kesp_image_construct(im, 0, 0, W, H);
    EXPECT_EQ(projection_pixels(im), want);
  }
}

TEST_F(Projection, ClearingIsSkippedOnlyUnderAnOverwritingLayer) {
  // A small layer under a canvas-covering opaque layer that does not
  // overwrite (half opacity, another mode, an applied soft mask): a rebuild
  // must not blend over what the previous build left.
  struct Case {
    const char* what;
    int opacity, mode;
    bool mask;
  } cases[] = {{"half opacity", 128, NORMAL_MODE, false},
               {"screen", 255, SCREEN_MODE, false},
               {"applied mask", 255, NORMAL_MODE, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KespImage* im = image(W, H, RGB);
    KespLayer* top = layer_new(im, W, H, RGB_GIMAGE, "top", c.opacity, c.mode);
    KespLayer* bottom = layer_new(im, 20, 20, RGBA_GIMAGE, "bottom", 255, NORMAL_MODE);
    kesp_drawable_fill(KESP_DRAWABLE(top), 200, 100, 50, 255);
    kesp_drawable_fill(KESP_DRAWABLE(bottom), 10, 20, 30, 255);
    if (c.mask) {
      layer_add_mask(top, layer_create_mask(top, WHITE_MASK));
      // A mask value of 128 lets about half of the top layer through, so what lies under it
      // matters although the layer is opaque.
      set_pixels(KESP_CHANNEL(top->mask), Bytes(size_t(W) * H, 128));
    }
    // add_layer puts a new layer below the earlier ones, so the top layer is added first.
    add_layer(im, top);
    add_layer(im, bottom);
    const Bytes want = model_projection(im);
    EXPECT_EQ(projection_pixels(im), want);
    // The expected pixels were computed once, before any build. Leftovers blended in by a rebuild
    // would move the result away from them, and a second rebuild adds to the drift.
    kesp_image_construct(im, 0, 0, W, H);
    kesp_image_construct(im, 0, 0, W, H);
    EXPECT_EQ(projection_pixels(im), want);
  }
  KespImage* im = image(W, H, RGB);
  KespLayer* top = layer_new(im, W, H, RGB_GIMAGE, "top", 128, NORMAL_MODE);
  KespLayer* bottom = layer_new(im, 20, 20, RGBA_GIMAGE, "bottom", 255, NORMAL_MODE);
  kesp_drawable_fill(KESP_DRAWABLE(top), 200, 100, 50, 255);
  kesp_drawable_fill(KESP_DRAWABLE(bottom), 10, 20, 30, 255);
  add_layer(im, top);
  add_layer(im, bottom);
  // An opaque Normal layer at full strength covers everything, hidden: clear.
  top->opacity = 255;
  kesp_image_construct(im, 0, 0, W, H);
  EXPECT_EQ(projection_pixels(im), model_projection(im));
  // ... but not where a hidden component keeps the bytes under it.
  im->visible[1] = FALSE;
  // With green hidden, the opaque layer leaves the green bytes alone, so old ones would stay if
  // the area were not cleared first.
  kesp_image_construct(im, 0, 0, W, H);
  kesp_image_construct(im, 0, 0, W, H);
  EXPECT_EQ(projection_pixels(im), model_projection(im));
  im->visible[1] = TRUE;
  KESP_DRAWABLE(top)->visible = FALSE;
  KESP_DRAWABLE(bottom)->visible = FALSE;
  kesp_image_construct(im, 0, 0, W, H);
  // With nothing visible a rebuild must leave transparent black and not the last picture.
  EXPECT_EQ(projection_pixels(im), Bytes(size_t(W) * H * 4, 0));
}

TEST_F(Projection, ShownMaskAppearsAsGray) {
  KespImage* im = image(W, H, RGB);
  KespLayer* l = add_layer(im, layer_new(im, W, H, RGB_GIMAGE, "l", 255, NORMAL_MODE));
  kesp_drawable_fill(KESP_DRAWABLE(l), 1, 2, 3, 255);
  layer_add_mask(l, layer_create_mask(l, WHITE_MASK));
  put_pixel(KESP_DRAWABLE(l->mask), 5, 6, {77});
  l->show_mask = TRUE;
  guchar* c = kesp_image_get_color_at(im, 5, 6);
  ASSERT_NE(c, nullptr);
  // The mask value 77 appears in all three colour bytes with full alpha, and nothing of the
  // layer's 1, 2, 3 shows. The buffer holds a fifth byte, 0 here, and is the caller's to free.
  EXPECT_EQ((Bytes{c[0], c[1], c[2], c[3], c[4]}), (Bytes{77, 77, 77, 255, 0}));
  g_free(c);
  // Column W is one past the right edge and row -1 is above the top. Both give null instead of a
  // colour.
  EXPECT_EQ(kesp_image_get_color_at(im, W, 0), nullptr);
  EXPECT_EQ(kesp_image_get_color_at(im, 0, -1), nullptr);
}

// A visible channel smaller than the image shows over its own extent only.
TEST_F(Projection, UndersizedChannelsShowOverTheirExtent) {
  KespImage* im = image(W, H, GRAY);
  KespLayer* l = add_layer(im, layer_new(im, W, H, GRAY_GIMAGE, "l", 255, 0));
  kesp_drawable_fill(KESP_DRAWABLE(l), 100, 100, 100, 255);
  const guchar red[3] = {255, 0, 0};
  KespChannel* c = add_channel(im, channel_new(im, 70, 40, "small", 255, red));
  // In this mode the channel tints where its value is high. It is filled with 255, so its whole
  // extent takes the tint.
  c->show_masked = FALSE;
  write_all(KESP_DRAWABLE(c)->tiles, Bytes(70 * 40, 255));
  const Bytes got = projection_pixels(im);
  EXPECT_NE((Bytes{got[0], got[1]}), (Bytes{100, 255}));  // tinted
  // Pixel (100, 50) lies right of and below the 70 by 40 channel. Its offset is (50 * 150 + 100) *
  // 2 = 15200.
  const size_t outside = (size_t(50) * W + 100) * 2;
  EXPECT_EQ((Bytes{got[outside], got[outside + 1]}), (Bytes{100, 255}));
}

TEST_F(Projection, IndexedLayersAboveTheFirstAreLeftOut) {
  KespImage* im = image(W, H, INDEXED);
  // Byte 3 is the red of colour 1, which the top layer uses throughout. If that layer were
  // projected, the pixel would read 90 in red instead of black.
  im->cmap[3] = 90;
  im->num_cols = 2;
  KespLayer* top = add_layer(im, layer_new(im, W, H, INDEXED_GIMAGE, "t", 255, 0));
  KespLayer* bottom = add_layer(im, layer_new(im, W, H, INDEXED_GIMAGE, "b", 255, 0));
  write_all(KESP_DRAWABLE(top)->tiles, Bytes(size_t(W) * H, 1));
  write_all(KESP_DRAWABLE(bottom)->tiles, Bytes(size_t(W) * H, 0));
  guchar* c = kesp_image_get_color_at(im, 3, 3);
  EXPECT_EQ((Bytes{c[0], c[1], c[2], c[3]}), (Bytes{0, 0, 0, 255}));
  g_free(c);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "Unable to project indexed image."));
  // The left-out layer does not cover anything: beside a smaller bottom
  // layer a rebuild shows nothing of the last build.
  layer_resize(bottom, 10, 10, 0, 0);
  kesp_image_construct(im, 0, 0, W, H);
  c = kesp_image_get_color_at(im, 50, 50);
  // The bottom layer now ends at 10, so (50, 50) is covered by the left-out layer alone and must
  // be fully transparent.
  EXPECT_EQ((Bytes{c[0], c[1], c[2], c[3]}), (Bytes{0, 0, 0, 0}));
  g_free(c);
}

TEST_F(Projection, RefreshRebuildsTheVisibleAreaAndInvalidatesTheRest) {
  KespImage* im = image(W, H, RGB);
  KespLayer* l = add_layer(im, layer_new(im, W, H, RGBA_GIMAGE, "l", 255, NORMAL_MODE));
  kesp_drawable_fill(KESP_DRAWABLE(l), 10, 10, 10, 255);
  // Reading the whole projection builds all of it with value 10. The fill that follows changes the
  // layer only, so the projection goes on holding 10 until an area is refreshed.
  const Bytes before = projection_pixels(im);
  kesp_drawable_fill(KESP_DRAWABLE(l), 90, 90, 90, 255);
  TileManager* proj = kesp_image_projection(im);
  // Area (10, 10)-(110, 30), of which only x < 64 is visible.
  kesp_image_invalidate(im, 10, 10, 100, 20, 0, 0, 64, H);
  // Looking at a tile this way does not build it, while reading a pixel through at() does. The
  // validity checks therefore come before the reads.
  EXPECT_FALSE(tile_is_valid(tile_manager_get_tile(proj, 70, 10, false, false)));
  EXPECT_TRUE(tile_is_valid(tile_manager_get_tile(proj, 10, 10, false, false)));
  auto at = [&](int x, int y) { return pixel_access::read_pixel(proj, x, y); };
  EXPECT_EQ(at(20, 20), (Bytes{90, 90, 90, 255}));  // rebuilt
  // This pixel shares a tile with (20, 20), yet only the part inside the area was rebuilt.
  EXPECT_EQ(at(5, 5), (Bytes{10, 10, 10, 255}));    // outside the area: as it was
  EXPECT_EQ(at(100, 20), (Bytes{90, 90, 90, 255}));  // invalid, so rebuilt when read
  EXPECT_EQ(at(140, 100), (Bytes{10, 10, 10, 255}));  // untouched tile
  (void)before;
  // Without rendering nothing inside the bounds is built.
  kesp_drawable_fill(KESP_DRAWABLE(l), 50, 50, 50, 255);
  kesp_image_invalidate_without_render(im, 0, 0, W, H, 0, 0, 64, 64);
  // Inside the 64 by 64 bounds the old value stays, since that part is neither built nor marked
  // invalid. Outside them the tile is invalid and is built from the new fill when it is read.
  EXPECT_EQ(at(5, 5), (Bytes{10, 10, 10, 255}));
  EXPECT_EQ(at(140, 100), (Bytes{50, 50, 50, 255}));
}

// ---- Compositing of edits ----

class Edits : public ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    im_ = image(W, H, RGB);
  }
  // A colour image made afresh for each test. Tests that need another type or size make their own
  // beside it.
  KespImage* im_;
};

TEST_F(Edits, IllegalCombinationsChangeNothing) {
  // Pairs a layer type with the bytes per pixel of a source. A gray layer takes 2 bytes, gray and
  // alpha, but refuses 3. An indexed layer with alpha takes 2 but refuses 1.
  struct Case {
    int dtype;
    int bytes;
    bool legal;
  } cases[] = {{RGB_GIMAGE, 3, true},      {RGB_GIMAGE, 1, false},    {RGBA_GIMAGE, 4, true},
               {GRAY_GIMAGE, 3, false},    {GRAY_GIMAGE, 2, true},    {GRAYA_GIMAGE, 4, false},
               {INDEXED_GIMAGE, 2, true},  {INDEXEDA_GIMAGE, 1, false}, {INDEXEDA_GIMAGE, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dtype << " <- " << c.bytes);
    KespLayer* l = add_layer(im_, layer_new(im_, 10, 10, c.dtype, "l", 255, 0));
    KespDrawable* d = KESP_DRAWABLE(l);
    const Bytes before = pixels(d);
    TileManager* src = tile_manager_new(10, 10, c.bytes);
    write_all(src, Bytes(100 * c.bytes, 200));
    PixelRegion pr;
    pixel_region_init(&pr, src, 0, 0, 10, 10, false);
    // Adding the layer may have left undo steps and messages. They are dropped so that the counts
    // below come from the two calls alone.
    undo_free(im_);
    log_.clear();
    kesp_image_apply_image(im_, d, &pr, TRUE, 255, NORMAL_MODE, nullptr, 0, 0);
    // The second call gets a freshly initialised region instead of whatever state the first one
    // left in pr.
    pixel_region_init(&pr, src, 0, 0, 10, 10, false);
    PixelRegion mpr;
    TileManager* m = tile_manager_new(10, 10, 1);
    write_all(m, Bytes(100, 255));
    pixel_region_init(&mpr, m, 0, 0, 10, 10, false);
    kesp_image_replace_image(im_, d, &pr, TRUE, 255, &mpr, 0, 0);
    const int messages = log_.count(G_LOG_LEVEL_MESSAGE);
    // Each refused call logs one message, so an illegal pair gives two: one from applying and one
    // from replacing.
    EXPECT_EQ(messages, c.legal ? 0 : 2);
    if (!c.legal) {
      EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "kesp_image_apply_image sent illegal parameters"));
      EXPECT_EQ(pixels(d), before);
      // The refusal has to come before the undo step is pushed, or undoing would find an empty
      // change.
      EXPECT_EQ(undo_levels(im_), UndoLevels{});
    } else {
      EXPECT_NE(pixels(d), before);
      EXPECT_EQ(undo_levels(im_), UndoLevels(2, undo_record(UNDO_IMAGE)));
    }
    tile_manager_destroy(src);
    tile_manager_destroy(m);
  }
}

// A layer at an offset, a soft selection in image coordinates, a source that
// reaches past the layer: every pixel against the per-pixel composite.
TEST_F(Edits, ApplyThroughTheSelectionWithModesAndOpacity) {
  std::mt19937 rng(77);
  struct Case {
    int type, mode, opacity;
    bool selection;
    // The source's place in layer coordinates, not image coordinates. At x = -7 the first seven
    // source columns fall off the layer's left edge.
    int x, y;
  } cases[] = {
      {RGBA_GIMAGE, NORMAL_MODE, 255, true, -7, 5},   {RGBA_GIMAGE, MULTIPLY_MODE, 180, true, 30, -9},
      {RGB_GIMAGE, SCREEN_MODE, 90, true, 50, 40},    {RGB_GIMAGE, REPLACE_MODE, 255, true, 0, 0},
      {RGBA_GIMAGE, ERASE_MODE, 200, false, 10, 10},  {RGBA_GIMAGE, BEHIND_MODE, 160, true, -30, -30},
      {GRAYA_GIMAGE, OVERLAY_MODE, 255, true, 20, 20}, {GRAY_GIMAGE, DIFFERENCE_MODE, 128, false, 60, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " mode " << c.mode);
    // This comparison relies on both colour types coming before the gray ones in the numbering.
    KespImage* im = image(W, H, c.type <= RGBA_GIMAGE ? RGB : GRAY);
    KespLayer* l = add_layer(im, layer_new(im, 80, 70, c.type, "l", 255, 0));
    KespDrawable* d = KESP_DRAWABLE(l);
    d->offset_x = 25;
    d->offset_y = 35;
    const Bytes old = random_bytes(rng, size_t(80) * 70 * d->bytes);
    write_all(d->tiles, old);
    Bytes sel(size_t(W) * H, 0);
    if (c.selection) {
      channel_combine_ellipse(im->selection_mask, ADD, 20, 30, 90, 80, TRUE);
      sel = pixels(im->selection_mask);
    }
    const int sb = d->has_alpha ? d->bytes : d->bytes + 1;  // sources carry alpha
    const int sw = 60, sh = 50;
    TileManager* src = tile_manager_new(sw, sh, sb);
    const Bytes sp = random_bytes(rng, size_t(sw) * sh * sb);
    write_all(src, sp);
    PixelRegion pr;
    pixel_region_init(&pr, src, 0, 0, sw, sh, false);
    undo_free(im);
    kesp_image_apply_image(im, d, &pr, TRUE, c.opacity, c.mode, nullptr, c.x, c.y);
    // The undo record covers the overlap only.
    const int x1 = std::clamp(c.x, 0, 80), y1 = std::clamp(c.y, 0, 70);
    // In the first case the source is 60 wide at x = -7, so the overlap runs from 0 up to but not
    // including 53. In the third, at x = 50, the sum 110 is cut to the layer's width of 80.
    const int x2 = std::clamp(c.x + sw, 0, 80), y2 = std::clamp(c.y + sh, 0, 70);
    ASSERT_EQ(undo_levels(im), UndoLevels{undo_record(UNDO_IMAGE)});
    // The newest undo step is at the head of the stack, and its data holds the rectangle that was
    // saved.
    const auto* kept = static_cast<ImageUndoData*>(static_cast<KespUndo*>(im->undo_stack->data)->data);
    EXPECT_EQ((std::vector<int>{kept->x1, kept->y1, kept->x2, kept->y2}),
              (std::vector<int>{x1, y1, x2, y2}));
    const Bytes got = pixels(d);
    int active[4];
    kesp_image_get_active_channels(im, d, active);
    for (int y = 0; y < 70; y++)
      for (int x = 0; x < 80; x++) {
        const guchar* o = &old[(size_t(y) * 80 + x) * d->bytes];
        const guchar* g = &got[(size_t(y) * 80 + x) * d->bytes];
        const bool inside = x >= x1 && x < x2 && y >= y1 && y < y2;
        // Outside the overlap no byte of the layer may change.
        if (!inside) {
          ASSERT_TRUE(std::equal(o, o + d->bytes, g)) << x << "," << y;
          continue;
        }
        const guchar* s = &sp[(size_t(y - c.y) * sw + (x - c.x)) * sb];
        // The selection is in image coordinates, so the layer's offset of (25, 35) is added: layer
        // pixel (0, 0) looks up (25, 35). Without a selection the combination gets a null mask,
        // and this value goes unused.
        const guchar m = c.selection ? sel[size_t(y + 35) * W + (x + 25)] : 255;
        const guchar* r;
        int aa = 0;
        // The modes are given layer coordinates here. The source carries alpha in all cases, hence
        // the fixed 1 for it.
        const int type = layer_mode_apply_row(o, s, &r, x, y, c.opacity, 1, c.mode, d->bytes, sb,
                                              d->has_alpha, 1, &aa);
        guchar want[4];
        combine_row(type, o, r, want, c.selection ? &m : nullptr, nullptr,
                    c.opacity, active, aa, 1, d->bytes, sb);
        ASSERT_TRUE(std::equal(want, want + d->bytes, g)) << x << "," << y;
      }
    tile_manager_destroy(src);
  }
}

TEST_F(Edits, ReplaceOutsideTheSelectionLeavesPixels) {
  KespLayer* l = add_layer(im_, layer_new(im_, W, H, RGB_GIMAGE, "l", 255, 0));
  KespDrawable* d = KESP_DRAWABLE(l);
  kesp_drawable_fill(d, 1, 2, 3, 255);
  // The rectangle is given as a corner and a size, so it covers x from 10 to 39 and y from 20 to
  // 59. The checks below take its two extreme pixels and the columns just outside, 9 and 40.
  channel_combine_rect(im_->selection_mask, ADD, 10, 20, 30, 40);
  TileManager* src = tile_manager_new(W, H, 4);
  // An opaque source as large as the image. It covers the whole layer, so only the selection can
  // hold it back.
  write_all(src, [] {
    Bytes b;
    for (int i = 0; i < W * H; i++) b.insert(b.end(), {200, 201, 202, 255});
    return b;
  }());
  PixelRegion pr;
  pixel_region_init(&pr, src, 0, 0, W, H, false);
  kesp_image_apply_image(im_, d, &pr, FALSE, 255, REPLACE_MODE, nullptr, 0, 0);
  EXPECT_EQ(pixel_at(d, 10, 20), (Bytes{200, 201, 202}));
  EXPECT_EQ(pixel_at(d, 39, 59), (Bytes{200, 201, 202}));
  EXPECT_EQ(pixel_at(d, 9, 20), (Bytes{1, 2, 3}));
  EXPECT_EQ(pixel_at(d, 40, 59), (Bytes{1, 2, 3}));
  tile_manager_destroy(src);
}

// Replacing through a mask region M of src2's size, with src2 clipped on the
// left and top: M must be clipped along.
TEST_F(Edits, ReplaceKeepsTheMaskAlignedAfterClipping) {
  std::mt19937 rng(5);
  for (bool selection : {false, true}) {
    SCOPED_TRACE(selection);
    KespImage* im = image(W, H, RGB);
    KespLayer* l = add_layer(im, layer_new(im, 60, 50, RGBA_GIMAGE, "l", 255, 0));
    KespDrawable* d = KESP_DRAWABLE(l);
    d->offset_x = 40;
    d->offset_y = 30;
    const Bytes old = random_bytes(rng, size_t(60) * 50 * 4);
    write_all(d->tiles, old);
    // Without a selection the loop takes the mask value alone, so the filling of 255 is not used.
    Bytes sel(size_t(W) * H, 255);
    if (selection) {
      channel_combine_ellipse(im->selection_mask, ADD, 30, 20, 70, 60, TRUE);
      sel = pixels(im->selection_mask);
    }
    // The negative position cuts 15 columns and 10 rows off the source. Layer pixel (0, 0) gets
    // source pixel (15, 10), whose mask value is 15 * 6 = 90. A mask left unclipped would give 0
    // there.
    const int sw = 40, sh = 30, sx = -15, sy = -10;
    TileManager* src = tile_manager_new(sw, sh, 4);
    const Bytes sp = random_bytes(rng, size_t(sw) * sh * 4);
    write_all(src, sp);
    TileManager* mtm = tile_manager_new(sw, sh, 1);
    Bytes mp(size_t(sw) * sh);
    for (int y = 0; y < sh; y++)
      for (int x = 0; x < sw; x++) mp[y * sw + x] = static_cast<guchar>(x * 6);  // a ramp
    write_all(mtm, mp);
    PixelRegion pr, mpr;
    pixel_region_init(&pr, src, 0, 0, sw, sh, false);
    pixel_region_init(&mpr, mtm, 0, 0, sw, sh, false);
    undo_free(im);
    kesp_image_replace_image(im, d, &pr, TRUE, 230, &mpr, sx, sy);
    EXPECT_EQ(undo_levels(im), UndoLevels{undo_record(UNDO_IMAGE)});
    const Bytes got = pixels(d);
    const int all[4] = {1, 1, 1, 1};
    for (int y = 0; y < 50; y++)
      for (int x = 0; x < 60; x++) {
        const guchar* o = &old[(size_t(y) * 60 + x) * 4];
        const guchar* g = &got[(size_t(y) * 60 + x) * 4];
        // Both are zero or more, since sx and sy are negative, so only the far ends need a test.
        // The overlap is 25 by 20 pixels.
        const int u = x - sx, v = y - sy;
        if (u >= sw || v >= sh) {
          ASSERT_TRUE(std::equal(o, o + 4, g)) << x << "," << y;
          continue;
        }
        guchar m = mp[v * sw + u];
        guchar s = sel[size_t(y + 30) * W + (x + 40)];
        // With a selection the two coverages are multiplied: a selection value of 128 and a mask
        // value of 90 give about 45. Otherwise the mask stands alone.
        if (selection) apply_mask_to_alpha_row(&s, &m, 255, 1, 1);
        else s = m;
        guchar want[4];
        replace_pixels(o, &sp[(size_t(v) * sw + u) * 4], want, &s, 1, 230, all, 4, 4);
        ASSERT_TRUE(std::equal(want, want + 4, g)) << x << "," << y;
      }
    tile_manager_destroy(src);
    tile_manager_destroy(mtm);
  }
}

TEST_F(Edits, ActiveComponents) {
  KespLayer* l = add_layer(im_, layer_new(im_, 4, 4, RGBA_GIMAGE, "l", 255, 0));
  int a[4];
  kesp_image_get_active_channels(im_, KESP_DRAWABLE(l), a);
  EXPECT_EQ((std::vector<int>(a, a + 4)), (std::vector<int>{1, 1, 1, 1}));
  l->preserve_trans = TRUE;
  im_->active[0] = FALSE;
  kesp_image_get_active_channels(im_, KESP_DRAWABLE(l), a);
  // Entry 0 is off through im_->active, and preserve_trans switches off the layer's last
  // component, its alpha.
  EXPECT_EQ((std::vector<int>(a, a + 4)), (std::vector<int>{0, 1, 1, 0}));
  kesp_image_get_active_channels(im_, KESP_DRAWABLE(im_->selection_mask), a);
  // A channel has a single byte, and the entry after it, index 1, is switched off. The layer's
  // preserve_trans has no bearing here, so the last entry is on again.
  EXPECT_EQ((std::vector<int>(a, a + 4)), (std::vector<int>{0, 0, 1, 1}));
  // Painting with preserved transparency keeps the alpha.
  kesp_drawable_fill(KESP_DRAWABLE(l), 0, 0, 0, 100);
  // All colours are active again, so the preserved alpha is the only thing held back. The source
  // is opaque, and a write to alpha would turn 100 into 255.
  im_->active[0] = TRUE;
  TileManager* src = tile_manager_new(4, 4, 4);
  write_all(src, Bytes(64, 255));
  PixelRegion pr;
  pixel_region_init(&pr, src, 0, 0, 4, 4, false);
  kesp_image_apply_image(im_, KESP_DRAWABLE(l), &pr, FALSE, 255, NORMAL_MODE, nullptr, 0, 0);
  EXPECT_EQ(pixel_at(KESP_DRAWABLE(l), 1, 1)[3], 100);
  tile_manager_destroy(src);
}

TEST_F(Edits, ColourConversion) {
  KespImage* gray = image(4, 4, GRAY);
  KespLayer* gl = add_layer(gray, layer_new(gray, 4, 4, GRAY_GIMAGE, "g", 255, 0));
  KespImage* indexed = image(4, 4, INDEXED);
  const guchar cmap[9] = {0, 0, 0, 255, 0, 0, 0, 0, 255};
  memcpy(indexed->cmap, cmap, 9);
  indexed->num_cols = 3;
  // Source type 0 is three colour bytes and type 1 a single gray byte. The length of want sets how
  // many bytes are compared.
  struct Case {
    KespImage* image;
    KespDrawable* drawable;
    Bytes src;
    int source_type;
    Bytes want;
  } cases[] = {
      {gray, KESP_DRAWABLE(gl), {255, 255, 255}, 0, {255}},
      {gray, KESP_DRAWABLE(gl), {10, 20, 30}, 0, {18}},
      {gray, nullptr, {10, 20, 30}, 0, {18}},
      {gray, KESP_DRAWABLE(gl), {66}, 1, {66}},
      {im_, nullptr, {66}, 1, {66, 66, 66}},
      {indexed, nullptr, {240, 10, 10}, 0, {1}},
      {indexed, nullptr, {30}, 1, {0}},
      {im_, nullptr, {1, 2, 3}, 2, {9, 9, 9}},  // unknown source type: nothing
  };
  for (const Case& c : cases) {
    // The output starts as 9 in all bytes, so an untouched buffer can be told from a written one.
    // Colour 10, 20, 30 becomes gray 18: 0.30 * 10 + 0.59 * 20 + 0.11 * 30 is 18.1. In the indexed
    // image 240, 10, 10 finds the nearest entry, red at index 1, and gray 30 finds black at index
    // 0.
    Bytes out(c.want.size(), 9);
    kesp_image_transform_color(c.image, c.drawable, c.src.data(), out.data(), c.source_type);
    EXPECT_EQ(out, c.want);
  }
  guchar rgb[3] = {0, 0, 0};
  const guchar idx = 2;
  // Index 2 reads bytes 6 to 8 of the colour map, which hold blue.
  kesp_image_get_color(indexed, INDEXED_GIMAGE, rgb, &idx);
  EXPECT_EQ((Bytes{rgb[0], rgb[1], rgb[2]}), (Bytes{0, 0, 255}));
  const guchar fg[3] = {10, 20, 30}, bg[3] = {255, 255, 255};
  kesp_service_set_palette(fg, bg);
  guchar px[4] = {0, 0, 0, 0};
  kesp_image_get_foreground(gray, KESP_DRAWABLE(gl), px);
  EXPECT_EQ(px[0], 18);
  kesp_image_get_background(im_, nullptr, px);
  // Only three bytes are written for a colour image without a drawable, so the fourth keeps its 0.
  EXPECT_EQ((Bytes{px[0], px[1], px[2], px[3]}), (Bytes{255, 255, 255, 0}));
}

TEST_F(Edits, CompositePreviewIsCachedPerSlot) {
  KespImage* im = image(100, 80, RGB);
  KespLayer* l = add_layer(im, layer_new(im, 100, 80, RGB_GIMAGE, "l", 255, 0));
  kesp_drawable_fill(KESP_DRAWABLE(l), 40, 50, 60, 255);
  KespLayer* half = add_layer(im, layer_new(im, 50, 80, RGBA_GIMAGE, "h", 255, 0));
  kesp_drawable_fill(KESP_DRAWABLE(half), 200, 0, 0, 255);
  // The narrow layer was added second and so lies below. Reversing the list brings it to the top,
  // where it covers the left half.
  im->layers = g_slist_reverse(im->layers);  // the half layer on top
  TempBuf* red = kesp_image_composite_preview(im, RED_CHANNEL, 50, 40);
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(red->bytes, 4);
  const guchar* p = temp_buf_data(red);
  EXPECT_EQ((Bytes{p[0], p[1], p[2], p[3]}), (Bytes{200, 0, 0, 255}));
  // The preview is half the image's size, so the narrow layer fills columns 0 to 24. Column 49,
  // the last of the first row, shows the layer below.
  p += (49) * 4;
  EXPECT_EQ((Bytes{p[0], p[1], p[2], p[3]}), (Bytes{40, 50, 60, 255}));
  // Building for another slot may replace the buffer, so neither red nor p is used after this
  // call.
  TempBuf* blue = kesp_image_composite_preview(im, BLUE_CHANNEL, 50, 40);
  EXPECT_TRUE(kesp_image_preview_valid(im, BLUE_CHANNEL));
  EXPECT_TRUE(kesp_image_preview_valid(im, RED_CHANNEL));
  EXPECT_FALSE(kesp_image_preview_valid(im, GREEN_CHANNEL));
  // The slots have separate valid flags but share one buffer: asking for red now returns what was
  // built for blue.
  EXPECT_EQ(kesp_image_composite_preview(im, RED_CHANNEL, 50, 40), blue);
  EXPECT_EQ(kesp_image_composite_preview(im, BLUE_CHANNEL, 50, 40), blue);
  // 5 names no slot, and the answer is null.
  EXPECT_EQ(kesp_image_composite_preview(im, 5, 50, 40), nullptr);
  kesp_image_invalidate_preview(im);
  EXPECT_FALSE(kesp_image_preview_valid(im, RED_CHANNEL));
  // This slot reports a valid preview although none was requested for it and the previews have
  // just been invalidated.
  EXPECT_TRUE(kesp_image_preview_valid(im, AUXILLARY_CHANNEL));
}

}  // namespace
