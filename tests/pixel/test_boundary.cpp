// Mask outlines: the segments found on masks, and their chaining.
#include <glib.h>

#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "pixel/boundary.h"
#include "tests/pixel/filters_fixture.h"

namespace {

using Seg = std::tuple<int, int, int, int, int>;

// The visited flag is dropped, so comparisons cover the end points and the open flag only. The
// function reads n entries unchecked; for a sorted array n must include the closing markers.
std::vector<Seg> as_tuples(const BoundarySegment* s, int n) {
  std::vector<Seg> out;
  for (int i = 0; i < n; i++) out.emplace_back(s[i].x1, s[i].y1, s[i].x2, s[i].y2, s[i].open);
  return out;
}

// For cases where the order of the segments does not matter. A duplicate segment would vanish in
// the set; check_outline counts uses and would find it.
std::set<Seg> as_set(const std::vector<BoundarySegment>& v) {
  auto t = as_tuples(v.data(), int(v.size()));
  return std::set<Seg>(t.begin(), t.end());
}

// The chaining exactly as worded: a linear search for the lowest index.
std::vector<Seg> naive_sort(std::vector<BoundarySegment> segs, int* groups) {
  std::vector<Seg> out;
  *groups = 0;
  // Each pass starts a group at the lowest unvisited index and walks on while some unvisited
  // segment touches the current end. For a single pixel at (5, 7), (5,7)-(6,7) leads to
  // (6,7)-(6,8), then to (5,8)-(6,8) turned round, then to (5,7)-(5,8) turned round, which is back
  // at the start.
  for (;;) {
    int first = -1;
    for (size_t i = 0; i < segs.size(); i++)
      if (!segs[i].visited) {
        first = int(i);
        break;
      }
    if (first < 0) break;
    segs[first].visited = 1;
    const auto& f = segs[first];
    out.emplace_back(f.x1, f.y1, f.x2, f.y2, f.open);
    int sx = f.x1, sy = f.y1, cx = f.x2, cy = f.y2;
    for (bool found = true; found;) {
      found = false;
      // The search begins again at index 0 after each match, so where four segments meet in a
      // corner the lowest index wins.
      for (auto& s : segs) {
        // The segment just taken still touches the current end. Without this test it would match
        // itself and the walk would turn back.
        if (s.visited) continue;
        if (s.x1 == cx && s.y1 == cy) {
          out.emplace_back(s.x1, s.y1, s.x2, s.y2, s.open);
          cx = s.x2;
          cy = s.y2;
        } else if (s.x2 == cx && s.y2 == cy) {
          // Matched at its second end, the segment is written with its ends swapped, so that each
          // one in a group starts where the last one stopped.
          out.emplace_back(s.x2, s.y2, s.x1, s.y1, s.open);
          cx = s.x1;
          cy = s.y1;
        } else {
          continue;
        }
        s.visited = 1;
        found = true;
        break;
      }
    }
    (void)sx;
    (void)sy;
    (*groups)++;
    // One marker closes each group, so the result holds as many entries as there are segments plus
    // groups.
    out.emplace_back(-1, -1, -1, -1, 0);
  }
  return out;
}

class BoundaryTest : public FiltersTest {
 protected:
  // Boundary of the whole of a w × h mask with the given pixels.
  std::vector<BoundarySegment> find(const std::vector<guchar>& mask, int w, int h, int bpp = 1,
                                    BoundaryType type = BOUNDARY_OUTSIDE_RECT, int x1 = 0,
                                    int y1 = 0, int x2 = 0, int y2 = 0, int rx = 0, int ry = 0,
                                    int rw = -1, int rh = -1) {
    // The fixture keeps the manager and destroys it in TearDown, so nothing is released here
    // except the segment array.
    TileManager* tm = manager(w, h, bpp, mask);
    PixelRegion pr;
    // A negative rw or rh stands for the full width or height of the mask, not for what is left of
    // it after rx or ry.
    pixel_region_init(&pr, tm, rx, ry, rw < 0 ? w : rw, rh < 0 ? h : rh, false);
    int n = -1;
    BoundarySegment* segs = find_mask_boundary(&pr, &n, type, x1, y1, x2, y2);
    std::vector<BoundarySegment> out(segs, segs + n);
    if (n == 0) {
      EXPECT_EQ(segs, nullptr);
    }
    g_free(segs);
    return out;
  }
};

TEST_F(BoundaryTest, EmptyMaskHasNoSegments) {
  auto segs = find(std::vector<guchar>(40 * 30, 0), 40, 30);
  EXPECT_TRUE(segs.empty());
  // Starts at a value the call must replace, so a count left unwritten fails the check below.
  int groups = -1;
  EXPECT_EQ(sort_boundary(nullptr, 0, &groups), nullptr);
  EXPECT_EQ(groups, 0);
}

TEST_F(BoundaryTest, SinglePixelInOrderAndSorted) {
  std::vector<guchar> mask(12 * 10, 0);
  mask[7 * 12 + 5] = 255;
  auto segs = find(mask, 12, 10);
  std::vector<Seg> expect = {{5, 7, 6, 7, 1}, {5, 7, 5, 8, 1}, {6, 7, 6, 8, 0}, {5, 8, 6, 8, 0}};
  EXPECT_EQ(as_tuples(segs.data(), int(segs.size())), expect);

  int groups = 0;
  BoundarySegment* sorted = sort_boundary(segs.data(), int(segs.size()), &groups);
  std::vector<Seg> sorted_expect = {{5, 7, 6, 7, 1}, {6, 7, 6, 8, 0}, {6, 8, 5, 8, 0},
                                    {5, 8, 5, 7, 1}, {-1, -1, -1, -1, 0}};
  // Four segments and one marker make five entries.
  EXPECT_EQ(as_tuples(sorted, 5), sorted_expect);
  EXPECT_EQ(groups, 1);
  g_free(sorted);
  EXPECT_EQ(log_.count(G_LOG_LEVEL_MESSAGE), 0);
}

TEST_F(BoundaryTest, ThresholdIsLastByteAt128) {
  // Two-byte pixels: only the alpha byte decides.
  std::vector<guchar> mask(4 * 1 * 2, 0);
  mask[0 * 2 + 0] = 255;  // colour only: out
  mask[1 * 2 + 1] = 127;  // out
  mask[2 * 2 + 1] = 128;  // in
  auto segs = find(mask, 4, 1, 2);
  // Only pixel 2 is in, so its four sides remain, between x = 2 and x = 3.
  ASSERT_EQ(segs.size(), 4u);
  for (const auto& s : segs) {
    EXPECT_GE(std::min(s.x1, s.x2), 2);
    EXPECT_LE(std::max(s.x1, s.x2), 3);
  }
}

TEST_F(BoundaryTest, InAreaAtTheRightEdgeClosesThere) {
  std::vector<guchar> mask(6 * 3, 0);
  // Columns 4 and 5 are in on each row, so the area ends at x = 6, where no further pixel exists
  // to end the run.
  for (int y = 0; y < 3; y++) mask[y * 6 + 4] = mask[y * 6 + 5] = 255;
  auto segs = find(mask, 6, 3);
  std::set<Seg> got = as_set(segs);
  // The sides of the three rows are joined into one segment of length 3, not reported row by row.
  std::set<Seg> expect = {{4, 0, 6, 0, 1}, {4, 0, 4, 3, 1}, {6, 0, 6, 3, 0}, {4, 3, 6, 3, 0}};
  EXPECT_EQ(got, expect);
}

TEST_F(BoundaryTest, RectangleTypes) {
  std::vector<guchar> full(20 * 16, 255);
  // Inside: only the rectangle is scanned, so its outline is the boundary.
  auto inside = find(full, 20, 16, 1, BOUNDARY_INSIDE_RECT, 3, 2, 9, 7);
  std::set<Seg> got = as_set(inside);
  std::set<Seg> expect = {{3, 2, 9, 2, 1}, {3, 2, 3, 7, 1}, {9, 2, 9, 7, 0}, {3, 7, 9, 7, 0}};
  EXPECT_EQ(got, expect);

  // Outside: a rectangle covering the whole in-area leaves nothing.
  std::vector<guchar> blob(20 * 16, 0);
  for (int y = 4; y < 9; y++)
    for (int x = 5; x < 12; x++) blob[y * 20 + x] = 255;
  // The blob covers x 5 to 11 and y 4 to 8. The rectangle's second corner is exclusive, so 12 and
  // 9 just cover it.
  EXPECT_TRUE(find(blob, 20, 16, 1, BOUNDARY_OUTSIDE_RECT, 5, 4, 12, 9).empty());
  // A partial cover cuts the outline at the rectangle.
  auto cut = find(blob, 20, 16, 1, BOUNDARY_OUTSIDE_RECT, 8, 0, 20, 16);
  for (const auto& s : cut) EXPECT_LE(std::max(s.x1, s.x2), 8);
  // Without this, an empty result would pass the loop above unnoticed.
  EXPECT_FALSE(cut.empty());
}

// Every segment separates in from out along its whole length; every
// in/out adjacency is covered exactly once; sorting chains them into closed
// groups and equals the literal lowest-index chaining.
void check_outline(const std::vector<guchar>& mask, int w, int h,
                   const std::vector<BoundarySegment>& segs) {
  // Anything beyond the mask counts as out, so an in-pixel on the border needs a segment there
  // too.
  auto in = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < w && y < h && mask[size_t(y) * w + x] >= 128;
  };
  // Segments are cut into steps of length one, so long and short segments compare alike:
  // (4,0)-(6,0) gives the keys (4, 0, true) and (5, 0, true).
  std::map<std::tuple<int, int, bool>, int> unit;  // (x, y, horizontal) → uses
  for (const auto& s : segs) {
    if (s.y1 == s.y2) {
      ASSERT_LT(s.x1, s.x2);
      for (int x = s.x1; x < s.x2; x++) {
        ASSERT_NE(in(x, s.y1 - 1), in(x, s.y1)) << x << "," << s.y1;
        // Top edges of the in-area are open.
        ASSERT_EQ(s.open == 1, in(x, s.y1));
        unit[{x, s.y1, true}]++;
      }
    } else {
      ASSERT_EQ(s.x1, s.x2);
      ASSERT_LT(s.y1, s.y2);
      for (int y = s.y1; y < s.y2; y++) {
        // An upright segment at x lies between the pixels x - 1 and x. Its open flag is not
        // compared here.
        ASSERT_NE(in(s.x1 - 1, y), in(s.x1, y)) << s.x1 << "," << y;
        unit[{s.x1, y, false}]++;
      }
    }
  }
  int adjacencies = 0;
  // Both loops run one past the last pixel to reach the bottom and right borders. The guards x < w
  // and y < h leave out steps that would lie beyond the mask.
  for (int y = 0; y <= h; y++)
    for (int x = 0; x <= w; x++) {
      if (x < w && in(x, y - 1) != in(x, y)) adjacencies++;
      if (y < h && in(x - 1, y) != in(x, y)) adjacencies++;
    }
  // Each recorded step was shown above to be a real change between in and out, so equal counts
  // mean that none is missing.
  EXPECT_EQ(int(unit.size()), adjacencies);
  for (const auto& [key, uses] : unit) ASSERT_EQ(uses, 1);
}

void check_sorted(std::vector<BoundarySegment> segs) {
  int groups = 0;
  // Copied before the sort, so the reference chaining starts from the same visited flags whatever
  // the sort does to its input.
  std::vector<BoundarySegment> copy = segs;
  BoundarySegment* sorted = sort_boundary(segs.data(), int(segs.size()), &groups);
  int naive_groups = 0;
  auto expect = naive_sort(copy, &naive_groups);
  // Must hold before the sorted array is read, since the loops below index it by the reference's
  // length.
  ASSERT_EQ(int(expect.size()), int(segs.size()) + groups);
  EXPECT_EQ(as_tuples(sorted, int(expect.size())), expect);
  EXPECT_EQ(groups, naive_groups);
  // Each group closes on itself.
  size_t start = 0;
  for (size_t i = 0; i < expect.size(); i++) {
    // A marker is told by x1 = -1, so this helper needs segments whose x coordinates are not
    // negative.
    if (sorted[i].x1 == -1) {
      ASSERT_GT(i, start);
      EXPECT_EQ(sorted[i - 1].x2, sorted[start].x1);
      EXPECT_EQ(sorted[i - 1].y2, sorted[start].y1);
      start = i + 1;
    } else if (i > start) {
      ASSERT_EQ(sorted[i].x1, sorted[i - 1].x2);
      ASSERT_EQ(sorted[i].y1, sorted[i - 1].y2);
    }
  }
  g_free(sorted);
}

TEST_F(BoundaryTest, RandomMasksSeparateAndClose) {
  struct Case {
    int w, h;
    double p;
    bool blobs;
  } cases[] = {{1, 1, 1.0, false}, {13, 9, 0.5, false}, {64, 64, 0.3, false},
               {97, 71, 0.5, false}, {130, 70, 0.5, true}, {65, 130, 0.8, false}};
  unsigned seed = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    auto mask = c.blobs ? blob_mask(c.w, c.h, seed++)
                        : random_bytes(size_t(c.w) * c.h, seed++, true, c.p);
    auto segs = find(mask, c.w, c.h);
    // A failed ASSERT in a helper leaves only that helper, so check_sorted still runs on the same
    // segments.
    check_outline(mask, c.w, c.h, segs);
    check_sorted(segs);
  }
  EXPECT_EQ(log_.count(G_LOG_LEVEL_MESSAGE), 0);
}

TEST_F(BoundaryTest, WindowedRegionAndSparseCoordinates) {
  // A region inside a larger manager: coordinates stay the manager's.
  auto mask = random_bytes(90 * 80, 7, true);
  TileManager* tm = manager(90, 80, 1, mask);
  PixelRegion pr;
  pixel_region_init(&pr, tm, 20, 10, 50, 60, false);
  int n = 0;
  BoundarySegment* segs = find_mask_boundary(&pr, &n, BOUNDARY_OUTSIDE_RECT, 0, 0, 0, 0);
  ASSERT_GT(n, 0);
  std::vector<guchar> window(50 * 60);
  // Cuts the region's 50 × 60 pixels out of the mask, so that the outline can be checked as that
  // of a small mask of its own.
  for (int y = 0; y < 60; y++)
    for (int x = 0; x < 50; x++) window[y * 50 + x] = mask[(y + 10) * 90 + x + 20];
  std::vector<BoundarySegment> shifted(segs, segs + n);
  // Moves the segments from the manager's coordinates to the window's, after checking a left limit
  // of 20 and a lower limit of 10 + 60 = 70.
  for (auto& s : shifted) {
    EXPECT_GE(std::min(s.x1, s.x2), 20);
    EXPECT_LE(std::max(s.y1, s.y2), 70);
    s.x1 -= 20;
    s.x2 -= 20;
    s.y1 -= 10;
    s.y2 -= 10;
  }
  check_outline(window, 50, 60, shifted);
  g_free(segs);

  // Two outlines far apart: the sort's index is sparse over the box.
  std::vector<BoundarySegment> both = shifted;
  // The second outline is a moved copy. The box around both has some 700,000,000,000 points, far
  // too many for an index with a slot for each.
  for (auto s : shifted) {
    s.x1 += 1000000;
    s.x2 += 1000000;
    s.y1 += 700000;
    s.y2 += 700000;
    both.push_back(s);
  }
  check_sorted(both);
}

TEST_F(BoundaryTest, OddWidthCheckerboards) {
  // With an odd width, even rows begin and end with an in-pixel: width 7 gives four runs of one
  // pixel. In-pixels touch only at corners, where four segments meet and the choice of the next
  // one matters.
  for (int w : {1, 3, 7, 63, 65, 129}) {
    int h = 5;
    std::vector<guchar> mask(size_t(w) * h);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) mask[size_t(y) * w + x] = ((x + y) % 2 == 0) ? 255 : 0;
    SCOPED_TRACE(w);
    auto segs = find(mask, w, h);
    check_outline(mask, w, h, segs);
    check_sorted(segs);
  }
}

TEST_F(BoundaryTest, OddWidthRowsStayInsideFreshRunLists) {
  // The run lists keep their size between calls, so only a process that has
  // traced no boundary yet has them sized exactly for its first mask: each
  // width runs in a new process, where an overrun shows (under ASan).
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int w : {1, 3, 7}) {
    std::vector<guchar> mask(size_t(w) * 3);
    for (int y = 0; y < 3; y++)
      for (int x = 0; x < w; x++) mask[size_t(y) * w + x] = ((x + y) % 2 == 0) ? 255 : 0;
    // _Exit skips the fixture's teardown and the exit handlers, so code 0 says only that find came
    // back.
    EXPECT_EXIT(
        {
          find(mask, w, 3);
          std::_Exit(0);
        },
        testing::ExitedWithCode(0), "")
        << w;
  }
}

TEST_F(BoundaryTest, OpenChainIsReportedAndTerminated) {
  // The second segment ends at (2, 3), where nothing goes on, so the chain never returns to (0,
  // 0). It still counts as a group and gets its marker.
  std::vector<BoundarySegment> segs = {{0, 0, 2, 0, 1, 0}, {2, 0, 2, 3, 0, 0}};
  int groups = 0;
  BoundarySegment* sorted = sort_boundary(segs.data(), 2, &groups);
  EXPECT_EQ(groups, 1);
  std::vector<Seg> expect = {{0, 0, 2, 0, 1}, {2, 0, 2, 3, 0}, {-1, -1, -1, -1, 0}};
  EXPECT_EQ(as_tuples(sorted, 3), expect);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "sort_boundary(): Unconnected boundary group!"));
  g_free(sorted);
}

}  // namespace
