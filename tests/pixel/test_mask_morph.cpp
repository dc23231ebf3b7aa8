// Mask grow, shrink and border against brute-force readings of their
// definitions, on random masks inside a larger tile manager.
#include <math.h>

#include <vector>

#include "pixel/mask_morph.h"
#include "tests/pixel/filters_fixture.h"

namespace {

// Region operations are run in place on a window of a tile manager, and the window read back is
// compared with a Grid that slow reference code builds by scanning the neighbourhood of each
// pixel. Grid holds one byte per pixel in row-major order, and its at() does no bounds check, so
// callers test coordinates first. half_heights feeds brute_morph, and border_flags feeds
// brute_border. The fixture's run() carries a Grid into the manager and back out. Small
// hand-worked masks pin exact values, so agreement with the reference code is not the only
// evidence.
struct Grid {
  int w, h;
  std::vector<guchar> v;
  int at(int x, int y) const { return v[size_t(y) * w + x]; }
};

// The ellipse of the half-heights, by definition.
std::vector<int> half_heights(int rx, int ry) {
  std::vector<int> h;
  for (int k = -rx; k <= rx; k++) {
    // A column's distance is taken to its edge nearer the centre, hence the half pixel. For radii
    // 2 and 2, column 2 gives sqrt(4 - 2.25) = 1.32, rounded to 1, and column 1 gives 1.94,
    // rounded to 2, so the list is 1, 2, 2, 2, 1. rx must not be 0, since it divides here.
    double d = k == 0 ? 0 : std::abs(k) - 0.5;
    h.push_back(int(rint(sqrt(double(rx * rx) - d * d) * ry / rx)));
  }
  return h;
}

// Grow: maximum over the ellipse, outside 0. Shrink: minimum, outside 0
// without edge lock, ignored with it.
Grid brute_morph(const Grid& g, int rx, int ry, bool grow, bool edge_lock) {
  auto h = half_heights(rx, ry);
  // The copy supplies the size; every read below goes to g, so results already written never feed
  // later pixels.
  Grid out = g;
  for (int y = 0; y < g.h; y++)
    for (int x = 0; x < g.w; x++) {
      // These starting values are neutral for max and min. The centre pixel is always inside the
      // grid, so at least one real value is folded in.
      int best = grow ? 0 : 255;
      for (int k = -rx; k <= rx; k++)
        for (int j = -h[k + rx]; j <= h[k + rx]; j++) {
          int xx = x + k, yy = y + j;
          bool inside = xx >= 0 && yy >= 0 && xx < g.w && yy < g.h;
          // Skipping the outside keeps a full mask full up to its edge. Without the lock the
          // outside counts as 0 and pulls the minimum down there.
          if (!inside && !grow && edge_lock) continue;
          int v = inside ? g.at(xx, yy) : 0;
          best = grow ? std::max(best, v) : std::min(best, v);
        }
      out.v[size_t(y) * g.w + x] = guchar(best);
    }
  return out;
}

// Transition flags of each row as the border's contract defines them.
std::vector<std::vector<guchar>> border_flags(const Grid& g, int ry, bool unit) {
  // A pixel is in from 128 upwards, so 127 is out.
  auto in = [&](int x, int y) { return g.at(x, y) >= 128; };
  // A flagged pixel is itself in and has an out pixel among its 3x3 neighbours; out pixels never
  // get a flag.
  auto flags_of = [&](int y, int above, int below) {
    std::vector<guchar> f(g.w, 0);
    for (int x = 0; x < g.w; x++) {
      if (!in(x, y)) continue;
      bool t = false;
      for (int dx = -1; dx <= 1; dx++) {
        int xx = x + dx;
        // Columns beyond the sides are skipped, not treated as out, so a shape touching the side
        // has no transition merely for that reason.
        if (xx < 0 || xx >= g.w) continue;
        t = t || !in(xx, above) || !in(xx, y) || !in(xx, below);
      }
      f[x] = t ? 255 : 0;
    }
    return f;
  };
  std::vector<std::vector<guchar>> rows(g.h);
  for (int y = 0; y < g.h; y++) {
    // At the top and bottom the row stands in for its missing neighbour, so the grid's edge alone
    // makes no transition. A grid of one row uses that row three times.
    int above = y > 0 ? y - 1 : 0;
    int below = y + 1 < g.h ? y + 1 : y;
    rows[y] = flags_of(y, above, below);
  }
  if (!unit && g.h >= 2) {
    // The last row has no flags of its own: those of the row above when
    // the region is taller than ry, none otherwise.
    rows[g.h - 1] = g.h > ry ? rows[g.h - 2] : std::vector<guchar>(g.w, 0);
  }
  return rows;
}

Grid brute_border(const Grid& g, int rx, int ry) {
  // With both radii 1 the flags are the result, with no falloff around them. Radii of 3 and 1
  // still take the general path.
  bool unit = rx == 1 && ry == 1;
  auto flags = border_flags(g, ry, unit);
  Grid out = g;
  for (int y = 0; y < g.h; y++)
    for (int x = 0; x < g.w; x++) {
      int best = 0;
      if (unit) {
        best = flags[y][x];
      } else {
        for (int k = -rx; k <= rx; k++)
          for (int j = -ry; j <= ry; j++) {
            int xx = x + k, yy = y + j;
            if (xx < 0 || yy < 0 || xx >= g.w || yy >= g.h || !flags[yy][xx]) continue;
            double e = k == 0 ? 0 : std::abs(k) - 0.5, f = j == 0 ? 0 : std::abs(j) - 0.5;
            // Squared distance scaled by the radii, so 1 lies on the ellipse. With radii 2 and 2,
            // the pixel beside a flag has 0.25 / 4 = 0.0625, whose root is 0.25, giving int(0.75 *
            // 255) = 191. The diagonal offset 2, 2 reaches 1.125 and contributes 0.
            double l = e * e / (rx * rx) + f * f / (ry * ry);
            int d = (k == 0 && j == 0) ? 255 : (l < 1 ? int((1 - sqrt(l)) * 255) : 0);
            // Where several flagged pixels reach the same spot the strongest wins; contributions
            // are not added.
            best = std::max(best, d);
          }
      }
      out.v[size_t(y) * g.w + x] = guchar(best);
    }
  return out;
}

class MaskMorphTest : public FiltersTest {
 protected:
  // Runs op on the window (ox, oy, g.w, g.h) of a manager whose pixels
  // outside the window are 77; checks that they stay so and returns the window.
  template <typename Op>
  Grid run(const Grid& g, Op op, int ox = 5, int oy = 3) {
    // The margins leave pixels on all four sides of the window, so a write past any side lands on
    // a 77 and is noticed.
    int mw = g.w + ox + 4, mh = g.h + oy + 6;
    std::vector<guchar> pixels(size_t(mw) * mh, 77);
    for (int y = 0; y < g.h; y++)
      for (int x = 0; x < g.w; x++) pixels[size_t(y + oy) * mw + x + ox] = guchar(g.at(x, y));
    TileManager* tm = manager(mw, mh, 1, pixels);
    PixelRegion pr;
    // The region is opened for writing because op reads its input from it and leaves its result
    // there.
    pixel_region_init(&pr, tm, ox, oy, g.w, g.h, true);
    op(&pr);
    auto after = contents(tm);
    Grid out{g.w, g.h, std::vector<guchar>(size_t(g.w) * g.h)};
    for (int y = 0; y < mh; y++)
      for (int x = 0; x < mw; x++) {
        bool inside = x >= ox && y >= oy && x < ox + g.w && y < oy + g.h;
        if (inside)
          out.v[size_t(y - oy) * g.w + x - ox] = after[size_t(y) * mw + x];
        else
          EXPECT_EQ(after[size_t(y) * mw + x], 77) << "outside the window at " << x << "," << y;
      }
    return out;
  }
};

TEST_F(MaskMorphTest, HalfHeightsAndRotation) {
  EXPECT_EQ(compute_ellipse_half_heights(1, 1), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(compute_ellipse_half_heights(2, 2), (std::vector<int>{1, 2, 2, 2, 1}));
  EXPECT_EQ(compute_ellipse_half_heights(7, 3), half_heights(7, 3));
  // The bytes stay unset because only their addresses are compared: the first pointer moves to the
  // end and the others move up one.
  guchar a, b, c;
  guchar* rows[3] = {&a, &b, &c};
  rotate_row_pointers(rows, 3);
  EXPECT_EQ(rows[0], &b);
  EXPECT_EQ(rows[1], &c);
  EXPECT_EQ(rows[2], &a);
}

TEST_F(MaskMorphTest, GrowAndShrinkMatchBruteForce) {
  // Sizes include masks smaller than the radius, such as 3x2 with radius 4, where the ellipse
  // hangs over several sides at once.
  struct Case {
    int w, h, rx, ry;
    bool binary;
  } cases[] = {{23, 17, 1, 1, true},  {23, 17, 2, 2, false}, {40, 31, 3, 1, true},
               {40, 31, 1, 4, false}, {70, 66, 5, 5, true},  {70, 66, 9, 3, false},
               {3, 2, 4, 4, true},    {1, 9, 2, 2, false},   {67, 5, 12, 12, true},
               {120, 70, 4, 4, true}, {120, 70, 11, 6, true}};
  unsigned seed = 11;
  for (const auto& c : cases) {
    Grid g{c.w, c.h, random_bytes(size_t(c.w) * c.h, seed++, c.binary, 0.7)};
    // Large blobs leave wide stretches that the window search skips.
    if (c.binary && c.w > 10) g.v = blob_mask(c.w, c.h, seed++, c.w > 100 ? 23 : 4);
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " r " << c.rx << "," << c.ry);
    EXPECT_EQ(run(g, [&](PixelRegion* pr) { grow_region(pr, c.rx, c.ry); }).v,
              brute_morph(g, c.rx, c.ry, true, false).v);
    // The reference takes the same lock flag, so both treatments of the outside are compared on
    // one mask.
    for (bool lock : {false, true}) {
      SCOPED_TRACE(lock ? "edge lock" : "no edge lock");
      EXPECT_EQ(run(g, [&](PixelRegion* pr) { shrink_region(pr, c.rx, c.ry, lock); }).v,
                brute_morph(g, c.rx, c.ry, false, lock).v);
    }
  }
}

TEST_F(MaskMorphTest, GrowShrinkExamplesAndGuards) {
  Grid dot{9, 9, std::vector<guchar>(81, 0)};
  dot.v[4 * 9 + 4] = 255;
  Grid g1 = run(dot, [](PixelRegion* pr) { grow_region(pr, 1, 1); });
  for (int y = 0; y < 9; y++)
    for (int x = 0; x < 9; x++)
      EXPECT_EQ(g1.at(x, y), (std::abs(x - 4) <= 1 && std::abs(y - 4) <= 1) ? 255 : 0);
  Grid g2 = run(dot, [](PixelRegion* pr) { grow_region(pr, 2, 2); });
  for (int y = 0; y < 9; y++)
    for (int x = 0; x < 9; x++) {
      int dx = std::abs(x - 4), dy = std::abs(y - 4);
      // Columns two away have half-height 1, so the 5x5 square loses just its four corners.
      EXPECT_EQ(g2.at(x, y), (dx <= 2 && dy <= 2 && !(dx == 2 && dy == 2)) ? 255 : 0);
    }

  // A radius of zero or less, in either direction, must leave the mask as it was.
  EXPECT_EQ(run(dot, [](PixelRegion* pr) { grow_region(pr, 0, 3); }).v, dot.v);
  EXPECT_EQ(run(dot, [](PixelRegion* pr) { grow_region(pr, 3, 0); }).v, dot.v);
  EXPECT_EQ(run(dot, [](PixelRegion* pr) { shrink_region(pr, -1, 1, false); }).v, dot.v);

  Grid full{8, 6, std::vector<guchar>(48, 255)};
  Grid s = run(full, [](PixelRegion* pr) { shrink_region(pr, 1, 1, false); });
  // Pixels outside the region count as 0, so a full mask loses a rim one pixel wide, leaving 6x4
  // of its 8x6.
  for (int y = 0; y < 6; y++)
    for (int x = 0; x < 8; x++)
      EXPECT_EQ(s.at(x, y), (x == 0 || y == 0 || x == 7 || y == 5) ? 0 : 255);
  EXPECT_EQ(run(full, [](PixelRegion* pr) { shrink_region(pr, 1, 1, true); }).v, full.v);
}

TEST_F(MaskMorphTest, BorderMatchesBruteForce) {
  // Heights 3 and 4 with ry 3 fall on either side of the last-row rule: at 3 the last row has no
  // flags, at 4 it repeats the row above.
  struct Case {
    int w, h, rx, ry;
  } cases[] = {{30, 20, 1, 1}, {30, 20, 2, 2}, {41, 29, 3, 1}, {41, 29, 1, 3},
               {50, 45, 4, 2}, {50, 45, 6, 6}, {12, 1, 2, 2},  {12, 2, 2, 3},
               {12, 3, 2, 3},  {12, 4, 2, 3},  {1, 12, 2, 2},  {66, 40, 15, 9}};
  unsigned seed = 50;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " r " << c.rx << "," << c.ry);
    // The first pass uses blobs and the second scattered pixels; seed advances each time, so no
    // two masks share one.
    for (int pass = 0; pass < 2; pass++) {
      Grid g{c.w, c.h,
             pass == 0 ? blob_mask(c.w, c.h, seed++, 5)
                       : random_bytes(size_t(c.w) * c.h, seed++, true, 0.85)};
      EXPECT_EQ(run(g, [&](PixelRegion* pr) { border_region(pr, c.rx, c.ry); }).v,
                brute_border(g, c.rx, c.ry).v);
    }
  }
}

TEST_F(MaskMorphTest, BorderExamplesAndGuards) {
  Grid g{10, 8, random_bytes(80, 3, true)};
  // A zero radius clears the mask, unlike grow and shrink, which leave it alone.
  Grid cleared = run(g, [](PixelRegion* pr) { border_region(pr, 0, 5); });
  EXPECT_EQ(cleared.v, std::vector<guchar>(80, 0));

  // A negative radius leaves the mask untouched and logs a warning, which the next check looks
  // for.
  EXPECT_EQ(run(g, [](PixelRegion* pr) { border_region(pr, -1, 1); }).v, g.v);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, "border_region: negative radius specified."));

  // A filled rectangle: its outermost in pixels become 255.
  Grid rect{12, 10, std::vector<guchar>(120, 0)};
  for (int y = 2; y < 7; y++)
    for (int x = 3; x < 9; x++) rect.v[y * 12 + x] = 255;
  Grid b1 = run(rect, [](PixelRegion* pr) { border_region(pr, 1, 1); });
  for (int y = 0; y < 10; y++)
    for (int x = 0; x < 12; x++) {
      bool edge = rect.at(x, y) && (x == 3 || x == 8 || y == 2 || y == 6);
      EXPECT_EQ(b1.at(x, y), edge ? 255 : 0) << x << "," << y;
    }

  // A single in pixel is its own transition: 255 there, 191 beside it.
  Grid dot{9, 9, std::vector<guchar>(81, 0)};
  dot.v[4 * 9 + 4] = 255;
  Grid b2 = run(dot, [](PixelRegion* pr) { border_region(pr, 2, 2); });
  EXPECT_EQ(b2.at(4, 4), 255);
  EXPECT_EQ(b2.at(3, 4), 191);
  EXPECT_EQ(b2.at(5, 4), 191);
  EXPECT_EQ(b2.at(4, 3), 191);
  EXPECT_EQ(b2.at(4, 5), 191);
}

TEST_F(MaskMorphTest, TransitionRow) {
  const guchar prev[5] = {255, 255, 255, 255, 255};
  const guchar row[5] = {255, 255, 255, 255, 0};
  const guchar next[5] = {255, 255, 255, 255, 255};
  guchar t[5];
  compute_transition_row(t, prev, row, next, 5);
  // Pixel 3 is in and touches the out pixel 4, so it alone is flagged; pixel 4 is out and gets 0.
  EXPECT_EQ(std::vector<guchar>(t, t + 5), (std::vector<guchar>{0, 0, 0, 255, 0}));
  const guchar one_in = 200, one_out = 10;
  // With a width of 1 there are no side neighbours, so the out pixel in the next row is what sets
  // the flag.
  compute_transition_row(t, &one_in, &one_in, &one_out, 1);
  EXPECT_EQ(t[0], 255);
  // With all three rows in, the missing side neighbours must not count as out.
  compute_transition_row(t, &one_in, &one_in, &one_in, 1);
  EXPECT_EQ(t[0], 0);
}

}  // namespace
