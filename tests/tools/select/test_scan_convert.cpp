// Polygons to masks without a display: the even-odd rule, clipping,
// antialiased edges and very long outlines; free_select's undo steps; the
// masks of the polygon, edge and scissors converters, byte for byte as they
// were when every crossing was inserted into its row in order.
#include <math.h>
#include <stdint.h>

#include <set>
#include <string>
#include <vector>

#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/image_mask.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/undo.h"
#include "pixel/tile.h"
#include "tests/support/kesp_test.h"
#include "tools/select/iscissors_curve.h"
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

// The digest of a mask's bytes, row by row; "none" for no mask.
std::string digest(KespChannel* m, int width, int height) {
  if (!m) return "none";
  std::string bytes;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) bytes += char(channel_value(m, x, y));
  char* sum = g_compute_checksum_for_string(G_CHECKSUM_SHA1, bytes.data(), gssize(bytes.size()));
  std::string text(sum, 16);
  g_free(sum);
  return text;
}

// Coordinates from a fixed generator (the same on every library).
struct Draw {
  uint32_t state;
  int next(int low, int high) {
    state = state * 1103515245u + 12345u;
    return low + int((state >> 8) % uint32_t(high - low + 1));
  }
};

// Polygons of every kind the converters meet: random outlines that cross
// themselves many times, partly or wholly outside, stars whose rows hold
// hundreds of crossings, long horizontal runs, repeated and collinear
// points, fractions and coordinates far outside.
std::vector<std::pair<std::string, Points>> polygon_table(int width, int height) {
  std::vector<std::pair<std::string, Points>> table;
  for (uint32_t seed = 1; seed <= 6; seed++) {
    Draw d{seed};
    const int n = 3 + int(seed) * 7, margin = seed % 2 ? 0 : 30;
    Points p;
    for (int i = 0; i < n; i++) {
      p.push_back(d.next(-margin, width + margin));
      p.push_back(d.next(-margin, height + margin));
    }
    table.emplace_back("random " + std::to_string(seed), p);
  }
  for (int spikes : {40, 250}) {
    Points p;
    for (int i = 0; i < 2 * spikes; i++) {
      const double a = M_PI * i / spikes, r = i % 2 ? 0.48 : 0.30;
      p.push_back(width / 2.0 + r * width * cos(a));
      p.push_back(height / 2.0 + r * height * sin(a));
    }
    table.emplace_back("star " + std::to_string(spikes), p);
  }
  Points stairs;
  for (int k = 0; k < 10; k++) {
    stairs.insert(stairs.end(), {double(5 * k), double(5 * k), double(5 * k + 5), double(5 * k)});
  }
  stairs.insert(stairs.end(), {0, double(height)});
  table.emplace_back("stairs", stairs);
  table.emplace_back("repeated and collinear",
                     Points{3, 3, 3, 3, 20, 3, 40, 3, 40, 3, 40, 20, 40, 40, 20, 20, 3, 3});
  table.emplace_back("fractions", Points{2.7, 1.2, 60.9, 5.5, 33.3, 50.01, -0.5, 30.99});
  table.emplace_back("far outside",
                     Points{-1e6, 10, 1e6, 50, 48, -7e5, 30, 3e5, 20, 30});
  table.emplace_back("vertical walls", Points{10, -5, 10, 70, 11, 70, 11, -5, 50, -5, 50, 70,
                                              52, 70, 52, -5});
  return table;
}

constexpr int table_width = 97, table_height = 61;

// The digests the polygon table gave before the change, without and with
// antialiasing, in table order.
const char* const polygon_digests[][2] = {
    {"b90976ee05cf6443", "c94879c524f9c451"},
    {"3ac8e1fc0be17557", "d96bbf3f2f698d63"},
    {"83dd8691a8cc9f43", "bb943b3c97e0b16c"},
    {"db38891824db954f", "bb241530a67a21ef"},
    {"f71d36183147f117", "92a704e416383f9f"},
    {"f34d7bfa869da6e6", "dd4862859443b687"},
    {"49cc68d294a4154c", "9511089d8a4dc3fa"},
    {"5f011fd1a990d56b", "61c8c935f5bfdcbc"},
    {"2e287b11662b6488", "ea1c5fc69f211957"},
    {"5fd6df476ebe0eab", "a7a95374c39056ab"},
    {"a59af33258203b11", "64d493c47cfb638e"},
    {"02e4a4a972332aca", "b05b2d736ada9bb8"},
    {"6e94ebff8d45f97c", "6e94ebff8d45f97c"},
};

class ConverterMasks : public KespTest {
 protected:
  void SetUp() override {
    KespTest::SetUp();
    image = qimage_new(table_width, table_height, RGB);
  }
  void TearDown() override {
    qimage_delete(image);
    EXPECT_EQ(tile_lock_balance(), 0);
    KespTest::TearDown();
  }
  KespImage* image = nullptr;
};

TEST_F(ConverterMasks, PolygonsAsBefore) {
  const auto table = polygon_table(table_width, table_height);
  ASSERT_EQ(table.size(), G_N_ELEMENTS(polygon_digests));
  for (size_t i = 0; i < table.size(); i++)
    for (int aa = 0; aa < 2; aa++) {
      SCOPED_TRACE(table[i].first + (aa ? " antialiased" : ""));
      const Points& p = table[i].second;
      KespChannel* m = scan_convert(image, int(p.size() / 2), p.data(), table_width,
                                    table_height, aa);
      EXPECT_EQ(digest(m, table_width, table_height), polygon_digests[i][aa]);
      if (m) channel_delete(m);
    }
}

// The edges the Bezier converter hands over one by one, then filled.
TEST_F(ConverterMasks, EdgesAsBefore) {
  const auto table = polygon_table(table_width, table_height);
  const char* const expected[2] = {"44cacf56e88fd58a", "78676b521aecd009"};
  for (int aa = 0; aa < 2; aa++) {
    SCOPED_TRACE(aa ? "antialiased" : "plain");
    const int f = aa ? 3 : 1;
    std::vector<std::vector<int>> rows(size_t(table_height * f));
    for (const auto& [name, p] : table) {
      const size_t n = p.size() / 2;
      for (size_t k = 0; k < n; k++) {
        const size_t j = (k + 1) % n;
        scan_convert_add_edge(rows, int(p[2 * k] * f), int(p[2 * k + 1] * f), int(p[2 * j] * f),
                              int(p[2 * j + 1] * f));
      }
    }
    KespChannel* m = channel_new_mask(image, table_width, table_height);
    scan_convert_fill(m, rows, table_width, table_height, aa, FALSE);
    channel_pixels_changed(m);
    EXPECT_EQ(digest(m, table_width, table_height), expected[aa]);
    channel_delete(m);
  }
}

// The scissors' spline through each table polygon's points, over a layer
// that lies off the image's corner.
TEST_F(ConverterMasks, ScissorsCurvesAsBefore) {
  const auto table = polygon_table(table_width, table_height);
  KespLayer* layer = layer_new(image, table_width, table_height, RGB_GIMAGE, "under", 255, 0);
  KESP_DRAWABLE(layer)->offset_x = 4;
  KESP_DRAWABLE(layer)->offset_y = -3;
  std::string all;
  for (const auto& [name, p] : table)
    for (int aa = 0; aa < 2; aa++) {
      IScissorsCurve curve = {};
      curve.num_pts = curve.max_pts = int(p.size() / 2);
      curve.points = g_new0(IScissorsPoint, size_t(curve.num_pts));
      for (int k = 0; k < curve.num_pts; k++) {
        curve.points[k].position[0] = std::max(-1e4, std::min(1e4, p[2 * size_t(k)]));
        curve.points[k].position[1] = std::max(-1e4, std::min(1e4, p[2 * size_t(k) + 1]));
      }
      iscissors_curve_make_mask(&curve, image, KESP_DRAWABLE(layer), aa);
      all += digest(curve.mask, table_width, table_height) + " ";
      iscissors_curve_reset(&curve);
    }
  EXPECT_EQ(all,
            "68d21120a98e07d0 9a608f6c5b03fb95 8024cb3fe7b92d93 3ad7c9af2d324aed "
            "cd73bcfffb464cb9 e2cd7c33ba21fa84 a89149a51498012f ebe390aef8e423c2 "
            "6182557a9151f3af 28f8bdec25d5a6d8 d2d0198ac8943ef8 8366a983aad55345 "
            "b2fccc813bb73129 0a70e2111bc70291 b5a82e34d3224986 48b9786df6f7ef09 "
            "ce43dbbe4bc23aba 723faaf7dbfcb3d6 7ae304f8ad83baec efff3a204cc861e6 "
            "2e650e702f415a73 b27aed0a0c7f74d9 6c8db1e2fba7a885 ceeb91397ae3434d "
            "f0ea342eeb31a067 06766c365556c15e ");
  layer_delete(layer);
}

}  // namespace
