// Bucket fill, clone, convolve and ink on real image windows of the X
// server, driven by events synthesized at the toolkit level and handed to
// the canvas's own dispatcher; pixels are checked after the flush.
#include <algorithm>
#include <string>

#include <gdk/gdkkeysyms.h>

#include "bench/support/model_port.h"
#include "bench/support/tool_ports.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "display/qdisplay_events.h"
#include "display/qdisplay_ops.h"
#include "display/qdisplay_update.h"
#include "model/model_ports.h"
#include "paint/bucket_fill_tool.h"
#include "paint/clone_tool.h"
#include "paint/convolve_tool.h"
#include "paint/ink_tool.h"
#include "paint/ops/bucket_fill.h"
#include "paint/paint_core.h"
#include "pdb/procedural_db.h"
#include "pdb/procs/tools_cmds.h"
#include "tests/display/window_support.h"
#include "tests/paint/paint_fixture.h"
#include "tests/support/tool_window.h"
#include "tools/draw_core.h"
#include "tools/tools.h"

using namespace display_test;
namespace px = pixel_access;

namespace {

// Fixture for driving paint tools on an open window. Helpers take image coordinates, turn them
// into window coordinates and hand the events to canvas_send(); results are read back from the
// active drawable's tiles. click() and drag() end with run_pending(), but bare button(), motion()
// and key() calls do not, so a test that uses those must run pending work itself before it relies
// on it.
class PaintWindowTest : public tools_test::ToolWindowTest {
 protected:
  static void SetUpTestSuite() {
    ToolWindowTest::SetUpTestSuite();
    // An ASSERT failing in the base set-up only leaves that function, so it has to be checked here
    // before going on.
    if (HasFatalFailure()) return;
    procedural_db_init();
    tool_procedures_register();
  }
  void SetUp() override {
    ToolWindowTest::SetUp();
    // Replaced ports outlast the test object, so this one is reset in TearDown and the context
    // port in tools_released().
    replace_model_port(&ModelPorts::display, qdisplays_model_port());
    qdisplays_follow_images();
    palette_set_default_colors();
    // Static storage keeps this table valid after SetUp returns, whichever way the port holds on
    // to it.
    static const ModelContextPort palette = {.foreground = palette_get_foreground,
                                            .background = palette_get_background};
    replace_model_port(&ModelPorts::context, palette);
    // With a flat mask of 255 the 5 x 5 tip has no soft edge, so expected values need no allowance
    // for partial cover.
    brush_ = paint_test::make_brush(5, 5, paint_test::flat_mask(5, 5, 255), 20);
    brushes_set_active(brush_);
    // The tools must be installed before a test selects them with tools_select().
    tool_info_install(BUCKET_FILL, tools_new_bucket_fill, tools_free_bucket_fill, nullptr);
    tool_info_install(CLONE, tools_new_clone, tools_free_clone, nullptr);
    tool_info_install(CONVOLVE, tools_new_convolve, tools_free_convolve, nullptr);
    tool_info_install(INK, tools_new_ink, tools_free_ink, nullptr);
  }
  // The palette callbacks are put back from this hook of the base class rather than in TearDown,
  // so the base decides at which point they go.
  void tools_released() override { reset_model_port(&ModelPorts::context); }
  // The base class is torn down first, while the display port and the brush are still in place;
  // only then are they given up.
  void TearDown() override {
    ToolWindowTest::TearDown();
    reset_model_port(&ModelPorts::display);
    paint_test::drop_brush(brush_);
  }

  // An image of one RGB layer with pixels fn(x, y, c), in a window.
  QDisplay* open(int w, int h, const px::PixelFn& fn) {
    KespImage* im = qimage_new(w, h, RGB);
    KespLayer* l = layer_new(im, w, h, RGB_GIMAGE, "L", 255, 0);
    // The function is called per channel, so one that ignores c gives greys: 100 becomes (100,
    // 100, 100). Filling precedes adding the layer, so the window opens on finished pixels.
    px::fill_fn(KESP_DRAWABLE(l)->tiles, fn);
    kesp_image_add_layer(im, l, -1);
    return open_window(im);
  }
  static KespDrawable* drawable(QDisplay* d) { return kesp_image_active_drawable(d->image); }
  static Bytes pixel(QDisplay* d, int x, int y) { return px::read_pixel(drawable(d)->tiles, x, y); }

  // Window coordinates of an image point.
  static void screen(QDisplay* d, double x, double y, double* sx, double* sy) {
    qdisplay_transform_coords_f(d, x, y, sx, sy, FALSE);
  }
  // A tablet with pressure and tilt, so events can carry them.
  static GdkDevice* pen() {
    // The lambda runs on the first call only; later events share the one device, which must
    // outlive every event pointing to it.
    static GdkDevice* device = [] {
      auto* dev = static_cast<GdkDevice*>(g_object_new(GDK_TYPE_DEVICE, nullptr));
      dev->name = g_strdup("test pen");
      dev->num_axes = 5;
      dev->axes = g_new0(GdkDeviceAxis, 5);
      // This order must match the one in which axes() fills its array, since a device's axis uses
      // are looked up by index.
      const GdkAxisUse uses[5] = {GDK_AXIS_X, GDK_AXIS_Y, GDK_AXIS_PRESSURE, GDK_AXIS_XTILT,
                                  GDK_AXIS_YTILT};
      for (int i = 0; i < 5; i++) {
        dev->axes[i].use = uses[i];
        // Position axes run from 0 to 1, the other three from -1 to 1, because tilt is signed.
        dev->axes[i].min = i < 2 ? 0 : -1;
        dev->axes[i].max = 1;
      }
      return dev;
    }();
    return device;
  }
  // Axis values beyond the position. Passing a null Pen to button() or motion() leaves the event
  // without device or axes from here.
  struct Pen {
    double pressure = 0.5, xtilt = 0, ytilt = 0;
  };
  static gdouble* axes(double sx, double sy, const Pen& p) {
    // Each event needs its own GLib allocation, because gdk_event_free() releases the axes with
    // g_free().
    gdouble* a = g_new(gdouble, 5);
    a[0] = sx;
    a[1] = sy;
    a[2] = p.pressure;
    a[3] = p.xtilt;
    a[4] = p.ytilt;
    return a;
  }
  static void button(QDisplay* d, GdkEventType type, double x, double y, guint state,
                     const Pen* p = nullptr, guint32 time = GDK_CURRENT_TIME) {
    double sx, sy;
    screen(d, x, y, &sx, &sy);
    GdkEvent* e = gui_events::button_event(type, d->canvas->window, sx, sy, 1, state);
    e->button.time = time;
    if (p) {
      e->button.device = pen();
      // The first two axes repeat the event's own window position, so a reader of either gets the
      // same point.
      e->button.axes = axes(sx, sy, *p);
    }
    canvas_send(d, e);
  }
  static void motion(QDisplay* d, double x, double y, guint state, const Pen* p = nullptr,
                     guint32 time = GDK_CURRENT_TIME) {
    double sx, sy;
    screen(d, x, y, &sx, &sy);
    GdkEvent* e = gui_events::motion_event(d->canvas->window, sx, sy, state);
    e->motion.time = time;
    if (p) {
      e->motion.device = pen();
      e->motion.axes = axes(sx, sy, *p);
    }
    canvas_send(d, e);
  }
  static void key(QDisplay* d, GdkEventType type, guint keyval) {
    // The state is 0 even for Control; tests pass GDK_CONTROL_MASK separately to the click or drag
    // made while the key is down.
    canvas_send(d, gui_events::key_event(type, d->canvas->window, keyval, 0));
  }
  static void click(QDisplay* d, double x, double y, guint state = 0) {
    // The pointer arrives before it presses, as a real one would.
    motion(d, x, y, state);
    button(d, GDK_BUTTON_PRESS, x, y, state);
    // X reports the state as it was just before an event, so the release carries the button 1 mask
    // and the press does not.
    button(d, GDK_BUTTON_RELEASE, x, y, state | GDK_BUTTON1_MASK);
    run_pending();
  }
  // A drag along a row with a motion every 2 pixels.
  static void drag(QDisplay* d, double x0, double y0, double x1, double y1, guint state = 0) {
    motion(d, x0, y0, state);
    button(d, GDK_BUTTON_PRESS, x0, y0, state);
    // The added 1 keeps a drag of no length from dividing by zero, and makes steps slightly
    // shorter than 2 pixels: from x 10 to 70 gives 60 / 2 + 1 = 31 steps of about 1.94. The last
    // step lands exactly on the end point.
    const int steps = int(std::max(std::abs(x1 - x0), std::abs(y1 - y0)) / 2) + 1;
    for (int i = 1; i <= steps; i++)
      motion(d, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, state | GDK_BUTTON1_MASK);
    button(d, GDK_BUTTON_RELEASE, x1, y1, state | GDK_BUTTON1_MASK);
    run_pending();
  }
  static ::testing::AssertionResult near(const Bytes& got, const Bytes& want, int tol = 4) {
    // The length of want sets how many bytes are compared, so got must be at least as long. A
    // difference equal to tol still passes, and the first byte beyond it is reported.
    for (size_t i = 0; i < want.size(); i++)
      if (std::abs(int(got[i]) - int(want[i])) > tol)
        return ::testing::AssertionFailure() << "byte " << i << ": " << int(got[i]) << " vs "
                                             << int(want[i]);
    return ::testing::AssertionSuccess();
  }
  KespBrush* brush_ = nullptr;
};

TEST_F(PaintWindowTest, BucketFillClicksAndControlSwapsTheColours) {
  QDisplay* d = open(60, 40, [](int x, int, int) { return guchar(x < 30 ? 255 : 100); });
  tools_select(BUCKET_FILL);
  // Blue sets the background fill apart from the black foreground fill and from both greys of the
  // image.
  palette_set_background(0, 0, 255);
  click(d, 10, 10);
  // Checked away from the click, so this shows that the fill spread through its region and did not
  // just mark one point.
  EXPECT_EQ(pixel(d, 5, 5), (Bytes{0, 0, 0}));
  EXPECT_EQ(pixel(d, 40, 5), (Bytes{100, 100, 100}));  // another region

  key(d, GDK_KEY_PRESS, GDK_Control_L);
  EXPECT_EQ(bucket_fill_options()->fill_mode, BG_BUCKET_FILL);
  click(d, 40, 10, GDK_CONTROL_MASK);
  key(d, GDK_KEY_RELEASE, GDK_Control_L);
  EXPECT_EQ(bucket_fill_options()->fill_mode, FG_BUCKET_FILL);
  EXPECT_EQ(pixel(d, 50, 30), (Bytes{0, 0, 255}));
  // The canvas must have caught up with the image before its pixels are read.
  settle_display(d);
  // The screen shows it.
  const Bytes shot = read_canvas(d);
  double sx, sy;
  screen(d, 50, 30, &sx, &sy);
  // Byte offset of the pixel in rows of disp_width pixels, 3 bytes each. For a width of 60 and
  // screen point (50, 30) it is (30 * 60 + 50) * 3 = 5550.
  const size_t at = (size_t(sy) * d->disp_width + size_t(sx)) * 3;
  EXPECT_EQ(Bytes(shot.begin() + at, shot.begin() + at + 3), (Bytes{0, 0, 255}));
}

TEST_F(PaintWindowTest, ConvolveBlursAndControlSharpens) {
  // Columns alternate between 60 (even x) and 200 (odd x), a contrast of 140 that both strokes are
  // measured against.
  QDisplay* d = open(80, 40, [](int x, int, int) { return guchar(x % 2 ? 200 : 60); });
  tools_select(CONVOLVE);
  ConvolveOptions* o = convolve_tool_options();
  // Set through the page's adjustment, as a user would, so the option follows by its own callback.
  gtk_adjustment_set_value(GTK_ADJUSTMENT(o->pressure_w), 100);
  ASSERT_EQ(o->type, BLUR);
  key(d, GDK_KEY_PRESS, GDK_Control_L);
  EXPECT_EQ(o->type, SHARPEN);
  // The key is held for the whole drag; releasing it afterwards must bring BLUR back for the
  // second stroke.
  drag(d, 10, 10, 70, 10, GDK_CONTROL_MASK);
  key(d, GDK_KEY_RELEASE, GDK_Control_L);
  EXPECT_EQ(o->type, BLUR);
  drag(d, 10, 30, 70, 30);
  // The sharpened stripes spread apart, the blurred ones come together.
  const int sharp = std::abs(pixel(d, 41, 10)[0] - pixel(d, 40, 10)[0]);
  const int blurred = std::abs(pixel(d, 41, 30)[0] - pixel(d, 40, 30)[0]);
  // More than the original 140 means real sharpening; the limit of 100 below asks for a clear loss
  // of contrast, not a rounding difference.
  EXPECT_GT(sharp, 140);
  EXPECT_LT(blurred, 100);
  EXPECT_EQ(pixel(d, 40, 20)[0], 60);  // between the strokes
}

// One alignment mode with its expected source points; mode also serves as the index of its button
// in aligned_w.
struct AlignCase {
  int mode;
  // Where the source of the first and the second stroke's start lies.
  int s1x, s1y, s2x, s2y;
};

class CloneAlignment : public PaintWindowTest, public ::testing::WithParamInterface<AlignCase> {};

// The source image shows its coordinates: red 3x, green 4y.
guchar coordinates(int x, int y, int c) { return guchar(c == 0 ? 3 * x : c == 1 ? 4 * y : 50); }

TEST_P(CloneAlignment, TwoStrokes) {
  const AlignCase& c = GetParam();
  // At this size the largest values are 3 * 79 = 237 and 4 * 59 = 236, so nothing wraps in a byte
  // and a copied colour tells which source pixel it came from.
  QDisplay* src = open(80, 60, coordinates);
  QDisplay* dest = open(80, 60, [](int, int, int) { return guchar(255); });
  tools_select(CLONE);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(clone_tool_options()->aligned_w[c.mode]), TRUE);
  // A Control-click sets the clone source, here (20, 20), without painting a stroke in the
  // destination.
  click(src, 20, 20, GDK_CONTROL_MASK);
  EXPECT_EQ(clone_state().src_drawable, drawable(src));
  drag(dest, 40, 30, 50, 30);
  // The second stroke starts 15 rows below the first at the same x, which is what separates the
  // modes.
  drag(dest, 40, 45, 50, 45);
  EXPECT_TRUE(near(pixel(dest, 40, 30), {guchar(3 * c.s1x), guchar(4 * c.s1y), 50}));
  EXPECT_TRUE(near(pixel(dest, 40, 45), {guchar(3 * c.s2x), guchar(4 * c.s2y), 50}));
  // Along the stroke the source moves with the brush.
  EXPECT_TRUE(near(pixel(dest, 48, 45), {guchar(3 * (c.s2x + 8)), guchar(4 * c.s2y), 50}));
}

// Non-aligned strokes start again at the clicked point. Aligned ones keep the first offset, (20 -
// 40, 20 - 30) = (-20, -10), so a start at (40, 45) reads (20, 35). Registered ones read the
// destination's own coordinates and ignore the click.
INSTANTIATE_TEST_SUITE_P(Modes, CloneAlignment,
                         ::testing::Values(AlignCase{CLONE_NON_ALIGNED, 20, 20, 20, 20},
                                           AlignCase{CLONE_ALIGNED, 20, 20, 20, 35},
                                           AlignCase{CLONE_REGISTERED, 40, 30, 40, 45}));

TEST_F(PaintWindowTest, CloneCrossHairLeavesAClosedSourceDisplay) {
  QDisplay* src = open(80, 60, coordinates);
  // A second view keeps the source image alive when the first window is closed, so only the
  // display goes away.
  QDisplay* other_view = qdisplay_new(src->image, 0x101);
  settle_display(other_view);
  QDisplay* dest = open(80, 60, [](int, int, int) { return guchar(255); });
  tools_select(CLONE);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(clone_tool_options()->type_w[IMAGE_CLONE]), TRUE);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(clone_tool_options()->aligned_w[CLONE_NON_ALIGNED]), TRUE);
  click(src, 20, 20, GDK_CONTROL_MASK);
  EXPECT_EQ(clone_state().src_display.get(), src);
  qdisplay_close_window(src, TRUE);
  run_pending();
  // The stroke on the other display draws its cross-hair there.
  button(dest, GDK_BUTTON_PRESS, 40, 30, 0);
  auto* pc = static_cast<PaintCore*>(active_tool->private_);
  // The tool's draw core must work on the destination's window, since the source's window no
  // longer exists.
  EXPECT_EQ(pc->core->win, dest->canvas->window);
  EXPECT_EQ(clone_state().src_display.get(), dest);
  button(dest, GDK_BUTTON_RELEASE, 40, 30, GDK_BUTTON1_MASK);
  run_pending();
  // Source point (20, 20) has the colour (3 * 20, 4 * 20, 50), so the drawable is still usable
  // after its first display closed.
  EXPECT_TRUE(near(pixel(dest, 40, 30), {60, 80, 50}));
  // Closing the source's image leaves no source: strokes paint nothing.
  qdisplay_close_window(other_view, TRUE);
  run_pending();
  EXPECT_EQ(clone_state().src_drawable, nullptr);
  const Bytes before = px::read_all(drawable(dest)->tiles);
  drag(dest, 10, 50, 30, 50);
  EXPECT_EQ(px::read_all(drawable(dest)->tiles), before);
}

TEST_F(PaintWindowTest, InkFollowsPressureAndTilt) {
  QDisplay* d = open(100, 60, [](int, int, int) { return guchar(255); });
  tools_select(INK);
  // Measures the line's thickness as the number of dark pixels in one column; column 50 is midway
  // between the stroke's ends at 20 and 80.
  auto dark_rows = [&](int x) {
    int n = 0;
    for (int y = 0; y < 60; y++) n += pixel(d, x, y)[0] < 128;
    return n;
  };
  auto stroke = [&](const Pen& p) {
    guint32 t = 1000;
    button(d, GDK_BUTTON_PRESS, 20, 30, 0, &p, t);
    // Two pixels every 40 ms gives each stroke the same steady speed, so the strokes differ only
    // by the pen passed in. The 30 motions take t from 1000 to 2200, where the release happens.
    for (int x = 22; x <= 80; x += 2) motion(d, x, 30, GDK_BUTTON1_MASK, &p, t += 40);
    button(d, GDK_BUTTON_RELEASE, 80, 30, GDK_BUTTON1_MASK, &p, t);
    run_pending();
  };
  const Bytes white = px::read_all(drawable(d)->tiles);
  stroke(Pen{1.0, 0, 0});
  const int heavy = dark_rows(50);
  const Bytes heavy_pixels = px::read_all(drawable(d)->tiles);
  // Undoing gives the next stroke a white layer again; otherwise its dark rows would be counted
  // together with these.
  ASSERT_TRUE(undo_pop(d->image));
  EXPECT_EQ(px::read_all(drawable(d)->tiles), white);
  stroke(Pen{0.1, 0, 0});
  const int light = dark_rows(50);
  EXPECT_GT(light, 0);
  EXPECT_GT(heavy, light);
  ASSERT_TRUE(undo_pop(d->image));
  // Tilt across the stroke's direction stretches the tip along it: at the
  // same pressure the line comes out thinner.
  stroke(Pen{1.0, 1.0, 0});
  EXPECT_NE(px::read_all(drawable(d)->tiles), heavy_pixels);
  EXPECT_LT(dark_rows(50), heavy);
  EXPECT_GT(dark_rows(50), 0);
}

}  // namespace

namespace {

// The ink page's shape editor, dragged by its handle under the X server.
TEST_F(PaintWindowTest, TheInkShapeEditorKeepsTheAspectInRange) {
  tools_select(INK);
  tool_options_dialog_show();
  run_pending();
  InkOptions* o = ink_tool_options();
  GtkWidget* area = o->blob_editor->preview;
  // Realizing the widget can take several turns of the main loop; the bound of 200 makes a failure
  // end in the assertion below instead of hanging.
  for (int i = 0; i < 200 && !GTK_WIDGET_REALIZED(area); i++) run_pending();
  ASSERT_TRUE(GTK_WIDGET_REALIZED(area));
  const int w = area->allocation.width, h = area->allocation.height;
  auto event = [&](GdkEventType type, double x, double y) {
    GdkEvent* e = gdk_event_new(type);
    // gdk_event_free() drops a reference on the event's window, so the event has to own one.
    e->any.window = GDK_WINDOW(g_object_ref(area->window));
    e->any.send_event = TRUE;
    if (type == GDK_MOTION_NOTIFY) {
      e->motion.x = x;
      e->motion.y = y;
    } else {
      e->button.x = x;
      e->button.y = y;
      e->button.button = 1;
    }
    gtk_widget_event(area, e);
    gdk_event_free(e);
  };
  // The handle of aspect 1, angle 0 sits a tenth of 0.85 r0 right of the
  // centre.
  const int r0 = std::min(w, h) / 2;
  // For a 100 x 100 area r0 is 50 and the handle lies at x = 50 + 4.25. The press has to hit it
  // for the motions to count as a drag.
  const double hx = w / 2 + r0 * 0.85 / 10, hy = h / 2;
  event(GDK_BUTTON_PRESS, hx, hy);
  // Equal offsets in x and y give the angle pi / 4, while the distance would ask for far more than
  // the greatest aspect, 10.
  event(GDK_MOTION_NOTIFY, w / 2 + 500, h / 2 + 500);  // far beyond the edge
  EXPECT_DOUBLE_EQ(o->pen.aspect, 10.0);
  EXPECT_NEAR(o->pen.angle, G_PI / 4, 1e-9);
  // One pixel above the centre still has a direction: y grows downwards, so the angle is -pi / 2,
  // while the aspect stops at its lower limit, 1.
  event(GDK_MOTION_NOTIFY, w / 2, h / 2 - 1);  // onto the centre
  EXPECT_DOUBLE_EQ(o->pen.aspect, 1.0);
  EXPECT_NEAR(o->pen.angle, -G_PI / 2, 1e-9);
  event(GDK_BUTTON_RELEASE, w / 2, h / 2);
  // Were the drag still on, this point straight to the right would turn the angle to 0.
  event(GDK_MOTION_NOTIFY, w / 2 + 20, h / 2);  // released: no change
  EXPECT_NEAR(o->pen.angle, -G_PI / 2, 1e-9);
  // The page's other shapes are offered and chosen by their buttons.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->function_w[2]), TRUE);
  EXPECT_EQ(o->pen.function, blob_diamond);
  tool_options_dialog_reset();
  EXPECT_EQ(o->pen.function, blob_ellipse);
  EXPECT_DOUBLE_EQ(o->pen.aspect, 1.0);
  EXPECT_DOUBLE_EQ(o->pen.angle, 0.0);
  // Optional picture of the page, written only when the variable names a directory; no assertion
  // depends on it.
  if (const char* dir = g_getenv("KESP_SCREENSHOT_DIR")) {
    // Lets the page redraw after the reset before it is captured.
    run_pending();
    GtkWidget* shell = tool_options_shell_widget();
    GdkPixbuf* shot = gdk_pixbuf_get_from_drawable(nullptr, shell->window, nullptr, 0, 0, 0, 0,
                                                   shell->allocation.width, shell->allocation.height);
    gchar* file = g_build_filename(dir, "ink-options.png", nullptr);
    gdk_pixbuf_save(shot, file, "png", nullptr, nullptr);
    g_free(file);
    g_object_unref(shot);
  }
  gtk_widget_hide(tool_options_shell_widget());
}

}  // namespace

namespace {

// A procedure's clone and convolve strokes run between the motion events
// of a drag (the main loop serves both) leave the drag's state and undo
// data whole.
TEST_F(PaintWindowTest, ProcedureStrokesDuringADragLeaveItWhole) {
  QDisplay* src = open(80, 60, coordinates);
  QDisplay* dest = open(80, 60, [](int, int, int) { return guchar(255); });
  // This image gets no window, so the test deletes it itself at the end.
  KespImage* other = qimage_new(40, 40, RGB);
  KespLayer* l = layer_new(other, 40, 40, RGB_GIMAGE, "P", 255, 0);
  px::fill_fn(KESP_DRAWABLE(l)->tiles, [](int x, int, int) { return guchar(x % 2 ? 250 : 10); });
  kesp_image_add_layer(other, l, -1);
  tools_select(CLONE);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(clone_tool_options()->type_w[IMAGE_CLONE]), TRUE);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(clone_tool_options()->aligned_w[CLONE_NON_ALIGNED]), TRUE);
  click(src, 20, 20, GDK_CONTROL_MASK);
  const Bytes white = px::read_all(drawable(dest)->tiles);

  motion(dest, 40, 30, 0);
  button(dest, GDK_BUTTON_PRESS, 40, 30, 0);
  // The drag must already be under way, with its offset set, when the procedures run.
  motion(dest, 44, 30, GDK_BUTTON1_MASK);
  // Two points as x, y pairs, which is why the calls pass 2 and not 4.
  const double pts[] = {10, 10, 30, 10};
  // The source (11, 12) differs from the drag's (20, 20), so any mix-up of the two would show in
  // the checks below.
  ASSERT_TRUE(clone_stroke(KESP_DRAWABLE(l), KESP_DRAWABLE(l), IMAGE_CLONE, 11, 12, 2, pts));
  ASSERT_TRUE(convolve_stroke(KESP_DRAWABLE(l), 100, BLUR, 2, pts));
  for (int x = 46; x <= 56; x += 2) motion(dest, x, 30, GDK_BUTTON1_MASK);
  button(dest, GDK_BUTTON_RELEASE, 56, 30, GDK_BUTTON1_MASK);
  run_pending();
  // Still the offset of the drag: dest (x, 30) shows source (x - 20, 20).
  EXPECT_TRUE(near(pixel(dest, 54, 30), {guchar(3 * 34), guchar(4 * 20), 50}));
  EXPECT_EQ(clone_state().src_x, 20);  // put back after the non-aligned stroke
  // One undo must take back the whole drag, both the part before the procedures' strokes and the
  // part after.
  ASSERT_TRUE(undo_pop(dest->image));
  EXPECT_EQ(px::read_all(drawable(dest)->tiles), white);
  qimage_delete(other);
}

}  // namespace
