// Polygons to masks without a display: the even-odd rule, clipping,
// antialiased edges and very long outlines; free_select's undo steps.
#include <math.h>

#include <set>
#include <string>
#include <vector>

#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/image_mask.h"
#include "model/kesp_image.h"
#include "model/undo.h"
#include "pixel/tile.h"
#include "tests/support/kesp_test.h"
#include "tools/select/scan_convert.h"

namespace {

using Points = std::vector<double>;

class ScanConvertTest : public KespTest {
 protected:
  void SetUp() override {
    KespTest::SetUp();
    image = qimage_new(40, 30, RGB);
  }
  void TearDown() override {
    qimage_delete(image);
    EXPECT_EQ(tile_lock_balance(), 0);
    KespTest::TearDown();
  }
  // The mask's values, or an empty vector for none.
  std::vector<int> convert(const Points& p, gboolean aa = FALSE) {
    KespChannel* m = scan_convert(image, int(p.size() / 2), p.data(), 40, 30, aa);
    std::vector<int> v;
    if (!m) return v;
    for (int y = 0; y < 30; y++)
      for (int x = 0; x < 40; x++) v.push_back(channel_value(m, x, y));
    channel_delete(m);
    return v;
  }
  static int at(const std::vector<int>& v, int x, int y) { return v[size_t(y * 40 + x)]; }
  static int count(const std::vector<int>& v) {
    int n = 0;
    for (int x : v) n += x != 0;
    return n;
  }
  KespImage* image = nullptr;
};

TEST_F(ScanConvertTest, SquareCoversItsHalfOpenBox) {
  auto v = convert({2, 2, 8, 2, 8, 6, 2, 6});
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < 40; x++) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      EXPECT_EQ(at(v, x, y), (x >= 2 && x < 8 && y >= 2 && y < 6) ? 255 : 0);
    }
  // Fractions are truncated before converting; a repeated closing point adds
  // no edge.
  EXPECT_EQ(convert({2.9, 2.9, 8.5, 2, 8, 6.99, 2, 6, 2, 2}), v);
}

TEST_F(ScanConvertTest, EvenOddRule) {
  // A figure eight crossing itself in the middle: both loops.
  auto eight = convert({0, 0, 20, 20, 20, 0, 0, 20});
  EXPECT_EQ(at(eight, 2, 10), 255);
  EXPECT_EQ(at(eight, 18, 10), 255);
  EXPECT_EQ(at(eight, 10, 2), 0);
  EXPECT_EQ(at(eight, 10, 18), 0);

  // A pentagram drawn point to second point: the tips are in, the inner
  // pentagon, crossed twice, is out.
  Points star;
  for (int k = 0; k < 5; k++) {
    double a = -M_PI / 2 + k * 4 * M_PI / 5;
    star.push_back(20 + 14 * cos(a));
    star.push_back(15 + 14 * sin(a));
  }
  auto v = convert(star);
  EXPECT_EQ(at(v, 20, 15), 0) << "centre";
  EXPECT_EQ(at(v, 20, 3), 255) << "top tip";
  EXPECT_EQ(at(v, 9, 11), 255) << "left tip";
  EXPECT_GT(count(v), 100);
}

TEST_F(ScanConvertTest, ClippedToTheMask) {
  auto v = convert({-10, -10, 5, -10, 5, 5, -10, 5});
  EXPECT_EQ(count(v), 25);
  EXPECT_EQ(at(v, 4, 4), 255);
  auto right = convert({35, 25, 60, 25, 60, 50, 35, 50});
  EXPECT_EQ(count(right), 5 * 5);
  EXPECT_EQ(count(convert({-30, -30, -5, -30, -5, -5})), 0);
  EXPECT_EQ(count(convert({50, 0, 90, 0, 90, 20})), 0);
}

TEST_F(ScanConvertTest, AntialiasedEdgesInNinths) {
  auto v = convert({3, 2, 30, 7, 12, 26}, TRUE);
  std::set<int> ninths;
  for (int k = 0; k <= 9; k++) ninths.insert(255 * k / 9);
  int partial = 0;
  for (int x : v) {
    EXPECT_TRUE(ninths.count(x)) << x;
    partial += x != 0 && x != 255;
  }
  EXPECT_GT(partial, 10);
  EXPECT_EQ(at(v, 14, 12), 255) << "inside";
  EXPECT_EQ(at(v, 35, 25), 0) << "outside";
  // The same edges without antialias select the fully covered pixels and
  // the half-covered ones alike, never a partial value.
  auto plain = convert({3, 2, 30, 7, 12, 26});
  for (int x : plain) EXPECT_TRUE(x == 0 || x == 255);
}

TEST_F(ScanConvertTest, FewerThanThreePoints) {
  EXPECT_TRUE(convert({}).empty());
  EXPECT_TRUE(convert({5, 5}).empty());
  EXPECT_TRUE(convert({5, 5, 20, 20}).empty());
}

// A drag of 10 000 points around a circle: the area of the circle.
TEST_F(ScanConvertTest, TenThousandPointOutline) {
  Points p;
  for (int i = 0; i < 10000; i++) {
    double a = 2 * M_PI * i / 10000;
    p.push_back(20 + 12 * cos(a));
    p.push_back(15 + 12 * sin(a));
  }
  auto v = convert(p);
  EXPECT_NEAR(count(v), M_PI * 12 * 12, 40);
  EXPECT_EQ(at(v, 20, 15), 255);
}

TEST_F(ScanConvertTest, FreeSelectStepsAndTooFewPoints) {
  KespChannel* sel = kesp_image_get_mask(image);
  Points square = {2, 2, 8, 2, 8, 6, 2, 6};
  free_select(image, 4, square.data(), REPLACE, FALSE, FALSE, 0);
  EXPECT_EQ(channel_value(sel, 3, 3), 255);
  Points other = {20, 20, 30, 20, 30, 28};
  free_select(image, 3, other.data(), ADD, FALSE, FALSE, 0);
  EXPECT_EQ(channel_value(sel, 3, 3), 255);
  EXPECT_EQ(channel_value(sel, 27, 22), 255);
  // A click (one point) with REPLACE empties the selection, as one step.
  free_select(image, 1, square.data(), REPLACE, FALSE, FALSE, 0);
  EXPECT_TRUE(channel_is_empty(sel));
  ASSERT_TRUE(undo_pop(image));
  EXPECT_EQ(channel_value(sel, 27, 22), 255);
  // With another operation it changes nothing but the history.
  free_select(image, 2, square.data(), SUB, FALSE, FALSE, 0);
  EXPECT_EQ(channel_value(sel, 3, 3), 255);
  ASSERT_TRUE(undo_pop(image));
  EXPECT_EQ(channel_value(sel, 27, 22), 255);
  // Feathered: soft at the edge, full in the middle.
  qimage_mask_clear(image);
  Points big = {5, 5, 35, 5, 35, 25, 5, 25};
  free_select(image, 4, big.data(), REPLACE, FALSE, TRUE, 4.0);
  EXPECT_EQ(channel_value(sel, 20, 15), 255);
  int edge = channel_value(sel, 5, 15);
  EXPECT_GT(edge, 0);
  EXPECT_LT(edge, 255);
}

}  // namespace
