// Pen-tip blobs against an independent model: the whole pixels of each row
// lying inside the exact convex hull of the input points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "paint/dab/blob.h"

namespace {

// Turns blobs into lists of rows and compares them with fixed tables, with each other, or with
// spans computed separately in floating point. hull() builds a convex outline, model_row() cuts it
// at one row, and expect_matches_hull() holds the blob's rows against the result. Spans include
// both ends, and a row whose right end is less than its left is empty. Row's equality covers y and
// both ends, so a full comparison also sees the values stored in empty rows.
struct Row {
  int y, left, right;
  bool operator==(const Row&) const = default;
};

// Row numbers become absolute by adding the blob's own y. Empty rows are kept, so comparing two
// results also checks the first row and the height.
std::vector<Row> rows_of(const Blob* b) {
  std::vector<Row> out;
  for (int i = 0; i < b->height; i++) out.push_back({b->y + i, b->data()[i].left, b->data()[i].right});
  return out;
}

// Drops rows such as {0, -1}, so tests can ignore which values stand for an empty row.
std::vector<Row> non_empty(const Blob* b) {
  std::vector<Row> out;
  for (const Row& r : rows_of(b))
    if (r.left <= r.right) out.push_back(r);
  return out;
}

struct P {
  double x, y;
};

// Positive when o, a, b turn counter-clockwise in x-right, y-up axes, zero when they lie on one
// line.
double cross(P o, P a, P b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Convex hull (counter-clockwise) of a point set.
std::vector<P> hull(std::vector<P> pts) {
  // The chain construction below relies on points ordered by x, then y.
  std::sort(pts.begin(), pts.end(), [](P a, P b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  std::vector<P> h(2 * pts.size());
  size_t k = 0;
  // First chain, left to right. Popping on a cross product of zero as well drops points in the
  // middle of a straight edge.
  for (size_t i = 0; i < pts.size(); i++) {
    while (k >= 2 && cross(h[k - 2], h[k - 1], pts[i]) <= 0) k--;
    h[k++] = pts[i];
  }
  // Second chain, right to left, starting from the last point but one because the last is already
  // in. The limit t keeps the first chain from being popped.
  for (size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && cross(h[k - 2], h[k - 1], pts[i]) <= 0) k--;
    h[k++] = pts[i];
  }
  // The second chain ends on the starting point again, so that repeat is cut off. A single input
  // point never gets a repeat and is kept.
  h.resize(k > 1 ? k - 1 : k);
  return h;
}

// The model's span of row y: the whole columns between the hull's edges.
bool model_row(const std::vector<P>& h, int y, int* left, int* right) {
  // These bounds stay crossed when no vertex or edge reaches the row, and that is how the function
  // knows the hull misses it.
  double lo = 1e18, hi = -1e18;
  for (size_t i = 0; i < h.size(); i++) {
    P a = h[i], b = h[(i + 1) % h.size()];
    if (a.y == y) lo = std::min(lo, a.x), hi = std::max(hi, a.x);
    // True only if the edge's ends lie strictly on opposite sides of the row. Horizontal edges
    // fail this, so the division below never has a zero divisor; vertices on the row were handled
    // just above.
    if ((a.y - y) * (b.y - y) < 0) {
      double x = a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
      lo = std::min(lo, x), hi = std::max(hi, x);
    }
  }
  if (lo > hi) return false;
  *left = int(std::ceil(lo - 1e-9));
  *right = int(std::floor(hi + 1e-9));
  // A thin hull can pass between two columns: from 3.2 to 3.8 the ends round to 4 and 3, and the
  // row counts as empty.
  return *left <= *right;
}

// The two end pixels of each row are enough for a hull, as the pixels between them lie on the same
// straight line.
std::vector<P> end_points(const Blob* b) {
  std::vector<P> pts;
  for (const Row& r : non_empty(b)) pts.push_back({double(r.left), double(r.y)}), pts.push_back({double(r.right), double(r.y)});
  return pts;
}

void expect_matches_hull(const Blob* got, const std::vector<P>& pts) {
  std::vector<P> h = hull(pts);
  for (const Row& r : rows_of(got)) {
    int l, rr;
    if (model_row(h, r.y, &l, &rr)) {
      EXPECT_EQ(r.left, l) << "row " << r.y;
      EXPECT_EQ(r.right, rr) << "row " << r.y;
    } else {
      // An empty row may hold any crossed pair, so only the order of its ends is checked.
      EXPECT_LT(r.right, r.left) << "row " << r.y;
    }
  }
}

// Lets unique_ptr release a blob through blob_free, also when an ASSERT leaves the test early.
struct BlobDeleter {
  void operator()(Blob* b) const { blob_free(b); }
};
using BlobPtr = std::unique_ptr<Blob, BlobDeleter>;

TEST(BlobEllipse, CircleOfRadiusEightHasTheKnownSpans) {
  BlobPtr b(blob_ellipse(10, 10, 8, 0, 0, 8));
  std::vector<Row> want;
  // Half-widths for rows 2 to 18: the first row spans 8 to 12, the middle one 2 to 18. The exact
  // circle meets row 2 only at x = 10, so these spans are given as a table and not taken from the
  // hull model.
  const int half[] = {2, 4, 6, 6, 7, 7, 8, 8, 8, 8, 8, 7, 7, 6, 6, 4, 2};
  for (int i = 0; i < 17; i++) want.push_back({2 + i, 10 - half[i], 10 + half[i]});
  EXPECT_EQ(rows_of(b.get()), want);
}

TEST(BlobEllipse, TinyCircleIsOneSample) {
  BlobPtr b(blob_ellipse(10, 10, 0.1, 0, 0, 0.1));
  // The single sample at (10, 10) has an empty row above and below it.
  EXPECT_EQ(b->y, 9);
  EXPECT_EQ(b->height, 3);
  EXPECT_EQ(non_empty(b.get()), (std::vector<Row>{{10, 10, 10}}));
}

TEST(BlobEllipse, OrientationOfTheAxesDoesNotMatter) {
  struct Case {
    double xp, yp, xq, yq;
  } cases[] = {{8, 0, 0, 8}, {6, 3, -1.5, 3}, {20, 12, -2, 3.3}};
  for (const Case& c : cases) {
    BlobPtr pos(blob_ellipse(40, 40, c.xp, c.yp, c.xq, c.yq));
    // Negating the second axis reverses the turn from the first to the second: in the first case
    // the cross product goes from 64 to -64. Both shapes are symmetric about their centre, so the
    // rows must not change.
    BlobPtr neg(blob_ellipse(40, 40, c.xp, c.yp, -c.xq, -c.yq));
    EXPECT_EQ(rows_of(pos.get()), rows_of(neg.get()));
    BlobPtr sq_pos(blob_square(40, 40, c.xp, c.yp, c.xq, c.yq));
    BlobPtr sq_neg(blob_square(40, 40, c.xp, c.yp, -c.xq, -c.yq));
    EXPECT_EQ(rows_of(sq_pos.get()), rows_of(sq_neg.get()));
  }
}

// 8 x a pixel coordinate beyond 4096 no longer fits 16.16 fixed point in
// 32 bits; the shape must still be the one at the origin, moved.
TEST(BlobEllipse, FarFromTheOriginKeepsItsShape) {
  BlobPtr near(blob_ellipse(80, 96, 24, 6, -3, 12));
  // The far centre is (40000, 24096), a shift of 39920 columns and 24000 rows from the near one.
  BlobPtr far(blob_ellipse(8 * 5000, 8 * 3000 + 96, 24, 6, -3, 12));
  std::vector<Row> a = rows_of(near.get()), b = rows_of(far.get());
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); i++) {
    EXPECT_EQ(b[i].y, a[i].y + 8 * 3000);
    // Empty rows need not hold shifted values, only be empty in both.
    if (a[i].right < a[i].left) {
      EXPECT_LT(b[i].right, b[i].left);
      continue;
    }
    EXPECT_EQ(b[i].left, a[i].left + 8 * 5000 - 80);
    EXPECT_EQ(b[i].right, a[i].right + 8 * 5000 - 80);
  }
}

TEST(BlobPolygon, SquareAndDiamond) {
  BlobPtr sq(blob_square(10, 10, 8, 0, 0, 8));
  std::vector<Row> want;
  for (int y = 2; y <= 18; y++) want.push_back({y, 2, 18});
  EXPECT_EQ(rows_of(sq.get()), want);

  BlobPtr di(blob_diamond(10, 10, 8, 0, 0, 8));
  // The corners are the centre plus or minus each axis.
  expect_matches_hull(di.get(), {{18, 10}, {10, 2}, {2, 10}, {10, 18}});
  BlobPtr tilted(blob_square(50, 50, 12, 5, -2, 4.5));
  // The corners are the centre plus or minus both axes, cut down to whole pixels: (50 + 12 - 2, 50
  // + 5 + 4.5) is (60, 59.5) and becomes (60, 59).
  expect_matches_hull(tilted.get(), {{60, 59}, {64, 50}, {40, 40}, {36, 49}});
}

TEST(BlobUnion, CoversBothShapesAndTheGapBetweenThem) {
  struct Case {
    double x1, y1, r1, x2, y2, r2;
  } cases[] = {{10, 10, 8, 60, 40, 5}, {10, 10, 3, 12, 80, 6}, {50, 10, 4, 10, 20, 9}, {20, 20, 6, 22, 21, 2}};
  for (const Case& c : cases) {
    BlobPtr a(blob_ellipse(c.x1, c.y1, c.r1, 0, 0, c.r1));
    BlobPtr b(blob_ellipse(c.x2, c.y2, c.r2, 0, 0, c.r2));
    BlobPtr u(blob_convex_union(a.get(), b.get()));
    // The expected hull is built from the pixels the two blobs really cover, not from ideal
    // circles. In the last case the small circle lies wholly inside the large one.
    std::vector<P> pts = end_points(a.get()), more = end_points(b.get());
    pts.insert(pts.end(), more.begin(), more.end());
    expect_matches_hull(u.get(), pts);
    // No empty row between the first and last non-empty one.
    std::vector<Row> ne = non_empty(u.get());
    ASSERT_FALSE(ne.empty());
    EXPECT_EQ(ne.back().y - ne.front().y + 1, int(ne.size()));
    // The union is symmetric.
    BlobPtr v(blob_convex_union(b.get(), a.get()));
    EXPECT_EQ(rows_of(u.get()), rows_of(v.get()));
  }
}

TEST(BlobUnion, OfEmptyBlobsIsEmpty) {
  BlobPtr a(blob_new(5, 3)), b(blob_new(20, 2));
  // Each row is marked empty by hand before the union reads it.
  for (Blob* x : {a.get(), b.get()})
    for (int i = 0; i < x->height; i++) x->data()[i] = {0, -1};
  BlobPtr u(blob_convex_union(a.get(), b.get()));
  EXPECT_EQ(u->y, 5);
  // The inputs cover rows 5 to 7 and 20 to 21, so the union runs from 5 to 21, 17 rows, although
  // none holds a pixel.
  EXPECT_EQ(u->height, 17);
  EXPECT_TRUE(non_empty(u.get()).empty());
  // Starting at 1 shows that blob_bounds really writes the zeros.
  int x = 1, y = 1, w = 1, h = 1;
  blob_bounds(u.get(), &x, &y, &w, &h);
  EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({0, 0, 0, 0}));

  BlobPtr e1(blob_new(3, 0)), e2(blob_new(3, 0));
  BlobPtr none(blob_convex_union(e1.get(), e2.get()));
  EXPECT_EQ(none->height, 0);
}

TEST(BlobBounds, OfTheCircle) {
  BlobPtr b(blob_ellipse(10, 10, 8, 0, 0, 8));
  int x, y, w, h;
  blob_bounds(b.get(), &x, &y, &w, &h);
  EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({2, 2, 17, 17}));
  BlobPtr t(blob_ellipse(10, 10, 0.1, 0, 0, 0.1));
  blob_bounds(t.get(), &x, &y, &w, &h);
  // The blob is 3 rows high, but its empty rows do not count towards the bounds.
  EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({10, 10, 1, 1}));
}

TEST(BlobFill, InterpolatesBetweenKnownEnds) {
  // Left ends known at rows 0 and 4, right ends at rows 0, 2 and 4: the
  // unknown left ends round up, the right ones down.
  BlobPtr b(blob_new(0, 6));
  // The flags say which ends of a row are known. Row 2 knows only its right end, so its left value
  // of 99 must be replaced.
  int flags[6] = {BLOB_BOTH, 0, BLOB_RIGHT, 0, BLOB_BOTH, 0};
  b->data()[0] = {0, 10};
  b->data()[2] = {99, 11};
  b->data()[4] = {3, 13};
  blob_fill(b.get(), flags);
  // Left ends go from 0 to 3 over four rows: 0.75, 1.5 and 2.25 become 1, 2 and 3. On the right,
  // 10.5 in row 1 becomes 10 and row 3 is exactly 12. Row 5 has no known end at or below it and
  // comes out empty.
  EXPECT_EQ(rows_of(b.get()), (std::vector<Row>{{0, 0, 10}, {1, 1, 10}, {2, 2, 11}, {3, 3, 12}, {4, 3, 13}, {5, 0, -1}}));
}

TEST(BlobLine, AddsEveryPixelOfTheLine) {
  struct Case {
    // A shallow line, the same line reversed, a steep one, a single point and an exact diagonal.
    int x0, y0, x1, y1;
  } cases[] = {{0, 0, 9, 3}, {9, 3, 0, 0}, {2, 0, 4, 9}, {5, 5, 5, 5}, {7, 0, 0, 7}};
  for (const Case& c : cases) {
    BlobPtr b(blob_new(0, 10));
    for (int i = 0; i < 10; i++) b->data()[i] = {0, -1};
    blob_line(b.get(), c.x0, c.y0, c.x1, c.y1);
    // The longer extent gives the number of steps, so the line must have n + 1 pixels.
    const int n = std::max(std::abs(c.x1 - c.x0), std::abs(c.y1 - c.y0));
    int count = 0;
    for (const Row& r : non_empty(b.get())) {
      count += r.right - r.left + 1;
      // Each pixel lies within half a pixel of the exact line.
      for (int x = r.left; x <= r.right; x++) {
        // The position is taken along the longer axis, where the pixel is exact, so the whole
        // error falls on the other axis. A single point has n = 0 and skips the division.
        double t = n ? (std::abs(c.x1 - c.x0) > std::abs(c.y1 - c.y0) ? double(x - c.x0) / (c.x1 - c.x0)
                                                                         : double(r.y - c.y0) / (c.y1 - c.y0))
                     : 0;
        double ex = c.x0 + t * (c.x1 - c.x0), ey = c.y0 + t * (c.y1 - c.y0);
        EXPECT_LE(std::abs(ex - x) + std::abs(ey - r.y), 0.5 + 1e-9);
      }
    }
    EXPECT_EQ(count, n + 1);
    EXPECT_EQ(b->data()[c.y0].left <= c.x0 && c.x0 <= b->data()[c.y0].right, true);
    EXPECT_EQ(b->data()[c.y1].left <= c.x1 && c.x1 <= b->data()[c.y1].right, true);
  }
}

}  // namespace
