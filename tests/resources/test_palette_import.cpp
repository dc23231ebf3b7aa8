// Palettes made from an image's colours, from the current gradient and from
// other palettes: the quantised buckets, their order and names, the limit
// on distinct colours, the gradient samples and the merge order.
#include <string>
#include <vector>

#include "resources/gradients.h"
#include "resources/palette_import.h"
#include "resources/palettes.h"
#include "tests/model/drawable_fixture.h"

namespace {

// Fills palettes from three sources and compares the colours that come out. Pixels go into a
// PaletteBuckets, sorted() orders them by how often they occurred, and palette_import_add_buckets
// turns the front of that order into named palette entries; gradients and merges go into a palette
// directly. The outcome is read back through colours(). The gradient test replaces the global
// current_gradient and puts the old pointer back once its calls are done.
struct Colour {
  int r, g, b;
  std::string name;
  bool operator==(const Colour&) const = default;
};

std::vector<Colour> colours(Palette* p) {
  std::vector<Colour> out;
  for (GSList* l = p->colors; l; l = l->next) {
    auto* c = static_cast<PaletteColor*>(l->data);
    out.push_back({c->red, c->green, c->blue, c->name});
  }
  return out;
}

// g_new0 zeroes the record, so the colour list starts as a null GSList and n_colors at 0. The name
// is a heap copy, and the caller frees the palette.
Palette* empty_palette(const char* name) {
  Palette* p = g_new0(Palette, 1);
  p->name = g_strdup(name);
  return p;
}

TEST(PaletteBuckets, CountsOrderAndMeanOffsets) {
  PaletteBuckets buckets(1);
  // The rarer colour goes in first, so the expected order can only come from the counts and not
  // from the order of insertion.
  for (int i = 0; i < 50; ++i) buckets.add(200, 0, 0);
  for (int i = 0; i < 100; ++i) buckets.add(10, 10, 10);
  Palette* p = empty_palette("p");
  palette_import_add_buckets(p, buckets.sorted(), 256);
  EXPECT_EQ(colours(p), (std::vector<Colour>{{10, 10, 10, "Untitled (occurs 100)"},
                                             {200, 0, 0, "Untitled (occurs 50)"}}));
  palette_free(p);

  // Interval 16: 17 then 20 share bucket 16; the first pixel's offset is not
  // counted, so 16 + 4 / 2 = 18.
  PaletteBuckets coarse(16);
  coarse.add(17, 17, 17);
  coarse.add(20, 20, 20);
  p = empty_palette("q");
  palette_import_add_buckets(p, coarse.sorted(), 256);
  EXPECT_EQ(colours(p), (std::vector<Colour>{{18, 18, 18, "Untitled (occurs 2)"}}));
  palette_free(p);
}

TEST(PaletteBuckets, LimitOfDistinctColoursAndSampleSize) {
  PaletteBuckets buckets(1);
  // The low two bytes of i become green and blue, while red stays 0 because 20004 is below 65536.
  // With interval 1 each i is therefore a colour of its own.
  for (int i = 0; i < 20005; ++i) buckets.add(guchar(i >> 16), guchar(i >> 8), guchar(i));
  EXPECT_EQ(buckets.size(), kPaletteImportMaxBuckets);
  buckets.add(0, 0x4e, 0x22);  // colour 20002: ignored
  EXPECT_EQ(buckets.size(), kPaletteImportMaxBuckets);
  buckets.add(0, 0, 5);  // a known one still counts
  const auto sorted = buckets.sorted();
  // The loop met (0, 0, 5) once and the extra add makes that 2, the only count above 1, so it
  // sorts to the front.
  EXPECT_EQ(sorted[0].blue, 5);
  EXPECT_EQ(sorted[0].count, 2u);
  // Equal counts keep the order first met.
  EXPECT_EQ(sorted[1].blue, 0);
  EXPECT_EQ(sorted[2].blue, 1);
  Palette* p = empty_palette("p");
  palette_import_add_buckets(p, sorted, 7);
  EXPECT_EQ(p->n_colors, 7);
  palette_free(p);
}

TEST(PaletteBuckets, SumsDoNotOverflowOnLargeBuckets) {
  // 20 million pixels of offset 200 in one bucket (interval 128): a 32-bit
  // sum would pass its limit and be divided early.
  PaletteBuckets buckets(128);
  // With interval 128, red 255 falls into bucket 128 with offset 127, green 128 has offset 0 and
  // blue 0 is in bucket 0.
  for (int i = 0; i < 20'000'000; ++i) buckets.add(255, 128, 0);
  const auto sorted = buckets.sorted();
  ASSERT_EQ(sorted.size(), 1u);
  // The first pixel adds no offset, hence n - 1: 127 × 19,999,999 = 2,539,999,873, which is above
  // the signed 32-bit maximum of 2,147,483,647. The cast makes the multiplication itself 64 bits
  // wide.
  EXPECT_EQ(sorted[0].red_sum, guint64(127) * (20'000'000 - 1));
  Palette* p = empty_palette("p");
  palette_import_add_buckets(p, sorted, 1);
  EXPECT_EQ(colours(p)[0].r, 254);  // 128 + 127 × (n-1) / n
  palette_free(p);
}

TEST(PaletteImport, GradientSamplesAndMerge) {
  Gradient* saved = current_gradient;
  current_gradient = grad_create_default_gradient();  // black to white
  Palette* p = empty_palette("g");
  // Two samples land on the two ends of the gradient, which gives pure black and pure white with
  // no grey between.
  ASSERT_TRUE(palette_import_add_gradient(p, 2));
  EXPECT_EQ(colours(p), (std::vector<Colour>{{0, 0, 0, "Untitled"}, {255, 255, 255, "Untitled"}}));
  Palette* q = empty_palette("h");
  ASSERT_TRUE(palette_import_add_gradient(q, 256));
  EXPECT_EQ(q->n_colors, 256);
  grad_free_gradient(current_gradient);
  current_gradient = nullptr;
  EXPECT_FALSE(palette_import_add_gradient(q, 2));
  current_gradient = saved;

  Palette* three = empty_palette("three");
  Palette* five = empty_palette("five");
  // Red numbers the colours of one palette and green those of the other, so each merged entry
  // shows both its source and its old place.
  for (int i = 0; i < 3; ++i) palette_add_color(three, ("t" + std::to_string(i)).c_str(), i, 0, 0);
  for (int i = 0; i < 5; ++i) palette_add_color(five, ("f" + std::to_string(i)).c_str(), 0, i, 0);
  Palette* merged = empty_palette("m");
  palette_merge_into(merged, {five, three});  // in selection order
  const auto got = colours(merged);
  ASSERT_EQ(got.size(), 8u);
  EXPECT_EQ(got[0], (Colour{0, 0, 0, "f0"}));
  EXPECT_EQ(got[4], (Colour{0, 4, 0, "f4"}));
  EXPECT_EQ(got[5], (Colour{0, 0, 0, "t0"}));
  EXPECT_EQ(got[7], (Colour{2, 0, 0, "t2"}));
  for (Palette* x : {p, q, three, five, merged}) palette_free(x);
}

class PaletteImageImport : public drawable_test::ModelFixture {};

TEST_F(PaletteImageImport, CountsEveryPixelOfTheComposite) {
  KespImage* im = image(15, 10);
  KespLayer* layer = add_layer(im, layer_new(im, 15, 10, RGB_GIMAGE, "l", 255, NORMAL_MODE));
  // 100 pixels of (10, 10, 10), then 50 of (200, 0, 0).
  pixel_access::fill_rect(KESP_DRAWABLE(layer)->tiles, 0, 0, 10, 10, {10, 10, 10});
  pixel_access::fill_rect(KESP_DRAWABLE(layer)->tiles, 10, 0, 5, 10, {200, 0, 0});
  // The layer's tiles were written directly, so the composite has to be built before its pixels
  // are counted. The two rectangles cover all 150 pixels, which is why no third bucket may appear.
  kesp_image_construct(im, 0, 0, 15, 10);
  PaletteBuckets buckets(1);
  palette_import_count_image(im, &buckets);
  const auto sorted = buckets.sorted();
  ASSERT_EQ(sorted.size(), 2u);
  EXPECT_EQ(sorted[0].count, 100u);
  EXPECT_EQ(sorted[0].red, 10);
  EXPECT_EQ(sorted[1].count, 50u);
  EXPECT_EQ(sorted[1].red, 200);
}

}  // namespace
