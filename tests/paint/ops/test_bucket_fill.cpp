// Bucket fill without a display: selection fills, seed fills with their
// antialiased edge, patterns, opacity, sample merged and the procedure's
// status.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/image_projection.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/undo.h"
#include "pixel/paint_funcs.h"
#include "pixel/tile_manager.h"
#include "paint/ops/bucket_fill.h"
#include "pdb/procedural_db.h"
#include "pdb/procs/tools_cmds.h"
#include "pixel/temp_buf.h"
#include "pixel/tile.h"
#include "resources/patterns.h"
#include "tests/support/kesp_test.h"
#include "tests/support/pixel_access.h"
#include "tools/select/fuzzy_region.h"

namespace {

using pixel_access::Bytes;
namespace px = pixel_access;

// Fills small layers and compares the resulting bytes with values worked out by hand or by a
// second route. Most tests go through run, which calls the registered procedure and hands back its
// status; the randomised one calls bucket_fill directly and checks it against
// seed_fill_in_one_call. The fixture holds one image that layer creates on demand and TearDown
// deletes, and set_pattern fills the global pattern list that TearDown empties. The expected
// colours rely on a black foreground and a white background, which no test here sets.
class BucketFillTest : public KespTest {
 protected:
  // The static flag keeps the procedures from being registered twice when the suite is set up
  // again in the same process, as happens with repeated runs.
  static void SetUpTestSuite() {
    static bool started = false;
    if (started) return;
    started = true;
    procedural_db_init();
    tool_procedures_register();
  }
  // The tile lock count is read only after the image is gone, so a lock still held by the fill
  // shows up as a nonzero balance. A test that deletes the image itself must set the pointer to
  // null first, or it would be deleted twice here.
  void TearDown() override {
    patterns_free();
    if (image) qimage_delete(image);
    EXPECT_EQ(tile_lock_balance(), 0);
    KespTest::TearDown();
  }
  KespDrawable* layer(int w, int h, int type, int ox = 0, int oy = 0) {
    // The first layer decides the base type for the whole image, and later calls reuse it, so one
    // test must not mix RGB and gray layers. The comparison leans on the RGB types coming before
    // the gray ones in the enum.
    if (!image) image = qimage_new(60, 40, type <= RGBA_GIMAGE ? RGB : GRAY);
    KespLayer* l = layer_new(image, w, h, type, "L", 255, 0);
    KespDrawable* d = KESP_DRAWABLE(l);
    d->offset_x = ox;
    d->offset_y = oy;
    kesp_image_add_layer(image, l, -1);
    return d;
  }
  // A pattern of w x h pixels of `bytes` bytes made active.
  void set_pattern(int w, int h, int bytes, const Bytes& pixels) {
    // The struct and its name come from the GLib allocator because the pattern passes to the
    // global list and is released with it, not by the test.
    auto* p = g_new0(Pattern, 1);
    p->name = g_strdup("test");
    p->mask = temp_buf_new(w, h, bytes, 0, 0, nullptr);
    std::copy(pixels.begin(), pixels.end(), temp_buf_data(p->mask));
    patterns_list = g_slist_append(patterns_list, p);
    patterns_set_active(p);
  }
  int run(KespDrawable* d, int fill_mode, double opacity, double threshold, int merged, double x,
          double y) {
    int n = 0;
    // The arguments are variadic, so their C types must match the tags. Taking opacity, threshold,
    // x and y as double parameters turns literals such as 5 into doubles before they get here.
    Argument* r = procedural_db_run_proc("kesp_bucket_fill", &n, PDB_DRAWABLE, drawable_ID(d),
                                         PDB_INT32, fill_mode, PDB_INT32, 0, PDB_FLOAT, opacity,
                                         PDB_FLOAT, threshold, PDB_INT32, merged, PDB_FLOAT, x,
                                         PDB_FLOAT, y, PDB_END);
    // Element 0 holds the status and the n return values follow it, which is why n + 1 elements
    // are destroyed below.
    const int status = r ? r[0].value.pdb_int : -1;
    procedural_db_destroy_args(r, n + 1);
    return status;
  }
  KespImage* image = nullptr;
};

TEST_F(BucketFillTest, ASelectionIsFilledWhateverTheSeed) {
  KespDrawable* d = layer(40, 30, RGB_GIMAGE);
  px::fill_fn(d->tiles, [](int x, int, int) { return guchar(x < 20 ? 200 : 40); });
  KespChannel* mask = kesp_image_get_mask(image);
  // Selects columns 10 to 29 of rows 5 to 9 fully; the next line adds a single half-selected pixel
  // at (35, 12).
  for (int y = 5; y < 10; y++) channel_add_segment(mask, 10, y, 20, 255);
  channel_add_segment(mask, 35, 12, 1, 128);
  // The segments changed the mask's pixels, so bounds worked out earlier must not be reused.
  mask->bounds_known = FALSE;
  const Bytes before = px::read_all(d->tiles);
  Bytes first;
  // One seed lies outside the selection, one inside it with the widest threshold, and one on the
  // last pixel with sample merged. None of this may matter once a selection exists.
  struct Seed {
    double x, y, threshold;
    int merged;
  } seeds[] = {{0, 0, 0, 0}, {25, 7, 255, 0}, {39, 29, 15, 1}};
  for (const Seed& s : seeds) {
    ASSERT_EQ(run(d, FG_BUCKET_FILL, 100, s.threshold, s.merged, s.x, s.y), PDB_SUCCESS);
    const Bytes now = px::read_all(d->tiles);
    // The first result becomes the reference for the other seeds. Undoing after each fill gives
    // the next one the same starting pixels and shows that the undo step restores them.
    if (first.empty()) first = now;
    EXPECT_EQ(now, first);
    ASSERT_TRUE(undo_pop(image));
    EXPECT_EQ(px::read_all(d->tiles), before);
  }
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < 40; x++) {
      const guchar was = x < 20 ? 200 : 40;
      guchar want = (y >= 5 && y < 10 && x >= 10 && x < 30) ? 0 : was;
      // Black at coverage 128 over 40: (40 * 128 + 127) / 255 is 20, which leaves 20.
      if (x == 35 && y == 12) want = guchar(40 - (40 * 128 + 127) / 255);
      // Comparing the first channel is enough, since the picture is gray and the fill is black.
      ASSERT_NEAR(first[size_t(y * 40 + x) * 3], want, 1) << x << "," << y;
    }
}

TEST_F(BucketFillTest, TheSeedRegionsEdgeBlendsAsAlpha) {
  // Columns 0..9 at 100, column 10 at 120 (beyond the threshold of 15 but
  // inside its antialiased margin), the rest at 200. No alpha channel.
  KespDrawable* d = layer(30, 10, GRAY_GIMAGE);
  px::fill_fn(d->tiles, [](int x, int, int) { return guchar(x < 10 ? 100 : x == 10 ? 120 : 200); });
  const guchar seed = 100, edge = 120;
  // The expected edge comes from the same difference function the region search is built on, so
  // the test does not fix the shape of the falloff. The two asserts after it make sure column 10
  // really is partly covered; at 0 or 255 the blend would go untested.
  const int edge_alpha = pixel_difference(&seed, &edge, TRUE, 15, 1, FALSE);
  ASSERT_GT(edge_alpha, 0);
  ASSERT_LT(edge_alpha, 255);
  ASSERT_EQ(run(d, FG_BUCKET_FILL, 100, 15, 0, 3, 4), PDB_SUCCESS);
  for (int x : {0, 9, 10, 11, 29}) {
    const int got = px::read_pixel(d->tiles, x, 5)[0];
    if (x < 10) EXPECT_EQ(got, 0) << x;
    // Black over 120 keeps the uncovered share: an edge alpha of 102, for example, would leave 120
    // * 153 / 255 = 72.
    if (x == 10) EXPECT_NEAR(got, 120 * (255 - edge_alpha) / 255.0, 1) << x;
    if (x > 10) EXPECT_EQ(got, 200) << x;
  }
}

TEST_F(BucketFillTest, PatternsTileFromTheDrawablesCorner) {
  struct Case {
    std::string what;
    int bytes;
    Bytes pattern;
    Bytes (*want)(const Bytes& pat, int x, int y);
  } cases[] = {
      {"RGB pattern", 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
       [](const Bytes& p, int x, int y) {
         // Picks the pattern pixel by wrapping both coordinates, then scales by three bytes. Pixel
         // (4, 3) wraps to column 1, row 1, so i is 12 and the colour is 13, 14, 15.
         const size_t i = size_t((y % 2) * 3 + x % 3) * 3;
         return Bytes{p[i], p[i + 1], p[i + 2]};
       }},
      {"gray pattern on RGB", 1, {10, 20, 30, 40, 50, 60},
       [](const Bytes& p, int x, int y) {
         // The single gray byte is repeated in all three channels; pixel (4, 3) takes entry 4,
         // which is 50.
         const guchar v = p[size_t((y % 2) * 3 + x % 3)];
         return Bytes{v, v, v};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the previous case's pattern so that the list holds just the one under test.
    patterns_free();
    set_pattern(3, 2, c.bytes, c.pattern);
    // Offsets and the click place do not move the pattern's origin.
    KespDrawable* d = layer(17, 11, RGB_GIMAGE, 5, 7);
    // With one flat colour, a threshold of 0 still lets the seed reach the whole layer, so each
    // pixel can be checked against the pattern.
    px::fill_rect(d->tiles, 0, 0, 17, 11, {90, 90, 90});
    ASSERT_EQ(run(d, PATTERN_BUCKET_FILL, 100, 0, 0, 13, 8), PDB_SUCCESS);
    for (int y = 0; y < 11; y++)
      for (int x = 0; x < 17; x++) ASSERT_EQ(px::read_pixel(d->tiles, x, y), c.want(c.pattern, x, y)) << x << "," << y;
  }
}

// A seed fill combined in one call through a buffer of the whole area: the
// general form the fill's tile-at-a-time path must give the bytes of.
void seed_fill_in_one_call(KespImage* image, KespDrawable* d, int fill_mode, int paint_mode,
                           double opacity, int threshold, int merged, int x, int y) {
  // Stays zero for a pattern fill, where the colour comes from the pattern's mask instead.
  guchar color[4] = {0, 0, 0, 0};
  if (fill_mode == FG_BUCKET_FILL) kesp_image_get_foreground(image, d, color);
  if (fill_mode == BG_BUCKET_FILL) kesp_image_get_background(image, d, color);
  TempBuf* pattern = fill_mode == PATTERN_BUCKET_FILL ? patterns_get_active()->mask : nullptr;
  // The region comes back as a new channel that this function owns and deletes at the end.
  KespChannel* seed = fuzzy_select_find_region(image, d, TRUE, threshold, x, y, merged);
  int x1, y1, x2, y2;
  channel_bounds(seed, &x1, &y1, &x2, &y2);
  // With sample merged the region is in image coordinates, so the layer's corner lies at its
  // offset; otherwise the region already uses the layer's own coordinates.
  const int ox = merged ? d->offset_x : 0, oy = merged ? d->offset_y : 0;
  // Clamping both ends makes a region that misses the layer empty. With a layer at 30 and 20 wide,
  // columns 0 to 25 become 30 to 30, and the size test below skips the fill.
  x1 = std::clamp(x1, ox, ox + d->width);
  x2 = std::clamp(x2, ox, ox + d->width);
  y1 = std::clamp(y1, oy, oy + d->height);
  y2 = std::clamp(y2, oy, oy + d->height);
  if (x2 > x1 && y2 > y1) {
    PixelRegion maskPR, bufPR;
    pixel_region_init(&maskPR, KESP_DRAWABLE(seed)->tiles, x1, y1, x2 - x1, y2 - y1, false);
    // The buffer needs an alpha byte to carry the region's coverage, so a layer without alpha gets
    // one more byte per pixel: RGB uses 4.
    const int bytes = d->has_alpha ? d->bytes : d->bytes + 1;
    TileManager* buf = tile_manager_new(x2 - x1, y2 - y1, bytes);
    pixel_region_init(&bufPR, buf, 0, 0, x2 - x1, y2 - y1, true);
    // The last coordinates give the buffer's place within the layer, which keeps the pattern
    // anchored to the layer's corner rather than to the region's.
    bucket_fill_region(fill_mode, &bufPR, &maskPR, color, pattern, x1 - ox, y1 - oy, TRUE);
    // Filling has walked the region to its end, so it is set up again from the start, this time
    // for reading.
    pixel_region_init(&bufPR, buf, 0, 0, x2 - x1, y2 - y1, false);
    kesp_image_apply_image(image, d, &bufPR, TRUE, int(opacity * 255 / 100), paint_mode, nullptr,
                           x1 - ox, y1 - oy);
    tile_manager_destroy(buf);
  }
  channel_delete(seed);
}

// Random pictures of flat patches with near and far colours over several
// tiles, in every pixel size, with layer offsets and sample merged, at
// random seeds, thresholds, opacities, layer modes and fill sources: the
// fill gives the bytes of the one-call form, and its undo step restores
// the layer.
TEST_F(BucketFillTest, SeedFillsAgreeWithCombiningTheWholeAreaAtOnce) {
  const int types[] = {RGB_GIMAGE, RGBA_GIMAGE, GRAY_GIMAGE, GRAYA_GIMAGE};
  const int modes[] = {NORMAL_MODE, DISSOLVE_MODE, BEHIND_MODE, MULTIPLY_MODE, ADDITION_MODE};
  // A fixed seed makes each run repeat the same trials, so the trial number in the trace is enough
  // to find a failure again.
  std::mt19937 rng(4848);
  for (int trial = 0; trial < 30; trial++) {
    const int type = types[trial % 4];
    const bool gray = type >= GRAY_GIMAGE;
    const int w = 90 + int(rng() % 120), h = 60 + int(rng() % 90);
    const int ox = int(rng() % 20), oy = int(rng() % 20);
    const int merged = trial % 3 == 2;
    const int fill_mode = int(rng() % 3), mode = modes[rng() % 5];
    // Odd trials fill at full opacity; even ones take a whole percentage from 0 to 100.
    const double opacity = trial % 2 ? 100 : double(rng() % 101);
    const int threshold = int(rng() % 30);
    const guint32 picture = rng();
    // The seed may fall anywhere in the image, including the border of ox and oy pixels around the
    // layer, so some seeds lie outside the layer.
    const int sx = int(rng() % (w + 2 * ox)), sy = int(rng() % (h + 2 * oy));
    SCOPED_TRACE("trial " + std::to_string(trial) + " type " + std::to_string(type) + " mode " +
                 std::to_string(mode) + " fill " + std::to_string(fill_mode) + " merged " +
                 std::to_string(merged));
    patterns_free();
    Bytes pat(size_t(5 * 3) * (gray ? 1 : 3));
    for (auto& v : pat) v = guchar(rng());
    set_pattern(5, 3, gray ? 1 : 3, pat);

    // The same picture in two images: one filled, one combined at once.
    auto make = [&](KespImage** im) {
      *im = qimage_new(w + 2 * ox, h + 2 * oy, gray ? GRAY : RGB);
      KespLayer* l = layer_new(*im, w, h, type, "L", 255, 0);
      KespDrawable* d = KESP_DRAWABLE(l);
      d->offset_x = ox;
      d->offset_y = oy;
      kesp_image_add_layer(*im, l, -1);
      // Both calls start a generator from the same number, so the two images get identical
      // pictures without sharing any state.
      std::mt19937 pr(picture);
      const int bpp = d->bytes;
      Bytes px(size_t(w) * h * bpp, guchar(100));
      for (int k = 0; k < 40; k++) {
        const int rx = int(pr() % w), ry = int(pr() % h), rw = 1 + int(pr() % 70),
                  rh = 1 + int(pr() % 40);
        Bytes c(bpp);
        // Odd patches stay within 100 to 124, near the base value of 100, so thresholds below 30
        // cut through them; even patches take any colour.
        for (auto& v : c) v = guchar(k % 2 ? 100 + pr() % 25 : pr());
        // Every fifth patch gets a random alpha and the others are opaque, so that regions also
        // meet partly transparent pixels.
        if (d->has_alpha) c[bpp - 1] = k % 5 ? 255 : guchar(pr());
        for (int y = ry; y < std::min(h, ry + rh); y++)
          for (int x = rx; x < std::min(w, rx + rw); x++)
            std::copy(c.begin(), c.end(), px.begin() + (size_t(y) * w + x) * bpp);
      }
      pixel_access::write_rect(d->tiles, 0, 0, w, h, px);
      return d;
    };
    KespImage* twin = nullptr;
    KespDrawable* d = make(&image);
    KespDrawable* t = make(&twin);
    const Bytes before = px::read_all(d->tiles);
    // Turns the image position into layer coordinates when the layer alone is sampled; the result
    // can be negative.
    const int x = merged ? sx : sx - ox, y = merged ? sy : sy - oy;
    ASSERT_TRUE(bucket_fill(image, d, fill_mode, mode, opacity, threshold, merged, x, y));
    seed_fill_in_one_call(twin, t, fill_mode, mode, opacity, threshold, merged, x, y);
    EXPECT_EQ(px::read_all(d->tiles), px::read_all(t->tiles));
    // The pop is not asserted, because a seed whose region misses the layer may leave nothing to
    // undo.
    if (undo_pop(image)) EXPECT_EQ(px::read_all(d->tiles), before);
    qimage_delete(twin);
    qimage_delete(image);
    // Keeps TearDown from deleting the image again after the last trial.
    image = nullptr;
  }
}

TEST_F(BucketFillTest, OpacityFiftyCompositesAt127) {
  KespDrawable* d = layer(8, 8, RGB_GIMAGE);
  px::fill_rect(d->tiles, 0, 0, 8, 8, {255, 255, 255});
  ASSERT_EQ(run(d, FG_BUCKET_FILL, 50, 0, 0, 1, 1), PDB_SUCCESS);
  // White under black at 127/255.
  EXPECT_EQ(px::read_pixel(d->tiles, 4, 4), Bytes(3, guchar(255 - (255 * 127 + 127) / 255)));
}

TEST_F(BucketFillTest, SampleMergedStaysInsideASmallLayer) {
  KespDrawable* bottom = layer(60, 40, RGB_GIMAGE);
  // Left of x = 25 one colour, right of it another; the small layer sits
  // on the right at (30, 20) in the right-hand colour.
  px::fill_fn(bottom->tiles, [](int x, int, int) { return guchar(x < 25 ? 50 : 150); });
  KespDrawable* top = layer(20, 10, RGB_GIMAGE, 30, 20);
  px::fill_rect(top->tiles, 0, 0, 20, 10, {150, 150, 150});
  kesp_image_set_active_layer(image, KESP_LAYER(top));
  const Bytes bottom_before = px::read_all(bottom->tiles);
  const Bytes top_before = px::read_all(top->tiles);

  // A seed on the left: the region misses the layer, nothing is filled.
  ASSERT_EQ(run(top, BG_BUCKET_FILL, 100, 0, 1, 5, 5), PDB_SUCCESS);
  EXPECT_EQ(px::read_all(top->tiles), top_before);
  // A seed on the right, outside the layer: the whole layer is filled, the
  // layer below stays.
  ASSERT_EQ(run(top, BG_BUCKET_FILL, 100, 0, 1, 55, 2), PDB_SUCCESS);
  // The seed at (55, 2) lies outside the layer, but its region covers columns 25 to 59, and thus
  // all of the layer's 200 pixels, which turn white.
  EXPECT_EQ(px::read_all(top->tiles), Bytes(20 * 10 * 3, 255));
  EXPECT_EQ(px::read_all(bottom->tiles), bottom_before);
}

TEST_F(BucketFillTest, APatternFillWithoutAPatternFails) {
  // No pattern has been set here, and the TearDown of earlier tests emptied the list, so there is
  // no active one.
  KespDrawable* d = layer(8, 8, RGB_GIMAGE);
  px::fill_rect(d->tiles, 0, 0, 8, 8, {1, 2, 3});
  const Bytes before = px::read_all(d->tiles);
  EXPECT_EQ(run(d, PATTERN_BUCKET_FILL, 100, 0, 0, 1, 1), PDB_EXECUTION_ERROR);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "No available patterns for this operation."));
  EXPECT_EQ(px::read_all(d->tiles), before);
  // Out-of-range arguments are refused before anything runs.
  EXPECT_EQ(run(d, 3, 100, 0, 0, 1, 1), PDB_EXECUTION_ERROR);
  // Fill modes run from 0 to 2 and opacity up to 100, so 3 above and 101 here are each just past
  // the end.
  EXPECT_EQ(run(d, FG_BUCKET_FILL, 101, 0, 0, 1, 1), PDB_EXECUTION_ERROR);
  EXPECT_EQ(px::read_all(d->tiles), before);
}

}  // namespace
