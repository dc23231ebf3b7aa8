// The Bezier Select tool on real image windows, driven by synthesized
// events: building and closing curves, dragging controls, moving anchors
// and curves, clicks inside with each modifier, every edit mode, the
// cursors, the path calls of each press and release, loading curves, and
// nothing drawn wrapped round at 16:1.
#include "tests/tools/transform_window_support.h"

#include <string>
#include <vector>

#include "display/qdisplay_scroll.h"
#include "display/selection_outline.h"
#include "tools/bezier_select.h"

using namespace transform_test;

namespace {

// What the tool asked of the paths, in order.
inline std::vector<std::string> paths_calls;
// New Bezier tools made (the tool is made again for each display it works
// on), kept apart from the calls about the curve.
inline int new_tools = 0;

void install_paths_port() {
  static const ToolsPathsPort port = {
      .first_button_press =
          [](BezierSelect* bs, QDisplay*) {
            paths_calls.push_back("store " + std::to_string(bs->num_points));
          },
      .newpoint_current =
          [](BezierSelect* bs, QDisplay*) {
            paths_calls.push_back("changed " + std::to_string(bs->num_points));
          },
      .new_bezier_select_tool = [] { new_tools++; }};
  tools_ports_install({.transform = tools_ports().transform, .paths = port});
}

class BezierWindow : public TransformWindowTest {
 protected:
  void SetUp() override {
    TransformWindowTest::SetUp();
    install_paths_port();
    paths_calls.clear();
    bezier_select_set_mode(BEZ_MODE_NEW_POINT);
    new_tools = 0;
    tools_select(BEZIER_SELECT);
    EXPECT_EQ(new_tools, 1);
    paths_calls.clear();
  }
  void tools_released() override {
    bezier_select_set_mode(BEZ_MODE_NEW_POINT);
    TransformWindowTest::tools_released();
  }
  static BezierSelect* curve() { return bezier_select_tool_curve(); }
  // A press and release on the image point, without motion between.
  static void press(QDisplay* d, double x, double y, guint state = 0) {
    int sx, sy;
    screen(d, x, y, &sx, &sy);
    canvas_button(d, GDK_BUTTON_PRESS, 1, sx, sy, state);
    canvas_button(d, GDK_BUTTON_RELEASE, 1, sx, sy, state | GDK_BUTTON1_MASK);
    run_pending();
  }
  // A drag between image points in steps, holding state. The first motion
  // only sets the drag's origin: it comes where the press was.
  static void drag(QDisplay* d, double x1, double y1, double x2, double y2, guint state = 0) {
    int sx, sy;
    screen(d, x1, y1, &sx, &sy);
    canvas_button(d, GDK_BUTTON_PRESS, 1, sx, sy, state);
    for (int i = 0; i <= 4; i++) {
      screen(d, x1 + (x2 - x1) * i / 4, y1 + (y2 - y1) * i / 4, &sx, &sy);
      canvas_motion(d, sx, sy, state | GDK_BUTTON1_MASK);
    }
    canvas_button(d, GDK_BUTTON_RELEASE, 1, sx, sy, state | GDK_BUTTON1_MASK);
    run_pending();
  }
  // The cursor shown with the pointer over the image point.
  static int cursor_at(QDisplay* d, double x, double y, guint state = 0) {
    int sx, sy;
    screen(d, x, y, &sx, &sy);
    canvas_motion(d, sx, sy, state);
    return d->current_cursor;
  }
  // A closed four-anchor curve (the square 30..130 × 20..100) by clicks.
  static void square(QDisplay* d) {
    press(d, 30, 20);
    press(d, 130, 20);
    press(d, 130, 100);
    press(d, 30, 100);
    press(d, 31, 21);
  }
  static std::vector<std::pair<double, double>> points() {
    std::vector<std::pair<double, double>> out;
    BezierSelect* bs = curve();
    BezierPoint* p = bs->points;
    for (int i = 0; p && i < bs->num_points; i++, p = bezier_walk_next(p))
      out.push_back({p->x, p->y});
    return out;
  }
  static int selected(QDisplay* d, int x, int y) {
    return channel_value(kesp_image_get_mask(d->image), x, y);
  }
  // A closed curve of straight segments through the corners (each control
  // on the corner at its own end of the segment), in a reset record.
  static void closed_polygon(BezierSelect* bs, const std::vector<std::pair<double, double>>& c) {
    bezier_select_reset(bs);
    for (size_t i = 0; i < c.size(); i++) {
      auto [x, y] = c[i];
      auto [nx, ny] = c[(i + 1) % c.size()];
      bezier_add_point(bs, BEZ_ANCHOR, x, y);
      bezier_add_point(bs, BEZ_CONTROL, x, y);
      bezier_add_point(bs, BEZ_CONTROL, nx, ny);
    }
    bezier_close_last_curve(bs);
    bs->closed = TRUE;
    bs->state = BEZ_STATE_EDITING;
  }
};

TEST_F(BezierWindow, BuildingClosingAndSelectingWithEachModifier) {
  QDisplay* d = open(200, 150);
  qdisplays_selection_visibility(d->image, 3);
  run_pending();
  const Bytes before = read_canvas(d);

  press(d, 30, 20);
  ASSERT_NE(curve(), nullptr);
  EXPECT_EQ(cursor_at(d, 60, 60), 161) << "new point, nothing near";
  EXPECT_EQ(cursor_at(d, 30, 20), 161) << "a point of an open curve";
  EXPECT_EQ(curve()->state, BEZ_STATE_BUILDING);
  EXPECT_EQ(curve()->num_points, 2);
  EXPECT_EQ(paths_calls, (std::vector<std::string>{"store 2", "changed 2"}));
  press(d, 130, 20);
  press(d, 130, 100);
  // What was drawn piece by piece while building is what a pause erases.
  expect_pause_erases(d, before, read_canvas(d));
  press(d, 30, 100);
  EXPECT_EQ(curve()->num_points, 11);
  EXPECT_FALSE(curve()->closed);
  EXPECT_EQ(curve()->mask, nullptr);
  press(d, 31, 21);  // within reach of the first anchor: closes
  EXPECT_EQ(curve()->num_points, 12);
  EXPECT_TRUE(curve()->closed);
  EXPECT_EQ(curve()->state, BEZ_STATE_EDITING);
  ASSERT_NE(curve()->mask, nullptr) << "the release computes the inside";
  EXPECT_EQ(channel_value(curve()->mask, 80, 60), 255);
  EXPECT_EQ(channel_value(curve()->mask, 10, 10), 0);
  ASSERT_EQ(paths_calls.size(), 10u);
  for (size_t i = 0; i < paths_calls.size(); i += 2) {
    EXPECT_EQ(paths_calls[i].rfind("store", 0), 0u) << i;
    EXPECT_EQ(paths_calls[i + 1].rfind("changed", 0), 0u) << i;
  }
  EXPECT_EQ(paths_calls.back(), "changed 12");
  const Bytes framed = read_canvas(d);
  expect_pause_erases(d, before, framed);
  save_window(d->shell, "bezier_closed.png");

  // Clicks inside: none replaces, Control subtracts, Shift adds, both
  // intersect; the curve stays as it is.
  press(d, 80, 60);
  EXPECT_EQ(selected(d, 80, 60), 255);
  EXPECT_EQ(selected(d, 10, 10), 0);
  press(d, 80, 60, GDK_CONTROL_MASK);
  EXPECT_EQ(selected(d, 80, 60), 0);
  press(d, 80, 60, GDK_SHIFT_MASK);
  EXPECT_EQ(selected(d, 80, 60), 255);
  qimage_mask_all(d->image);
  press(d, 80, 60, GDK_SHIFT_MASK | GDK_CONTROL_MASK);
  EXPECT_EQ(selected(d, 80, 60), 255);
  EXPECT_EQ(selected(d, 10, 10), 0);
  EXPECT_EQ(selected(d, 160, 120), 0);
  EXPECT_EQ(curve()->num_points, 12);
  EXPECT_EQ(curve()->state, BEZ_STATE_EDITING);

  // The cursors inside by modifier, with Alt outside.
  EXPECT_EQ(cursor_at(d, 80, 60), 166);
  EXPECT_EQ(cursor_at(d, 80, 60, GDK_SHIFT_MASK), 164);
  EXPECT_EQ(cursor_at(d, 80, 60, GDK_CONTROL_MASK), 165);
  EXPECT_EQ(cursor_at(d, 80, 60, GDK_SHIFT_MASK | GDK_CONTROL_MASK), 159);
  EXPECT_EQ(cursor_at(d, 170, 130, GDK_MOD1_MASK), 163);
  EXPECT_EQ(cursor_at(d, 130, 100), 162) << "a point of a closed curve";
  EXPECT_EQ(cursor_at(d, 170, 130), 161);

  // Halting the tool forgets the curve and erases it.
  active_tool_control(TOOL_HALT, d);
  run_pending();
  EXPECT_EQ(curve()->num_points, 0);
  EXPECT_EQ(curve()->state, BEZ_STATE_EMPTY);
  qimage_mask_clear(d->image);
  run_pending();
  EXPECT_TRUE(read_canvas(d) == before);
}

TEST_F(BezierWindow, DraggingControlsAndMovingAnchorsAndCurves) {
  // An opaque black layer: the inverted outline shows plainly on it.
  KespImage* im = qimage_new(300, 200, RGB);
  kesp_image_add_layer(im, layer_new(im, 300, 200, RGB_GIMAGE, "black", 255, 0), -1);
  QDisplay* d = open(im);
  qdisplays_selection_visibility(d->image, 3);
  run_pending();
  const Bytes empty = read_canvas(d);
  // A drag right after a new anchor moves its second control and mirrors
  // the first; with Shift only the dragged one.
  drag(d, 30, 30, 50, 40);
  auto p = points();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[1], std::make_pair(50.0, 40.0));
  drag(d, 100, 30, 120, 20);
  p = points();
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(p[4], std::make_pair(120.0, 20.0));
  EXPECT_EQ(p[2], std::make_pair(80.0, 40.0));
  drag(d, 100, 100, 110, 110, GDK_SHIFT_MASK);
  save_window(d->shell, "bezier_building.png");
  {
    const Bytes framed = read_canvas(d);
    active_tool_control(TOOL_PAUSE, d);
    run_pending();
    const Bytes bare = read_canvas(d);
    active_tool_control(TOOL_RESUME, d);
    run_pending();
    EXPECT_TRUE(read_canvas(d) == framed);
    EXPECT_TRUE(bare == empty) << "a pause leaves pieces of the outline";
  }
  p = points();
  EXPECT_EQ(p[7], std::make_pair(110.0, 110.0));
  EXPECT_EQ(p[5], std::make_pair(100.0, 100.0));
  EXPECT_EQ(curve()->state & BEZ_STATE_DRAGGING, 0);
  press(d, 30, 30);  // closes
  ASSERT_TRUE(curve()->closed);
  const size_t first_curve = points().size();

  // A second curve from a press outside both.
  press(d, 200, 150);
  EXPECT_EQ(curve()->state, BEZ_STATE_BUILDING);
  press(d, 260, 150);
  press(d, 260, 190);
  press(d, 200, 150);
  ASSERT_TRUE(curve()->closed);
  ASSERT_EQ(points().size(), first_curve + 9);

  // Edit mode, Control on an anchor: the anchor moves with both controls.
  bezier_select_set_mode(BEZ_MODE_EDIT_POINT);
  p = points();
  drag(d, 100, 30, 104, 36, GDK_CONTROL_MASK);
  auto q = points();
  EXPECT_EQ(q[3], std::make_pair(104.0, 36.0));
  EXPECT_EQ(q[2].first - p[2].first, 4);
  EXPECT_EQ(q[4].second - p[4].second, 6);
  EXPECT_EQ(q[0], p[0]);

  // Alt+Shift on the second curve moves it alone; Alt moves every curve.
  p = points();
  drag(d, 260, 150, 250, 145, GDK_MOD1_MASK | GDK_SHIFT_MASK);
  q = points();
  for (size_t i = 0; i < first_curve; i++) EXPECT_EQ(q[i], p[i]) << i;
  for (size_t i = first_curve; i < q.size(); i++) {
    EXPECT_EQ(q[i].first, p[i].first - 10) << i;
    EXPECT_EQ(q[i].second, p[i].second - 5) << i;
  }
  p = q;
  drag(d, 30, 30, 33, 34, GDK_MOD1_MASK);
  q = points();
  for (size_t i = 0; i < q.size(); i++) {
    EXPECT_EQ(q[i].first, p[i].first + 3) << i;
    EXPECT_EQ(q[i].second, p[i].second + 4) << i;
  }
  save_window(d->shell, "bezier_two_curves.png");
}

TEST_F(BezierWindow, EveryModeAndItsCursor) {
  QDisplay* d = open(200, 150);
  EXPECT_EQ(cursor_at(d, 60, 60), 155) << "no outline shown";
  // Without a curve only new-point mode starts one.
  bezier_select_set_mode(BEZ_MODE_EDIT_POINT);
  press(d, 60, 60);
  EXPECT_EQ(curve()->num_points, 0);
  EXPECT_TRUE(paths_calls.empty() || paths_calls.back().rfind("store", 0) != 0);
  bezier_select_set_mode(BEZ_MODE_NEW_POINT);
  square(d);
  ASSERT_EQ(curve()->num_points, 12);

  bezier_select_set_mode(BEZ_MODE_ADD_POINT);
  EXPECT_EQ(cursor_at(d, 80, 20), 156) << "on the curve";
  EXPECT_EQ(cursor_at(d, 170, 130), 155);
  paths_calls.clear();
  press(d, 80, 20);
  EXPECT_EQ(curve()->num_points, 15);
  EXPECT_EQ(paths_calls, (std::vector<std::string>{"store 15", "changed 15"}));
  ASSERT_NE(curve()->cur_anchor, nullptr);
  EXPECT_NEAR(curve()->cur_anchor->x, 80, 1);
  EXPECT_NEAR(curve()->cur_anchor->y, 20, 1);

  bezier_select_set_mode(BEZ_MODE_EDIT_POINT);
  EXPECT_EQ(cursor_at(d, 130, 100), 162);
  EXPECT_EQ(cursor_at(d, 170, 130), 155);
  // A press on an anchor makes it current; a drag moves its control.
  drag(d, 130, 100, 140, 110);
  auto p = points();
  EXPECT_EQ(curve()->cur_anchor->x, 130);
  EXPECT_EQ(curve()->cur_control->x, 140);
  EXPECT_EQ(curve()->cur_control->y, 110);

  bezier_select_set_mode(BEZ_MODE_DELETE_POINT);
  EXPECT_EQ(cursor_at(d, 130, 100), 157);
  EXPECT_EQ(cursor_at(d, 170, 130), 155);
  press(d, 80, 20);
  EXPECT_EQ(curve()->num_points, 12);
  press(d, 130, 100);
  EXPECT_EQ(curve()->num_points, 9);
  press(d, 130, 20);
  EXPECT_EQ(curve()->num_points, 6) << "9 points closed: 8 counted";
  press(d, 30, 20);
  EXPECT_EQ(curve()->num_points, 6) << "under 8 counted points nothing goes";
  press(d, 30, 100, GDK_SHIFT_MASK);
  EXPECT_EQ(curve()->num_points, 0);
  EXPECT_EQ(curve()->state, BEZ_STATE_EMPTY);
}

TEST_F(BezierWindow, LoadingCurvesAndRefusingBrokenOnes) {
  QDisplay* d = open(200, 150);
  tools_select(MOVE);
  BezierSelect source = {};
  closed_polygon(&source, {{20, 20}, {120, 20}, {120, 100}});
  ASSERT_TRUE(bezier_select_load(d, &source));
  EXPECT_EQ(active_tool->type, BEZIER_SELECT);
  EXPECT_EQ(active_tool->state, ACTIVE);
  EXPECT_TRUE(bezier_tool_is_active());
  EXPECT_EQ(curve()->num_points, 9);
  EXPECT_TRUE(curve()->closed);
  ASSERT_NE(curve()->mask, nullptr);
  EXPECT_EQ(channel_value(curve()->mask, 100, 40), 255);

  // An anchor where a control belongs, or a curve cut short: refused with
  // a message, the tool's curve kept.
  const struct {
    const char* what;
    std::vector<int> types;
    bool closed;
  } broken[] = {
      {"two anchors in a row", {BEZ_ANCHOR, BEZ_ANCHOR, BEZ_CONTROL}, false},
      {"a closed curve of 4 points", {BEZ_ANCHOR, BEZ_CONTROL, BEZ_CONTROL, BEZ_ANCHOR}, true},
      {"an open curve of 3 points", {BEZ_ANCHOR, BEZ_CONTROL, BEZ_CONTROL}, false},
  };
  for (const auto& b : broken) {
    SCOPED_TRACE(b.what);
    BezierSelect bad = {};
    bezier_select_reset(&bad);
    for (size_t i = 0; i < b.types.size(); i++) bezier_add_point(&bad, b.types[i], 10.0 * i, 5);
    if (b.closed) bezier_close_last_curve(&bad);
    bad.closed = b.closed;
    log_.clear();
    EXPECT_FALSE(bezier_select_load(d, &bad));
    EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "Corrupt curve"));
    EXPECT_EQ(curve()->num_points, 9);
    bezier_select_reset(&bad);
  }
  BezierSelect nan_curve = {};
  bezier_select_reset(&nan_curve);
  bezier_add_point(&nan_curve, BEZ_ANCHOR, NAN, 5);
  bezier_add_point(&nan_curve, BEZ_CONTROL, 5, 5);
  EXPECT_FALSE(bezier_select_load(d, &nan_curve));
  bezier_select_reset(&nan_curve);

  // A ready-made ring (as the scissors hand theirs over): taken as it is.
  tools_select(MOVE);
  BezierSelect ring = {};
  closed_polygon(&ring, {{50, 50}, {150, 50}, {150, 120}});
  BezierPoint* first = ring.points;
  ASSERT_TRUE(bezier_select_from_points(d, first, 9, TRUE));
  EXPECT_EQ(active_tool->type, BEZIER_SELECT);
  EXPECT_EQ(curve()->points, first);
  EXPECT_EQ(curve()->last_point, first->prev);
  EXPECT_EQ(curve()->state, BEZ_STATE_EDITING);
  ASSERT_NE(curve()->mask, nullptr);
  EXPECT_EQ(channel_value(curve()->mask, 120, 60), 255);
  EXPECT_EQ(channel_value(curve()->mask, 60, 110), 0);

  // Through the selection: the inside replaces the selection.
  bezier_to_selection(&source, d);
  EXPECT_EQ(selected(d, 100, 40), 255);
  EXPECT_EQ(selected(d, 150, 120), 0);
  source.closed = FALSE;
  log_.clear();
  bezier_to_selection(&source, d);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "Curve not closed"));
  bezier_select_reset(&source);
}

TEST_F(BezierWindow, NothingWrapsRoundAtSixteenToOne) {
  // Screen coordinates beyond 65535 would come back round onto the canvas
  // in the window system's 16 bits.
  QDisplay* d = open(4200, 300);
  d->scale = (16 << 8) | 1;
  qdisplay_resize(d, FALSE, TRUE);
  settle_display(d);
  qdisplays_selection_visibility(d->image, 3);
  run_pending();
  const Bytes before = read_canvas(d);
  BezierSelect source = {};
  // A square just past 65536 / 16 = 4096: wrapped, it would land on the
  // canvas's left.
  closed_polygon(&source, {{4100, 0}, {4110, 0}, {4110, 3}, {4100, 3}});
  ASSERT_TRUE(bezier_select_load(d, &source));
  run_pending();
  int sx, sy;
  screen(d, 4100, 0, &sx, &sy);
  ASSERT_GT(sx, 65536);
  ASSERT_LT(sx - 65536, d->disp_width) << "wrapped, it would be on the canvas";
  ASSERT_LT(sy + 16 * 3, d->disp_height);
  EXPECT_TRUE(read_canvas(d) == before) << "drawn wrapped round";
  bezier_select_reset(&source);
}

}  // namespace
