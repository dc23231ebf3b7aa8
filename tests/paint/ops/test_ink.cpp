// The ink pen without a display: tip sizes, the coverage scan on hand-made
// spans, the speed with odd time stamps, and pasting with undo on real
// layers.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "model/drawable.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/model_ports.h"
#include "model/undo.h"
#include "paint/ops/ink.h"
#include "pixel/tile.h"
#include "tests/support/kesp_test.h"
#include "tests/support/pixel_access.h"

namespace {

using pixel_access::Bytes;

// The axes the pen asked for, recorded instead of building a shape.
double seen[6];
Blob* record_axes(double xc, double yc, double xp, double yp, double xq, double yq) {
  const double v[6] = {xc, yc, xp, yp, xq, yq};
  std::copy(v, v + 6, seen);
  return blob_new(0, 0);
}

double half_length(const InkPen& base, double pressure, double xt, double yt, double velocity) {
  InkPen pen = base;
  pen.function = record_axes;
  blob_free(ink_pen_ellipse(pen, 10, 20, pressure, xt, yt, velocity));
  return std::hypot(seen[2], seen[3]) / 8;
}

TEST(InkPen, TipSizeFollowsSpeedAndPressure) {
  InkPen pen;
  EXPECT_NEAR(half_length(pen, 0.5, 0, 0, 10.0), 4.4 * (0.8 * 4.5 / 17 + 0.2), 1e-9);
  EXPECT_NEAR(half_length(pen, 0.5, 0, 0, 10.0), 1.81, 0.005);
  // Below the floor of 3 the speed no longer matters.
  EXPECT_NEAR(half_length(pen, 0.5, 0, 0, 0.0) / pen.size, 0.82, 0.005);
  EXPECT_NEAR(half_length(pen, 0.5, 0, 0, 1.0), half_length(pen, 0.5, 0, 0, 3.0), 1e-12);
  // Fast strokes thin the tip, never below 1/8 pixel (rmin at least 1).
  EXPECT_LT(half_length(pen, 0.5, 0, 0, 100.0), half_length(pen, 0.5, 0, 0, 10.0));
  EXPECT_GE(half_length(pen, 0.0, 0, 0, 1e9), 0.125);
  // Full pressure never exceeds (1 + sensitivity) x size.
  pen.vel_sensitivity = 0;
  EXPECT_NEAR(half_length(pen, 1.0, 0, 0, 10.0), 8.8, 1e-9);
  // The centre is the point in 1/8 pixels.
  EXPECT_EQ(seen[0], 80);
  EXPECT_EQ(seen[1], 160);
}

TEST(InkPen, TiltTurnsAndStretchesTheTip) {
  InkPen pen;
  pen.vel_sensitivity = 0;
  pen.tilt_sensitivity = 0;
  const double flat = half_length(pen, 0.5, 0, 0, 10);
  EXPECT_NEAR(half_length(pen, 0.5, 1, -1, 10), flat, 1e-12);
  // Sensitivity 1, tilt (1, 0): the shape vector (1, 0) gains (10, 0),
  // aspect 11 clamps to 10, so the minor axis is a tenth of the major.
  pen.tilt_sensitivity = 1;
  half_length(pen, 0.5, 1, 0, 10);
  EXPECT_NEAR(seen[3], 0, 1e-9);
  EXPECT_NEAR(std::hypot(seen[4], seen[5]), std::hypot(seen[2], seen[3]) / 10, 1e-9);
  // Tilt angle 90 turns the tilt a quarter round: (1, 0) + (0, 10).
  pen.tilt_angle = 90;
  half_length(pen, 0.5, 1, 0, 10);
  EXPECT_NEAR(seen[3], 10 * seen[2], 1e-9);
}

Blob* spans(int y, const std::vector<std::pair<int, int>>& rows) {
  Blob* b = blob_new(y, int(rows.size()));
  for (size_t i = 0; i < rows.size(); i++) b->data()[i] = {rows[i].first, rows[i].second};
  return b;
}

TEST(RenderBlobLine, CoverageOfHandMadeSpans) {
  using R = std::vector<std::pair<int, int>>;
  struct Case {
    std::string what;
    int blob_y;
    R rows;
    int x, y, width;
    guchar before;
    Bytes want;
  } cases[] = {
      {"full rows", 0, R(8, {0, 31}), 0, 0, 3, 0, {255, 255, 255}},
      {"half of two pixels", 0, R(8, {4, 12}), 0, 0, 4, 0, {127, 127, 0, 0}},
      {"half the rows, right end excluded", 0, R(4, {0, 23}), 0, 0, 3, 0, {127, 127, 111}},
      {"clipped on both sides", 0, R(4, {0, 40}), 2, 0, 2, 0, {127, 127}},
      {"first sub-row of a pixel row", 8, R(1, {0, 16}), 0, 1, 3, 0, {31, 31, 0}},
      {"above that pixel row", 8, R(1, {0, 16}), 0, 0, 3, 0, {0, 0, 0}},
      {"empty rows count nothing", 0, R(8, {0, -1}), 0, 0, 2, 0, {0, 0}},
      {"keeps the larger value", 0, R(8, {4, 12}), 0, 0, 3, 200, {200, 200, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Blob* b = spans(c.blob_y, c.rows);
    Bytes row(size_t(c.width), c.before);
    render_blob_line(b, row.data(), c.x, c.y, c.width);
    EXPECT_EQ(row, c.want);
    blob_free(b);
  }
}

TEST(InkVelocity, StaysFiniteWhateverTheTimes) {
  struct Case {
    std::string what;
    std::vector<guint32> times;
  } cases[] = {
      {"equal", {1000, 1000, 1000, 1000}},
      {"decreasing", {5000, 4000, 100, 0}},
      {"clock wrap", {0xfffffff0u, 0xfffffffau, 3, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InkStroke s;
    s.last_time = c.times[0];
    s.init_velocity = true;
    std::fill(std::begin(s.ts_buf), std::end(s.ts_buf), c.times[0]);
    for (size_t i = 1; i < c.times.size(); i++) {
      const double v = ink_motion_velocity(&s, 3.0 * i, 4.0 * i, c.times[i]);
      EXPECT_TRUE(std::isfinite(v)) << v;
      EXPECT_GE(v, 0);
    }
  }
  // A steady stroke: 5 pixels every 10 ms.
  InkStroke s;
  std::fill(std::begin(s.ts_buf), std::end(s.ts_buf), 0u);
  s.init_velocity = true;
  double v = 0;
  for (int i = 1; i <= 30; i++) v = ink_motion_velocity(&s, 3.0 * i, 4.0 * i, guint32(10 * i));
  EXPECT_NEAR(v, 10 * std::sqrt(5.0 / 10), 1e-9);
}

class InkPasteTest : public KespTest {
 protected:
  void SetUp() override {
    KespTest::SetUp();
    image = qimage_new(200, 150, RGB);
    layer = make_layer(200, 150, 0, 0);
  }
  void TearDown() override {
    ink_cleanup(&stroke);
    qimage_delete(image);
    EXPECT_EQ(tile_lock_balance(), 0);
    KespTest::TearDown();
  }
  KespDrawable* make_layer(int w, int h, int ox, int oy) {
    KespLayer* l = layer_new(image, w, h, RGB_GIMAGE, "ink", 255, 0);
    KespDrawable* d = KESP_DRAWABLE(l);
    d->offset_x = ox;
    d->offset_y = oy;
    kesp_image_add_layer(image, l, -1);
    pixel_access::fill_rect(d->tiles, 0, 0, w, h, {255, 255, 255});
    return d;
  }
  // One stroke of tips along the points, at the speed floor.
  void draw(KespDrawable* d, const std::vector<std::pair<double, double>>& pts) {
    ink_init(&stroke, d, pts[0].first, pts[0].second, 0);
    for (auto [x, y] : pts) {
      Blob* tip = ink_pen_ellipse(pen, x, y, 0.5, 0, 0, 3.0);
      Blob* hull = stroke.last_blob ? blob_convex_union(stroke.last_blob, tip) : nullptr;
      ink_paste(&stroke, d, hull ? hull : tip, 255, 0);
      if (hull) blob_free(hull);
      if (stroke.last_blob) blob_free(stroke.last_blob);
      stroke.last_blob = tip;
    }
    ink_finish(&stroke, d);
  }
  KespImage* image = nullptr;
  KespDrawable* layer = nullptr;
  InkStroke stroke;
  InkPen pen;
};

TEST_F(InkPasteTest, PassingTwiceInOneStrokeDoesNotDarken) {
  draw(layer, {{20, 20}, {60, 20}});
  const Bytes once = pixel_access::read_all(layer->tiles);
  Bytes edge = pixel_access::read_pixel(layer->tiles, 40, 20 + 3);
  ASSERT_LT(edge[0], 255);  // partly covered
  ASSERT_GT(edge[0], 0);
  draw(layer, {{20, 20}, {60, 20}});  // a new stroke darkens the edge
  EXPECT_LT(pixel_access::read_pixel(layer->tiles, 40, 23)[0], edge[0]);
  ASSERT_TRUE(undo_pop(image));
  EXPECT_EQ(pixel_access::read_all(layer->tiles), once);
  draw(layer, {{60, 20}, {20, 20}, {60, 20}, {20, 20}});
  ASSERT_TRUE(undo_pop(image));
  ASSERT_TRUE(undo_pop(image));
  draw(layer, {{20, 20}, {60, 20}, {20, 20}, {60, 20}});
  EXPECT_EQ(pixel_access::read_all(layer->tiles), once);
}

TEST_F(InkPasteTest, UndoRestoresExactlyTheTouchedTiles) {
  // A pattern that changes from tile to tile, then a stroke across the
  // boundary of tiles 0 and 1.
  pixel_access::fill_fn(layer->tiles, [](int x, int y, int c) { return guchar((x * 7 + y * 3 + c) & 0xff); });
  const Bytes before = pixel_access::read_all(layer->tiles);
  draw(layer, {{50, 30}, {80, 30}});
  EXPECT_NE(pixel_access::read_all(layer->tiles), before);
  EXPECT_EQ(pixel_access::read_rect(layer->tiles, 0, 64, 200, 86), Bytes(before.begin() + 64 * 200 * 3, before.end()));
  ASSERT_TRUE(undo_pop(image));
  EXPECT_EQ(pixel_access::read_all(layer->tiles), before);
}

TEST_F(InkPasteTest, StrokeOnASmallerDrawableStaysInside) {
  // A first stroke leaves a canvas far to the right; then a stroke on a
  // 30 x 20 layer begins with a tip wholly outside it.
  draw(layer, {{150, 100}, {160, 110}});
  KespDrawable* small = make_layer(30, 20, 0, 0);
  const Bytes before = pixel_access::read_all(small->tiles);
  ink_init(&stroke, small, 150, 100, 0);
  Blob* tip = ink_pen_ellipse(pen, 150, 100, 0.5, 0, 0, 3.0);
  ink_paste(&stroke, small, tip, 255, 0);
  blob_free(tip);
  EXPECT_EQ(pixel_access::read_all(small->tiles), before);
  EXPECT_EQ(tile_lock_balance(), 0);
  // A tip on the layer's edge paints only inside it.
  tip = ink_pen_ellipse(pen, 29, 19, 0.5, 0, 0, 3.0);
  ink_paste(&stroke, small, tip, 255, 0);
  blob_free(tip);
  EXPECT_NE(pixel_access::read_all(small->tiles), before);
  ink_finish(&stroke, small);
}

}  // namespace
