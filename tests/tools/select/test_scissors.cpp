// The scissors without a display: the edge map (flat areas, steps against a
// model's bytes, alpha edges, border tiles, no tile made twice) and the
// curve (snapping onto a disc, the relaxation rules, degenerate outlines,
// offsets, the drawable's border, masks and the Bezier points).
#include <math.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "pixel/temp_buf.h"
#include "pixel/tile.h"
#include "tests/support/kesp_test.h"
#include "tests/support/pixel_access.h"
#include "tools/select/gradient_map.h"
#include "tools/select/iscissors_curve.h"
#include "tools/select/scan_convert.h"

namespace {

using Rows = std::vector<std::vector<int>>;

class ScissorsTest : public KespTest {
 protected:
  void TearDown() override {
    iscissors_curve_reset(&curve);
    gradient_map_free(map);
    if (image) qimage_delete(image);
    EXPECT_EQ(tile_lock_balance(), 0);
    KespTest::TearDown();
  }
  KespDrawable* layer(int w, int h, int type, const pixel_access::PixelFn& fn, int off_x = 0,
                      int off_y = 0, int image_w = 0, int image_h = 0) {
    if (!image) image = qimage_new(image_w ? image_w : w, image_h ? image_h : h,
                                   type <= 1 ? RGB : GRAY);
    KespLayer* l = layer_new(image, w, h, type, "L", 255, 0);
    KespDrawable* d = KESP_DRAWABLE(l);
    d->offset_x = off_x;
    d->offset_y = off_y;
    kesp_image_add_layer(image, l, -1);
    pixel_access::fill_fn(d->tiles, fn);
    return d;
  }
  static Rows values(TempBuf* b) {
    Rows rows(size_t(b->height), std::vector<int>(size_t(b->width)));
    for (int y = 0; y < b->height; y++)
      for (int x = 0; x < b->width; x++) rows[size_t(y)][size_t(x)] = temp_buf_data(b)[y * b->width + x];
    return rows;
  }
  // A dark disc of radius r at (cx, cy) on a light ground, its rim
  // antialiased as a photograph's would be.
  static pixel_access::PixelFn disc(double cx, double cy, double r) {
    return [=](int x, int y, int) {
      int inside = 0;
      for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++) {
          double px = x + (i + 0.5) / 4 - cx, py = y + (j + 0.5) / 4 - cy;
          inside += px * px + py * py < r * r;
        }
      return 220 - (220 - 30) * inside / 16;
    };
  }
  static std::vector<double> circle(double cx, double cy, double r, int n) {
    std::vector<double> pts;
    for (int i = 0; i < n; i++) {
      pts.push_back(cx + r * cos(2 * M_PI * i / n));
      pts.push_back(cy + r * sin(2 * M_PI * i / n));
    }
    return pts;
  }
  gboolean calculate(KespDrawable* d, const std::vector<double>& outline,
                     IScissorsParams params = {40, 15, 0.3}) {
    if (!map) map = gradient_map_new(64, 64, kesp_drawable_width(d), kesp_drawable_height(d));
    return iscissors_curve_calculate(&curve, map, image, d, outline.data(),
                                     int(outline.size() / 2), params);
  }
  // Pixels where the mask (0/255) and the disc in image coordinates differ.
  long disc_mismatch(double cx, double cy, double r) {
    long bad = 0;
    for (int y = 0; y < image->height; y++)
      for (int x = 0; x < image->width; x++) {
        bool in = (x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy) < r * r;
        bad += (channel_value(curve.mask, x, y) == 255) != in;
      }
    return bad;
  }
  KespImage* image = nullptr;
  GradientMap* map = nullptr;
  IScissorsCurve curve = {};
};

TEST_F(ScissorsTest, FlatAreaHasNoEdgesAndCentredGradients) {
  for (int type : {GRAY_GIMAGE, RGB_GIMAGE, GRAYA_GIMAGE}) {
    SCOPED_TRACE(type);
    KespDrawable* d = layer(20, 17, type, [](int, int, int c) { return c ? 255 : 90; });
    TempBuf* t = gradient_map_tile(d, 0, 0, 20, 17);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(values(t), Rows(17, std::vector<int>(20, 0)));
    int w, h;
    const guchar* g = gradient_map_last_gradients(&w, &h);
    ASSERT_EQ(w * h, 20 * 17);
    for (int i = 0; i < 2 * w * h; i++) ASSERT_EQ(g[i], 128) << i;
    temp_buf_free(t);
    qimage_delete(image);
    image = nullptr;
  }
}

// Expected bytes from a model written in another language from the same
// rules. A step through a middle value is a one-pixel ridge; a hard step
// between two pixels gives both of them the same strength, so both stay.
TEST_F(ScissorsTest, StepsGiveTheModelsRidges) {
  struct Case {
    const char* name;
    pixel_access::PixelFn fn;
    std::vector<int> row;
  };
  const Case cases[] = {
      {"graded", [](int x, int, int) { return x < 4 ? 0 : x == 4 ? 128 : 255; },
       {0, 0, 0, 0, 127, 0, 0, 0, 0, 0}},
      {"hard", [](int x, int, int) { return x < 5 ? 0 : 255; }, {0, 0, 0, 0, 127, 127, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KespDrawable* d = layer(10, 4, GRAY_GIMAGE, c.fn);
    TempBuf* t = gradient_map_tile(d, 0, 0, 10, 4);
    EXPECT_EQ(values(t), Rows(4, c.row));
    temp_buf_free(t);
    qimage_delete(image);
    image = nullptr;
  }
}

// Colour 0 everywhere: only the alpha byte tells the square from the
// transparent ground, and it is an edge.
TEST_F(ScissorsTest, AlphaEdgesCount) {
  KespDrawable* d = layer(8, 8, GRAYA_GIMAGE, [](int x, int y, int c) {
    return c == 1 && x >= 2 && x < 5 && y >= 2 && y < 5 ? 255 : 0;
  });
  TempBuf* t = gradient_map_tile(d, 0, 0, 8, 8);
  EXPECT_EQ(values(t), (Rows{
                           {0, 0, 0, 0, 0, 0, 0, 0},
                           {0, 0, 0, 112, 0, 0, 0, 0},
                           {0, 0, 120, 0, 120, 0, 0, 0},
                           {0, 113, 0, 0, 0, 113, 0, 0},
                           {0, 0, 120, 0, 120, 0, 0, 0},
                           {0, 0, 0, 113, 0, 0, 0, 0},
                           {0, 0, 0, 0, 0, 0, 0, 1},
                           {0, 0, 0, 0, 0, 0, 0, 1},
                       }));
  temp_buf_free(t);
}

TEST_F(ScissorsTest, BorderTilesAtTheirSizeAndNoTileTwice) {
  KespDrawable* d = layer(100, 70, GRAY_GIMAGE, disc(50, 35, 20));
  map = gradient_map_new(64, 64, 100, 70);
  EXPECT_EQ(map->columns, 2);
  EXPECT_EQ(map->rows, 2);
  // A small area inside the first tile computes only that one.
  gradient_map_ensure(map, d, 10, 10, 5, 5);
  EXPECT_EQ(map->tiles_made, 1);
  EXPECT_EQ(map->tiles[1], nullptr);
  gradient_map_ensure(map, d, 0, 0, 100, 70);
  EXPECT_EQ(map->tiles_made, 4);
  TempBuf* first = map->tiles[0];
  gradient_map_ensure(map, d, 0, 0, 100, 70);
  gradient_map_ensure(map, d, 60, 60, 10, 10);
  EXPECT_EQ(map->tiles_made, 4);
  EXPECT_EQ(map->tiles[0], first);
  TempBuf* last = map->tiles[3];
  EXPECT_EQ(last->x, 64);
  EXPECT_EQ(last->y, 64);
  EXPECT_EQ(last->width, 36);
  EXPECT_EQ(last->height, 6);
  // Each tile from its own pixels only.
  TempBuf* alone = gradient_map_tile(d, 64, 64, 36, 6);
  EXPECT_EQ(values(alone), values(last));
  temp_buf_free(alone);

  // The edge buffer takes the computed tiles' bytes at their places, and
  // keeps 0 where no tile is computed.
  GradientMap* partial = gradient_map_new(64, 64, 100, 70);
  gradient_map_ensure(partial, d, 0, 0, 1, 1);
  const guchar zero = 0;
  TempBuf* edge = temp_buf_new(40, 20, 1, 50, 30, &zero);
  gradient_map_copy_to_edge_buffer(partial, edge);
  long wrong = 0;
  for (int y = 0; y < 20; y++)
    for (int x = 0; x < 40; x++) {
      int ix = 50 + x, iy = 30 + y;
      int want = ix < 64 && iy < 64 ? temp_buf_data(map->tiles[0])[iy * 64 + ix] : 0;
      wrong += temp_buf_data(edge)[y * 40 + x] != want;
    }
  EXPECT_EQ(wrong, 0);
  temp_buf_free(edge);
  gradient_map_free(partial);
}

// Points snap to within the width of the edge's interpolation band; a few
// whose normal crosses a gap of the thinned ridge find nothing and keep
// their place. Within 24 pixels of the drawable's border the border itself
// reads as an edge, so the discs sit well inside.
TEST_F(ScissorsTest, LooseCircleSnapsOntoTheDisc) {
  for (double resolution : {40.0, 10.0}) {
    SCOPED_TRACE(resolution);
    KespDrawable* d = layer(200, 200, GRAY_GIMAGE, disc(100, 100, 30));
    ASSERT_TRUE(calculate(d, circle(100, 100, 42, 300), {resolution, 15, 0.3}));
    EXPECT_GE(curve.num_pts, resolution == 40 ? 6 : 20);
    int near = 0;
    for (int i = 0; i < curve.num_pts; i++) {
      const IScissorsPoint& p = curve.points[i];
      near += fabs(hypot(p.position[0] - 100, p.position[1] - 100) - 30) < 2.5;
    }
    EXPECT_GE(near, curve.num_pts * 3 / 4);
    // The spline between the points hugs the rim.
    EXPECT_LT(disc_mismatch(100, 100, 30), long(2 * M_PI * 30 * 2));
    iscissors_curve_reset(&curve);
    gradient_map_free(map);
    map = nullptr;
    qimage_delete(image);
    image = nullptr;
  }
}

TEST_F(ScissorsTest, OffsetsLineTheMaskUpWithTheLayer) {
  KespDrawable* d = layer(160, 150, GRAY_GIMAGE, disc(80, 75, 25), 30, 20, 220, 200);
  ASSERT_TRUE(calculate(d, circle(80, 75, 36, 250), {40, 15, 0.3}));
  EXPECT_LT(disc_mismatch(110, 95, 25), long(2 * M_PI * 25 * 2));
  EXPECT_GT(disc_mismatch(80, 75, 25), 1000);
  double* bez = iscissors_curve_to_bezier(&curve, 30, 20);
  for (int i = 0; i < curve.num_pts; i++)
    EXPECT_NEAR(hypot(bez[6 * i] - 110, bez[6 * i + 1] - 95), 25, 3) << i;
  g_free(bez);
}

TEST_F(ScissorsTest, OutlineAcrossTheBorderStaysInside) {
  KespDrawable* d = layer(60, 50, GRAY_GIMAGE, [](int, int, int) { return 200; });
  ASSERT_TRUE(calculate(d, circle(10, 10, 30, 200)));
  for (int i = 0; i < curve.num_kinks; i++) {
    EXPECT_GE(curve.kinks[i].x, 0);
    EXPECT_LT(curve.kinks[i].x, 60);
    EXPECT_GE(curve.kinks[i].y, 0);
    EXPECT_LT(curve.kinks[i].y, 50);
  }
  for (int i = 0; i < curve.num_pts; i++) {
    EXPECT_GE(curve.points[i].x, 0);
    EXPECT_LT(curve.points[i].x, 60);
    EXPECT_GE(curve.points[i].y, 0);
    EXPECT_LT(curve.points[i].y, 50);
  }
}

// A scribble of screen pixels at 1:4 lands on one or two drawable pixels:
// dropped at once instead of walking for ever.
TEST_F(ScissorsTest, DegenerateOutlinesAreDropped) {
  KespDrawable* d = layer(40, 40, GRAY_GIMAGE, disc(20, 20, 8));
  std::vector<double> one, two;
  for (int i = 0; i < 40; i++) {
    one.push_back(12 + (i % 4) * 0.25);
    one.push_back(12 + (i / 10) * 0.2);
    two.push_back(12 + (i % 8) * 0.25);
    two.push_back(12.5);
  }
  EXPECT_FALSE(calculate(d, one));
  EXPECT_EQ(curve.num_pts, 0);
  EXPECT_EQ(curve.mask, nullptr);
  EXPECT_FALSE(calculate(d, two));
  // Three distinct pixels are an outline.
  EXPECT_TRUE(calculate(d, {12, 12, 13, 12, 12, 13}));
  EXPECT_GT(curve.num_pts, 0);
}

// At a resolution of 1 a kink's kinkiness comes from its two neighbours
// alone: exactly 0.5 at a right angle, 0 on a straight run. Of two right
// angles in a row the first is a kink (at least the next one's) and the
// second is not (not above the one before it).
TEST_F(ScissorsTest, KinksAreMarkedAgainstBothNeighbours) {
  KespDrawable* d = layer(64, 64, GRAY_GIMAGE, [](int, int, int) { return 200; });
  ASSERT_TRUE(calculate(d, {10, 10, 20, 10, 30, 10, 30, 20, 40, 20, 40, 40, 10, 40}, {1, 15, 0.3}));
  ASSERT_EQ(curve.num_kinks, 7);
  const double kinkiness[] = {0.5, 0, 0.5, 0.5, 0.5, 0.5, 0.5};
  const bool marked[] = {false, false, true, false, false, false, false};
  for (int i = 0; i < 7; i++) {
    EXPECT_EQ(curve.kinks[i].kinkiness, kinkiness[i]) << i;
    EXPECT_EQ(bool(curve.kinks[i].is_kink), marked[i]) << i;
  }
  // The curve starts at the first outline point and keeps the one kink.
  int kinks = 0;
  for (int i = 0; i < curve.num_pts; i++) kinks += curve.points[i].kink;
  EXPECT_EQ(kinks, 2);
}

// The edge value of each side reads its own neighbours: s > 0 the pixel
// and those right and below it, s <= 0 those left and above it, weighted
// from the far corner; a neighbour beyond the border is the pixel itself.
TEST_F(ScissorsTest, EdgeValueReadsEachSideItsWay) {
  const guchar zero = 0;
  curve.edge_buf = temp_buf_new(20, 20, 1, 0, 0, &zero);
  for (const auto& [x, y] : {std::pair{10, 10}, {19, 5}, {0, 15}})
    temp_buf_data(curve.edge_buf)[y * 20 + x] = 100;
  const struct {
    double x, y;
    int s;
    double value;
  } cases[] = {
      {10, 10, 1, 100},         {10, 10, -1, 0},   {11, 11, -1, 100},  {10.25, 10.25, 1, 56.25},
      {10.25, 10.25, -1, 6.25}, {9.5, 10, 1, 50},  {11, 10.5, -1, 50}, {10, 9.5, 1, 50},
      {10.5, 11, -1, 50},       {19.5, 5, 1, 100}, {0, 15, -1, 100},   {-0.5, 5, 1, 255},
      {20, 5, 1, 255},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(iscissors_edge_value(&curve, 15, c.x, c.y, c.s), c.value)
        << "(" << c.x << ", " << c.y << ") side " << c.s;
}

// Relaxation and orientation on a hand-made curve: points over an edge
// buffer whose only edge is the line y = 15, unless a test makes another.
class RelaxTest : public ScissorsTest {
 protected:
  void make(const std::vector<std::vector<double>>& pts) {
    const guchar zero = 0;
    if (!curve.edge_buf) {
      curve.edge_buf = temp_buf_new(60, 40, 1, 0, 0, &zero);
      for (int x = 0; x < 60; x++) temp_buf_data(curve.edge_buf)[15 * 60 + x] = 100;
    }
    curve.num_pts = curve.max_pts = int(pts.size());
    curve.points = g_new0(IScissorsPoint, pts.size());
    for (size_t i = 0; i < pts.size(); i++) {
      IScissorsPoint& p = curve.points[i];
      p.x = int(pts[i][0]);
      p.y = int(pts[i][1]);
      p.normal[0] = pts[i][2];
      p.normal[1] = pts[i][3];
      p.dir = int(pts[i][4]);
      p.kink = pts[i][5] != 0;
    }
  }
  double y(int i) { return curve.points[i].position[1]; }
};

TEST_F(RelaxTest, ElasticityKinksAndStragglers) {
  // The middle point would leave its neighbours' half distance (10) at
  // once: with elasticity 0 it stays, 0.3 lets it reach the edge; a kink
  // goes regardless.
  const std::vector<std::vector<double>> row = {
      {10, 10, 0, 0, 0, 0}, {20, 10, 0, 1, 1, 0}, {30, 10, 0, 0, 0, 0}, {20, 30, 0, 0, 0, 0}};
  struct Case {
    double elasticity;
    bool kink;
    double y;
  };
  for (const Case c : {Case{0, false, 10}, Case{0.3, false, 15}, Case{0, true, 15}}) {
    SCOPED_TRACE(std::to_string(c.elasticity) + (c.kink ? " kink" : ""));
    auto pts = row;
    pts[1][5] = c.kink;
    make(pts);
    iscissors_curve_relax(&curve, {40, 15, c.elasticity});
    EXPECT_EQ(y(1), c.y);
    iscissors_curve_reset(&curve);
  }
  // No edge found (dir 0) between two stopped points: their midpoint.
  make({{10, 15, 0, 1, 1, 0}, {25, 5, 0, 0, 0, 0}, {30, 15, 0, 1, 1, 0}, {20, 30, 0, 0, 0, 0}});
  iscissors_curve_relax(&curve, {40, 15, 0.3});
  EXPECT_EQ(curve.points[1].position[0], 20);
  EXPECT_EQ(curve.points[1].position[1], 15);
  iscissors_curve_reset(&curve);
  // A step that lands exactly at the limit (10 from both neighbours) is not
  // inside it: the point keeps its place. The neighbour at x = 30 never
  // stops, so no midpoint moves it either.
  make({{10, 10, 0, 0, 0, 0}, {20, 9, 0, 1, 1, 0}, {30, 10, 0, 0, 1, 0}, {20, 30, 0, 0, 0, 0}});
  iscissors_curve_relax(&curve, {40, 15, 0});
  EXPECT_EQ(y(1), 9);
}

// The side to read the + direction on is +1 strictly between -3π/4 and
// π/4, so both diagonals on that boundary read -1; an edge found behind the
// normal turns it round and takes the other side; the strongest value must
// be above 4. The edge buffer holds a cross: the row y = 30 and the column
// x = 30.
TEST_F(RelaxTest, OrientationTakesTheSideOfTheStrongestEdge) {
  const double h = M_SQRT1_2;
  const struct {
    const char* what;
    double x, y, nx, ny;
    int edge;  // the cross's strength
    int dir;
    double turn;  // the normal after, times the normal before; 0: (0, 0)
  } cases[] = {
      {"pi/4 ahead", 20, 20, h, h, 100, -1, 1},
      {"-3pi/4 ahead", 40, 40, -h, -h, 100, -1, 1},
      {"-pi/4 ahead", 20, 40, h, -h, 100, 1, 1},
      {"3pi/4 ahead", 40, 20, -h, h, 100, -1, 1},
      {"-3pi/4 behind", 20, 20, -h, -h, 100, 1, -1},
      {"pi/4 behind", 40, 40, h, h, 100, 1, -1},
      {"0 at strength 5", 25, 10, 1, 0, 5, 1, 1},
      {"0 at strength 4: no edge", 25, 10, 1, 0, 4, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const guchar zero = 0;
    curve.edge_buf = temp_buf_new(60, 60, 1, 0, 0, &zero);
    for (int i = 0; i < 60; i++) {
      temp_buf_data(curve.edge_buf)[30 * 60 + i] = guchar(c.edge);
      temp_buf_data(curve.edge_buf)[i * 60 + 30] = guchar(c.edge);
    }
    make({{c.x, c.y, c.nx, c.ny, 0, 0}});
    iscissors_curve_orient(&curve, 0);
    EXPECT_EQ(curve.points[0].dir, c.dir);
    EXPECT_EQ(curve.points[0].normal[0], c.turn * c.nx);
    EXPECT_EQ(curve.points[0].normal[1], c.turn * c.ny);
    iscissors_curve_reset(&curve);
  }
}

// A point with a side but a (0, 0) normal off the edge goes nowhere: the
// walk ends at once instead of "moving" for ever.
TEST_F(RelaxTest, ZeroNormalEnds) {
  make({{10, 10, 0, 0, 1, 0}, {20, 10, 0, 0, 1, 1}, {30, 10, 0, 0, -1, 0}});
  iscissors_curve_relax(&curve, {40, 15, 0.3});
  EXPECT_EQ(curve.passes, 1);
  EXPECT_EQ(curve.points[1].position[1], 10);
  // Edge values at or below the threshold count as none.
  EXPECT_EQ(iscissors_edge_value(&curve, 15, 5, 15, 1), 100);
  EXPECT_EQ(iscissors_edge_value(&curve, 100, 5, 15, 1), 0);
  EXPECT_EQ(iscissors_edge_value(&curve, 15, 5, 14.5, 1), 50);
  EXPECT_EQ(iscissors_edge_value(&curve, 15, -1, 15, 1), 255);
}

TEST_F(ScissorsTest, BezierPointsAnchorsOnTheSpline) {
  KespDrawable* d = layer(200, 200, GRAY_GIMAGE, disc(100, 100, 30), 5, 7, 210, 210);
  ASSERT_TRUE(calculate(d, circle(100, 100, 42, 300), {15, 15, 0.3}));
  const int n = curve.num_pts;
  double* bez = iscissors_curve_to_bezier(&curve, 5, 7);
  ASSERT_NE(bez, nullptr);
  for (int i = 0; i < n; i++) {
    SCOPED_TRACE(i);
    // The anchor of entry i is curve point i − 2, where spline segment i
    // begins; halfway to the next anchor the two curves agree.
    const IScissorsPoint& a = curve.points[(i - 2 + n) % n];
    EXPECT_NEAR(bez[6 * i], a.position[0] + 5, 1e-9);
    EXPECT_NEAR(bez[6 * i + 1], a.position[1] + 7, 1e-9);
    const double* p0 = &bez[6 * i];
    const double* p3 = &bez[6 * ((i + 1) % n)];
    double bx = (p0[0] + 3 * p0[2] + 3 * p0[4] + p3[0]) / 8;
    double by = (p0[1] + 3 * p0[3] + 3 * p0[5] + p3[1]) / 8;
    double g[4][2];
    for (int k = 0; k < 4; k++) {
      g[k][0] = curve.points[(i - 3 + k + n) % n].position[0] + 5;
      g[k][1] = curve.points[(i - 3 + k + n) % n].position[1] + 7;
    }
    double cx = (-g[0][0] + 9 * g[1][0] + 9 * g[2][0] - g[3][0]) / 16;
    double cy = (-g[0][1] + 9 * g[1][1] + 9 * g[2][1] - g[3][1]) / 16;
    EXPECT_NEAR(bx, cx, 0.01);
    EXPECT_NEAR(by, cy, 0.01);
  }
  g_free(bez);
  // Fewer than 4 points make no curve.
  curve.num_pts = 3;
  EXPECT_EQ(iscissors_curve_to_bezier(&curve, 0, 0), nullptr);
  curve.num_pts = n;
}

TEST_F(ScissorsTest, AntialiasedMaskInNinths) {
  KespDrawable* d = layer(120, 120, GRAY_GIMAGE, disc(60, 60, 20));
  ASSERT_TRUE(calculate(d, circle(60, 60, 30, 200), {10, 15, 0.3}));
  iscissors_curve_make_mask(&curve, image, d, TRUE);
  std::set<int> seen;
  for (int y = 0; y < 120; y++)
    for (int x = 0; x < 120; x++) seen.insert(channel_value(curve.mask, x, y));
  for (int v : seen) EXPECT_EQ(v, 255 * ((v * 9 + 254) / 255) / 9) << v;
  EXPECT_GT(seen.size(), 5u);
  EXPECT_EQ(channel_value(curve.mask, 60, 60), 255);
  EXPECT_EQ(channel_value(curve.mask, 2, 2), 0);
}

TEST(ScanConvertAddEdge, ClippedAppendedAndHorizontalSkipped) {
  std::vector<std::vector<int>> rows(4);
  scan_convert_add_edge(rows, 0, 0, 9, 0);    // horizontal
  scan_convert_add_edge(rows, 5, -2, 5, 9);   // vertical, clipped both ends
  scan_convert_add_edge(rows, 2, 3, 2, 1);    // reversed ends
  scan_convert_add_edge(rows, 5, 1, 5, 2);    // an equal value
  scan_convert_add_edge(rows, 0, 10, 3, 20);  // wholly below
  scan_convert_add_edge(rows, 0, -4, 8, 4);   // clipped at the top, steep
  // Each row in the order the edges came.
  EXPECT_EQ(rows, (std::vector<std::vector<int>>{{5, 4}, {5, 2, 5, 5}, {5, 2, 6}, {5, 7}}));
}

}  // namespace
