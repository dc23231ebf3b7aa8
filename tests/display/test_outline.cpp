// The selection outline without a screen: pause nesting and the timers,
// points in their phase buckets, and segments converted to the screen with
// their open-flag shift and clipped before they narrow to 16 bits.
#include <set>

#include "display/selection_outline.h"
#include "model/channel_ops.h"
#include "pixel/boundary.h"
#include "tests/display/display_fixture.h"

using namespace display_test;

namespace {

class OutlineTest : public DisplayTest {
 protected:
  // Runs the main loop for at least ms milliseconds.
  static void spin(int ms) {
    gint64 end = g_get_monotonic_time() + ms * 1000;
    while (g_get_monotonic_time() < end) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      g_usleep(1000);
    }
  }
};

TEST_F(OutlineTest, PausesNestAndOnlyTheLastResumeRestartsTheOutline) {
  QDisplay* d = display(patterned_image(40, 30), 0x101, 40, 30);
  SelectionOutline* s = d->select;
  s->speed = 1000000;
  selection_outline_start(s, FALSE);
  EXPECT_EQ(s->state, OUTLINE_STARTING);
  spin(40);
  EXPECT_EQ(s->state, OUTLINE_MARCHING);
  EXPECT_FALSE(s->recalc);

  selection_outline_pause(s);
  selection_outline_pause(s);
  EXPECT_EQ(s->timer, 0u);
  selection_outline_start(s, TRUE);  // only recorded while paused
  EXPECT_EQ(s->timer, 0u);
  EXPECT_TRUE(s->recalc);
  selection_outline_resume(s);
  EXPECT_EQ(s->timer, 0u);
  EXPECT_EQ(s->paused, 1);
  selection_outline_resume(s);
  EXPECT_EQ(s->paused, 0);
  EXPECT_EQ(s->state, OUTLINE_STARTING);
  spin(40);
  EXPECT_EQ(s->state, OUTLINE_MARCHING);
  EXPECT_FALSE(s->recalc);

  // The image's displays pause and resume together.
  qdisplays_selection_visibility(d->image, 3);
  EXPECT_EQ(s->paused, 1);
  qdisplays_selection_visibility(d->image, 4);
  EXPECT_EQ(s->paused, 0);
  qdisplays_selection_visibility(d->image, 9);
  EXPECT_EQ(s->state, OUTLINE_STARTING);
}

TEST_F(OutlineTest, MarchStepsAdvanceThePhasesAStartResetsThemAndToggleHides) {
  QDisplay* d = display(patterned_image(40, 30), 0x101, 40, 30);
  SelectionOutline* s = d->select;
  selection_outline_start_step(s);
  EXPECT_EQ(s->index_in, 0);
  for (int i = 0; i < 9; i++) selection_outline_march_step(s);
  EXPECT_EQ(s->index_in, 9);
  EXPECT_EQ(s->index_out, 9);
  EXPECT_EQ(s->index_layer, 9);
  selection_outline_start_step(s);
  EXPECT_EQ(s->index_in, 0);
  EXPECT_EQ(s->state, OUTLINE_MARCHING);
  // Toggled twice it shows again, to be computed anew.
  selection_outline_toggle(s);
  EXPECT_TRUE(s->hidden);
  s->recalc = FALSE;
  selection_outline_toggle(s);
  EXPECT_FALSE(s->hidden);
  EXPECT_TRUE(s->recalc);
  EXPECT_EQ(s->state, OUTLINE_STARTING);
}

TEST_F(OutlineTest, PointsFallIntoTheirBucketsWithoutEndPointsAndBucketsGrow) {
  QDisplay* d = display(patterned_image(40, 30), 0x101, 40, 30);
  SelectionOutline* s = d->select;
  struct Case {
    OutlineSegment seg;
    int points;
  } cases[] = {
      {{0, 0, 20, 0}, 20},   // horizontal: x 0..19
      {{5, 9, 5, 2}, 7},     // vertical upwards: y 9..3
      {{3, 3, 6, 6}, 1},     // dx = dy: only the start
      {{0, 0, 10, 4}, 10},   // shallow: one per column
      {{0, 0, 3, 12}, 12},   // steep: one per row
  };
  for (const Case& c : cases) {
    for (int i = 0; i < kOutlineBuckets; i++) s->num_points_in[i] = 0;
    selection_outline_add_points(s, &c.seg, 1);
    int total = 0;
    std::set<std::pair<int, int>> seen;
    for (int b = 0; b < kOutlineBuckets; b++)
      for (int i = 0; i < s->num_points_in[b]; i++) {
        GdkPoint p = s->points_in[b][i];
        EXPECT_EQ((p.x - p.y) & 7, b);
        seen.insert({p.x, p.y});
        total++;
      }
    EXPECT_EQ(total, c.points) << c.seg.x1 << "," << c.seg.y1 << " " << c.seg.x2 << "," << c.seg.y2;
    EXPECT_TRUE(seen.count({c.seg.x1, c.seg.y1}));
    if (c.points > 1) EXPECT_FALSE(seen.count({c.seg.x2, c.seg.y2}));
  }
  // 3000 points in bucket 0: a long horizontal line of every eighth pixel.
  for (int i = 0; i < kOutlineBuckets; i++) s->num_points_in[i] = 0;
  std::vector<OutlineSegment> dots;
  for (int i = 0; i < 3000; i++) dots.push_back({gint16(i * 8 % 32000), 0, gint16(i * 8 % 32000 + 1), 0});
  selection_outline_add_points(s, dots.data(), int(dots.size()));
  EXPECT_EQ(s->num_points_in[0], 3000);
  EXPECT_GE(s->max_points_in[0], 3000);
}

TEST_F(OutlineTest, SegmentsShiftByTheirOpenFlagAndAreClippedBeforeNarrowing) {
  QDisplay* d = display(patterned_image(40, 30), 0x201, 60, 50);  // 2:1
  BoundarySegment segs[] = {
      {2, 3, 10, 3, 1, 0},   // top edge: as it is
      {2, 8, 10, 8, 0, 0},   // bottom edge: one up
      {4, 1, 4, 9, 0, 0},    // vertical, closed: one left
  };
  OutlineSegment out[3];
  ASSERT_EQ(selection_outline_convert(d, segs, 3, out, FALSE), 3);
  EXPECT_EQ(out[0].x1, 4);
  EXPECT_EQ(out[0].y1, 6);
  EXPECT_EQ(out[0].x2, 20);
  EXPECT_EQ(out[1].y1, 15);
  EXPECT_EQ(out[2].x1, 7);
  EXPECT_EQ(out[2].y2, 18);
  EXPECT_EQ(out[1].x1, 4);  // canvas origin at the image's

  // 16:1 on a 4000-pixel image scrolled to its far end: ends beyond 32767
  // and below -32768 in screen space.
  KespImage* big = qimage_new(4000, 4000, RGB);
  QDisplay* z = display(big, 0x1001, 400, 300);
  z->offset_x = 63000;
  z->offset_y = 100;
  BoundarySegment far[] = {
      {0, 10, 4000, 10, 1, 0},     // across the whole width: clipped to the canvas
      {3950, 0, 3950, 4000, 1, 0}, // a column on the canvas, rows far beyond it
      {10, 10, 20, 10, 1, 0},      // wholly left of the canvas: left out
  };
  OutlineSegment o[3];
  int n = selection_outline_convert(z, far, 3, o, FALSE);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(o[0].x1, -1);
  EXPECT_EQ(o[0].x2, 400);
  EXPECT_EQ(o[0].y1, 60);
  EXPECT_EQ(o[1].y1, -1);
  EXPECT_EQ(o[1].y2, 300);
  for (int i = 0; i < n; i++)
    for (int v : {o[i].x1, o[i].x2}) EXPECT_TRUE(v >= -1 && v <= 400) << v;
  for (int i = 0; i < n; i++)
    for (int v : {o[i].y1, o[i].y2}) EXPECT_TRUE(v >= -1 && v <= 300) << v;
  EXPECT_EQ(o[1].x1, 3950 * 16 - 63000);
  // Kept when asked for: the layer box needs its four sides.
  EXPECT_EQ(selection_outline_convert(z, far, 3, o, TRUE), 3);
}

TEST_F(OutlineTest, ARectangleSelectionGivesItsOutlineAndTheLayerItsBox) {
  KespImage* im = patterned_image(40, 30);
  QDisplay* d = display(im, 0x101, 40, 30);
  SelectionOutline* s = d->select;
  selection_outline_compute(s);
  EXPECT_EQ(s->num_segs_in, 0);
  EXPECT_EQ(s->num_segs_layer, 4);
  channel_combine_rect(kesp_image_get_mask(im), 2 /* REPLACE */, 5, 6, 10, 8);
  selection_outline_compute(s);
  ASSERT_GT(s->num_segs_in, 0);
  int total = 0;
  for (int b = 0; b < kOutlineBuckets; b++) total += s->num_points_in[b];
  EXPECT_EQ(total, 2 * 10 + 2 * 8);  // the perimeter, each corner once
  for (int b = 0; b < kOutlineBuckets; b++)
    for (int i = 0; i < s->num_points_in[b]; i++) {
      GdkPoint p = s->points_in[b][i];
      EXPECT_TRUE(p.x >= 4 && p.x <= 15 && p.y >= 5 && p.y <= 14) << p.x << "," << p.y;
    }
  // The layer box frame is marked for redrawing.
  selection_outline_layer_boundary(s);
  EXPECT_EQ(s->state, OUTLINE_STOPPED);
  EXPECT_NE(d->display_areas, nullptr);
}

}  // namespace
