// Commits whose progress handles events meanwhile: a toolbox click, a tool
// change (also one for a window that closes meanwhile) and a window close
// arriving during the resampling wait until the commit returns, and the cut
// pixels stay meanwhile. Also the rotation itself without any display, and
// the option accessors before any transform tool exists. On an X server of
// its own, so that it runs under the sanitizers as well.
#include "tests/tools/transform_window_support.h"

#include "model/floating_sel.h"
#include "pixel/tile.h"
#include "tools/crop.h"
#include "tools/rect_select.h"

using namespace transform_test;

namespace {

// Before any transform tool: no options record, the defaults.
TEST(TransformBeforeAnyTool, AccessorsGiveTheDefaults) {
  ASSERT_EQ(transform_options(), nullptr);
  EXPECT_TRUE(transform_tool_smoothing());
  EXPECT_TRUE(transform_tool_showpath());
  EXPECT_FALSE(transform_tool_clip());
  EXPECT_EQ(transform_tool_direction(), TRANSFORM_TRADITIONAL);
  EXPECT_EQ(transform_tool_grid_size(), 32);
  EXPECT_TRUE(transform_tool_show_grid());
}

// The rotation a procedure runs: no display, no tool, no progress.
TEST(RotateWithoutADisplay, AQuarterTurnMovesEveryPixel) {
  LogCapture log;
  if (!image_set) image_set_init();
  install_transform_port();
  path_calls = {};
  KespImage* im = kesp_image_new(40, 30, RGB);
  KespLayer* layer = layer_new(im, 7, 5, RGBA_GIMAGE, "l", 255, 0);
  KespDrawable* d = KESP_DRAWABLE(layer);
  Bytes px(7 * 5 * 4);
  for (size_t i = 0; i < px.size(); i++) px[i] = guchar(i * 7 + 1);
  pixel_access::write_rect(d->tiles, 0, 0, 7, 5, px);
  TileManager* src = tile_manager_new(7, 5, 4);
  src->x = 10;
  src->y = 8;
  pixel_access::write_rect(src, 0, 0, 7, 5, px);
  Matrix3 m;
  rotate_tool_matrix(G_PI / 2, 13, 10, m);
  TileManager* out = rotate_tool_transform(im, d, nullptr, G_PI / 2, src, FALSE, m);
  ASSERT_NE(out, nullptr);
  // (x, y) turns to (13 − (y − 10), 10 + (x − 13)).
  ASSERT_EQ(out->width, 5);
  ASSERT_EQ(out->height, 7);
  EXPECT_EQ(out->x, 13 - (13 - 10));
  EXPECT_EQ(out->y, 10 + (10 - 13));
  Bytes got = pixel_access::read_all(out);
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 7; x++) {
      int ox = 13 - (y + 8 - 10) - 1 - out->x, oy = 10 + (x + 10 - 13) - out->y;
      for (int k = 0; k < 4; k++)
        EXPECT_EQ(got[(oy * 5 + ox) * 4 + k], px[(y * 7 + x) * 4 + k]) << x << "," << y;
    }
  EXPECT_EQ(path_calls.moved, 1);
  tile_manager_destroy(out);
  // Refused: no tiles, and the paths stay.
  Matrix3 singular = {{1, 1, 0}, {1, 1, 0}, {0, 0, 1}};
  EXPECT_EQ(rotate_tool_transform(im, d, nullptr, 0, src, TRUE, singular), nullptr);
  EXPECT_TRUE(log.contains(G_LOG_LEVEL_MESSAGE, "cannot be inverted"));
  EXPECT_EQ(path_calls.moved, 1);
  tile_manager_destroy(src);
  layer_delete(layer);
  gtk_object_unref(GTK_OBJECT(im));
  tools_ports_install({.paths = tools_ports().paths});
  EXPECT_EQ(tile_lock_balance(), 0);
}

// What a handler running during the commit saw.
struct Seen {
  bool ran = false;
  int tool_type = -1;
  bool cut_tiles = false;
  int cut_width = 0;
};
Seen seen;

void look() {
  seen.ran = true;
  seen.tool_type = active_tool ? active_tool->type : -1;
  auto* tc = active_tool ? static_cast<TransformCore*>(active_tool->private_) : nullptr;
  seen.cut_tiles = tc && tc->cut_tiles;
  seen.cut_width = seen.cut_tiles ? tile_manager_width(tc->cut_tiles) : 0;
}

class CommitDuringEvents : public TransformWindowTest {
 protected:
  void SetUp() override {
    TransformWindowTest::SetUp();
    seen = {};
  }
  // A selection turned and held, ready for the Shift release.
  QDisplay* prepare() {
    QDisplay* d = open(160, 120);
    rect_select(d->image, 20, 20, 100, 80, REPLACE, FALSE, 0);
    click(d, 60, 60);
    turn(d, 120, 100, 30, 0, 0, 6, true);
    return d;
  }
  static void release_with_shift(QDisplay* d) {
    canvas_button(d, GDK_BUTTON_RELEASE, 1, 300, 300, GDK_SHIFT_MASK | GDK_BUTTON1_MASK);
  }
};

TEST_F(CommitDuringEvents, AToolboxClickWaitsForTheCommit) {
  QDisplay* d = prepare();
  // A toolbox button as the toolbox makes them: toggling selects its tool.
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* rect = gtk_toggle_button_new_with_label("Rect");
  gtk_container_add(GTK_CONTAINER(window), rect);
  g_signal_connect(rect, "toggled", G_CALLBACK(+[](GtkWidget*, gpointer) {
                     look();
                     tools_select(RECT_SELECT);
                   }),
                   nullptr);
  gtk_widget_show_all(window);
  settle_display(d);
  // The click, queued: the commit's progress is the next to handle events.
  GdkWindow* target = GTK_BUTTON(rect)->event_window;
  for (GdkEventType type : {GDK_ENTER_NOTIFY, GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* e = gdk_event_new(type);
    e->any.window = GDK_WINDOW(g_object_ref(target));
    e->any.send_event = TRUE;
    if (type == GDK_ENTER_NOTIFY) {
      e->crossing.x = e->crossing.y = 5;
      e->crossing.mode = GDK_CROSSING_NORMAL;
      e->crossing.detail = GDK_NOTIFY_NONLINEAR;
    } else {
      e->button.button = 1;
      e->button.x = e->button.y = 5;
      e->button.time = GDK_CURRENT_TIME;
      e->button.device = gdk_device_get_core_pointer();
      e->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
    }
    gdk_event_put(e);
    gdk_event_free(e);
  }
  release_with_shift(d);
  ASSERT_TRUE(seen.ran);
  EXPECT_EQ(seen.tool_type, ROTATE);
  EXPECT_TRUE(seen.cut_tiles);
  EXPECT_EQ(seen.cut_width, 100);
  // Then the commit finished and the click was carried out.
  KespLayer* fs = kesp_image_floating_sel(d->image);
  ASSERT_NE(fs, nullptr);
  EXPECT_STREQ(layer_get_name(fs), "Transformation");
  EXPECT_EQ(active_tool->type, RECT_SELECT);
  EXPECT_FALSE(tools_deferring());
  gtk_widget_destroy(window);
}

TEST_F(CommitDuringEvents, AToolChangeWaitsForTheCommit) {
  QDisplay* d = prepare();
  g_idle_add(
      [](gpointer) -> gboolean {
        look();
        tools_select(MOVE);
        tools_select(ELLIPSE_SELECT);  // the last one asked wins
        return FALSE;
      },
      nullptr);
  release_with_shift(d);
  ASSERT_TRUE(seen.ran);
  EXPECT_EQ(seen.tool_type, ROTATE);
  EXPECT_TRUE(seen.cut_tiles);
  EXPECT_NE(kesp_image_floating_sel(d->image), nullptr);
  EXPECT_EQ(active_tool->type, ELLIPSE_SELECT);
}

TEST_F(CommitDuringEvents, AWindowClosedMeanwhileEndsTheCommitSafely) {
  QDisplay* d = prepare();
  g_idle_add(
      [](gpointer data) -> gboolean {
        look();
        gtk_widget_destroy(static_cast<QDisplay*>(data)->shell);
        return FALSE;
      },
      d);
  release_with_shift(d);
  ASSERT_TRUE(seen.ran);
  EXPECT_TRUE(seen.cut_tiles);
  EXPECT_EQ(qdisplay_list(), nullptr);
  EXPECT_EQ(active_tool->type, ROTATE);
  EXPECT_EQ(active_tool->state, INACTIVE);
  EXPECT_EQ(active_tool->display, nullptr);
  // A new window and shape work as before.
  QDisplay* again = open(80, 60);
  click(again, 40, 30);
  EXPECT_EQ(active_tool->state, ACTIVE);
  turn(again, 80, 60, 20, 0, GDK_SHIFT_MASK);
  EXPECT_EQ(active_tool->state, INACTIVE);
  EXPECT_EQ(tile_lock_balance(), 0);
}

// A dialog tool asked for another window while the commit runs waits for
// its end; when that window has closed meanwhile, the tool starts as one
// asked for no window does.
TEST_F(CommitDuringEvents, ADialogToolForAWindowClosedMeanwhileStartsWithoutIt) {
  QDisplay* other = open(60, 40);
  QDisplay* d = prepare();
  g_idle_add(
      [](gpointer data) -> gboolean {
        look();
        auto* closing = static_cast<QDisplay*>(data);
        tools_initialize(COLOR_BALANCE, closing);
        gtk_widget_destroy(closing->shell);
        return FALSE;
      },
      other);
  release_with_shift(d);
  ASSERT_TRUE(seen.ran);
  EXPECT_EQ(seen.tool_type, ROTATE);
  EXPECT_NE(kesp_image_floating_sel(d->image), nullptr);
  EXPECT_EQ(active_tool->type, RECT_SELECT);
}

}  // namespace

namespace {

// A crop pushes undo records that mark the image dirty, and a dirty image
// re-initialises (frees) a tool that does not hold its preserve flag: the
// crop tool holds it while it crops, so the click, "Crop" and "Resize"
// leave the very same tool alive, which then closes itself.
TEST_F(CommitDuringEvents, ACropByClickCropOrResizeKeepsItsTool) {
  QDisplay* d = open(120, 90);
  KespImage* im = d->image;
  tools_select(CROP);
  auto drag = [d](double x1, double y1, double x2, double y2) {
    int sx, sy;
    screen(d, x1, y1, &sx, &sy);
    canvas_button(d, GDK_BUTTON_PRESS, 1, sx, sy, 0);
    screen(d, x2, y2, &sx, &sy);
    canvas_motion(d, sx, sy, GDK_BUTTON1_MASK);
    canvas_button(d, GDK_BUTTON_RELEASE, 1, sx, sy, GDK_BUTTON1_MASK);
  };
  // The first press on the window starts the tool afresh on it.
  drag(10, 10, 100, 80);
  Tool* tool = active_tool;
  ASSERT_EQ(tool->type, CROP);
  ASSERT_EQ(tool->state, ACTIVE);
  click(d, 50, 40);
  ASSERT_EQ(active_tool, tool);
  EXPECT_EQ(tool->state, INACTIVE);
  EXPECT_FALSE(tool->preserve);
  EXPECT_EQ(im->width, 90);
  for (const char* label : {"Crop", "Resize"}) {
    SCOPED_TRACE(label);
    drag(5, 5, 60, 50);  // a new press on the window starts afresh again
    tool = active_tool;
    gtk_button_clicked(GTK_BUTTON(crop_info_button(label)));
    ASSERT_EQ(active_tool, tool);
    EXPECT_EQ(tool->state, INACTIVE);
    EXPECT_EQ(im->width, 55);
    ASSERT_TRUE(undo_pop(im));
  }
  run_pending();
  EXPECT_EQ(tile_lock_balance(), 0);
}

}  // namespace
