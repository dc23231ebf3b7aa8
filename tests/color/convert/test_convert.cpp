// Whole-image conversions: every layer re-typed with its alpha, masks and
// channels untouched, one undo step that gives back the image byte for
// byte and the colour map it indexed; the gray formula; the custom palette
// checked when it is used and found again by name in a list read anew;
// every floating selection the editor makes through every conversion.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/settings.h"
#include "color/convert/convert.h"
#include "color/convert/quantize.h"
#include "resources/palettes.h"
#include "tests/model/undo_snapshot.h"
#include "tests/support/floating_selections.h"
#include "tests/support/pixel_access.h"

namespace {

using namespace undo_snapshot;

class Convert : public UndoTest {
 protected:
  void TearDown() override {
    palettes_free();
    convert_set_custom_palette(nullptr);
    UndoTest::TearDown();
  }

  // Two layers (the top one RGBA with a mask), a channel, a selection and
  // a floating selection over the bottom layer.
  KespImage* layered(int base_type) {
    const bool gray = base_type == GRAY;
    KespImage* im = image(40, 30, base_type);
    KespLayer* bottom = new_layer(im, 40, 30, gray ? GRAY_GIMAGE : RGB_GIMAGE,
                                  gray ? Bytes{90} : Bytes{200, 100, 50}, "bottom");
    kesp_image_add_layer(im, bottom, 0);
    fill_rect(KESP_DRAWABLE(bottom), 5, 5, 10, 10, gray ? Bytes{7} : Bytes{7, 8, 9});
    KespLayer* top = new_layer(im, 20, 10, gray ? GRAYA_GIMAGE : RGBA_GIMAGE,
                               gray ? Bytes{240, 200} : Bytes{10, 250, 130, 200}, "top");
    KESP_DRAWABLE(top)->offset_x = 12;
    kesp_image_add_layer(im, top, 0);
    fill_rect(KESP_DRAWABLE(top), 0, 0, 5, 10, gray ? Bytes{30, 60} : Bytes{255, 255, 255, 60});
    KespLayerMask* mask = layer_add_mask(top, layer_create_mask(top, WHITE_MASK));
    fill_rect(KESP_DRAWABLE(mask), 0, 0, 4, 4, {33});
    KespChannel* ch = channel_new(im, 40, 30, "chan", 128, nullptr);
    kesp_image_add_channel(im, ch, 0);
    fill_rect(KESP_DRAWABLE(ch), 1, 1, 3, 3, {77});
    channel_combine_rect(im->selection_mask, ADD, 2, 2, 6, 6);

    KespLayer* f = new_layer(im, 8, 8, gray ? GRAYA_GIMAGE : RGBA_GIMAGE,
                             gray ? Bytes{150, 255} : Bytes{0, 0, 255, 255}, "float");
    KESP_DRAWABLE(f)->offset_x = 20;
    KESP_DRAWABLE(f)->offset_y = 18;
    floating_sel_attach(f, KESP_DRAWABLE(bottom));
    undo_free(im);
    return im;
  }

  static std::vector<int> layer_types(KespImage* im) {
    std::vector<int> out;
    for (GSList* l = im->layers; l; l = l->next) out.push_back(KESP_DRAWABLE(l->data)->type);
    return out;
  }

  static std::string cmap_of(KespImage* im) {
    if (!im->cmap) return "none " + std::to_string(im->num_cols);
    return std::string(reinterpret_cast<const char*>(im->cmap), COLORMAP_SIZE) + " " +
           std::to_string(im->num_cols);
  }
};

TEST_F(Convert, EveryPathIsOneUndoStep) {
  struct Step {
    int from, to;
    std::vector<int> types;  // float, top, bottom
  } steps[] = {
      {RGB, GRAY, {GRAYA_GIMAGE, GRAYA_GIMAGE, GRAY_GIMAGE}},
      {RGB, INDEXED, {INDEXEDA_GIMAGE, INDEXEDA_GIMAGE, INDEXED_GIMAGE}},
      {GRAY, RGB, {RGBA_GIMAGE, RGBA_GIMAGE, RGB_GIMAGE}},
      {GRAY, INDEXED, {INDEXEDA_GIMAGE, INDEXEDA_GIMAGE, INDEXED_GIMAGE}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.from) + " to " + std::to_string(s.to));
    KespImage* im = layered(s.from);
    const std::string before = snapshot(im), map_before = cmap_of(im);
    KespChannel* ch = KESP_CHANNEL(im->channels->data);
    KespLayerMask* mask = KESP_LAYER(im->layers->next->data)->mask;
    const Bytes ch_px = pixel_access::read_all(KESP_DRAWABLE(ch)->tiles);
    const Bytes mask_px = pixel_access::read_all(KESP_DRAWABLE(mask)->tiles);

    ASSERT_TRUE(convert_image(im, s.to, 256, TRUE, MAKE_PALETTE));
    EXPECT_EQ(im->base_type, s.to);
    EXPECT_EQ(layer_types(im), s.types);
    EXPECT_EQ(KESP_LAYER(im->layers->data), im->floating_sel);
    EXPECT_EQ(pixel_access::read_all(KESP_DRAWABLE(ch)->tiles), ch_px);
    EXPECT_EQ(pixel_access::read_all(KESP_DRAWABLE(mask)->tiles), mask_px);
    EXPECT_EQ(KESP_LAYER(im->layers->next->data)->mask, mask);
    const std::string after = snapshot(im), map_after = cmap_of(im);

    ASSERT_TRUE(undo_pop(im));
    EXPECT_FALSE(undo_pop(im)) << "more than one step";
    EXPECT_TRUE(same(snapshot(im), before));
    EXPECT_EQ(cmap_of(im), map_before);
    ASSERT_TRUE(undo_redo(im));
    EXPECT_TRUE(same(snapshot(im), after));
    EXPECT_EQ(cmap_of(im), map_after);
  }
}

// What a drawable shows, pixel by pixel, as red, green, blue and alpha
// (gray repeated, indices through the image's colour map, 255 without
// alpha).
std::vector<std::array<int, 4>> shown(KespImage* im, KespDrawable* d) {
  const Bytes px = pixel_access::read_all(d->tiles);
  const int bytes = d->bytes, kind = d->type / 2;
  const bool alpha = d->has_alpha;
  std::vector<std::array<int, 4>> out;
  for (size_t i = 0; i < px.size(); i += size_t(bytes)) {
    const guchar* p = &px[i];
    std::array<int, 4> c = {p[0], p[0], p[0], alpha ? p[bytes - 1] : 255};
    if (kind == RGB) c = {p[0], p[1], p[2], c[3]};
    if (kind == INDEXED) c = {im->cmap[p[0] * 3], im->cmap[p[0] * 3 + 1], im->cmap[p[0] * 3 + 2], c[3]};
    out.push_back(c);
  }
  return out;
}

// Every floating selection the editor makes (each type it can have in each
// image type, over a layer, a layer with alpha, a channel and a layer mask,
// attached or pasted) through each conversion of its image: the float is
// read by its own type, stays a float of what it floated on that suits it,
// the conversion is one undo step, and once anchored what it floats on
// shows what it showed before, converted. Gray floats over a channel or a
// mask stay gray and show exactly the same. The conversion's own rounding
// and the compositing's are allowed for: gray levels within 2, and an
// indexed float shows a pixel fully or not at all, so under a float that is
// indexed before or after only its opaque and its transparent pixels are
// compared.
TEST_F(Convert, EveryFloatingSelectionIsConvertedByItsOwnType) {
  using floating_cases::Case;
  static const char* const bases[] = {"RGB", "GRAY", "INDEXED"};
  for (const Case& c : floating_cases::all()) {
    for (int to : {RGB, GRAY, INDEXED}) {
      if (to == c.base) continue;
      SCOPED_TRACE(floating_cases::name(c) + " to " + bases[to]);
      KespImage* before = image(40, 30, c.base);
      KespLayer* anchored = floating_cases::build(before, c);
      ASSERT_TRUE(anchored);
      KespDrawable* under_before = anchored->fs.drawable;
      floating_sel_anchor(anchored);
      const auto expected = shown(before, under_before);

      KespImage* im = image(40, 30, c.base);
      KespLayer* f = floating_cases::build(im, c);
      ASSERT_TRUE(f);
      undo_free(im);
      KespDrawable* under = f->fs.drawable;
      const bool kept = KESP_IS_CHANNEL(under) && KESP_DRAWABLE(f)->type == GRAYA_GIMAGE;
      const bool alpha = KESP_DRAWABLE(f)->has_alpha;
      const Bytes float_alpha = pixel_access::read_all(KESP_DRAWABLE(f)->tiles);
      const int float_bytes = KESP_DRAWABLE(f)->bytes, float_kind = KESP_DRAWABLE(f)->type / 2;
      const std::string snap = snapshot(im);

      ASSERT_TRUE(convert_image(im, to, 256, FALSE, MAKE_PALETTE));
      EXPECT_EQ(im->floating_sel, f);
      EXPECT_EQ(f->fs.drawable, under);
      const int type = kept ? GRAYA_GIMAGE : to * 2 + (alpha ? 1 : 0);
      EXPECT_EQ(KESP_DRAWABLE(f)->type, type);
      EXPECT_EQ(KESP_DRAWABLE(f)->bytes, (type / 2 == RGB ? 3 : 1) + (alpha ? 1 : 0));
      EXPECT_TRUE(floating_sel_suits(f, under));
      const std::string converted = snapshot(im);
      ASSERT_TRUE(undo_pop(im));
      EXPECT_FALSE(undo_pop(im)) << "more than one step";
      EXPECT_TRUE(same(snapshot(im), snap));
      ASSERT_TRUE(undo_redo(im));
      EXPECT_TRUE(same(snapshot(im), converted));

      floating_sel_anchor(f);
      const auto after = shown(im, under);
      ASSERT_EQ(after.size(), expected.size());
      // Gray levels of colours shown on a gray drawable: the gray of the
      // colour shown before.
      const bool gray = under->type / 2 == GRAY;
      const int tolerance = kept ? 0 : 2;
      int differ = 0;
      for (size_t i = 0; i < after.size(); i++) {
        const int x = int(i) % under->width + under->offset_x - KESP_DRAWABLE(f)->offset_x;
        const int y = int(i) / under->width + under->offset_y - KESP_DRAWABLE(f)->offset_y;
        const bool on_float = x >= 0 && y >= 0 && x < KESP_DRAWABLE(f)->width && y < KESP_DRAWABLE(f)->height;
        if (on_float && alpha && (type / 2 == INDEXED || float_kind == INDEXED)) {
          const int a = float_alpha[(size_t(y) * KESP_DRAWABLE(f)->width + x) * float_bytes + float_bytes - 1];
          if (a != 0 && a != 255) continue;
        }
        std::array<int, 4> want = expected[i];
        if (gray && under_before->type / 2 != GRAY)
          want[0] = want[1] = want[2] = convert_gray_value(want[0], want[1], want[2]);
        if (under->type / 2 == INDEXED && under->has_alpha) want[3] = want[3] >= 128 ? 255 : 0;
        bool ok = true;
        for (int k = 0; k < 4; k++) ok = ok && std::abs(after[i][k] - want[k]) <= tolerance;
        if (!ok && differ++ < 3)
          ADD_FAILURE() << "pixel " << i << ": " << ::testing::PrintToString(after[i]) << " for "
                        << ::testing::PrintToString(want);
      }
      EXPECT_EQ(differ, 0);
      close(before);
      close(im);
    }
  }
}

TEST_F(Convert, IndexedBackToRgbAndGray) {
  KespImage* im = layered(RGB);
  const std::string rgb = snapshot(im);
  // At most 256 colours: the exact path, so RGB comes back unchanged.
  ASSERT_TRUE(convert_image(im, INDEXED, 256, TRUE, MAKE_PALETTE));
  const std::string indexed = snapshot(im);
  ASSERT_TRUE(convert_image(im, RGB, 0, 0, 0));
  EXPECT_EQ(layer_types(im), (std::vector<int>{RGBA_GIMAGE, RGBA_GIMAGE, RGB_GIMAGE}));
  // Pixels of alpha below 128 become transparent in INDEXED; the rest is
  // the same colour again.
  KespDrawable* bottom = KESP_DRAWABLE(im->layers->next->next->data);
  EXPECT_EQ(get(bottom, 0, 0), (Bytes{200, 100, 50}));
  EXPECT_EQ(get(bottom, 6, 6), (Bytes{7, 8, 9}));
  KespDrawable* top = KESP_DRAWABLE(im->layers->next->data);
  EXPECT_EQ(get(top, 10, 5), (Bytes{10, 250, 130, 255}));
  EXPECT_EQ(get(top, 0, 0)[3], 0);
  ASSERT_TRUE(undo_pop(im));
  EXPECT_TRUE(same(snapshot(im), indexed));
  ASSERT_TRUE(convert_image(im, GRAY, 0, 0, 0));
  EXPECT_EQ(get(bottom, 0, 0), (Bytes{convert_gray_value(200, 100, 50)}));
  ASSERT_TRUE(undo_pop(im));
  ASSERT_TRUE(undo_pop(im));
  EXPECT_TRUE(same(snapshot(im), rgb));
}

TEST_F(Convert, GrayFormulaTruncates) {
  struct {
    int r, g, b, gray;
  } table[] = {{255, 255, 255, 255}, {0, 0, 0, 0},     {255, 0, 0, 76},   {0, 255, 0, 150},
               {0, 0, 255, 28},      {100, 150, 200, 140}, {1, 1, 1, 1}, {128, 128, 128, 128}};
  KespImage* im = image(int(std::size(table)), 1, RGB);
  KespLayer* l = new_layer(im, int(std::size(table)), 1, RGB_GIMAGE, {0, 0, 0});
  kesp_image_add_layer(im, l, 0);
  for (int i = 0; i < int(std::size(table)); i++)
    pixel_access::write_pixel(KESP_DRAWABLE(l)->tiles, i, 0,
                              {guchar(table[i].r), guchar(table[i].g), guchar(table[i].b)});
  ASSERT_TRUE(convert_image(im, GRAY, 0, 0, 0));
  for (int i = 0; i < int(std::size(table)); i++)
    EXPECT_EQ(get(KESP_DRAWABLE(l), i, 0)[0], table[i].gray) << i;
}

TEST_F(Convert, UndoGivesBackTheColourMapItIndexed) {
  // INDEXED with map A, to RGB, to INDEXED with map B: two undos bring map
  // A and its count back with the layers that index it.
  KespImage* im = layered(RGB);
  ASSERT_TRUE(convert_image(im, INDEXED, 0, FALSE, WEB_PALETTE));
  const std::string map_a = cmap_of(im), indexed = snapshot(im);
  EXPECT_EQ(im->num_cols, 216);
  ASSERT_TRUE(convert_image(im, RGB, 0, 0, 0));
  ASSERT_TRUE(convert_image(im, INDEXED, 0, FALSE, MONO_PALETTE));
  EXPECT_EQ(im->num_cols, 2);
  ASSERT_TRUE(undo_pop(im));
  EXPECT_EQ(im->base_type, RGB);
  ASSERT_TRUE(undo_pop(im));
  EXPECT_EQ(cmap_of(im), map_a);
  EXPECT_TRUE(same(snapshot(im), indexed));
  // And forward again.
  ASSERT_TRUE(undo_redo(im));
  ASSERT_TRUE(undo_redo(im));
  EXPECT_EQ(im->num_cols, 2);
}

TEST_F(Convert, GrayAt256IsNotDithered) {
  KespImage* im = image(64, 1, GRAY);
  KespLayer* l = new_layer(im, 64, 1, GRAY_GIMAGE, {0});
  kesp_image_add_layer(im, l, 0);
  for (int x = 0; x < 64; x++) pixel_access::write_pixel(KESP_DRAWABLE(l)->tiles, x, 0, {guchar(x * 4)});
  ASSERT_TRUE(convert_image(im, INDEXED, 256, TRUE, MAKE_PALETTE));
  ASSERT_EQ(im->num_cols, 64);
  for (int x = 0; x < 64; x++) EXPECT_EQ(im->cmap[get(KESP_DRAWABLE(l), x, 0)[0] * 3], x * 4);
}

TEST_F(Convert, RefusedRequestsChangeNothing) {
  KespImage* im = layered(RGB);
  const std::string before = snapshot(im);
  {
    LogCapture log;
    EXPECT_FALSE(convert_image(im, RGB, 0, 0, 0));
    EXPECT_FALSE(convert_image(im, INDEXED, 0, TRUE, MAKE_PALETTE));
    EXPECT_FALSE(convert_image(im, INDEXED, 257, TRUE, MAKE_PALETTE));
    EXPECT_FALSE(convert_image(im, INDEXED, 16, TRUE, 5));
    EXPECT_EQ(log.count(G_LOG_LEVEL_CRITICAL), 4);
  }
  EXPECT_TRUE(same(snapshot(im), before));
  EXPECT_FALSE(undo_pop(im));
  convert_to_rgb(im);  // already RGB: nothing
  EXPECT_FALSE(undo_pop(im));
}

TEST_F(Convert, CustomPalettesThatCannotServeAreRefused) {
  KespImage* im = layered(RGB);
  const std::string before = snapshot(im);
  auto palette = [](const char* name, int n) {
    Palette* p = g_new0(Palette, 1);
    p->name = g_strdup(name);
    for (int i = 0; i < n; i++) palette_add_color(p, nullptr, i % 256, i / 256, 0);
    palettes_list = palette_list_insert(palettes_list, p, 0);
    return p;
  };
  struct {
    const char* what;
    Palette* chosen;
    const char* message;
  } cases[] = {
      {"none chosen", nullptr, "No custom palette has been chosen"},
      {"empty", palette("Empty", 0), "has no colors"},
      {"too large", palette("Large", 257), "has 257 colors"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    convert_set_custom_palette(c.chosen);
    LogCapture log;
    EXPECT_FALSE(convert_image(im, INDEXED, 0, TRUE, CUSTOM_PALETTE));
    EXPECT_TRUE(log.contains(G_LOG_LEVEL_MESSAGE, c.message));
    EXPECT_TRUE(same(snapshot(im), before));
    EXPECT_FALSE(undo_pop(im));
  }
  // A chosen palette that has grown to 256 colours still serves.
  Palette* full = palette("Full", 255);
  convert_set_custom_palette(full);
  palette_add_color(full, nullptr, 1, 2, 3);
  EXPECT_TRUE(convert_image(im, INDEXED, 0, TRUE, CUSTOM_PALETTE));
  EXPECT_EQ(im->num_cols, 256);
}

TEST_F(Convert, TheCustomChoiceIsFoundAgainAfterTheListIsReadAnew) {
  const std::string file = dir_.file("Mine");
  ASSERT_TRUE(write_file(file, "KESP Palette\n255 0 0 red\n0 0 255 blue\n"));
  g_free(palette_path);
  palette_path = g_strdup(dir_.path().c_str());
  palettes_load(FALSE);
  ASSERT_EQ(g_slist_length(palettes_list), 1u);
  convert_set_custom_palette(static_cast<Palette*>(palettes_list->data));

  // Read anew: the palette the choice was made from is freed, and the file
  // now holds three colours.
  palettes_free();
  ASSERT_TRUE(write_file(file, "KESP Palette\n255 0 0 red\n0 0 255 blue\n0 255 0 green\n"));
  palettes_load(FALSE);
  ASSERT_NE(convert_custom_palette(), nullptr);
  EXPECT_EQ(convert_custom_palette(), palettes_list->data);

  KespImage* im = layered(RGB);
  ASSERT_TRUE(convert_image(im, INDEXED, 0, FALSE, CUSTOM_PALETTE));
  EXPECT_EQ(im->num_cols, 3);
  EXPECT_EQ(Bytes(im->cmap, im->cmap + 9), (Bytes{255, 0, 0, 0, 0, 255, 0, 255, 0}));

  // Gone from the list: refused with a message.
  palettes_free();
  ASSERT_TRUE(undo_pop(im));
  LogCapture log;
  EXPECT_FALSE(convert_image(im, INDEXED, 0, FALSE, CUSTOM_PALETTE));
  EXPECT_TRUE(log.contains(G_LOG_LEVEL_MESSAGE, "\"Mine\" is no longer available"));
}

TEST_F(Convert, WithoutUndoTheConversionStillHappens) {
  KespImage* im = layered(GRAY);
  kesp_image_disable_undo(im);
  ASSERT_TRUE(convert_image(im, RGB, 0, 0, 0));
  EXPECT_EQ(layer_types(im), (std::vector<int>{RGBA_GIMAGE, RGBA_GIMAGE, RGB_GIMAGE}));
  EXPECT_EQ(get(KESP_DRAWABLE(im->layers->next->next->data), 0, 0), (Bytes{90, 90, 90}));
  kesp_image_enable_undo(im);
  EXPECT_FALSE(undo_pop(im));
}

}  // namespace
