// Bezier records without a display: links and counts, deleting and
// inserting points, drags, the inside as a mask against the polygon
// converter, the point at a distance and strokes sent to a test paintbrush.
#include <cfloat>
#include <cmath>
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
#include "pdb/procedural_db.h"
#include "pixel/tile.h"
#include "tests/support/kesp_test.h"
#include "tools/bezier/bezier_curve.h"
#include "tools/select/scan_convert.h"

namespace {

using Pt = std::pair<double, double>;

// A curve through the anchors as the tool builds it by clicks: anchor and
// control, then control, anchor, control per further anchor, one more
// control and a ring when closed. Controls sit on their anchors (straight
// segments) unless given.
void add_curve(BezierSelect* bs, const std::vector<Pt>& anchors, bool closed, bool new_curve) {
  for (size_t i = 0; i < anchors.size(); i++) {
    auto [x, y] = anchors[i];
    if (i > 0) bezier_add_point(bs, BEZ_CONTROL, x, y);
    bezier_add_point(bs, i == 0 && new_curve ? BEZ_NEW_CURVE : BEZ_ANCHOR, x, y);
    bezier_add_point(bs, BEZ_CONTROL, x, y);
  }
  if (closed) {
    bezier_add_point(bs, BEZ_CONTROL, anchors[0].first, anchors[0].second);
    bezier_close_last_curve(bs);
    bs->closed = TRUE;
    bs->state = BEZ_STATE_EDITING;
  } else {
    bs->closed = FALSE;
    bs->state = BEZ_STATE_BUILDING;
  }
}

// Every point in walking order.
std::vector<BezierPoint*> walk(BezierSelect* bs) {
  std::vector<BezierPoint*> out;
  BezierPoint* p = bs->points;
  for (int i = 0; p && i < bs->num_points; i++, p = bezier_walk_next(p)) out.push_back(p);
  return out;
}

// Checks the shape of every curve: types every third point, prev/next
// agreeing, rings closed, next_curve only on last points; returns the
// number of points per curve.
std::vector<int> curve_sizes(BezierSelect* bs) {
  std::vector<int> sizes;
  BezierPoint* first = bs->points;
  int seen = 0;
  while (first && seen <= bs->num_points) {
    int n = 0;
    BezierPoint* p = first;
    BezierPoint* last = nullptr;
    for (; p && n <= bs->num_points; n++) {
      EXPECT_EQ(p->type, n % 3 == 0 ? BEZ_ANCHOR : BEZ_CONTROL) << "point " << n;
      if (p->next) {
        EXPECT_EQ(p->next->prev, p);
      }
      last = p;
      if (p->next == first || !p->next) break;
      EXPECT_EQ(p->next_curve, nullptr) << "next_curve inside a curve";
      p = p->next;
    }
    n++;
    seen += n;
    sizes.push_back(n);
    first = last ? last->next_curve : nullptr;
  }
  EXPECT_EQ(seen, bs->num_points);
  return sizes;
}

bool is_ring(BezierPoint* first) {
  BezierPoint* p = first;
  for (int i = 0; p && i < 100000; i++) {
    p = p->next;
    if (p == first) return true;
  }
  return false;
}

class BezierCurveTest : public KespTest {
 protected:
  void SetUp() override {
    KespTest::SetUp();
    bezier_select_reset(&bs);
  }
  void TearDown() override {
    bezier_select_reset(&bs);
    if (image) qimage_delete(image);
    EXPECT_EQ(tile_lock_balance(), 0);
    KespTest::TearDown();
  }
  std::vector<int> mask_values(KespChannel* m) {
    std::vector<int> v;
    for (int y = 0; y < image->height; y++)
      for (int x = 0; x < image->width; x++) v.push_back(channel_value(m, x, y));
    return v;
  }
  BezierSelect bs = {};
  KespImage* image = nullptr;
};

TEST_F(BezierCurveTest, LinksAndCountsOfOpenClosedAndTwoCurves) {
  add_curve(&bs, {{10, 10}}, false, false);
  EXPECT_EQ(bs.num_points, 2);  // 3·1 − 1
  add_curve(&bs, {}, false, false);
  bezier_select_reset(&bs);
  add_curve(&bs, {{10, 10}, {30, 10}, {30, 30}}, false, false);
  EXPECT_EQ(bs.num_points, 8);  // 3k − 1
  EXPECT_EQ(curve_sizes(&bs), std::vector<int>{8});
  EXPECT_EQ(bs.points->prev, nullptr);
  EXPECT_EQ(bs.last_point->next, nullptr);
  EXPECT_EQ(bezier_count_points(bs.points), 8);

  bezier_add_point(&bs, BEZ_CONTROL, 10, 10);
  bezier_close_last_curve(&bs);
  bs.closed = TRUE;
  EXPECT_EQ(bs.num_points, 9);  // 3k
  EXPECT_TRUE(is_ring(bs.points));
  EXPECT_EQ(bs.points->prev, bs.last_point);
  EXPECT_EQ(bezier_count_points(bs.points), 8);

  // A second curve begins at next_curve of the first curve's last point and
  // leaves the current pointers alone.
  BezierPoint* anchor = bs.cur_anchor;
  add_curve(&bs, {{50, 50}, {70, 50}}, true, true);
  EXPECT_EQ(bs.num_points, 15);
  EXPECT_EQ(curve_sizes(&bs), (std::vector<int>{9, 6}));
  BezierPoint* second = walk(&bs)[9];
  EXPECT_EQ(bs.points->prev->next_curve, second);
  EXPECT_EQ(second->type, BEZ_ANCHOR);
  EXPECT_TRUE(is_ring(second));
  EXPECT_NE(bs.cur_anchor, anchor) << "the second curve's later anchors are current";
}

TEST_F(BezierCurveTest, DeletingAnchorGroupsRelinks) {
  // The first anchor of the first closed curve: points names the anchor
  // three before it, the next_curve of the removed last control moves on.
  add_curve(&bs, {{10, 10}, {30, 10}, {30, 30}}, true, false);
  add_curve(&bs, {{50, 50}, {70, 50}, {70, 70}}, true, true);
  std::vector<BezierPoint*> before = walk(&bs);
  EXPECT_TRUE(bezier_check_points(&bs, 10, 10, 1.0, BEZ_MODE_DELETE_POINT, FALSE));
  EXPECT_EQ(bs.num_points, 15);
  EXPECT_EQ(bs.points, before[6]) << "the anchor three before the removed one";
  EXPECT_EQ(bs.points->x, 30);
  EXPECT_EQ(bs.points->y, 30);
  EXPECT_EQ(curve_sizes(&bs), (std::vector<int>{6, 9}));
  EXPECT_TRUE(is_ring(bs.points));
  EXPECT_EQ(bs.points->prev->next_curve, before[9]);
  EXPECT_EQ(bs.cur_anchor, nullptr);
  EXPECT_EQ(bs.cur_control, nullptr);

  // The first anchor of the second curve: the first curve's next_curve
  // follows it; last_point steps back with it.
  EXPECT_TRUE(bezier_check_points(&bs, 50, 50, 1.0, BEZ_MODE_DELETE_POINT, FALSE));
  EXPECT_EQ(bs.num_points, 12);
  EXPECT_EQ(curve_sizes(&bs), (std::vector<int>{6, 6}));
  BezierPoint* second = walk(&bs)[6];
  EXPECT_EQ(second->x, 70);
  EXPECT_EQ(second->y, 70);
  EXPECT_EQ(bs.last_point, second->prev);
  EXPECT_TRUE(is_ring(second));

  // Under 8 counted points nothing is deleted (the point still counts as
  // hit); off the points nothing is hit.
  EXPECT_TRUE(bezier_check_points(&bs, 30, 10, 1.0, BEZ_MODE_DELETE_POINT, FALSE));
  EXPECT_TRUE(bezier_check_points(&bs, 70, 50, 1.0, BEZ_MODE_DELETE_POINT, FALSE));
  EXPECT_FALSE(bezier_check_points(&bs, 20, 20, 1.0, BEZ_MODE_DELETE_POINT, FALSE));
  EXPECT_EQ(bs.num_points, 12);
  EXPECT_EQ(curve_sizes(&bs), (std::vector<int>{6, 6}));

  // A middle anchor of an open curve of 3 anchors goes; its last three
  // points stay.
  bezier_select_reset(&bs);
  add_curve(&bs, {{10, 10}, {30, 10}, {30, 30}}, false, false);
  EXPECT_TRUE(bezier_check_points(&bs, 30, 30, 1.0, BEZ_MODE_DELETE_POINT, FALSE));
  EXPECT_EQ(bs.num_points, 8);
  EXPECT_TRUE(bezier_check_points(&bs, 30, 10, 1.0, BEZ_MODE_DELETE_POINT, FALSE));
  EXPECT_EQ(bs.num_points, 5);
  EXPECT_EQ(curve_sizes(&bs), std::vector<int>{5});
  EXPECT_EQ(bs.last_point->next, nullptr);
  EXPECT_EQ(bs.last_point->prev->x, 30);
  EXPECT_EQ(bs.last_point->prev->y, 30);
}

TEST_F(BezierCurveTest, ShiftDeletesAWholeCurve) {
  add_curve(&bs, {{10, 10}, {30, 10}}, true, false);
  add_curve(&bs, {{50, 50}, {70, 50}}, false, true);
  ASSERT_EQ(bs.num_points, 11);
  EXPECT_TRUE(bezier_check_points(&bs, 70, 50, 1.0, BEZ_MODE_DELETE_POINT, TRUE));
  EXPECT_EQ(bs.num_points, 6);
  EXPECT_EQ(curve_sizes(&bs), std::vector<int>{6});
  EXPECT_TRUE(bs.closed) << "the open curve went: the rest is closed";
  EXPECT_EQ(bs.state, BEZ_STATE_EDITING);
  EXPECT_EQ(bs.last_point, bs.points->prev);
  EXPECT_EQ(bs.last_point->next_curve, nullptr);
  // The first curve too: the record is empty.
  EXPECT_TRUE(bezier_check_points(&bs, 10, 10, 1.0, BEZ_MODE_DELETE_POINT, TRUE));
  EXPECT_EQ(bs.num_points, 0);
  EXPECT_EQ(bs.points, nullptr);
  EXPECT_EQ(bs.state, BEZ_STATE_EMPTY);
}

// The integer points of the record's curves.
std::set<std::pair<int, int>> traced(BezierSelect* bs) {
  std::set<std::pair<int, int>> out;
  bezier_walk_segments(
      bs,
      [](BezierPoint* first, gboolean, gpointer d) -> gboolean {
        bezier_evaluate(first, 1000, BEZ_SPACE_IMAGE,
                        [](int, double x, double y, gpointer o) {
                          static_cast<std::set<std::pair<int, int>>*>(o)->insert(
                              {int(std::lround(x)), int(std::lround(y))});
                        },
                        d);
        return TRUE;
      },
      &out);
  return out;
}

TEST_F(BezierCurveTest, InsertingKeepsTheShape) {
  add_curve(&bs, {{10, 40}, {90, 40}}, true, false);
  // Bow the first segment upwards.
  std::vector<BezierPoint*> p = walk(&bs);
  p[1]->x = 30, p[1]->y = 0;
  p[2]->x = 70, p[2]->y = 0;
  const auto old_curve = traced(&bs);
  // The bow's top is at (50, 10).
  EXPECT_FALSE(bezier_insert_on_curve(&bs, 50, 25, 1.0)) << "off the curve";
  ASSERT_TRUE(bezier_insert_on_curve(&bs, 50, 10, 1.0));
  EXPECT_EQ(bs.num_points, 9);
  EXPECT_EQ(curve_sizes(&bs), std::vector<int>{9});
  ASSERT_NE(bs.cur_anchor, nullptr);
  EXPECT_EQ(bs.cur_anchor->type, BEZ_ANCHOR);
  EXPECT_NEAR(bs.cur_anchor->x, 50, 1.0);
  EXPECT_NEAR(bs.cur_anchor->y, 10, 1.0);
  EXPECT_EQ(bs.cur_control, bs.cur_anchor->prev);
  // Every point of the new curve lies on (or a pixel beside) the old one.
  for (auto [x, y] : traced(&bs)) {
    bool close = false;
    for (int dx = -1; dx <= 1 && !close; dx++)
      for (int dy = -1; dy <= 1 && !close; dy++) close = old_curve.count({x + dx, y + dy}) > 0;
    EXPECT_TRUE(close) << x << "," << y;
  }
}

TEST_F(BezierCurveTest, DragsMoveControlsAnchorsAndCurves) {
  add_curve(&bs, {{50, 50}, {80, 50}, {80, 80}}, true, false);
  add_curve(&bs, {{150, 150}, {180, 150}}, true, true);
  std::vector<BezierPoint*> p = walk(&bs);
  BezierPoint* anchor = p[3];
  auto at = [](BezierPoint* q) { return std::make_pair(q->x, q->y); };
  bs.cur_anchor = anchor;
  bs.cur_control = anchor->next;
  // Plain: the control follows, the opposite one mirrors it.
  bezier_drag_step(&bs, 90, 60, 80, 50, 0);
  EXPECT_EQ(at(anchor->next), Pt(90, 60));
  EXPECT_EQ(at(anchor->prev), Pt(70, 40));
  // Shift: the controls move independently.
  bezier_drag_step(&bs, 95, 50, 90, 60, GDK_SHIFT_MASK);
  EXPECT_EQ(at(anchor->next), Pt(95, 50));
  EXPECT_EQ(at(anchor->prev), Pt(70, 40));
  // Dragging the control before the anchor mirrors the one after it.
  bs.cur_control = anchor->prev;
  bezier_drag_step(&bs, 75, 45, 70, 40, 0);
  EXPECT_EQ(at(anchor->next), Pt(85, 55));
  // Control: the anchor with both controls, by the motion.
  bezier_drag_step(&bs, 12, 13, 10, 10, GDK_CONTROL_MASK);
  EXPECT_EQ(at(anchor), Pt(82, 53));
  EXPECT_EQ(at(anchor->prev), Pt(77, 48));
  EXPECT_EQ(at(anchor->next), Pt(87, 58));
  EXPECT_EQ(at(p[0]), Pt(50, 50)) << "other anchors stay";
  // Alt with Shift: the current curve only; Alt: everything.
  bezier_drag_step(&bs, 1, 2, 0, 0, GDK_MOD1_MASK | GDK_SHIFT_MASK);
  EXPECT_EQ(at(p[0]), Pt(51, 52));
  EXPECT_EQ(at(p[9]), Pt(150, 150));
  bezier_drag_step(&bs, -1, -2, 0, 0, GDK_MOD1_MASK);
  EXPECT_EQ(at(p[0]), Pt(50, 50));
  EXPECT_EQ(at(p[9]), Pt(149, 148));
  EXPECT_EQ(at(p[14]), Pt(149, 148));
}

TEST_F(BezierCurveTest, HitTests) {
  add_curve(&bs, {{10, 10}, {40, 10}, {40, 40}}, true, false);
  std::vector<BezierPoint*> p = walk(&bs);
  p[2]->x = 30;  // the control before (40, 10) away from it
  EXPECT_EQ(bezier_point_type_at(&bs, 11, 9, 2.0), BEZ_ANCHOR);
  EXPECT_EQ(bezier_point_type_at(&bs, 30, 11, 2.0), BEZ_CONTROL);
  EXPECT_EQ(bezier_point_type_at(&bs, 25, 25, 2.0), 0);
  EXPECT_TRUE(bezier_on_curve(&bs, 25, 10, 1.0));
  EXPECT_TRUE(bezier_on_curve(&bs, 40, 25, 1.0));
  EXPECT_FALSE(bezier_on_curve(&bs, 30, 20, 1.0));
  // Edit mode: the first point near in walking order. An anchor becomes
  // current with its next as the control; a control makes its anchor
  // current (here the control before (40, 40) lies on it and comes first).
  EXPECT_TRUE(bezier_check_points(&bs, 10, 10, 1.0, BEZ_MODE_EDIT_POINT, FALSE));
  EXPECT_EQ(bs.cur_anchor, p[0]);
  EXPECT_EQ(bs.cur_control, p[1]);
  EXPECT_TRUE(bezier_check_points(&bs, 40, 40, 1.0, BEZ_MODE_EDIT_POINT, FALSE));
  EXPECT_EQ(bs.cur_anchor, p[6]);
  EXPECT_EQ(bs.cur_control, p[5]);
  EXPECT_TRUE(bezier_check_points(&bs, 30, 10, 1.0, BEZ_MODE_EDIT_POINT, FALSE));
  EXPECT_EQ(bs.cur_control, p[2]);
  EXPECT_EQ(bs.cur_anchor, p[3]);
  EXPECT_FALSE(bezier_check_points(&bs, 25, 25, 1.0, BEZ_MODE_EDIT_POINT, FALSE));
}

TEST_F(BezierCurveTest, MaskEqualsPolygonOnASquareAndClips) {
  image = qimage_new(40, 30, RGB);
  struct Case {
    std::vector<Pt> corners;
  } cases[] = {
      {{{5, 5}, {25, 5}, {25, 20}, {5, 20}}},
      // Partly outside: clipped at the top and bottom rows and both sides.
      {{{-5, -7}, {50, -7}, {50, 12}, {-5, 12}}},
      {{{10, 20}, {45, 20}, {45, 60}, {10, 60}}},
  };
  for (const Case& c : cases) {
    bezier_select_reset(&bs);
    add_curve(&bs, c.corners, true, false);
    bezier_convert(&bs, image, 1000, FALSE);
    ASSERT_NE(bs.mask, nullptr);
    EXPECT_EQ(bs.scanlines, nullptr);
    std::vector<double> poly;
    for (auto [x, y] : c.corners) poly.insert(poly.end(), {x, y});
    KespChannel* ref = scan_convert(image, 4, poly.data(), 40, 30, FALSE);
    EXPECT_EQ(mask_values(bs.mask), mask_values(ref)) << c.corners[0].first;
    channel_delete(ref);
  }
  EXPECT_EQ(channel_value(bs.mask, 10, 20), 255);
  EXPECT_EQ(channel_value(bs.mask, 39, 29), 255);
  EXPECT_EQ(channel_value(bs.mask, 9, 25), 0);
  EXPECT_EQ(log_.count(G_LOG_LEVEL_MESSAGE), 0);
}

TEST_F(BezierCurveTest, NestedCurvesMakeARingAndAntialiasingStepsByNinths) {
  image = qimage_new(40, 30, RGB);
  add_curve(&bs, {{2, 2}, {38, 2}, {38, 28}, {2, 28}}, true, false);
  add_curve(&bs, {{10, 10}, {30, 10}, {30, 20}, {10, 20}}, true, true);
  bezier_convert(&bs, image, 1000, FALSE);
  EXPECT_EQ(channel_value(bs.mask, 5, 5), 255);
  EXPECT_EQ(channel_value(bs.mask, 20, 15), 0) << "the inner curve's inside is out";
  EXPECT_EQ(channel_value(bs.mask, 35, 25), 255);
  EXPECT_EQ(channel_value(bs.mask, 1, 1), 0);

  // A triangle's slanted edges take multiples of 255 / 9.
  bezier_select_reset(&bs);
  add_curve(&bs, {{3, 3}, {35, 8}, {8, 27}}, true, false);
  bezier_convert(&bs, image, 1000, TRUE);
  std::set<int> allowed;
  for (int k = 0; k <= 9; k++) allowed.insert(255 * k / 9);
  std::set<int> seen;
  for (int v : mask_values(bs.mask)) {
    EXPECT_TRUE(allowed.count(v)) << v;
    seen.insert(v);
  }
  EXPECT_GT(seen.size(), 4u) << "edges in between";
  EXPECT_EQ(channel_value(bs.mask, 12, 12), 255);
  // The mask is the record's: converting again replaces it.
  KespChannel* first = bs.mask;
  bezier_convert(&bs, image, 1000, FALSE);
  EXPECT_NE(bs.mask, nullptr);
  (void)first;
  for (int v : mask_values(bs.mask)) EXPECT_TRUE(v == 0 || v == 255);
}

TEST_F(BezierCurveTest, PointAtDistance) {
  // A straight run with its controls at the thirds: evenly parametrised.
  bezier_add_point(&bs, BEZ_ANCHOR, 0, 10);
  bezier_add_point(&bs, BEZ_CONTROL, 100.0 / 3, 10);
  bezier_add_point(&bs, BEZ_CONTROL, 200.0 / 3, 10);
  bezier_add_point(&bs, BEZ_ANCHOR, 100, 10);
  bezier_add_point(&bs, BEZ_CONTROL, 100, 10);
  int x = -7, y = -7;
  double g = -7;
  ASSERT_TRUE(bezier_point_at_distance(&bs, TRUE, 0.0, &x, &y, &g));
  EXPECT_EQ(x, 0);  // the first step's midpoint, (0.05 + 0.5) truncated
  EXPECT_EQ(y, 10);
  EXPECT_EQ(g, 0.0);
  ASSERT_TRUE(bezier_point_at_distance(&bs, TRUE, 50.0, &x, &y, &g));
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 10);
  x = y = -7;
  g = -7;
  EXPECT_FALSE(bezier_point_at_distance(&bs, TRUE, 100.5, &x, &y, &g));
  EXPECT_EQ(x, -7);
  EXPECT_EQ(y, -7);
  EXPECT_EQ(g, -7);

  // A vertical step: the largest double.
  bezier_select_reset(&bs);
  add_curve(&bs, {{10, 0}, {10, 100}}, false, false);
  ASSERT_TRUE(bezier_point_at_distance(&bs, TRUE, 30.0, &x, &y, &g));
  EXPECT_EQ(x, 10);
  EXPECT_EQ(g, DBL_MAX);
}

// The test paintbrush: records every run's pairs; fails the runs listed.
struct BrushRun {
  int drawable;
  std::vector<double> pairs;
};
std::vector<BrushRun> brush_runs;
std::set<size_t> failing_runs;
ProcedureRecord paintbrush_proc = {};

Argument* paintbrush_marshal(Argument* args) {
  BrushRun run{args[0].value.pdb_int, {}};
  const int n = args[2].value.pdb_int;
  auto* v = static_cast<double*>(args[3].value.pdb_pointer);
  run.pairs.assign(v, v + n);
  const bool fail = failing_runs.count(brush_runs.size()) > 0;
  brush_runs.push_back(run);
  return procedural_db_return_args(&paintbrush_proc, !fail);
}

class BezierStrokeTest : public BezierCurveTest {
 protected:
  void SetUp() override {
    BezierCurveTest::SetUp();
    static bool made = false;
    if (!made) {
      image_set_init();
      procedural_db_init();
      made = true;
    }
    static ProcedureArgDef args[] = {{PDB_DRAWABLE, "drawable", ""},
                                     {PDB_FLOAT, "fade_out", ""},
                                     {PDB_INT32, "num_strokes", ""},
                                     {PDB_FLOATARRAY, "strokes", ""},
                                     {PDB_INT32, "method", ""},
                                     {PDB_FLOAT, "gradient_length", ""}};
    paintbrush_proc.name = "kesp_paintbrush";
    paintbrush_proc.proc_type = INTERNAL;
    paintbrush_proc.num_args = 6;
    paintbrush_proc.args = args;
    paintbrush_proc.exec.marshal = paintbrush_marshal;
    procedural_db_register(&paintbrush_proc);
    brush_runs.clear();
    failing_runs.clear();
    image = qimage_new(200, 200, RGB);
    layer = layer_new(image, 150, 150, RGB_GIMAGE, "L", 255, 0);
    kesp_image_add_layer(image, layer, -1);
    layer_translate_without_undo(layer, 7, 3);
  }
  void TearDown() override {
    procedural_db_unregister_record(&paintbrush_proc);
    BezierCurveTest::TearDown();
  }
  KespLayer* layer = nullptr;
};

TEST_F(BezierStrokeTest, StraightBatchesReduceToTheirEndsMovedByTheOffsets) {
  add_curve(&bs, {{10, 10}, {110, 10}, {110, 90}, {10, 90}}, true, false);
  EXPECT_EQ(bezier_stroke_drawable(&bs, KESP_DRAWABLE(layer)), 1);
  ASSERT_EQ(brush_runs.size(), 1u);
  EXPECT_EQ(brush_runs[0].drawable, drawable_ID(KESP_DRAWABLE(layer)));
  EXPECT_EQ(brush_runs[0].pairs,
            (std::vector<double>{3, 7, 103, 7, 103, 87, 3, 87, 3, 7}));

  // A wiggly curve keeps more points.
  bezier_select_reset(&bs);
  add_curve(&bs, {{10, 50}, {110, 50}}, false, false);
  std::vector<BezierPoint*> p = walk(&bs);
  p[1]->y = -100;
  p[2]->y = 200;
  brush_runs.clear();
  EXPECT_EQ(bezier_stroke_drawable(&bs, KESP_DRAWABLE(layer)), 1);
  ASSERT_EQ(brush_runs.size(), 1u);
  EXPECT_GT(brush_runs[0].pairs.size(), 20u);
  EXPECT_EQ(brush_runs[0].pairs[0], 3);
  EXPECT_EQ(brush_runs[0].pairs[1], 47);
}

TEST_F(BezierStrokeTest, AFailedRunGivesItsMessageAndTheNextCurveIsStroked) {
  add_curve(&bs, {{10, 10}, {40, 10}, {40, 40}}, true, false);
  add_curve(&bs, {{60, 60}, {90, 60}, {90, 90}}, true, true);
  failing_runs = {0};
  EXPECT_EQ(bezier_stroke_drawable(&bs, KESP_DRAWABLE(layer)), 1);
  ASSERT_EQ(brush_runs.size(), 2u);
  EXPECT_EQ(brush_runs[1].pairs[0], 53);
  EXPECT_EQ(brush_runs[1].pairs[1], 57);
  EXPECT_EQ(log_.texts(G_LOG_LEVEL_MESSAGE), std::vector<std::string>{"Paintbrush operation failed."});
  // Without the procedure every curve fails the same way.
  procedural_db_unregister_record(&paintbrush_proc);
  log_.clear();
  EXPECT_EQ(bezier_stroke_drawable(&bs, KESP_DRAWABLE(layer)), 0);
  EXPECT_EQ(log_.count(G_LOG_LEVEL_MESSAGE), 2);
  procedural_db_register(&paintbrush_proc);
}

}  // namespace
