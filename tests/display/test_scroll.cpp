// Zoom and scrolling without a window: the zoom sequence and its refusals,
// the view centre, centring, scrolling with the copy and the strips it
// redraws, middle-button dragging and automatic scrolling to the bounds,
// the scrollbars' steps and the ruler units.
#include <math.h>

#include "base/kespunit.h"
#include "display/qdisplay_guides.h"
#include "display/qdisplay_scroll.h"
#include "model/guides.h"
#include "tests/display/display_fixture.h"

using namespace display_test;

namespace {

std::string ratio(QDisplay* d) {
  return std::to_string(SCALEDEST(d->scale)) + ":" + std::to_string(SCALESRC(d->scale));
}

}  // namespace

TEST_F(DisplayTest, ZoomingInAndOutWalksTheSequenceAndStopsAtItsEnds) {
  QDisplay* d = display(patterned_image(64, 48), 0x103, 200, 150);
  std::vector<std::string> seen;
  for (int i = 0; i < 19; i++) {
    qdisplay_change_scale(d, QDISPLAY_ZOOM_IN);
    seen.push_back(ratio(d));
  }
  std::vector<std::string> up = {"1:2", "1:1"};
  for (int n = 2; n <= 16; n++) up.push_back(std::to_string(n) + ":1");
  up.push_back("16:1");
  up.push_back("16:1");
  EXPECT_EQ(seen, up);
  for (int i = 0; i < 31; i++) qdisplay_change_scale(d, QDISPLAY_ZOOM_OUT);
  EXPECT_EQ(ratio(d), "1:16");
  qdisplay_change_scale(d, QDISPLAY_ZOOM_OUT);
  EXPECT_EQ(ratio(d), "1:16");
}

TEST_F(DisplayTest, ZoomCodesAreDestTimesHundredPlusSrcHeldToSixteen) {
  struct Case {
    int code;
    const char* want;
  } cases[] = {{102, "1:2"}, {101, "1:1"}, {1700, "16:1"}, {1, "1:1"}, {305, "3:5"},
               {2020, "16:16"}, {5, "1:5"}};
  for (const Case& c : cases) {
    QDisplay* d = display(patterned_image(32, 32), 0x201, 100, 100);
    qdisplay_change_scale(d, c.code);
    EXPECT_EQ(ratio(d), c.want) << c.code;
  }
}

TEST_F(DisplayTest, AZoomBeyondTheLargestScaledSizeIsRefused) {
  // 14 × 5000 = 70000 > 65534: stays at 13:1.
  QDisplay* d = display(patterned_image(5000, 10), 0xd01, 200, 100);
  d->offset_x = 700;
  qdisplay_change_scale(d, QDISPLAY_ZOOM_IN);
  EXPECT_EQ(ratio(d), "13:1");
  EXPECT_EQ(d->offset_x, 700);
  // With dot-for-dot off the resolutions count: a 10 dpi image on a
  // 100 dpi screen is ten times wider, so 1:1 already exceeds the limit.
  monitor_xres = monitor_yres = 100;
  KespImage* im = patterned_image(7000, 10);
  kesp_image_set_resolution(im, 10, 10);
  QDisplay* e = display(im, 0x102, 200, 100);
  e->dot_for_dot = FALSE;
  EXPECT_EQ(qdisplay_scaled_width(e), 35000);
  qdisplay_change_scale(e, QDISPLAY_ZOOM_IN);
  EXPECT_EQ(ratio(e), "1:2");
  // A resolution so low that the scaled size overflows int saturates.
  kesp_image_set_resolution(im, 1.0 / 65536, 1.0 / 65536);
  EXPECT_EQ(qdisplay_scaled_width(e), G_MAXINT);
  qdisplay_change_scale(e, QDISPLAY_ZOOM_OUT);
  EXPECT_EQ(ratio(e), "1:2");
  qdisplay_bound_offsets(e);
  EXPECT_EQ(e->offset_x, 0);
  monitor_xres = monitor_yres = 72;
}

TEST_F(DisplayTest, ZoomKeepsTheViewCentre) {
  QDisplay* d = display(patterned_image(400, 300), 0x101, 100, 80);
  d->offset_x = 150;
  d->offset_y = 110;  // centre (200, 150)
  qdisplay_change_scale(d, 200 + 1);
  EXPECT_EQ(d->offset_x, 400 - 50);
  EXPECT_EQ(d->offset_y, 300 - 40);
  qdisplay_change_scale(d, 100 + 4);  // centre (100, 75) at 1:4 → (50, 37.5)
  EXPECT_EQ(d->offset_x, 0);          // bounded: 100 × 75 fits the canvas
  EXPECT_EQ(d->offset_y, 0);
  // The image now is smaller than the canvas: centred by the margins.
  EXPECT_EQ(d->disp_xoffset, 0);
  EXPECT_EQ(d->disp_yoffset, (80 - 75) / 2);
}

TEST_F(DisplayTest, ScrollingCopiesWhatStaysAndRedrawsOnlyTheUncoveredStrip) {
  QDisplay* d = display(patterned_image(400, 300), 0x101, 100, 80);
  d->offset_x = 3;
  qdisplay_expose_full(d);
  qdisplay_flush_now(d);
  drawn.clear();
  EXPECT_TRUE(qdisplay_scroll(d, -5, 0));
  EXPECT_EQ(d->offset_x, 0);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0], (Copy{d, 0, 0, 3, 0, 97, 80}));
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0], (Put{d, 0, 0, 3, 80}));
  // At the bound nothing moves and nothing is drawn.
  copies.clear();
  drawn.clear();
  EXPECT_FALSE(qdisplay_scroll(d, -1, -1));
  EXPECT_TRUE(copies.empty());
  EXPECT_TRUE(drawn.empty());
  // Down and right together: a column and a row; the canvas equals a fresh
  // render at the new offsets.
  EXPECT_TRUE(qdisplay_scroll(d, 7, 9));
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0], (Put{d, 93, 0, 7, 80}));
  EXPECT_EQ(drawn[1], (Put{d, 0, 71, 100, 9}));
  Bytes scrolled = rasters[d].pixels;
  qdisplay_expose_full(d);
  qdisplay_flush_now(d);
  EXPECT_EQ(scrolled, rasters[d].pixels);
  // A huge request stops at the far bound without wrapping.
  EXPECT_TRUE(qdisplay_scroll(d, G_MAXINT, G_MAXINT));
  EXPECT_EQ(d->offset_x, 300);
  EXPECT_EQ(d->offset_y, 220);
}

TEST_F(DisplayTest, ScrollbarsStepBySmallAndLargeIncrements) {
  QDisplay* d = display(patterned_image(400, 300), 0x201, 100, 80);
  d->hsbdata = GTK_ADJUSTMENT(g_object_ref_sink(gtk_adjustment_new(0, 0, 1, 1, 1, 1)));
  d->vsbdata = GTK_ADJUSTMENT(g_object_ref_sink(gtk_adjustment_new(0, 0, 1, 1, 1, 1)));
  g_signal_connect(d->hsbdata, "value_changed", G_CALLBACK(qdisplay_hscrollbar_update), d);
  g_signal_connect(d->vsbdata, "value_changed", G_CALLBACK(qdisplay_vscrollbar_update), d);
  qdisplay_setup_scrollbars_and_rulers(d);
  EXPECT_EQ(d->hsbdata->upper, 800);
  EXPECT_EQ(d->hsbdata->page_size, 100);
  EXPECT_EQ(d->hsbdata->page_increment, 50);
  EXPECT_EQ(d->hsbdata->step_increment, 2);
  EXPECT_EQ(d->vsbdata->page_increment, 40);
  // A small step, a large step, then past the end.
  gtk_adjustment_set_value(d->hsbdata, d->hsbdata->value + d->hsbdata->step_increment);
  EXPECT_EQ(d->offset_x, 2);
  gtk_adjustment_set_value(d->vsbdata, d->vsbdata->value + d->vsbdata->page_increment);
  EXPECT_EQ(d->offset_y, 40);
  gtk_adjustment_set_value(d->hsbdata, 10000);
  EXPECT_EQ(d->offset_x, 700);
  EXPECT_EQ(d->hsbdata->value, 700);
  g_signal_handlers_disconnect_by_data(d->hsbdata, d);
  g_signal_handlers_disconnect_by_data(d->vsbdata, d);
  g_object_unref(d->hsbdata);
  g_object_unref(d->vsbdata);
  d->hsbdata = d->vsbdata = nullptr;
}

TEST_F(DisplayTest, DraggingKeepsTheGrabbedPointUnderThePointer) {
  QDisplay* d = display(patterned_image(400, 300), 0x101, 100, 80);
  d->offset_x = 100;
  d->offset_y = 100;
  GdkEventButton press = {};
  press.x = 40;
  press.y = 30;
  qdisplay_drag_scroll_start(d, &press);
  GdkEventMotion motion = {};
  for (auto [x, y] : {std::pair{30.0, 20.0}, {55.5, 61.0}, {10.0, 5.0}}) {
    motion.x = x;
    motion.y = y;
    qdisplay_drag_scroll_motion(d, &motion);
    EXPECT_EQ(d->offset_x + (int)x, 140) << x;
    EXPECT_EQ(d->offset_y + (int)y, 130) << y;
  }
  // Dragged toward the origin past it: held at 0.
  motion.x = motion.y = 500;
  qdisplay_drag_scroll_motion(d, &motion);
  EXPECT_EQ(d->offset_x, 0);
  EXPECT_EQ(d->offset_y, 0);
  qdisplay_drag_scroll_end(d, &press);
}

TEST_F(DisplayTest, AutomaticScrollingMovesTowardThePointerAndStopsAtTheBounds) {
  QDisplay* d = display(patterned_image(400, 300), 0x101, 100, 80);
  GdkEventMotion motion = {};
  motion.x = 130;  // 30 right of the canvas
  motion.y = 40;
  int steps = 0;
  int last = -1;
  while (d->offset_x != last && steps < 100) {
    last = d->offset_x;
    qdisplay_scroll_to_pointer(d, &motion);
    steps++;
  }
  EXPECT_EQ(d->offset_x, 300);
  EXPECT_EQ(steps, 11);  // ten steps of 30 and one that cannot move
  EXPECT_EQ(d->offset_y, 0);
  motion.x = 50;
  motion.y = -7;  // above: at 0 already
  copies.clear();
  qdisplay_scroll_to_pointer(d, &motion);
  EXPECT_TRUE(copies.empty());
}

TEST_F(DisplayTest, RulerValuesAreInTheImageUnitUnlessDotForDotOrPixels) {
  KespImage* im = patterned_image(300, 300);
  kesp_image_set_resolution(im, 300, 300);
  kesp_image_set_unit(im, 1);  // inches
  QDisplay* d = display(im, 0x101, 100, 100);
  EXPECT_EQ(qdisplay_ruler_value(d, TRUE, 150), 150);
  d->dot_for_dot = FALSE;
  EXPECT_DOUBLE_EQ(qdisplay_ruler_value(d, TRUE, 150), 0.5);
  EXPECT_DOUBLE_EQ(qdisplay_ruler_value(d, FALSE, 300), 1.0);
  // The pixel unit has no factor: its rulers count pixels, not zeros.
  kesp_image_set_unit(im, 0);
  EXPECT_EQ(qdisplay_ruler_value(d, TRUE, 150), 150);
}

TEST_F(DisplayTest, GuidesAreFoundWithinFourPixelsNotFiveAndHiddenOrUnplacedNever) {
  KespImage* im = patterned_image(200, 200);
  QDisplay* d = display(im, 0x201, 100, 100);  // 2:1
  d->offset_x = 20;
  KespGuide* v = kesp_image_add_vguide(im);
  v->position = 30;  // screen column 40
  KespGuide* unplaced = kesp_image_add_hguide(im);
  EXPECT_EQ(qdisplay_find_guide(d, 44, 0), v);
  EXPECT_EQ(qdisplay_find_guide(d, 36, 0), v);
  EXPECT_EQ(qdisplay_find_guide(d, 45, 0), nullptr);
  EXPECT_EQ(qdisplay_find_guide(d, 35, 0), nullptr);
  EXPECT_EQ(qdisplay_find_guide(d, 0, -1), nullptr);  // the unplaced one
  (void)unplaced;
  d->draw_guides = FALSE;
  EXPECT_EQ(qdisplay_find_guide(d, 40, 0), nullptr);
  d->draw_guides = TRUE;
  // Nearest per axis: 3 to the left and 2 to the right snaps right.
  KespGuide* w = kesp_image_add_vguide(im);
  w->position = 33;  // column 46
  double tx, ty;
  qdisplay_snap_point(d, 43.0, 7.0, &tx, &ty);
  EXPECT_EQ(tx, 46.0);
  EXPECT_EQ(ty, 7.0);
  qdisplay_snap_point(d, 51.0, 7.0, &tx, &ty);  // 5 away: stays
  EXPECT_EQ(tx, 51.0);
  d->snap_to_guides = FALSE;
  qdisplay_snap_point(d, 43.0, 7.0, &tx, &ty);
  EXPECT_EQ(tx, 43.0);
}

TEST_F(DisplayTest, ARectangleSnapsByItsLeftOrTopEdgeFirstThenByTheOther) {
  KespImage* im = patterned_image(200, 200);
  QDisplay* d = display(im, 0x101, 100, 100);
  for (int pos : {20, 61}) kesp_image_add_vguide(im)->position = pos;
  kesp_image_add_hguide(im)->position = 30;
  struct Case {
    int x1, y1, x2, y2;
    gint16 snap;
    int tx1, ty1;
  } cases[] = {
      {17, 10, 60, 50, TRUE, 20, 10},  // left 3 from 20 wins over right 1 from 61
      {10, 27, 40, 50, TRUE, 10, 30},  // the top edge
      {5, 0, 58, 34, TRUE, 8, -4},     // right and bottom edges move the corner
      {5, 0, 55, 40, TRUE, 5, 0},      // 5 away on every side: stays
      {17, 27, 60, 50, FALSE, 17, 27}, // snapping off
  };
  for (const Case& c : cases) {
    d->snap_to_guides = c.snap;
    int tx1 = 0, ty1 = 0;
    qdisplay_snap_rectangle(d, c.x1, c.y1, c.x2, c.y2, &tx1, &ty1);
    EXPECT_EQ(tx1, c.tx1) << c.x1 << "," << c.y1;
    EXPECT_EQ(ty1, c.ty1) << c.x1 << "," << c.y1;
  }
}
