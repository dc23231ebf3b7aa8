// Selection mask operations against a brute-force raster model, and the
// mask caches.
#include <math.h>

#include "base/settings.h"

#include "pixel/mask_morph.h"
#include "tests/model/drawable_fixture.h"
#include "pixel/tile_manager.h"
#include "pixel/pixel_region.h"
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

// Literal coordinates below rely on this size: the 40 × 40 patch written at (100, 60) ends at
// (140, 100) and would be clipped on a smaller mask. BoundsTable also needs a whole 64 to 128
// square plus a remainder (22 columns, 2 rows).
constexpr int W = 150, H = 130;  // more than one tile each way, ragged edges

// Each test gets a fresh image. The mask under test is the image's own selection, so calls through
// im_ and through mask_ act on the same pixels and the same cached fields.
class Selection : public ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    im_ = image(W, H);
    mask_ = im_->selection_mask;
  }
  // The fixture owns these masks and deletes them in TearDown, so a test must not delete one
  // itself. Channels made with channel_new or channel_copy are not registered here, and the test
  // that makes them deletes them.
  KespChannel* scratch() {
    KespChannel* c = channel_new_mask(im_, W, H);
    scratch_.push_back(c);
    return c;
  }
  void TearDown() override {
    for (KespChannel* c : scratch_) channel_delete(c);
    ModelFixture::TearDown();
  }
  // Every cached claim must hold for the pixels.
  void expect_caches_sound() {
    // The pixels are read first and scanned by hand, so the cached fields are judged against
    // something that does not depend on them.
    Bytes px = pixels(mask_);
    bool any = std::any_of(px.begin(), px.end(), [](guchar v) { return v != 0; });
    // Unknown bounds claim nothing, so the fields are then left unread.
    if (mask_->bounds_known) {
      // An empty mask has a fixed form: no non-zero pixel, and bounds that span the whole mask
      // rather than a zero-sized box.
      if (mask_->empty) {
        EXPECT_FALSE(any);
        EXPECT_EQ((std::vector<int>{mask_->x1, mask_->y1, mask_->x2, mask_->y2}),
                  (std::vector<int>{0, 0, W, H}));
      }
      for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
          if (px[y * W + x]) {
            // Only containment is asked, with x2 and y2 exclusive; bounds that are too wide pass
            // here. Tests that need the exact extent compare with extent(). A failed ASSERT leaves
            // this helper only, and the calling test goes on.
            ASSERT_TRUE(x >= mask_->x1 && x < mask_->x2 && y >= mask_->y1 && y < mask_->y2)
                << x << "," << y;
          }
    }
    // Asked last, after the cached fields were read, so nothing this query does to the cache can
    // influence the checks above.
    EXPECT_EQ(channel_is_empty(mask_), !any);
  }
  KespImage* im_;
  KespChannel* mask_;
  std::vector<KespChannel*> scratch_;
};

// Packs the four outputs as {x1, y1, x2, y2} so that one EXPECT_EQ compares them all. The return
// value of channel_bounds is passed on only when the caller gives a place for it.
std::vector<int> bounds(KespChannel* c, gboolean* nonempty = nullptr) {
  int x1, y1, x2, y2;
  gboolean r = channel_bounds(c, &x1, &y1, &x2, &y2);
  if (nonempty) *nonempty = r;
  return {x1, y1, x2, y2};
}

// The exact extent of the non-zero pixels, or {0, 0, W, H}.
std::vector<int> extent(const Bytes& px, int w, int h) {
  // The box starts inside out, so the first non-zero pixel sets all four sides. The far sides are
  // exclusive: a single pixel at (10, 20) gives {10, 20, 11, 21}.
  int x1 = w, y1 = h, x2 = 0, y2 = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      if (px[y * w + x]) {
        x1 = std::min(x1, x);
        y1 = std::min(y1, y);
        x2 = std::max(x2, x + 1);
        y2 = std::max(y2, y + 1);
      }
  // Any hit makes x2 at least 1, even in column 0, so x2 is still 0 only when no pixel was set.
  if (x2 == 0) return {0, 0, w, h};
  return {x1, y1, x2, y2};
}

TEST_F(Selection, BoundsTable) {
  struct Case {
    const char* what;
    std::vector<std::vector<int>> rects;  // x, y, w, h filled with 255
    // Corners, not a size: x1, y1, then exclusive x2, y2. "two apart" joins x 3 to 5 with 140 to
    // 141 and y 90 to 91 with 5 to 6, giving {3, 5, 141, 91}.
    std::vector<int> want;
    gboolean nonempty;
  } cases[] = {
      {"new mask", {}, {0, 0, W, H}, FALSE},
      {"one pixel", {{10, 20, 1, 1}}, {10, 20, 11, 21}, TRUE},
      {"a whole portion", {{64, 64, 64, 64}}, {64, 64, 128, 128}, TRUE},
      {"the ragged corner", {{W - 1, H - 1, 1, 1}}, {W - 1, H - 1, W, H}, TRUE},
      {"two apart", {{3, 90, 2, 1}, {140, 5, 1, 1}}, {3, 5, 141, 91}, TRUE},
      {"corners of a portion only", {{0, 0, 1, 1}, {63, 63, 1, 1}}, {0, 0, 64, 64}, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes px(W * H, 0);
    for (const auto& r : c.rects)
      for (int y = r[1]; y < r[1] + r[3]; y++)
        for (int x = r[0]; x < r[0] + r[2]; x++) px[y * W + x] = 255;
    // All cases share one mask and overwrite every pixel, so bounds left over from the case before
    // would show up as a wrong answer.
    set_pixels(mask_, px);
    gboolean nonempty;
    EXPECT_EQ(bounds(mask_, &nonempty), c.want);
    EXPECT_EQ(nonempty, c.nonempty);
    // The query has to leave its result cached, even when it found the mask empty.
    EXPECT_TRUE(mask_->bounds_known);
    EXPECT_EQ(channel_is_empty(mask_), !c.nonempty);
  }
  // Random masks: the scan finds the exact extent.
  std::mt19937 rng(7);
  for (int i = 0; i < 20; i++) {
    Bytes px(W * H, 0);
    std::uniform_int_distribution<int> X(0, W - 1), Y(0, H - 1), N(0, 4);
    // Zero to four pixels with values 1 to 5: faint pixels must count as much as full ones, and a
    // round with no pixels exercises the empty answer. Two picks may hit the same place, which
    // extent() handles by reading the pixels.
    for (int k = N(rng); k > 0; k--) px[Y(rng) * W + X(rng)] = static_cast<guchar>(1 + N(rng));
    set_pixels(mask_, px);
    EXPECT_EQ(bounds(mask_), extent(px, W, H));
  }
}

TEST_F(Selection, ValuesAndSegmentsClipToTheMask) {
  // With every pixel at 255, a 0 from the reads just outside can only come from the range check.
  channel_combine_rect(mask_, ADD, 0, 0, W, H);
  EXPECT_EQ(channel_value(mask_, -1, 0), 0);
  EXPECT_EQ(channel_value(mask_, W, 0), 0);
  EXPECT_EQ(channel_value(mask_, 0, H), 0);
  EXPECT_EQ(channel_value(mask_, W - 1, H - 1), 255);
  channel_clear(mask_);
  // Starts at x = -5 with width 10, so only x 0 to 4 receive 100. The next call covers x 2 to 11
  // with 200: 2 to 4 stop at 255 and 5 to 11 become 200.
  channel_add_segment(mask_, -5, 3, 10, 100);
  channel_add_segment(mask_, 2, 3, 10, 200);  // saturates
  channel_add_segment(mask_, 0, H, 10, 9);    // outside: nothing
  // Takes 150 from x 4 and 5, leaving 255 - 150 = 105 and 200 - 150 = 50. Neither reaches zero, so
  // the count at the end stays at twelve pixels, x 0 to 11.
  channel_sub_segment(mask_, 4, 3, 2, 150);
  // channel_clear left the bounds cached as those of an empty mask, so they are dropped once the
  // segments have written pixels.
  channel_invalidate_bounds(mask_);
  Bytes px = pixels(mask_);
  EXPECT_EQ(px[3 * W + 0], 100);
  EXPECT_EQ(px[3 * W + 3], 255);
  EXPECT_EQ(px[3 * W + 4], 105);
  EXPECT_EQ(px[3 * W + 6], 200);
  EXPECT_EQ(px[3 * W + 12], 0);
  EXPECT_EQ(std::count_if(px.begin(), px.end(), [](guchar v) { return v != 0; }), 12);
}

TEST_F(Selection, RectangleCacheUpdates) {
  struct Case {
    const char* what;
    // Each step starts from the bounds the one before left. The second ADD spans x 100 to 200,
    // clipped to W, and y 50 to 60; joined with {0, 0, 10, 10} that gives {0, 0, W, 60}. A SUB may
    // or may not shrink the extent, which only a scan could tell, so the bounds become unknown.
    int op, x, y, w, h;
    bool known;
    std::vector<int> want;  // when known
  };
  // Applied in order to one mask.
  const Case steps[] = {
      {"SUB into an empty mask", SUB, 5, 5, 10, 10, true, {0, 0, W, H}},
      {"ADD off the corner", ADD, -10, -10, 20, 20, true, {0, 0, 10, 10}},
      {"ADD grows the bounds", ADD, 100, 50, 100, 10, true, {0, 0, W, 60}},
      {"nothing for zero width", ADD, 30, 30, 0, 10, true, {0, 0, W, 60}},
      {"SUB makes them unknown", SUB, 0, 0, 5, 5, false, {}},
      {"REPLACE sets them", REPLACE, 20, 20, 10, 10, true, {20, 20, 30, 30}},
  };
  for (const Case& c : steps) {
    SCOPED_TRACE(c.what);
    if (c.op == REPLACE) channel_clear(mask_);  // as the callers do
    channel_combine_rect(mask_, c.op, c.x, c.y, c.w, c.h);
    // Read before expect_caches_sound, whose channel_is_empty query is free to touch the cache.
    EXPECT_EQ(static_cast<bool>(mask_->bounds_known), c.known);
    if (c.known)
      EXPECT_EQ((std::vector<int>{mask_->x1, mask_->y1, mask_->x2, mask_->y2}), c.want);
    expect_caches_sound();
  }
}

// Coverage of each pixel by the ellipse inscribed in (x, y, w, h), 16 × 16
// samples.
std::vector<double> ellipse_coverage(double x, double y, double w, double h) {
  // The brute-force reference for the antialiased ellipse. It needs w and h above zero, because
  // both half axes are divisors below.
  std::vector<double> cov(W * H, 0);
  const double cx = x + w / 2, cy = y + h / 2, a = w / 2, b = h / 2;
  for (int py = 0; py < H; py++)
    for (int px = 0; px < W; px++) {
      int in = 0;
      for (int sy = 0; sy < 16; sy++)
        for (int sx = 0; sx < 16; sx++) {
          // Samples sit at the centres of a 16 × 16 grid inside the pixel, at 1/32, 3/32 and so
          // on. Scaling by the half axes turns the ellipse into the unit circle.
          const double dx = (px + (sx + 0.5) / 16 - cx) / a, dy = (py + (sy + 0.5) / 16 - cy) / b;
          in += dx * dx + dy * dy <= 1;
        }
      // Dividing by 256 is exact in a double, so the caller can compare with 1.0 and 0.0 by
      // equality to find pixels wholly inside or outside.
      cov[py * W + px] = in / 256.0;
    }
  return cov;
}

TEST_F(Selection, EllipsesAgainstTheirGeometry) {
  struct Case {
    // One ellipse lies inside the mask, one hangs over the left edge, one over the right and
    // bottom edges, and one is narrow with odd sizes, so that its centre falls on half pixels.
    int x, y, w, h;
  } cases[] = {{10, 10, 60, 40}, {-20, 30, 80, 50}, {100, 70, 71, 61}, {40, 20, 33, 77}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
    const std::vector<double> cov = ellipse_coverage(c.x, c.y, c.w, c.h);
    // Without antialiasing: a pixel is in when its centre is.
    KespChannel* hard = scratch();
    channel_combine_ellipse(hard, ADD, c.x, c.y, c.w, c.h, FALSE);
    Bytes px = pixels(hard);
    const double cx = c.x + c.w / 2.0, cy = c.y + c.h / 2.0;
    int wrong = 0;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        // The sample point is the pixel's centre, hence the added 0.5; the value of r is below 1
        // inside the ellipse.
        const double dx = (x + 0.5 - cx) / (c.w / 2.0), dy = (y + 0.5 - cy) / (c.h / 2.0);
        const double r = dx * dx + dy * dy;
        // For a half axis of 30 the band is about 0.45 pixel to either side at the tip of that
        // axis, since r changes there by roughly 2/30 per pixel. Skipped pixels also miss the
        // check that the value is 0 or 255.
        if (fabs(r - 1) < 0.03) continue;  // on the edge either answer is fair
        if ((px[y * W + x] == 255) != (r < 1)) wrong++;
        EXPECT_TRUE(px[y * W + x] == 0 || px[y * W + x] == 255);
      }
    EXPECT_EQ(wrong, 0);
    // With antialiasing: close to the true coverage, exact well inside and out.
    KespChannel* soft = scratch();
    channel_combine_ellipse(soft, ADD, c.x, c.y, c.w, c.h, TRUE);
    px = pixels(soft);
    // Counts edge pixels with an in-between value; without it a hard-edged result could pass
    // within the wide tolerance below.
    int partial = 0;
    // Wholly inside with the four neighbours as well: exactly full.
    auto inside_around = [&](int i) {
      const int x = i % W, y = i / W;
      return x > 0 && x < W - 1 && y > 0 && y < H - 1 && cov[i - 1] == 1 && cov[i + 1] == 1 &&
             cov[i - W] == 1 && cov[i + W] == 1;
    };
    for (int i = 0; i < W * H; i++) {
      if (cov[i] == 1.0) {
        // The distance to the edge is estimated, so a pixel wholly inside
        // but next to the edge may miss a step.
        if (inside_around(i)) {
          EXPECT_EQ(px[i], 255) << i % W << "," << i / W;
        } else {
          EXPECT_GE(px[i], 250) << i % W << "," << i / W;
        }
      } else if (cov[i] == 0.0) {
        // The exact zero is asked only when the left and right neighbours are untouched too, and
        // not in the first and last columns, where i - 1 or i + 1 would belong to another row.
        if (i % W > 0 && i % W < W - 1 && cov[i - 1] == 0 && cov[i + 1] == 0)
          EXPECT_EQ(px[i], 0) << i % W << "," << i / W;
      } else {
        // The tolerance of 70 is a little over a quarter of full coverage: this bounds the
        // estimate of the edge and does not pin its values.
        EXPECT_NEAR(px[i], 255 * cov[i], 70) << i % W << "," << i / W;
        partial += px[i] > 0 && px[i] < 255;
      }
    }
    EXPECT_GT(partial, 0);
  }
  // Degenerate sizes.
  KespChannel* thin = scratch();
  channel_combine_ellipse(thin, ADD, 10, 10, 0, 30, FALSE);
  EXPECT_EQ(bounds(thin), (std::vector<int>{0, 0, W, H}));
  channel_combine_ellipse(thin, ADD, 10, 10, 1, 30, TRUE);
  // Forces a fresh scan, so the width measured is that of the pixels and not of the cached box.
  channel_invalidate_bounds(thin);
  std::vector<int> b = bounds(thin);
  // This also proves that something was selected: an empty mask reports the full width of 150 and
  // would fail.
  EXPECT_LE(b[2] - b[0], 1);
  KespChannel* flat = scratch();
  channel_combine_ellipse(flat, ADD, 10, 10, 30, 1, FALSE);
  channel_invalidate_bounds(flat);
  b = bounds(flat);
  EXPECT_LE(b[3] - b[1], 1);
}

// The way the selection tools build a selection: the shape goes into a
// scratch mask (feathered when asked), which is combined into the image's
// mask; REPLACE clears first.
struct Shape {
  // The order matters, as the test below casts a random 0 to 2 to this type.
  enum Kind { RECT, ELLIPSE, MASK } kind;
  int x, y, w, h;
  bool antialias;
  double feather;  // 0: none
};

TEST_F(Selection, CombinationsAgainstARasterModel) {
  std::mt19937 rng(2024);
  // Positions run from -40 up to and including W or H, so shapes may hang over any edge or miss
  // the mask altogether.
  std::uniform_int_distribution<int> X(-40, W), Y(-40, H), S(1, 90), K(0, 2), OP(0, 3), B(0, 1);
  std::vector<int> model(W * H, 0);
  int checked_aa = 0, checked_feather = 0;
  for (int step = 0; step < 60; step++) {
    // Braces evaluate the draws from left to right, which keeps the sequence the same for the
    // fixed seed. Every third step feathers, with radii between 1.5 and 5.5: step 3 gives 1.5 + 3
    // = 4.5.
    Shape s{static_cast<Shape::Kind>(K(rng)), X(rng), Y(rng), S(rng), S(rng), B(rng) == 1,
            step % 3 == 0 ? 1.5 + step % 5 : 0.0};
    const int op = OP(rng);
    SCOPED_TRACE(testing::Message() << "step " << step << " kind " << s.kind << " op " << op);
    KespChannel* shape = scratch();
    switch (s.kind) {
      case Shape::RECT: channel_combine_rect(shape, ADD, s.x, s.y, s.w, s.h); break;
      case Shape::ELLIPSE:
        channel_combine_ellipse(shape, ADD, s.x, s.y, s.w, s.h, s.antialias);
        checked_aa += s.antialias;
        break;
      case Shape::MASK: {
        // Another mask of its own size, placed at (x, y).
        KespChannel* other = channel_new(im_, s.w, s.h, "o", 255, nullptr);
        Bytes px = random_bytes(rng, size_t(s.w) * s.h);
        write_all(KESP_DRAWABLE(other)->tiles, px);
        channel_combine_mask(shape, other, ADD, s.x, s.y);
        channel_delete(other);
        break;
      }
    }
    if (s.feather > 0) {
      // Feathers in place: the scratch mask is both source and destination.
      channel_feather(shape, shape, s.feather, s.feather, REPLACE, 0, 0);
      checked_feather++;
    }
    // The model takes the finished shape as it is, so this test judges only how masks combine; the
    // drawing of ellipses is judged in the test above.
    const Bytes sp = pixels(shape);
    if (op == REPLACE) channel_clear(mask_);
    // On a cleared mask ADD gives exactly the shape, which is what REPLACE means.
    channel_combine_mask(mask_, shape, op == REPLACE ? ADD : op, 0, 0);
    for (int i = 0; i < W * H; i++) {
      // The model carries over all 60 steps, so an error in one step is caught there and cannot be
      // hidden by the next.
      int& m = model[i];
      const int a = sp[i];
      switch (op) {
        case ADD: m = std::min(m + a, 255); break;
        case SUB: m = std::max(m - a, 0); break;
        case REPLACE: m = a; break;
        case INTERSECT: m = std::min(m, a); break;
      }
    }
    Bytes got = pixels(mask_);
    ASSERT_TRUE(std::equal(got.begin(), got.end(), model.begin()));
    expect_caches_sound();
    // The clamping above keeps every entry within 0 to 255, so the conversion to bytes loses
    // nothing.
    Bytes mp(model.begin(), model.end());
    // Stricter than the containment checked above: the box must touch the outermost non-zero
    // pixels.
    EXPECT_EQ(bounds(mask_), extent(mp, W, H));
  }
  // These two guard the random choice itself; a changed seed or range that no longer produced such
  // shapes would fail here.
  EXPECT_GT(checked_aa, 0);
  EXPECT_GT(checked_feather, 0);
}

TEST_F(Selection, ShapesCombinedDirectlyMatchTheModel) {
  // Rectangles and ellipses straight into the mask with ADD and SUB, each
  // checked against the same shape drawn alone.
  std::mt19937 rng(99);
  // Sizes start at 0, so shapes with no area are drawn as well and must leave the mask and its
  // bounds right.
  std::uniform_int_distribution<int> X(-30, W), Y(-30, H), S(0, 80), B(0, 1);
  std::vector<int> model(W * H, 0);
  for (int step = 0; step < 40; step++) {
    // Every fourth step subtracts, so the mask fills up faster than it is emptied and both kinds
    // of clamping have pixels to act on.
    const bool ellipse = B(rng), aa = B(rng), sub = step % 4 == 3;
    const int x = X(rng), y = Y(rng), w = S(rng), h = S(rng);
    KespChannel* shape = scratch();
    if (ellipse) channel_combine_ellipse(shape, ADD, x, y, w, h, aa);
    else channel_combine_rect(shape, ADD, x, y, w, h);
    const Bytes sp = pixels(shape);
    if (ellipse) channel_combine_ellipse(mask_, sub ? SUB : ADD, x, y, w, h, aa);
    else channel_combine_rect(mask_, sub ? SUB : ADD, x, y, w, h);
    // A rectangle removes whatever it covers, while an antialiased ellipse takes off only its
    // coverage at the edge: 200 under an edge value of 60 keeps 140.
    for (int i = 0; i < W * H; i++)
      model[i] = sub ? (ellipse ? std::max(model[i] - sp[i], 0) : (sp[i] ? 0 : model[i]))
                     : std::min(model[i] + sp[i], 255);
    Bytes got = pixels(mask_);
    ASSERT_TRUE(std::equal(got.begin(), got.end(), model.begin())) << "step " << step;
    expect_caches_sound();
  }
}

TEST_F(Selection, CombiningWithAnUnknownOperationChangesNothing) {
  channel_combine_rect(mask_, ADD, 10, 10, 20, 20);
  KespChannel* other = scratch();
  // With the other mask full, a mistaken ADD would fill the outside of the square and a mistaken
  // SUB would empty it.
  channel_all(other);
  const Bytes before = pixels(mask_);
  channel_combine_mask(mask_, other, 4, 0, 0);
  EXPECT_EQ(pixels(mask_), before);
  // The bounds are dropped even though no pixel changed; unknown bounds cost a rescan but claim
  // nothing false.
  EXPECT_FALSE(mask_->bounds_known);
  // The text must match the logged message letter for letter, its spelling included.
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "unknown opperation type in channel_combine_mask"));
  // INTERSECT leaves what lies outside the other mask alone.
  KespChannel* small = channel_new(im_, 5, 5, "s", 255, nullptr);
  // The small mask covers x and y 12 to 16. Pixel (12, 12) falls to 0, while (11, 11) and (20,
  // 20), outside the overlap but within the square, stay at 255.
  channel_combine_mask(mask_, small, INTERSECT, 12, 12);
  channel_delete(small);
  Bytes px = pixels(mask_);
  EXPECT_EQ(px[12 * W + 12], 0);
  EXPECT_EQ(px[11 * W + 11], 255);
  EXPECT_EQ(px[20 * W + 20], 255);
}

TEST_F(Selection, FeatheringBlursSymmetricallyAndKeepsTheMass) {
  KespChannel* in = scratch();
  channel_combine_rect(in, ADD, 50, 40, 30, 20);
  // The mask starts empty, so ADD leaves just the blurred rectangle in it. The rectangle lies at
  // least 40 pixels from every edge, so no blur is lost over the side.
  channel_feather(in, mask_, 4.0, 4.0, ADD, 0, 0);
  EXPECT_FALSE(mask_->bounds_known);
  Bytes px = pixels(mask_);
  EXPECT_EQ(px[50 * W + 65], 255);  // the middle stays full
  EXPECT_EQ(px[10 * W + 10], 0);    // far away stays empty
  EXPECT_GT(px[40 * W + 49], 0);    // the outside of the edge gains
  EXPECT_LT(px[40 * W + 50], 255);  // the corner loses
  // Symmetric about the rectangle's centre (65, 50), within the blur's
  // rounding.
  for (int y = 30; y < 70; y++)
    for (int x = 40; x < 90; x++)
      EXPECT_NEAR(px[y * W + x], px[(99 - y) * W + (129 - x)], 3) << x << "," << y;
  // The blur moves coverage about without creating any: the sum must come to the 600 full pixels
  // of the rectangle, give or take 18.
  long sum = 0;
  for (guchar v : px) sum += v;
  EXPECT_NEAR(sum / 255.0, 30 * 20, 30 * 20 * 0.03);
  expect_caches_sound();
}

TEST_F(Selection, InvertSharpenAllClear) {
  std::mt19937 rng(3);
  Bytes px = random_bytes(rng, W * H);
  // Pins one value on each side of the threshold, so the case does not depend on what the random
  // bytes hold.
  px[0] = 127;
  px[1] = 128;
  set_pixels(mask_, px);
  kesp_service_calls_clear();
  // The limit is raised and the stack emptied before the first operation, so that exactly the four
  // steps made here are counted at the end.
  levels_of_undo = 10;  // every step stays on the stack
  undo_free(im_);
  channel_invert(mask_);
  Bytes got = pixels(mask_);
  for (int i = 0; i < W * H; i++) ASSERT_EQ(got[i], 255 - px[i]);
  expect_caches_sound();
  // Puts the original bytes back, because the sharpen check compares with px and not with its
  // inverse. This write adds no undo step of its own.
  set_pixels(mask_, px);
  channel_sharpen(mask_);
  got = pixels(mask_);
  EXPECT_EQ(got[0], 0);
  EXPECT_EQ(got[1], 255);
  for (int i = 0; i < W * H; i++) ASSERT_EQ(got[i], px[i] >= 128 ? 255 : 0);
  channel_all(mask_);
  EXPECT_EQ(bounds(mask_), (std::vector<int>{0, 0, W, H}));
  EXPECT_FALSE(channel_is_empty(mask_));
  got = pixels(mask_);
  EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](guchar v) { return v == 255; }));
  channel_clear(mask_);
  got = pixels(mask_);
  EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](guchar v) { return v == 0; }));
  EXPECT_TRUE(mask_->bounds_known && mask_->empty);
  // Each change pushed one mask undo step and invalidated the outline.
  EXPECT_EQ(undo_levels(im_), UndoLevels(4, undo_record(UNDO_MASK)));
  EXPECT_EQ(kesp_service_count("qdisplays_selection_visibility"), 4);
}

// grow, shrink and border over the bounds they widen must equal the region
// function run over the whole mask.
TEST_F(Selection, GrowShrinkBorderMatchTheWholeMaskOperation) {
  struct Case {
    const char* what;
    int kind;  // 0 grow, 1 shrink, 2 shrink with edge lock, 3 border
    // The radii differ in every case but the locked shrink, so mixing up the two directions would
    // show.
    int rx, ry;
  } cases[] = {
      {"grow", 0, 3, 5}, {"grow wide", 0, 9, 1}, {"shrink", 1, 2, 4},
      {"shrink locked", 2, 3, 3}, {"border", 3, 2, 3},
  };
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A selection touching the left edge, plus a soft blob.
    channel_clear(mask_);
    channel_combine_rect(mask_, ADD, 0, 20, 40, 30);
    channel_combine_ellipse(mask_, ADD, 70, 40, 50, 40, TRUE);
    const Bytes before = pixels(mask_);
    // The reference is a plain tile store outside the image, filled with the same pixels, so the
    // region function works on it without bounds, caches or undo.
    TileManager* ref = tile_manager_new(W, H, 1);
    write_all(ref, before);
    PixelRegion pr;
    pixel_region_init(&pr, ref, 0, 0, W, H, true);
    switch (c.kind) {
      case 0:
        grow_region(&pr, c.rx, c.ry);
        channel_grow(mask_, c.rx, c.ry);
        break;
      case 1:
      case 2:
        shrink_region(&pr, c.rx, c.ry, c.kind == 2);
        channel_shrink(mask_, c.rx, c.ry, c.kind == 2);
        break;
      case 3:
        border_region(&pr, c.rx, c.ry);
        channel_border(mask_, c.rx, c.ry);
        break;
    }
    EXPECT_EQ(pixels(mask_), read_all(ref));
    // Without this, two operations that both did nothing would count as agreeing.
    EXPECT_NE(pixels(mask_), before);
    tile_manager_destroy(ref);
    expect_caches_sound();
  }
  (void)rng;
}

TEST_F(Selection, GrowAndShrinkSignRules) {
  channel_combine_rect(mask_, ADD, 30, 30, 40, 30);
  const Bytes start = pixels(mask_);
  KespChannel* other = channel_copy(mask_);
  channel_shrink(other, 3, 3, FALSE);
  // Growing by two negative radii is shrinking by their size without the edge lock, as the copy
  // made beforehand shows.
  channel_grow(mask_, -3, -3);
  EXPECT_EQ(pixels(mask_), pixels(other));
  channel_delete(other);

  set_pixels(mask_, start);
  undo_free(im_);
  // With radii of mixed sign, both zero, or negative for border, these calls do nothing. The stack
  // was emptied first, so the empty list also shows that none of them pushed a step.
  channel_grow(mask_, 3, -3);
  channel_shrink(mask_, -2, 4, FALSE);
  channel_grow(mask_, 0, 0);
  channel_border(mask_, -1, 2);
  EXPECT_EQ(pixels(mask_), start);
  EXPECT_EQ(undo_levels(im_), UndoLevels{});
  // An empty mask is left alone, without an undo step.
  channel_clear(mask_);
  undo_free(im_);
  channel_grow(mask_, 4, 4);
  channel_border(mask_, 4, 4);
  channel_shrink(mask_, 4, 4, TRUE);
  EXPECT_EQ(undo_levels(im_), UndoLevels{});
}

TEST_F(Selection, Translate) {
  std::mt19937 rng(5);
  struct Case {
    // {W, 0} and {-200, -200} push everything off the mask. The last moves down by 69: the
    // ellipse, ending at y = 60, still fits at 129, while the rectangle starting at 70 leaves
    // entirely.
    int dx, dy;
  } cases[] = {{7, -3}, {-25, 40}, {0, 0}, {W, 0}, {-200, -200}, {3, H - 61}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
    channel_clear(mask_);
    channel_combine_ellipse(mask_, ADD, 20, 15, 60, 45, TRUE);
    channel_combine_rect(mask_, ADD, 90, 70, 20, 20);
    const Bytes before = pixels(mask_);
    channel_translate(mask_, c.dx, c.dy);
    Bytes want(W * H, 0);
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        // Works backwards from each destination pixel to its source. Where the source lies outside
        // the mask the result is 0; nothing wraps round or keeps its old value.
        const int sx = x - c.dx, sy = y - c.dy;
        if (sx >= 0 && sx < W && sy >= 0 && sy < H) want[y * W + x] = before[sy * W + sx];
      }
    EXPECT_EQ(pixels(mask_), want);
    expect_caches_sound();
  }
  // An empty mask keeps the bounds an empty mask has.
  channel_clear(mask_);
  // Shifting the whole-mask box along with the pixels would give {10, 12, ...}, which breaks the
  // form an empty mask must have.
  channel_translate(mask_, 10, 12);
  EXPECT_TRUE(mask_->bounds_known && mask_->empty);
  EXPECT_EQ((std::vector<int>{mask_->x1, mask_->y1, mask_->x2, mask_->y2}),
            (std::vector<int>{0, 0, W, H}));
}

TEST_F(Selection, FromLayerAlphaLayerMaskAndChannel) {
  KespLayer* layer = add_layer(im_, layer_new(im_, 60, 50, RGBA_GIMAGE, "l", 255, 0));
  KespDrawable* d = KESP_DRAWABLE(layer);
  d->offset_x = -10;
  d->offset_y = 100;  // reaches past the bottom
  std::mt19937 rng(8);
  const Bytes lp = random_bytes(rng, 60 * 50 * 4);
  write_all(d->tiles, lp);
  // Starts from a full mask, so that pixels outside the layer prove they were set to 0 and not
  // merely left alone.
  channel_combine_rect(mask_, ADD, 0, 0, W, H);
  channel_layer_alpha(mask_, layer);
  Bytes got = pixels(mask_);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      const int lx = x + 10, ly = y - 100;
      // Alpha is the last of four bytes. Mask pixel (0, 100) is layer pixel (10, 0), so its value
      // is lp[10 * 4 + 3], byte 43.
      const int want = (lx >= 0 && lx < 60 && ly >= 0 && ly < 50) ? lp[(ly * 60 + lx) * 4 + 3] : 0;
      ASSERT_EQ(got[y * W + x], want) << x << "," << y;
    }
  expect_caches_sound();

  layer_add_mask(layer, layer_create_mask(layer, BLACK_MASK));
  KespDrawable* md = KESP_DRAWABLE(layer->mask);
  // With the layer's offset of (-10, 100), pixel (12, 3) lands on (2, 103) of the selection and
  // must be the only one set there.
  put_pixel(md, 12, 3, {200});
  channel_layer_mask(mask_, layer);
  got = pixels(mask_);
  EXPECT_EQ(got[103 * W + 2], 200);
  EXPECT_EQ(std::count_if(got.begin(), got.end(), [](guchar v) { return v != 0; }), 1);
  expect_caches_sound();

  KespChannel* ch = channel_new(im_, W, H, "c", 255, nullptr);
  const Bytes cp = random_bytes(rng, W * H);
  write_all(KESP_DRAWABLE(ch)->tiles, cp);
  channel_load(mask_, ch);
  EXPECT_EQ(pixels(mask_), cp);
  expect_caches_sound();
  channel_delete(ch);

  // A channel of another size is loaded over the overlap only; the rest of
  // the mask keeps its pixels.
  for (auto [cw, ch_h] : {std::pair{W + 30, H + 20}, std::pair{W / 2, H / 3}}) {
    SCOPED_TRACE(testing::Message() << cw << "x" << ch_h);
    const Bytes before = pixels(mask_);
    KespChannel* other = channel_new(im_, cw, ch_h, "o", 255, nullptr);
    const Bytes op = random_bytes(rng, size_t(cw) * ch_h);
    write_all(KESP_DRAWABLE(other)->tiles, op);
    channel_load(mask_, other);
    got = pixels(mask_);
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        // The channel's rows are cw long, the mask's are W long, so each source has its own
        // stride. The snapshot is taken anew in each round because the round before changed the
        // mask.
        const guchar want = x < cw && y < ch_h ? op[size_t(y) * cw + x] : before[y * W + x];
        ASSERT_EQ(got[y * W + x], want) << x << "," << y;
      }
    expect_caches_sound();
    channel_delete(other);
  }
}

TEST_F(Selection, OutlineCache) {
  channel_combine_rect(mask_, ADD, 10, 10, 30, 20);
  channel_combine_rect(mask_, ADD, 100, 60, 20, 20);
  EXPECT_FALSE(mask_->boundary_known);
  BoundarySegment *in, *out;
  int nin, nout;
  // Clip to the left part: the first rectangle is inside, the second outside.
  EXPECT_TRUE(channel_boundary(mask_, &in, &out, &nin, &nout, 0, 0, 60, H));
  EXPECT_GT(nin, 0);
  EXPECT_GT(nout, 0);
  // The clip ends at x = 60, between the rectangles, so every segment of the first ends by x = 40
  // and every one of the second starts at 100 or later.
  for (int i = 0; i < nin; i++) EXPECT_LE(std::max(in[i].x1, in[i].x2), 40);
  for (int i = 0; i < nout; i++) EXPECT_GE(std::min(out[i].x1, out[i].x2), 100);
  // Cached: another rectangle gives the same arrays.
  BoundarySegment *in2, *out2;
  int nin2, nout2;
  // A zero clip would sort the segments differently, yet the first answer comes back, pointers
  // included. To get the outline for another clip the cache must be invalidated first. The arrays
  // stay with the mask; the test frees none.
  channel_boundary(mask_, &in2, &out2, &nin2, &nout2, 0, 0, 0, 0);
  EXPECT_EQ(in2, in);
  EXPECT_EQ(nout2, nout);
  // Any change through the operations invalidates it.
  channel_invert(mask_);
  EXPECT_FALSE(mask_->boundary_known);
  channel_clear(mask_);
  channel_boundary(mask_, &in, &out, &nin, &nout, 0, 0, W, H);
  EXPECT_EQ(nin + nout, 0);
}

// Writes into the mask's pixels through the compositing of edits leave
// neither cache claiming what no longer holds.
TEST_F(Selection, EditsOfTheMaskPixelsInvalidateItsCaches) {
  channel_combine_rect(mask_, ADD, 10, 10, 20, 20);
  BoundarySegment *in, *out;
  int nin, nout;
  channel_boundary(mask_, &in, &out, &nin, &nout, 0, 0, W, H);
  // Both caches must be filled beforehand, or finding them unknown after the edit would prove
  // nothing.
  ASSERT_TRUE(mask_->bounds_known && mask_->boundary_known);
  // The mask itself is the target; while "stroking" the selection counts as
  // empty, so it does not clip the write.
  TileManager* src = tile_manager_new(40, 40, 1);
  write_all(src, Bytes(40 * 40, 255));
  PixelRegion srcPR;
  pixel_region_init(&srcPR, src, 0, 0, 40, 40, false);
  // Being the image's selection, its drawn outline is recomputed as well.
  auto outline_redrawn = [&] {
    // Looks for at least one matching call and ignores how many there were or in what order.
    for (const ServiceCall& c : kesp_service_calls())
      if (c.name == "qdisplays_selection_visibility" && c.image == im_ && c.a == 0) return true;
    return false;
  };
  kesp_service_calls_clear();
  qimage_mask_stroking = TRUE;  // the selection counts as empty: no clipping
  kesp_image_apply_image(im_, KESP_DRAWABLE(mask_), &srcPR, FALSE, 255, NORMAL_MODE, nullptr,
                         100, 60);
  // The flag is global and is reset straight after the call; left on, it would make later queries
  // of the selection answer empty.
  qimage_mask_stroking = FALSE;
  EXPECT_FALSE(mask_->bounds_known);
  EXPECT_FALSE(mask_->boundary_known);
  EXPECT_TRUE(outline_redrawn());
  EXPECT_EQ(bounds(mask_), (std::vector<int>{10, 10, 140, 100}));  // 40 × 40 at (100, 60)
  expect_caches_sound();

  // Fills the outline again, as the bounds query above did for the bounds, so the second edit has
  // two caches to invalidate.
  channel_boundary(mask_, &in, &out, &nin, &nout, 0, 0, W, H);
  TileManager* zero = tile_manager_new(W, H, 1);
  write_all(zero, Bytes(W * H, 0));
  PixelRegion zPR, mPR;
  pixel_region_init(&zPR, zero, 0, 0, W, H, false);
  pixel_region_init(&mPR, src, 0, 0, 40, 40, false);
  TileManager* full = tile_manager_new(W, H, 1);
  write_all(full, Bytes(W * H, 255));
  PixelRegion fullPR;
  pixel_region_init(&fullPR, full, 0, 0, W, H, false);
  kesp_service_calls_clear();
  qimage_mask_stroking = TRUE;
  // Zeros go in through a mask that is 255 everywhere, so the whole selection is wiped and must
  // report itself empty on the next query.
  kesp_image_replace_image(im_, KESP_DRAWABLE(mask_), &zPR, FALSE, 255, &fullPR, 0, 0);
  qimage_mask_stroking = FALSE;
  EXPECT_FALSE(mask_->bounds_known);
  EXPECT_FALSE(mask_->boundary_known);
  EXPECT_TRUE(outline_redrawn());
  EXPECT_TRUE(channel_is_empty(mask_));
  tile_manager_destroy(src);
  tile_manager_destroy(zero);
  tile_manager_destroy(full);
}

TEST_F(Selection, ImageLevelQueries) {
  EXPECT_TRUE(qimage_mask_is_empty(im_));
  channel_combine_rect(mask_, ADD, 5, 6, 7, 8);
  EXPECT_FALSE(qimage_mask_is_empty(im_));
  int x1, y1, x2, y2;
  EXPECT_TRUE(qimage_mask_bounds(im_, &x1, &y1, &x2, &y2));
  EXPECT_EQ((std::vector<int>{x1, y1, x2, y2}), (std::vector<int>{5, 6, 12, 14}));
  EXPECT_EQ(qimage_mask_value(im_, 5, 6), 255);
  EXPECT_EQ(qimage_mask_value(im_, 4, 6), 0);
  qimage_mask_stroking = TRUE;
  // The mask still holds its rectangle; the flag alone turns the image-level answer, and clearing
  // it must bring the real one back.
  EXPECT_TRUE(qimage_mask_is_empty(im_));
  qimage_mask_stroking = FALSE;
  // Set by hand without computing an outline, so that the reset by the invalidation can be seen.
  mask_->boundary_known = TRUE;
  kesp_service_calls_clear();
  qimage_mask_invalidate(im_);
  EXPECT_FALSE(mask_->boundary_known);
  EXPECT_EQ(kesp_service_count("qdisplays_selection_visibility"), 1);
}

}  // namespace
