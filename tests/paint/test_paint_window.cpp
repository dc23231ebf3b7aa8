// The paint tools on real image windows of the X server, driven by events
// synthesized at the toolkit level and handed to the canvas's own
// dispatcher: a drag paints the drawable and the window, Shift draws lines,
// Control and Alt pick colours, a plain mouse paints at pressure 0.5, the
// airbrush repeats on its timer, and the paintbrush's gradient forces
// incremental mode.
#include <string>

#include "bench/support/model_port.h"
#include "bench/support/tool_ports.h"
#include "display/qdisplay_update.h"
#include "model/model_ports.h"
#include "model/undo.h"
#include "paint/airbrush.h"
#include "paint/eraser.h"
#include "paint/paint_core.h"
#include "paint/paintbrush.h"
#include "paint/pencil.h"
#include "resources/brush.h"
#include "resources/brushes.h"
#include "resources/palettes.h"
#include "tests/display/window_support.h"
#include "tests/paint/paint_fixture.h"
#include "tests/support/tool_window.h"
#include "tools/tool_options.h"
#include "tools/tools.h"

using namespace display_test;

namespace {

class PaintWindowTest : public tools_test::ToolWindowTest {
 protected:
  static void SetUpTestSuite() {
    ToolWindowTest::SetUpTestSuite();
    if (HasFatalFailure()) return;
    tool_info_install(PENCIL, tools_new_pencil, tools_free_pencil, nullptr);
    tool_info_install(PAINTBRUSH, tools_new_paintbrush, tools_free_paintbrush, nullptr);
    tool_info_install(ERASER, tools_new_eraser, tools_free_eraser, nullptr);
    tool_info_install(AIRBRUSH, tools_new_airbrush, tools_free_airbrush, nullptr);
  }
  void SetUp() override {
    ToolWindowTest::SetUp();
    tools_test::install_tool_model_port(paint_core_tool_last_point);
    // Paint reaches the windows through the model's display port and the
    // images' signals, which the displays follow.
    replace_model_port(&ModelPorts::display, qdisplays_model_port());
    qdisplays_follow_images();
    static const ModelContextPort palette = {.foreground = palette_get_foreground,
                                            .background = palette_get_background};
    replace_model_port(&ModelPorts::context, palette);
    palette_set_default_colors();
    brush_ = paint_test::make_brush(5, 5, paint_test::disc_mask(2), 25);
    brushes_set_active(brush_);
  }
  void tools_released() override {
    reset_model_port(&ModelPorts::context);
    reset_model_port(&ModelPorts::display);
  }
  void TearDown() override {
    ToolWindowTest::TearDown();
    paint_test::drop_brush(brush_);
  }

  // A window on a w × h image of one layer filled with px.
  QDisplay* open(int w, int h, int type, const Bytes& px) {
    KespImage* im = qimage_new(w, h, RGB);
    KespLayer* l = layer_new(im, w, h, type, "L", 255, 0);
    pixel_access::fill_rect(KESP_DRAWABLE(l)->tiles, 0, 0, w, h, px);
    kesp_image_add_layer(im, l, -1);
    return open_window(im);
  }
  static KespDrawable* drawable(QDisplay* d) { return kesp_image_active_drawable(d->image); }
  static PaintCore* core() { return static_cast<PaintCore*>(active_tool->private_); }

  // Press at the first point, move through the others, release at the last.
  static void drag(QDisplay* d, const std::vector<std::pair<int, int>>& pts, guint mods = 0) {
    canvas_motion(d, pts[0].first, pts[0].second, mods);
    canvas_button(d, GDK_BUTTON_PRESS, 1, pts[0].first, pts[0].second, mods);
    for (size_t i = 1; i < pts.size(); i++)
      canvas_motion(d, pts[i].first, pts[i].second, mods | GDK_BUTTON1_MASK);
    canvas_button(d, GDK_BUTTON_RELEASE, 1, pts.back().first, pts.back().second, mods | GDK_BUTTON1_MASK);
  }
  // The image pixel under a screen point, and the screen point of a pixel.
  static void image_point(QDisplay* d, int sx, int sy, int* x, int* y) {
    qdisplay_untransform_coords(d, sx, sy, x, y, FALSE, TRUE);
  }
  static Bytes pixel(QDisplay* d, int sx, int sy) {
    int x, y;
    image_point(d, sx, sy, &x, &y);
    return pixel_access::read_pixel(drawable(d)->tiles, x, y);
  }
  static Bytes screen(const Bytes& canvas, QDisplay* d, int sx, int sy) {
    const guchar* p = &canvas[(size_t(sy) * d->disp_width + sx) * 3];
    return {p[0], p[1], p[2]};
  }

  KespBrush* brush_ = nullptr;
};

const Bytes kWhite = {255, 255, 255, 255};
const Bytes kBlack = {0, 0, 0, 255};

TEST_F(PaintWindowTest, ADragPaintsTheDrawableAndTheWindow) {
  QDisplay* d = open(160, 120, RGBA_GIMAGE, kWhite);
  tools_select(PENCIL);
  const Bytes before = pixel_access::read_all(drawable(d)->tiles);
  drag(d, {{20, 30}, {50, 30}, {80, 30}});
  EXPECT_EQ(active_tool->state, INACTIVE);
  for (int sx : {20, 35, 50, 65, 80}) EXPECT_EQ(pixel(d, sx, 30), kBlack) << sx;
  EXPECT_EQ(pixel(d, 50, 36), kWhite);
  EXPECT_EQ(pixel(d, 90, 30), kWhite);
  run_pending();
  EXPECT_FALSE(gdk_pointer_is_grabbed());
  // The window shows the stroke (the release flushed it).
  const Bytes canvas = read_canvas(d);
  for (int sx : {20, 50, 80}) EXPECT_EQ(screen(canvas, d, sx, 30), (Bytes{0, 0, 0})) << sx;
  EXPECT_EQ(screen(canvas, d, 50, 40), (Bytes{255, 255, 255}));
  // One undo step for the drag.
  ASSERT_TRUE(undo_pop(d->image));
  EXPECT_EQ(pixel_access::read_all(drawable(d)->tiles), before);
}

TEST_F(PaintWindowTest, TheWindowShowsEachDabAsTheDragGoes) {
  QDisplay* d = open(160, 120, RGBA_GIMAGE, kWhite);
  tools_select(PENCIL);
  canvas_motion(d, 20, 60, 0);
  canvas_button(d, GDK_BUTTON_PRESS, 1, 20, 60, 0);
  canvas_motion(d, 60, 60, GDK_BUTTON1_MASK);
  // Still dragging: the motion flushed the display at once.
  gdk_display_sync(gdk_display_get_default());
  EXPECT_EQ(screen(read_canvas(d), d, 60, 60), (Bytes{0, 0, 0}));
  canvas_button(d, GDK_BUTTON_RELEASE, 1, 60, 60, GDK_BUTTON1_MASK);
}

TEST_F(PaintWindowTest, ShiftDrawsAConstrainedLineFromTheLastStroke) {
  struct Case {
    const char* what;
    guint mods;
    int bx, by;   // Shift-press, screen offset from the first click
    int ex, ey;   // where the line must end, same offsets
  } cases[] = {
      {"Shift: straight to the point", GDK_SHIFT_MASK, 30, 12, 30, 12},
      {"Shift+Control: horizontal", GDK_SHIFT_MASK | GDK_CONTROL_MASK, 30, 12, 30, 0},
      {"Shift+Alt: vertical", GDK_SHIFT_MASK | GDK_MOD1_MASK, 30, 12, 0, 12},
      {"Shift+Alt+Control: 45 degrees", GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_CONTROL_MASK, 30, 12,
       30, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QDisplay* d = open(160, 120, RGBA_GIMAGE, kWhite);
    tools_select(PENCIL);
    const int x0 = 40, y0 = 40;
    drag(d, {{x0, y0}});
    EXPECT_EQ(pixel(d, x0 + c.ex / 2, y0 + c.ey / 2), kWhite);
    drag(d, {{x0 + c.bx, y0 + c.by}}, c.mods);
    EXPECT_EQ(pixel(d, x0 + c.ex / 2, y0 + c.ey / 2), kBlack) << "the line's middle";
    EXPECT_EQ(pixel(d, x0 + c.ex, y0 + c.ey), kBlack) << "the line's end";
    if (c.ex != c.bx || c.ey != c.by)
      EXPECT_EQ(pixel(d, x0 + c.bx, y0 + c.by), kWhite) << "the pointer, off the line";
    // The Shift line starts the undo step's point at the first click.
    int ix, iy;
    image_point(d, x0, y0, &ix, &iy);
    EXPECT_EQ(int(core()->startx), ix);
    EXPECT_EQ(int(core()->starty), iy);
    qdisplays_delete();
  }
}

TEST_F(PaintWindowTest, ControlAndAltPickColoursAndPaintNothing) {
  QDisplay* d = open(120, 90, RGBA_GIMAGE, {30, 60, 90, 255});
  int x, y;
  image_point(d, 70, 40, &x, &y);
  pixel_access::fill_rect(drawable(d)->tiles, x - 5, y - 5, 10, 10, {200, 100, 50, 255});
  for (int type : {PENCIL, PAINTBRUSH, AIRBRUSH}) {
    SCOPED_TRACE(type);
    tools_select(type);
    palette_set_default_colors();
    const Bytes before = pixel_access::read_all(drawable(d)->tiles);
    drag(d, {{20, 20}}, GDK_CONTROL_MASK);
    guchar r, g, b;
    palette_get_foreground(&r, &g, &b);
    EXPECT_EQ((Bytes{r, g, b}), (Bytes{30, 60, 90}));
    // Alt picks the background; a drag keeps picking where it goes.
    drag(d, {{20, 20}, {70, 40}}, GDK_MOD1_MASK);
    palette_get_background(&r, &g, &b);
    EXPECT_EQ((Bytes{r, g, b}), (Bytes{200, 100, 50}));
    palette_get_foreground(&r, &g, &b);
    EXPECT_EQ((Bytes{r, g, b}), (Bytes{30, 60, 90}));
    EXPECT_EQ(pixel_access::read_all(drawable(d)->tiles), before);
  }
  // The eraser does not pick: Control erases as a plain drag would.
  tools_select(ERASER);
  palette_set_default_colors();
  drag(d, {{20, 20}}, GDK_CONTROL_MASK);
  guchar r, g, b;
  palette_get_foreground(&r, &g, &b);
  EXPECT_EQ((Bytes{r, g, b}), (Bytes{0, 0, 0}));
  EXPECT_NE(pixel(d, 20, 20), (Bytes{30, 60, 90, 255}));
}

TEST_F(PaintWindowTest, APlainMousePaintsAtPressureOneHalf) {
  GdkEvent* e = gdk_event_new(GDK_MOTION_NOTIFY);
  e->motion.device = gdk_device_get_core_pointer();
  double pressure = -1, xtilt = -1, ytilt = -1;
  paint_core_event_axes(e, &pressure, &xtilt, &ytilt);
  gdk_event_free(e);
  EXPECT_EQ(pressure, 0.5);
  EXPECT_EQ(xtilt, 0);
  EXPECT_EQ(ytilt, 0);

  // The airbrush's opacity is pressure × pen pressure / 0.5: one click at
  // the default pressure 10 lays alpha 10 at the brush's centre, and the
  // whole dab is the one a stroke procedure (pressure 0.5) paints there.
  QDisplay* d = open(100, 80, RGBA_GIMAGE, {0, 0, 0, 0});
  tools_select(AIRBRUSH);
  AirbrushOptions* o = airbrush_options();
  gtk_adjustment_set_value(GTK_ADJUSTMENT(o->rate_w), 0);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(o->pressure_w), 10);
  canvas_motion(d, 50.5, 40.5, 0);
  canvas_button(d, GDK_BUTTON_PRESS, 1, 50.5, 40.5, 0);
  const double at[2] = {core()->curx, core()->cury};
  canvas_button(d, GDK_BUTTON_RELEASE, 1, 50.5, 40.5, GDK_BUTTON1_MASK);
  EXPECT_EQ(pixel(d, 50, 40)[3], 10);
  KespLayer* twin = layer_new(d->image, 100, 80, RGBA_GIMAGE, "twin", 255, 0);
  ASSERT_TRUE(airbrush_stroke(KESP_DRAWABLE(twin), 10, 1, at));
  EXPECT_EQ(pixel_access::read_all(KESP_DRAWABLE(twin)->tiles),
            pixel_access::read_all(drawable(d)->tiles));
  gtk_object_sink(GTK_OBJECT(twin));
  airbrush_options_reset();
}

TEST_F(PaintWindowTest, AirbrushRepeatsAtItsRate) {
  QDisplay* d = open(100, 80, RGBA_GIMAGE, {0, 0, 0, 0});
  tools_select(AIRBRUSH);
  AirbrushOptions* o = airbrush_options();
  struct Case {
    double rate;
    int interval;
  } cases[] = {{80, 125}, {150, 66}, {1, 10000}, {0, 0}};
  for (const Case& c : cases) {
    gtk_adjustment_set_value(GTK_ADJUSTMENT(o->rate_w), c.rate);
    EXPECT_EQ(airbrush_repeat_interval(c.rate), c.interval);
    canvas_motion(d, 30, 30, 0);
    canvas_button(d, GDK_BUTTON_PRESS, 1, 30, 30, 0);
    EXPECT_EQ(airbrush_timer_interval(), c.interval) << "rate " << c.rate;
    canvas_button(d, GDK_BUTTON_RELEASE, 1, 30, 30, GDK_BUTTON1_MASK);
    EXPECT_EQ(airbrush_timer_interval(), 0) << "the release stops it";
  }

  // Resting: every run of the timer's callback sprays one more dab at the
  // press point, building up towards full coverage.
  gtk_adjustment_set_value(GTK_ADJUSTMENT(o->rate_w), 80);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(o->pressure_w), 100);
  // At a pixel's centre the soft mask keeps the brush's 255 there.
  canvas_motion(d, 60.5, 40.5, 0);
  canvas_button(d, GDK_BUTTON_PRESS, 1, 60.5, 40.5, 0);
  // Pressure 100 at the mouse's 0.5: opacity 100.
  const int first = pixel(d, 60, 40)[3];
  EXPECT_EQ(first, 100);
  EXPECT_TRUE(airbrush_time_out(nullptr));
  const int second = pixel(d, 60, 40)[3];
  const int t = (255 - first) * first + 128;
  EXPECT_EQ(second, first + (((t >> 8) + t) >> 8));
  // The rate set to 0 meanwhile: the repeat paints once more and ends.
  gtk_adjustment_set_value(GTK_ADJUSTMENT(o->rate_w), 0);
  EXPECT_FALSE(airbrush_time_out(nullptr));
  EXPECT_GT(pixel(d, 60, 40)[3], second);
  EXPECT_EQ(airbrush_timer_interval(), 0);
  canvas_button(d, GDK_BUTTON_RELEASE, 1, 60.5, 40.5, GDK_BUTTON1_MASK);
  airbrush_options_reset();
}

TEST_F(PaintWindowTest, SwitchingToolsMidStrokeLeavesThePaintWithoutAnUndoStep) {
  QDisplay* d = open(100, 80, RGBA_GIMAGE, kWhite);
  tools_select(PENCIL);
  canvas_motion(d, 20, 20, 0);
  canvas_button(d, GDK_BUTTON_PRESS, 1, 20, 20, 0);
  canvas_motion(d, 60, 20, GDK_BUTTON1_MASK);
  const int undo_levels = g_slist_length(d->image->undo_stack);
  active_tool_control(TOOL_HALT, d);
  tools_select(MOVE);
  EXPECT_EQ(pixel(d, 40, 20), kBlack);
  EXPECT_EQ(int(g_slist_length(d->image->undo_stack)), undo_levels);
}

TEST_F(PaintWindowTest, TheGradientForcesIncrementalAndGivesItBack) {
  tools_select(PAINTBRUSH);
  PaintbrushOptions* o = paintbrush_options();
  ASSERT_NE(o, nullptr);
  struct Case {
    gboolean incremental;
  } cases[] = {{FALSE}, {TRUE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.incremental);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->incremental_w), c.incremental);
    EXPECT_TRUE(GTK_WIDGET_SENSITIVE(o->incremental_w));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->use_gradient_w), TRUE);
    EXPECT_TRUE(o->use_gradient);
    EXPECT_TRUE(o->incremental);
    EXPECT_FALSE(GTK_WIDGET_SENSITIVE(o->incremental_w));
    EXPECT_TRUE(GTK_WIDGET_IS_SENSITIVE(o->gradient_type_w[0]));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->use_gradient_w), FALSE);
    EXPECT_EQ(o->incremental, c.incremental);
    EXPECT_TRUE(GTK_WIDGET_SENSITIVE(o->incremental_w));
    EXPECT_FALSE(GTK_WIDGET_IS_SENSITIVE(o->gradient_type_w[0]));
  }
  // Reset brings every option back.
  gtk_adjustment_set_value(GTK_ADJUSTMENT(o->fade_out_w), 30);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->gradient_type_w[1]), TRUE);
  EXPECT_EQ(o->gradient_type, 1);
  paintbrush_options_reset();
  EXPECT_EQ(o->fade_out, 0);
  EXPECT_EQ(o->gradient_length, 10);
  EXPECT_EQ(o->gradient_type, 3);
  EXPECT_FALSE(o->use_gradient);
  EXPECT_FALSE(o->incremental);
}

}  // namespace

namespace {

// Hovering with Shift shows the line's outline; pressing paints the line
// and nothing of the outline stays on the screen.
TEST_F(PaintWindowTest, TheShiftOutlineLeavesNothingBehind) {
  QDisplay* d = open(160, 120, RGBA_GIMAGE, kWhite);
  tools_select(PENCIL);
  drag(d, {{40, 40}});
  run_pending();
  const Bytes before = read_canvas(d);
  canvas_motion(d, 100, 60, GDK_SHIFT_MASK);
  run_pending();
  EXPECT_NE(read_canvas(d), before) << "no outline shown";
  canvas_button(d, GDK_BUTTON_PRESS, 1, 100, 60, GDK_SHIFT_MASK);
  canvas_button(d, GDK_BUTTON_RELEASE, 1, 100, 60, GDK_SHIFT_MASK | GDK_BUTTON1_MASK);
  run_pending();
  const Bytes after = read_canvas(d);
  qdisplay_expose_full(d);
  qdisplay_flush_now(d);
  run_pending();
  EXPECT_EQ(after, read_canvas(d));
}

}  // namespace
