// The blend tool on real image windows, driven by events synthesized at the
// toolkit level and handed to the canvas's own dispatcher: the drag's
// outline and status text, the fill at the release, button 3, indexed
// images, the options page; and fills whose progress handles a tool
// change, a second fill or a window close meanwhile. On an X server of its
// own, so that it runs under the sanitizers as well and no other window
// covers the canvas it reads back.
#include <gdk/gdkkeysyms.h>
#include <math.h>

#include <string>
#include <vector>

#include "base/kespunit.h"
#include "base/settings.h"
#include "dialogs/progress.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "display/qdisplay_events.h"
#include "display/qdisplay_ops.h"
#include "display/qdisplay_update.h"
#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/kesp_object.h"
#include "model/model_ports.h"
#include "model/undo.h"
#include "paint/blend_tool.h"
#include "paint/ops/blend.h"
#include "pdb/pdb_ports.h"
#include "pixel/tile.h"
#include "resources/palettes.h"
#include "bench/support/canvas_events.h"
#include "tests/display/window_support.h"
#include "bench/support/model_port.h"
#include "tests/support/pixel_access.h"
#include "tests/support/screenshot.h"
#include "tests/support/tool_window.h"
#include "tools/draw_core.h"
#include "tools/tools.h"

using namespace display_test;
namespace px = pixel_access;

namespace {

// Progress as the program shows it: each report handles pending events.
int progress_reports = 0;
void install_progress_port() {
  PdbPorts ports = {};
  ports.progress = progress_port();
  ports.progress.update_and_flush = [](int first, int end, int current, gpointer p) {
    progress_reports++;
    progress_update_and_flush(first, end, current, static_cast<Progress*>(p));
  };
  pdb_ports_install(ports);
}

class BlendWindowTest : public tools_test::ToolWindowTest {
 protected:
  void SetUp() override {
    ToolWindowTest::SetUp();
    replace_model_port(&ModelPorts::display, qdisplays_model_port());
    qdisplays_follow_images();
    install_progress_port();
    progress_reports = 0;
    palette_set_foreground(0, 0, 0);
    palette_set_background(255, 255, 255);
    tool_info_install(BLEND, blend_tool_new, blend_tool_free, nullptr);
    tools_select(BLEND);
    blend_options_reset();
  }
  void tools_released() override { pdb_ports_install({}); }
  void TearDown() override {
    ToolWindowTest::TearDown();
    reset_model_port(&ModelPorts::display);
    EXPECT_EQ(tile_lock_balance(), 0);
  }

  // An image of one layer of the type, grey 100, in a window.
  static QDisplay* open(int w, int h, int type = RGB_GIMAGE) {
    const int base = type <= RGBA_GIMAGE ? RGB : type <= GRAYA_GIMAGE ? GRAY : INDEXED;
    KespImage* im = qimage_new(w, h, base);
    KespLayer* l = layer_new(im, w, h, type, "L", 255, 0);
    const int bytes = kesp_drawable_bytes(KESP_DRAWABLE(l));
    px::fill_rect(KESP_DRAWABLE(l)->tiles, 0, 0, w, h, Bytes(bytes, 100));
    kesp_image_add_layer(im, l, -1);
    return open_window(im);
  }
  static KespDrawable* drawable(QDisplay* d) { return kesp_image_active_drawable(d->image); }
  static Bytes pixel(QDisplay* d, int x, int y) { return px::read_pixel(drawable(d)->tiles, x, y); }
  static void screen(QDisplay* d, double x, double y, double* sx, double* sy) {
    qdisplay_transform_coords_f(d, x, y, sx, sy, FALSE);
  }
  static void button(QDisplay* d, GdkEventType type, double x, double y, guint state, int b = 1) {
    double sx, sy;
    screen(d, x, y, &sx, &sy);
    canvas_button(d, type, b, sx, sy, state);
  }
  static void motion(QDisplay* d, double x, double y, guint state) {
    double sx, sy;
    screen(d, x, y, &sx, &sy);
    canvas_motion(d, sx, sy, state);
  }
  static void press_and_move(QDisplay* d, double x0, double y0, double x1, double y1) {
    motion(d, x0, y0, 0);
    button(d, GDK_BUTTON_PRESS, x0, y0, 0);
    motion(d, x1, y1, GDK_BUTTON1_MASK);
  }
  static void drag(QDisplay* d, double x0, double y0, double x1, double y1, guint release = 0) {
    press_and_move(d, x0, y0, x1, y1);
    button(d, GDK_BUTTON_RELEASE, x1, y1, GDK_BUTTON1_MASK | release);
    run_pending();
  }
  static std::string status(QDisplay* d) {
    return gtk_label_get_text(GTK_LABEL(GTK_STATUSBAR(d->statusbar)->label));
  }
  static int undo_depth(QDisplay* d) { return int(g_slist_length(d->image->undo_stack)); }
  static void choose(GtkWidget* option_menu, int index) {
    GtkWidget* menu = gtk_option_menu_get_menu(GTK_OPTION_MENU(option_menu));
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    gtk_menu_item_activate(GTK_MENU_ITEM(g_list_nth_data(items, index)));
    gtk_option_menu_set_history(GTK_OPTION_MENU(option_menu), index);
    g_list_free(items);
  }
  static void shot(const char* name) {
    settle(100, 10);
    EXPECT_TRUE(screenshots::take(screenshots::dir() + "/" + name));
  }
  static void settle(int ms, int step) { gui_events::settle(ms, step); }
};

TEST_F(BlendWindowTest, ADragFillsWithTheOptionsValues) {
  QDisplay* d = open(200, 60);
  const int depth = undo_depth(d);
  drag(d, 0, 30, 100, 30);
  EXPECT_EQ(pixel(d, 0, 10), (Bytes{0, 0, 0}));
  EXPECT_EQ(pixel(d, 50, 10), (Bytes{127, 127, 127}));
  EXPECT_EQ(pixel(d, 150, 50), (Bytes{255, 255, 255}));
  EXPECT_EQ(undo_depth(d), depth + 1);
  EXPECT_GT(progress_reports, 0);
  EXPECT_EQ(active_tool->state, INACTIVE);
  settle_display(d);
  shot("blend-linear.png");

  // The options as the next fill reads them: radial, sawtooth, opacity 50.
  BlendOptions* o = blend_tool_options();
  choose(o->gradient_type_w, RADIAL);
  choose(o->repeat_w, REPEAT_SAWTOOTH);
  EXPECT_EQ(o->gradient_type, RADIAL);
  EXPECT_EQ(o->repeat, REPEAT_SAWTOOTH);
  global_paint_options = FALSE;
  gtk_adjustment_set_value(GTK_ADJUSTMENT(o->paint_options.opacity_w), 50);
  ASSERT_TRUE(undo_pop(d->image));
  drag(d, 100, 30, 120, 30);
  // Distance 30: sawtooth factor 0.5, half opacity over grey 100.
  EXPECT_NEAR(pixel(d, 130, 30)[0], 100 + (127 - 100) * 127 / 255.0, 1);
  EXPECT_NEAR(pixel(d, 100, 30)[0], 100 - 100 * 127 / 255.0, 1);
}

TEST_F(BlendWindowTest, TheOutlineIsErasedExactlyAndButtonThreeCancels) {
  QDisplay* d = open(200, 120);
  settle_display(d);
  settle(200, 10);  // the layer's boundary is drawn in the background
  gdk_flush();
  const Bytes before = read_canvas(d);
  const Bytes tiles = px::read_all(drawable(d)->tiles);
  const int depth = undo_depth(d);
  press_and_move(d, 40, 40, 120, 90);
  gdk_flush();
  const Bytes first = read_canvas(d);
  EXPECT_NE(first, before);
  // The cross at the start, 7 pixels each way (1:1 zoom).
  double sx, sy;
  screen(d, 40, 40, &sx, &sy);
  auto at = [&](const Bytes& b, int x, int y) {
    return Bytes(b.begin() + (size_t(y) * d->disp_width + x) * 3,
                 b.begin() + (size_t(y) * d->disp_width + x) * 3 + 3);
  };
  int changed = 0, first_x = -1;
  for (int x = int(sx) - 12; x <= int(sx) + 12; x++)
    if (at(first, x, int(sy)) != at(before, x, int(sy))) {
      changed++;
      if (first_x < 0) first_x = x;
    }
  // x − 7 .. x + 7 with the core's lines leaving out their last point.
  EXPECT_EQ(changed, 14);
  EXPECT_EQ(first_x, int(sx) - 7);
  shot("blend-drag.png");
  motion(d, 150, 20, GDK_BUTTON1_MASK);
  gdk_flush();
  EXPECT_NE(read_canvas(d), first);
  motion(d, 120, 90, GDK_BUTTON1_MASK);
  gdk_flush();
  EXPECT_EQ(read_canvas(d), first);  // the other line went without a trace
  button(d, GDK_BUTTON_RELEASE, 120, 90, GDK_BUTTON1_MASK | GDK_BUTTON3_MASK);
  run_pending();
  gdk_flush();
  EXPECT_EQ(read_canvas(d), before);
  EXPECT_EQ(px::read_all(drawable(d)->tiles), tiles);
  EXPECT_EQ(undo_depth(d), depth);
  EXPECT_EQ(active_tool->state, INACTIVE);
  // A release where the press was fills nothing either.
  drag(d, 60, 60, 60, 60);
  EXPECT_EQ(px::read_all(drawable(d)->tiles), tiles);
  EXPECT_EQ(undo_depth(d), depth);
}

TEST_F(BlendWindowTest, TheStatusShowsTheDistanceInPixelsOrTheImagesUnit) {
  QDisplay* d = open(200, 120);
  motion(d, 20, 30, 0);
  button(d, GDK_BUTTON_PRESS, 20, 30, 0);
  EXPECT_EQ(status(d), "Blend: 0, 0");
  motion(d, 70, 10, GDK_BUTTON1_MASK);
  EXPECT_EQ(status(d), "Blend: 50, 20");
  button(d, GDK_BUTTON_RELEASE, 70, 10, GDK_BUTTON1_MASK | GDK_BUTTON3_MASK);
  EXPECT_EQ(status(d).find("Blend"), std::string::npos);

  // Inches at 100 dpi, without dot-for-dot.
  d->image->unit = UNIT_INCH;
  d->image->xresolution = d->image->yresolution = 100;
  qdisplay_set_dot_for_dot(d, FALSE);
  qdisplay_resize_cursor_label(d);
  settle_display(d);
  motion(d, 20, 30, 0);
  button(d, GDK_BUTTON_PRESS, 20, 30, 0);
  motion(d, 70, 10, GDK_BUTTON1_MASK);
  EXPECT_EQ(status(d).rfind("Blend: 0.50", 0), 0u) << status(d);
  EXPECT_NE(status(d).find(", 0.20"), std::string::npos) << status(d);
  button(d, GDK_BUTTON_RELEASE, 70, 10, GDK_BUTTON1_MASK | GDK_BUTTON3_MASK);

  // A unit that makes the numbers hundreds of digits long: the text is cut
  // to the buffer.
  d->image->unit = kesp_unit_new("huge", 1e250, 2, "h", "h", "huge", "huge");
  qdisplay_resize_cursor_label(d);
  motion(d, 20, 30, 0);
  button(d, GDK_BUTTON_PRESS, 20, 30, 0);
  motion(d, 70, 10, GDK_BUTTON1_MASK);
  EXPECT_LT(status(d).size(), 128u);
  EXPECT_EQ(status(d).rfind("Blend: 4999", 0), 0u) << status(d);
  button(d, GDK_BUTTON_RELEASE, 70, 10, GDK_BUTTON1_MASK | GDK_BUTTON3_MASK);
  run_pending();
}

TEST_F(BlendWindowTest, IndexedImagesAreRefusedWithTheirCursor) {
  QDisplay* d = open(80, 60, INDEXED_GIMAGE);
  const Bytes tiles = px::read_all(drawable(d)->tiles);
  motion(d, 20, 20, 0);
  EXPECT_EQ(d->current_cursor, GDK_TOP_LEFT_ARROW);
  log_.clear();
  drag(d, 10, 10, 60, 40);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "Blend: Invalid for indexed images."));
  EXPECT_EQ(active_tool->state, INACTIVE);
  EXPECT_EQ(px::read_all(drawable(d)->tiles), tiles);
  QDisplay* rgb = open(80, 60);
  motion(rgb, 20, 20, 0);
  EXPECT_EQ(rgb->current_cursor, GDK_TCROSS);
}

TEST_F(BlendWindowTest, TheOptionsPageFollowsTypeAndToggle) {
  BlendOptions* o = blend_tool_options();
  ASSERT_NE(o, nullptr);
  tool_options_dialog_show();
  // Repeat means something only for the types with two points.
  for (int type = 0; type <= SPIRAL_ANTICLOCKWISE; type++) {
    choose(o->gradient_type_w, type);
    EXPECT_EQ(o->gradient_type, type);
    EXPECT_EQ(bool(GTK_WIDGET_SENSITIVE(o->repeat_w)), type <= CONICAL_ASYMMETRIC) << type;
  }
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(o->supersample_table));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->supersample_w), TRUE);
  EXPECT_TRUE(o->supersample);
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(o->supersample_table));
  gtk_adjustment_set_value(GTK_ADJUSTMENT(o->max_depth_w), 5);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(o->threshold_w), 1.25);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(o->offset_w), 40);
  choose(o->blend_mode_w, FG_TRANS);
  choose(o->gradient_type_w, CONICAL_SYMMETRIC);
  EXPECT_EQ(o->max_depth, 5);
  EXPECT_DOUBLE_EQ(o->threshold, 1.25);
  EXPECT_DOUBLE_EQ(o->offset, 40);
  EXPECT_EQ(o->blend_mode, FG_TRANS);
  shot("blend-options.png");

  choose(o->gradient_type_w, SHAPEBURST_DIMPLED);
  tool_options_dialog_reset();
  EXPECT_EQ(o->blend_mode, FG_BG_RGB);
  EXPECT_EQ(o->gradient_type, LINEAR);
  EXPECT_EQ(o->repeat, REPEAT_NONE);
  EXPECT_FALSE(o->supersample);
  EXPECT_EQ(o->max_depth, 3);
  EXPECT_DOUBLE_EQ(o->threshold, 0.2);
  EXPECT_DOUBLE_EQ(o->offset, 0);
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(o->repeat_w));
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(o->supersample_table));
  EXPECT_EQ(gtk_option_menu_get_history(GTK_OPTION_MENU(o->gradient_type_w)), 0);
}

// ---- A long shapeburst fill whose progress handles events ----

// What a handler running during the fill saw; filling is TRUE while the
// release's fill is under way (tool changes are deferred meanwhile).
struct Seen {
  bool ran = false;
  bool filling = false;
  int tool_type = -1;
};
Seen seen;

class FillDuringEvents : public BlendWindowTest {
 protected:
  // A shapeburst fill on a large selection, so that the fill reports
  // progress many times.
  QDisplay* prepare() {
    QDisplay* d = open(300, 200);
    KespChannel* mask = kesp_image_get_mask(d->image);
    for (int y = 20; y < 180; y++) channel_add_segment(mask, 20, y, 260, 255);
    mask->bounds_known = FALSE;
    BlendOptions* o = blend_tool_options();
    choose(o->gradient_type_w, SHAPEBURST_ANGULAR);
    seen = {};
    return d;
  }
  // The fill the tool makes, in a buffer: what a fill left alone gives.
  static Bytes expected(QDisplay* d) {
    KespImage* im = qimage_new(300, 200, RGB);
    KespLayer* l = layer_new(im, 300, 200, RGB_GIMAGE, "L", 255, 0);
    px::fill_rect(KESP_DRAWABLE(l)->tiles, 0, 0, 300, 200, {100, 100, 100});
    kesp_image_add_layer(im, l, -1);
    KespChannel* mask = kesp_image_get_mask(im);
    for (int y = 20; y < 180; y++) channel_add_segment(mask, 20, y, 260, 255);
    mask->bounds_known = FALSE;
    EXPECT_TRUE(blend_drawable(im, KESP_DRAWABLE(l), FG_BG_RGB, 0, SHAPEBURST_ANGULAR, 100, 0,
                               REPEAT_NONE, FALSE, 1, 0.2, 50, 50, 150, 50, nullptr, nullptr));
    Bytes out = px::read_all(KESP_DRAWABLE(l)->tiles);
    qimage_delete(im);
    return out;
  }
};

TEST_F(FillDuringEvents, AToolChangeWaitsForTheFill) {
  QDisplay* d = prepare();
  const Bytes want = expected(d);
  g_idle_add(
      [](gpointer) -> gboolean {
        seen.ran = true;
        seen.filling = tools_deferring();
        seen.tool_type = active_tool ? active_tool->type : -1;
        tools_select(ELLIPSE_SELECT);
        return FALSE;
      },
      nullptr);
  drag(d, 50, 50, 150, 50);
  ASSERT_TRUE(seen.ran);
  EXPECT_TRUE(seen.filling);
  EXPECT_EQ(seen.tool_type, BLEND);
  EXPECT_EQ(active_tool->type, ELLIPSE_SELECT);
  EXPECT_EQ(px::read_all(drawable(d)->tiles), want);
  settle_display(d);
  shot("blend-shapeburst.png");
}

TEST_F(FillDuringEvents, ASecondFillLeavesTheFirstWhole) {
  QDisplay* d = prepare();
  const Bytes want = expected(d);
  // Another shapeburst fill, of another shape, into the same drawable while
  // the first one is still reading its distance map.
  g_idle_add(
      [](gpointer data) -> gboolean {
        seen.ran = true;
        seen.filling = tools_deferring();
        auto* dd = static_cast<QDisplay*>(data);
        KespImage* other = qimage_new(90, 70, RGB);
        KespLayer* l = layer_new(other, 90, 70, RGBA_GIMAGE, "O", 255, 0);
        kesp_image_add_layer(other, l, -1);
        EXPECT_TRUE(blend_drawable(other, KESP_DRAWABLE(l), FG_BG_RGB, 0, SHAPEBURST_DIMPLED, 100,
                                   0, REPEAT_NONE, FALSE, 1, 0.2, 0, 0, 5, 5, nullptr, nullptr));
        qimage_delete(other);
        EXPECT_TRUE(blend_drawable(dd->image, kesp_image_active_drawable(dd->image), FG_BG_RGB, 0,
                                   SHAPEBURST_SPHERICAL, 100, 0, REPEAT_NONE, FALSE, 1, 0.2, 0, 0,
                                   5, 5, nullptr, nullptr));
        return FALSE;
      },
      d);
  drag(d, 50, 50, 150, 50);
  ASSERT_TRUE(seen.ran);
  EXPECT_TRUE(seen.filling);
  // The first fill came last and whole.
  EXPECT_EQ(px::read_all(drawable(d)->tiles), want);
}

TEST_F(FillDuringEvents, AWindowClosedMeanwhileEndsTheFillSafely) {
  QDisplay* d = prepare();
  KespDrawable* dr = drawable(d);
  auto hold = KespRef<KespDrawable>::ref(dr);
  const Bytes want = expected(d);
  g_idle_add(
      [](gpointer data) -> gboolean {
        seen.ran = true;
        seen.filling = tools_deferring();
        gtk_widget_destroy(static_cast<QDisplay*>(data)->shell);
        return FALSE;
      },
      d);
  drag(d, 50, 50, 150, 50);
  ASSERT_TRUE(seen.ran);
  EXPECT_TRUE(seen.filling);
  EXPECT_EQ(qdisplay_list(), nullptr);
  EXPECT_EQ(px::read_all(dr->tiles), want);
  EXPECT_EQ(active_tool->type, BLEND);
  EXPECT_EQ(active_tool->state, INACTIVE);
  // A new window and fill work as before.
  QDisplay* again = open(80, 60);
  choose(blend_tool_options()->gradient_type_w, LINEAR);
  drag(again, 0, 10, 40, 10);
  EXPECT_EQ(pixel(again, 20, 10), (Bytes{127, 127, 127}));
}

}  // namespace
