// The Magnify tool on real image windows: zoom steps, clicks and dragged
// rectangles zooming and centring, button 3 changing nothing, the
// rectangle erased exactly, and the window-resizing option.
#include "tests/tools/transform_window_support.h"

#include "base/settings.h"
#include "display/qdisplay_scroll.h"
#include "display/selection_outline.h"
#include "tools/magnify.h"

using namespace transform_test;

namespace {

// Checks the zoom arithmetic on plain integers, then drives the tool with synthesized canvas
// events and reads the outcome from the display's scale and offsets. The fixture selects the tool
// and turns window resizing off, so the view size that the expected offsets depend on stays put.
// The click and drag tests open a 400 x 300 image and use set_zoom to start each step from a known
// ratio, because zoom steps count from the current one.
TEST(MagnifyZoom, StepsStayWithinOneToSixteen) {
  const struct {
    bool in;
    // A ratio is dest:src. Zooming in lowers src to 1 before dest grows, so 1:2 in by three goes
    // 1:1, 2:1, 3:1; zooming out runs the same ladder backwards.
    int src, dest, n, esrc, edest;
  } cases[] = {
      {true, 3, 1, 1, 2, 1},   {true, 1, 1, 1, 1, 2},    {true, 2, 1, 3, 1, 3},
      {true, 1, 16, 1, 1, 16}, {true, 1, 1, 40, 1, 16},  {true, 4, 1, 0, 4, 1},
      {false, 1, 1, 1, 2, 1},  {false, 1, 3, 2, 1, 1},   {false, 1, 2, 3, 3, 1},
      {false, 16, 1, 1, 16, 1}, {false, 1, 1, 40, 16, 1},
  };
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << (c.in ? "in " : "out ") << c.dest << ":" << c.src << " by " << c.n);
    int src = c.src, dest = c.dest;
    if (c.in)
      magnify_zoom_in(&src, &dest, c.n);
    else
      magnify_zoom_out(&src, &dest, c.n);
    EXPECT_EQ(src, c.esrc);
    EXPECT_EQ(dest, c.edest);
  }
}

class MagnifyWindow : public TransformWindowTest {
 protected:
  void SetUp() override {
    TransformWindowTest::SetUp();
    tools_select(MAGNIFY);
    // The windows keep their size, so the offsets are the tool's own.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(magnify_options()->allow_resize_w), FALSE);
  }
  // The option writes a global that outlives the test, so its default goes back before the base
  // class cleans up.
  void tools_released() override {
    allow_resize_windows = magnify_options()->allow_resize_d;
    TransformWindowTest::tools_released();
  }
  // The scale packs dest above the low byte and src in it: 2:1 is 0x201.
  static int dest(QDisplay* d) { return d->scale >> 8; }
  static int src(QDisplay* d) { return d->scale & 255; }
  // A drag between two canvas points, released with release_mods.
  static void drag(QDisplay* d, int x1, int y1, int x2, int y2, guint mods = 0,
                   guint release_mods = 0) {
    canvas_button(d, GDK_BUTTON_PRESS, 1, x1, y1, mods);
    canvas_motion(d, (x1 + x2) / 2, (y1 + y2) / 2, mods | GDK_BUTTON1_MASK);
    canvas_motion(d, x2, y2, mods | GDK_BUTTON1_MASK);
    // The release state still carries button 1, since GDK reports the buttons as they were just
    // before the event.
    canvas_button(d, GDK_BUTTON_RELEASE, 1, x2, y2, release_mods | mods | GDK_BUTTON1_MASK);
    run_pending();
  }
  static void set_zoom(QDisplay* d, int dest, int src) {
    d->scale = (dest << 8) | src;
    qdisplay_resize(d, FALSE, TRUE);
    settle_display(d);
  }
};

TEST_F(MagnifyWindow, AClickZoomsOneStepAndCentres) {
  QDisplay* d = open(400, 300);
  const int W = d->disp_width, H = d->disp_height;
  ASSERT_EQ(W, 400);
  ASSERT_EQ(H, 300);
  click(d, 150, 100);
  EXPECT_EQ(dest(d), 2);
  EXPECT_EQ(src(d), 1);
  // The clicked image point lands mid-view: 150 * 2 - 200 = 100 across and 100 * 2 - 150 = 50
  // down.
  EXPECT_EQ(d->offset_x, 150 * 2 - W / 2);
  EXPECT_EQ(d->offset_y, 100 * 2 - H / 2);
  EXPECT_EQ(active_tool->state, INACTIVE);
  run_pending();
  EXPECT_FALSE(gdk_pointer_is_grabbed());
  // Shift zooms out: 2:1 back to 1:1, then 1:2.
  set_zoom(d, 1, 1);
  click(d, 150, 100, GDK_SHIFT_MASK);
  EXPECT_EQ(dest(d), 1);
  EXPECT_EQ(src(d), 2);
  // At 16:1 a click only centres; at 1:16 a Shift-click likewise.
  set_zoom(d, 16, 1);
  int sx, sy;
  // At 16:1 the view spans only 25 image pixels, so the press is worked out from an image point.
  screen(d, 120, 90, &sx, &sy);
  canvas_button(d, GDK_BUTTON_PRESS, 1, sx, sy, 0);
  canvas_button(d, GDK_BUTTON_RELEASE, 1, sx, sy, GDK_BUTTON1_MASK);
  EXPECT_EQ(dest(d), 16);
  EXPECT_EQ(src(d), 1);
  EXPECT_EQ(d->offset_x, 120 * 16 - W / 2);
  EXPECT_EQ(d->offset_y, 90 * 16 - H / 2);
  set_zoom(d, 1, 16);
  click(d, 150, 100, GDK_SHIFT_MASK);
  EXPECT_EQ(dest(d), 1);
  EXPECT_EQ(src(d), 16);
}

TEST_F(MagnifyWindow, ARectangleZoomsByTheStepsItFits) {
  QDisplay* d = open(400, 300);
  // The step count is how often the rectangle fits the view, taking the smaller side: 400 / 100 =
  // 4 and 300 / 100 = 3 give three steps, 1:1 to 4:1. A width of 500 fits 0 times; a zero side
  // counts as one step.
  const struct {
    const char* what;
    int x1, y1, x2, y2;
    guint mods;
    int dest, src;
  } cases[] = {
      {"100 x 100 in 400 x 300: three steps in", 50, 50, 150, 150, 0, 4, 1},
      {"dragged from the far corner", 150, 150, 50, 50, 0, 4, 1},
      {"wider than the view: no step", 0, 100, 500, 110, 0, 1, 1},
      {"zero height: one step", 10, 10, 60, 10, 0, 2, 1},
      {"zero width, Shift: one step out", 10, 10, 10, 60, GDK_SHIFT_MASK, 1, 2},
      {"100 x 100 with Shift: three steps out", 50, 50, 150, 150, GDK_SHIFT_MASK, 1, 4},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    set_zoom(d, 1, 1);
    drag(d, c.x1, c.y1, c.x2, c.y2, c.mods);
    EXPECT_EQ(dest(d), c.dest);
    EXPECT_EQ(src(d), c.src);
  }
  // Wider than the view at 2:1 (canvas and image points alike from 0, 0):
  // the zoom stays and the view centres on the rectangle's middle.
  set_zoom(d, 2, 1);
  ASSERT_EQ(d->offset_x, 0);
  drag(d, 0, 200, 900, 210);
  EXPECT_EQ(dest(d), 2);
  EXPECT_EQ(d->offset_x, (0 + 450) / 2 * 2 - 400 / 2);
  // Integer division drops the half: (100 + 105) / 2 is 102, so the offset is 204 - 150 = 54.
  EXPECT_EQ(d->offset_y, (100 + 105) / 2 * 2 - 300 / 2);
}

TEST_F(MagnifyWindow, ButtonThreeChangesNothingAndTheRectangleErasesExactly) {
  QDisplay* d = open(400, 300);
  // The marching outline would change the canvas meanwhile.
  qdisplays_selection_visibility(d->image, 3);
  run_pending();
  const Bytes before = read_canvas(d);
  const int ox = d->offset_x, oy = d->offset_y;
  canvas_button(d, GDK_BUTTON_PRESS, 1, 40, 30, 0);
  canvas_motion(d, 200, 150, GDK_BUTTON1_MASK);
  run_pending();
  const Bytes framed = read_canvas(d);
  expect_pause_erases(d, before, framed);
  // Button 3 held at the release cancels the zoom; this 160 x 120 rectangle fits twice and would
  // otherwise give 3:1.
  canvas_button(d, GDK_BUTTON_RELEASE, 1, 200, 150, GDK_BUTTON1_MASK | GDK_BUTTON3_MASK);
  run_pending();
  EXPECT_EQ(d->scale, 0x101);
  EXPECT_EQ(d->offset_x, ox);
  EXPECT_EQ(d->offset_y, oy);
  EXPECT_TRUE(read_canvas(d) == before);
  EXPECT_EQ(active_tool->state, INACTIVE);
  canvas_motion(d, 10, 10, 0);
  EXPECT_EQ(d->current_cursor, GDK_TCROSS);
}

TEST_F(MagnifyWindow, TheOptionWritesTheWindowResizingSetting) {
  MagnifyOptions* o = magnify_options();
  EXPECT_STREQ(o->tool_options.title, "Magnify Options");
  EXPECT_FALSE(allow_resize_windows);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->allow_resize_w), TRUE);
  EXPECT_TRUE(allow_resize_windows);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->allow_resize_w), FALSE);
  tool_options_dialog_reset();
  // Compared with the stored default, not a constant, so the test holds whichever value the
  // default has.
  EXPECT_EQ(allow_resize_windows, o->allow_resize_d);
  tool_options_dialog_show();
  save_window(tool_options_shell_widget(), "magnify_options.png");
  gtk_widget_hide(tool_options_shell_widget());  // it would cover later windows
}

}  // namespace
