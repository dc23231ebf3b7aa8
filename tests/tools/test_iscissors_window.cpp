// Intelligent Scissors on real image windows, driven by events synthesized
// at the toolkit level: an outline drawn round a disc snaps onto its rim
// and a click selects it with each modifier; Alt drags the selection
// outline, a press inside the selection floats its pixels; button 3 and
// outlines of two segments are dropped; the outline and the curve invert
// only their own pixels and erase exactly; "Convert to Bezier Curve" hands
// the curve over while the scissors tool is freed. On an X server of its
// own, so that it runs under the sanitizers as well.
#include <math.h>
#include <stdlib.h>

#include <string>

#include "display/qdisplay_coords.h"
#include "display/qdisplay_update.h"
#include "display/selection_outline.h"
#include "model/channel.h"
#include "model/floating_sel.h"
#include "model/image_mask.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "pixel/pixel_region.h"
#include "tests/display/window_support.h"
#include "tests/support/tool_window.h"
#include "tools/bezier_select.h"
#include "tools/draw_core.h"
#include "tools/edit_selection.h"
#include "tools/iscissors.h"
#include "tools/select/select_ops.h"
#include "tools/tool_options.h"
#include "tools/tools.h"

using namespace display_test;

namespace {

constexpr int kSize = 160, kCx = 80, kCy = 80, kRadius = 30;

class IScissorsWindowTest : public tools_test::ToolWindowTest {
 protected:
  void SetUp() override {
    ToolWindowTest::SetUp();
    tools_select(ISCISSORS);
  }
  // A dark antialiased disc on a light ground, the window at 1:1.
  static QDisplay* open_disc(int off_x = 0, int off_y = 0) {
    KespImage* im = qimage_new(kSize + off_x, kSize + off_y, RGB);
    KespLayer* layer = layer_new(im, kSize, kSize, RGB_GIMAGE, "disc", 255, 0);
    KespDrawable* d = KESP_DRAWABLE(layer);
    d->offset_x = off_x;
    d->offset_y = off_y;
    Bytes row(size_t(kSize) * 3);
    PixelRegion pr;
    pixel_region_init(&pr, d->tiles, 0, 0, kSize, kSize, true);
    for (int y = 0; y < kSize; y++) {
      for (int x = 0; x < kSize; x++) {
        int inside = 0;
        for (int j = 0; j < 4; j++)
          for (int i = 0; i < 4; i++) {
            double px = x + (i + 0.5) / 4 - kCx, py = y + (j + 0.5) / 4 - kCy;
            inside += px * px + py * py < kRadius * kRadius;
          }
        for (int c = 0; c < 3; c++) row[size_t(x) * 3 + c] = guchar(220 - 190 * inside / 16);
      }
      pixel_region_set_row(&pr, 0, y, kSize, row.data());
    }
    kesp_image_add_layer(im, layer, -1);
    return open_window(im);
  }
  static IScissors* record() { return static_cast<IScissors*>(active_tool->private_); }
  static void screen(QDisplay* d, double ix, double iy, double* sx, double* sy) {
    qdisplay_transform_coords_f(d, ix, iy, sx, sy, TRUE);
  }
  // Press, a loose circle round the disc (drawable coordinates) as motions,
  // no release.
  static void draw_circle(QDisplay* d, double r, guint mods = 0, int steps = 120) {
    double sx, sy;
    screen(d, kCx + r, kCy, &sx, &sy);
    canvas_motion(d, sx, sy, mods);
    canvas_button(d, GDK_BUTTON_PRESS, 1, sx, sy, mods);
    for (int i = 1; i < steps; i++) {
      screen(d, kCx + r * cos(2 * M_PI * i / steps), kCy + r * sin(2 * M_PI * i / steps), &sx, &sy);
      canvas_motion(d, sx, sy, mods | GDK_BUTTON1_MASK);
    }
  }
  static void release(QDisplay* d, guint mods = 0) {
    canvas_button(d, GDK_BUTTON_RELEASE, 1, 10, 10, mods | GDK_BUTTON1_MASK);
  }
  static void click(QDisplay* d, int x, int y, guint mods = 0) {
    canvas_motion(d, x, y, mods);
    canvas_button(d, GDK_BUTTON_PRESS, 1, x, y, mods);
    canvas_button(d, GDK_BUTTON_RELEASE, 1, x, y, mods | GDK_BUTTON1_MASK);
  }
  // Pixels of the image's selection that differ from the disc at (cx, cy).
  static long disc_mismatch(KespImage* im, int cx, int cy) {
    KespChannel* mask = kesp_image_get_mask(im);
    long bad = 0;
    for (int y = 0; y < im->height; y++)
      for (int x = 0; x < im->width; x++) {
        bool in = hypot(x + 0.5 - cx, y + 0.5 - cy) < kRadius;
        bad += (channel_value(mask, x, y) > 127) != in;
      }
    return bad;
  }
  static long selected(KespImage* im) {
    KespChannel* mask = kesp_image_get_mask(im);
    long n = 0;
    for (int y = 0; y < im->height; y++)
      for (int x = 0; x < im->width; x++) n += channel_value(mask, x, y) > 127;
    return n;
  }
  // Every changed pixel is the inverse of before; how many changed.
  static long inverted_only(const Bytes& before, const Bytes& now, long* other) {
    long inverted = 0;
    *other = 0;
    for (size_t i = 0; i + 2 < before.size(); i += 3) {
      bool same = now[i] == before[i] && now[i + 1] == before[i + 1] && now[i + 2] == before[i + 2];
      bool inv = now[i] == 255 - before[i] && now[i + 1] == 255 - before[i + 1] &&
                 now[i + 2] == 255 - before[i + 2];
      inverted += !same && inv;
      *other += !same && !inv;
    }
    return inverted;
  }
  static void snapshot(QDisplay* d, const Bytes& px, const char* suffix) {
    const char* base = getenv("KESP_TOOLS_SNAPSHOT");
    if (!base) return;
    GdkPixbuf* pb = gdk_pixbuf_new_from_data(px.data(), GDK_COLORSPACE_RGB, FALSE, 8, d->disp_width,
                                             d->disp_height, d->disp_width * 3, nullptr, nullptr);
    gdk_pixbuf_save(pb, (std::string(base) + suffix).c_str(), "png", nullptr, nullptr);
    g_object_unref(pb);
  }
  static void sync() {
    gdk_display_sync(gdk_display_get_default());
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  // The first canvas event brings the selection outline (and the layer's
  // frame) up: the screen to compare with comes after it.
  static void settle(QDisplay* d) {
    canvas_motion(d, 1, 1, 0);
    settle_display(d);
    for (int i = 0; i < 20; i++) {
      sync();
      g_usleep(2000);
    }
  }
  static void close(QDisplay* d) {
    gtk_widget_destroy(d->shell);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
};

// The outline and then the curve invert exactly their pixels; once the
// click has made the selection (its outline paused) the canvas is as it
// was. The click replaces the selection with the disc.
TEST_F(IScissorsWindowTest, OutlineSnapsAndClickSelectsTheDisc) {
  QDisplay* d = open_disc();
  settle(d);
  Bytes before = read_canvas(d);
  draw_circle(d, 44);
  sync();
  EXPECT_EQ(record()->state, 0);
  EXPECT_GT(record()->num_segs, 100);
  Bytes outline = read_canvas(d);
  long other;
  EXPECT_GT(inverted_only(before, outline, &other), 150);
  EXPECT_EQ(other, 0);
  snapshot(d, outline, "-iscissors-outline.png");

  release(d);
  sync();
  ASSERT_EQ(record()->state, 1);
  EXPECT_EQ(active_tool->state, ACTIVE);
  EXPECT_EQ(iscissors_current_tool(), active_tool);
  Bytes curve = read_canvas(d);
  EXPECT_GT(inverted_only(before, curve, &other), 100);
  EXPECT_EQ(other, 0);
  snapshot(d, curve, "-iscissors-curve.png");
  // A pause and resume of the tool, as a redraw makes: no ghost.
  active_tool_control(TOOL_PAUSE, d);
  sync();
  EXPECT_EQ(read_canvas(d), before);
  active_tool_control(TOOL_RESUME, d);
  sync();
  EXPECT_EQ(read_canvas(d), curve);

  click(d, 5, 5);
  sync();
  EXPECT_EQ(record()->state, 0);
  EXPECT_EQ(active_tool->state, INACTIVE);
  // The curve is gone: with the new selection's outline hidden the canvas
  // is as it was.
  selection_outline_toggle(d->select);
  settle_display(d);
  EXPECT_EQ(read_canvas(d), before);
  EXPECT_LT(disc_mismatch(d->image, kCx, kCy), long(2 * M_PI * kRadius * 2));
  close(d);
}

// Shift adds, Control subtracts, both intersect; each on the selection a
// rectangle made.
TEST_F(IScissorsWindowTest, ModifiersCombineWithTheSelection) {
  struct Case {
    guint mods;
    long expected_min, expected_max;
  };
  const long disc = long(M_PI * kRadius * kRadius);
  const long rect = 20 * 20;  // (0, 0)–(20, 20): outside the disc
  const Case cases[] = {
      {GDK_SHIFT_MASK, disc + rect - 250, disc + rect + 250},
      {GDK_CONTROL_MASK, rect, rect},
      {GDK_SHIFT_MASK | GDK_CONTROL_MASK, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mods);
    QDisplay* d = open_disc();
    rect_select(d->image, 0, 0, 20, 20, REPLACE, FALSE, 0);
    draw_circle(d, 44);
    release(d);
    ASSERT_EQ(record()->state, 1);
    click(d, 150, 150, c.mods);
    const long n = selected(d->image);
    EXPECT_GE(n, c.expected_min);
    EXPECT_LE(n, c.expected_max);
    close(d);
  }
}

TEST_F(IScissorsWindowTest, OffsetLayerSelectsWhereItsDiscIs) {
  QDisplay* d = open_disc(25, 15);
  double sx, sy;
  screen(d, kCx, kCy, &sx, &sy);
  draw_circle(d, 44);
  release(d);
  ASSERT_EQ(record()->state, 1);
  click(d, 2, 2);
  EXPECT_LT(disc_mismatch(d->image, kCx + 25, kCy + 15), long(2 * M_PI * kRadius * 2));
  close(d);
}

// Button 3 at the release, and an outline of two segments, are dropped:
// nothing computed, the tool inactive, the canvas as before.
TEST_F(IScissorsWindowTest, ButtonThreeAndTinyOutlinesAreDropped) {
  QDisplay* d = open_disc();
  settle(d);
  Bytes before = read_canvas(d);
  draw_circle(d, 44);
  canvas_button(d, GDK_BUTTON_RELEASE, 1, 10, 10, GDK_BUTTON1_MASK | GDK_BUTTON3_MASK);
  sync();
  EXPECT_EQ(record()->state, 0);
  EXPECT_EQ(record()->curve.num_pts, 0);
  EXPECT_EQ(active_tool->state, INACTIVE);
  EXPECT_EQ(read_canvas(d), before);

  canvas_motion(d, 30, 30, 0);
  canvas_button(d, GDK_BUTTON_PRESS, 1, 30, 30, 0);
  canvas_motion(d, 60, 40, GDK_BUTTON1_MASK);
  canvas_button(d, GDK_BUTTON_RELEASE, 1, 60, 40, GDK_BUTTON1_MASK);
  sync();
  EXPECT_EQ(record()->state, 0);
  EXPECT_EQ(active_tool->state, INACTIVE);
  EXPECT_EQ(read_canvas(d), before);
  EXPECT_TRUE(qimage_mask_is_empty(d->image));
  close(d);
}

// A scribble that lands on one drawable pixel, zoomed in 4:1 and out 1:4,
// is dropped at once (its kink walks would otherwise never end).
TEST_F(IScissorsWindowTest, OnePixelScribbleIsDropped) {
  for (int scale : {0x0401, 0x0104}) {
    SCOPED_TRACE(scale);
    QDisplay* d = open_disc();
    d->scale = scale;
    d->offset_x = d->offset_y = 0;
    canvas_motion(d, 8, 8, 0);
    canvas_button(d, GDK_BUTTON_PRESS, 1, 8, 8, 0);
    const int step = scale == 0x0401 ? 1 : 0;
    for (int i = 0; i < 30; i++)
      canvas_motion(d, 8 + step * (i % 4), 8 + step * ((i / 4) % 4), GDK_BUTTON1_MASK);
    canvas_button(d, GDK_BUTTON_RELEASE, 1, 9, 9, GDK_BUTTON1_MASK);
    EXPECT_EQ(record()->state, 0);
    EXPECT_EQ(active_tool->state, INACTIVE);
    EXPECT_EQ(record()->curve.num_pts, 0);
    close(d);
  }
}

// At 16:1 a curve point far along the image lies 65632 screen pixels
// off: narrowed to 16 bits unclipped it would come back onto the canvas at
// x = 96. Only points on the canvas are drawn.
TEST_F(IScissorsWindowTest, DeepZoomCurveNotWrapped) {
  KespImage* im = qimage_new(4200, 80, RGB);
  KespLayer* layer = layer_new(im, 4200, 80, RGB_GIMAGE, "plain", 255, 0);
  kesp_drawable_fill(KESP_DRAWABLE(layer), 120, 120, 120, 255);
  kesp_image_add_layer(im, layer, -1);
  QDisplay* d = open_window(im);
  d->scale = 0x1001;
  d->offset_x = d->offset_y = 0;
  draw_circle(d, 1.5, 0, 40);  // round (80, 80) of the image: off this canvas
  canvas_button(d, GDK_BUTTON_RELEASE, 1, 10, 10, GDK_BUTTON1_MASK | GDK_BUTTON3_MASK);
  d->offset_x = d->offset_y = 0;
  qdisplay_expose_full(d);
  qdisplays_flush();
  settle(d);
  Bytes before = read_canvas(d);
  // The curve made by hand: four points far along, level with the view.
  IScissors* is = record();
  is->curve.num_pts = is->curve.max_pts = 4;
  is->curve.points = g_new0(IScissorsPoint, 4);
  const double x0 = (65536 + 96 + d->offset_x - d->disp_xoffset) / qdisplay_scale_x(d);
  const double y0 = (d->disp_height / 2 + d->offset_y - d->disp_yoffset) / qdisplay_scale_y(d);
  ASSERT_LT(x0 + 3, 4200);
  ASSERT_GE(y0, 0);
  ASSERT_LT(y0 + 3, 80);
  const double at[4][2] = {{x0, y0}, {x0 + 2, y0}, {x0 + 2, y0 + 2}, {x0, y0 + 2}};
  for (int i = 0; i < 4; i++) {
    is->curve.points[i].position[0] = at[i][0];
    is->curve.points[i].position[1] = at[i][1];
  }
  is->state = 1;
  active_tool->state = ACTIVE;
  active_tool->display = d;
  draw_core_start(is->core, d->canvas->window, active_tool);
  sync();
  EXPECT_EQ(read_canvas(d), before);
  draw_core_stop(is->core, active_tool);
  active_tool->state = INACTIVE;
  iscissors_reset(is);
  close(d);
}

// Alt starts a drag of the selection outline only; a plain press inside
// the selection cuts its pixels into a floating selection and drags them.
TEST_F(IScissorsWindowTest, AltDragsTheMaskAndAPressInsideFloats) {
  QDisplay* d = open_disc();
  rect_select(d->image, 40, 40, 30, 30, REPLACE, FALSE, 0);
  double sx, sy;
  screen(d, 50, 50, &sx, &sy);
  canvas_motion(d, sx, sy, GDK_MOD1_MASK);
  canvas_button(d, GDK_BUTTON_PRESS, 1, sx, sy, GDK_MOD1_MASK);
  EXPECT_TRUE(edit_select_active());
  EXPECT_EQ(record()->num_segs, 0);
  canvas_motion(d, sx + 10, sy, GDK_MOD1_MASK | GDK_BUTTON1_MASK);
  canvas_button(d, GDK_BUTTON_RELEASE, 1, sx + 10, sy, GDK_MOD1_MASK | GDK_BUTTON1_MASK);
  EXPECT_FALSE(edit_select_active());
  KespChannel* mask = kesp_image_get_mask(d->image);
  EXPECT_EQ(channel_value(mask, 45, 50), 0);
  EXPECT_EQ(channel_value(mask, 75, 50), 255);
  EXPECT_EQ(kesp_image_floating_sel(d->image), nullptr);

  screen(d, 65, 50, &sx, &sy);
  canvas_motion(d, sx, sy, 0);
  canvas_button(d, GDK_BUTTON_PRESS, 1, sx, sy, 0);
  EXPECT_TRUE(edit_select_active());
  canvas_motion(d, sx + 5, sy + 5, GDK_BUTTON1_MASK);
  canvas_motion(d, sx + 8, sy + 8, GDK_BUTTON1_MASK);
  canvas_button(d, GDK_BUTTON_RELEASE, 1, sx + 8, sy + 8, GDK_BUTTON1_MASK);
  EXPECT_FALSE(edit_select_active());
  EXPECT_NE(kesp_image_floating_sel(d->image), nullptr);
  close(d);
}

// The curve becomes a closed Bezier curve of 3 points per curve point,
// anchors at the curve's points; the scissors tool freed by selecting the
// Bezier tool is not touched afterwards (the sanitizers watch).
TEST_F(IScissorsWindowTest, ConvertToBezierCurve) {
  QDisplay* d = open_disc(10, 5);
  draw_circle(d, 44);
  release(d);
  ASSERT_EQ(record()->state, 1);
  const int n = record()->curve.num_pts;
  std::vector<double> anchors;
  for (int i = 0; i < n; i++) {
    const IScissorsPoint& p = record()->curve.points[(i - 2 + n) % n];
    anchors.push_back(p.position[0] + 10);
    anchors.push_back(p.position[1] + 5);
  }
  GtkWidget* button = nullptr;
  GtkWidget* page = tool_info[ISCISSORS].options->main_vbox;
  GList* kids = gtk_container_get_children(GTK_CONTAINER(page));
  for (GList* k = kids; k; k = k->next)
    if (GTK_IS_BUTTON(k->data) && !GTK_IS_TOGGLE_BUTTON(k->data)) button = GTK_WIDGET(k->data);
  g_list_free(kids);
  ASSERT_NE(button, nullptr);
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(button)), "Convert to Bezier Curve");
  gtk_button_clicked(GTK_BUTTON(button));
  sync();
  ASSERT_EQ(active_tool->type, BEZIER_SELECT);
  EXPECT_EQ(iscissors_current_tool(), nullptr);
  BezierSelect* bs = bezier_select_tool_curve();
  ASSERT_NE(bs, nullptr);
  EXPECT_EQ(bs->num_points, 3 * n);
  EXPECT_TRUE(bs->closed);
  BezierPoint* p = bs->points;
  for (int i = 0; i < 3 * n; i++, p = p->next) {
    ASSERT_EQ(p->type, i % 3 == 0 ? BEZ_ANCHOR : BEZ_CONTROL) << i;
    if (i % 3 == 0) {
      EXPECT_NEAR(p->x, anchors[size_t(2 * (i / 3))], 1e-9);
      EXPECT_NEAR(p->y, anchors[size_t(2 * (i / 3) + 1)], 1e-9);
    }
  }
  EXPECT_EQ(p, bs->points);
  // Its mask is the disc too.
  ASSERT_NE(bs->mask, nullptr);
  long bad = 0;
  for (int y = 0; y < d->image->height; y++)
    for (int x = 0; x < d->image->width; x++)
      bad += (channel_value(bs->mask, x, y) > 127) != (hypot(x + 0.5 - 90, y + 0.5 - 85) < kRadius);
  EXPECT_LT(bad, long(2 * M_PI * kRadius * 2));

  // Back to the scissors: with no curve the button says so and does nothing.
  tools_select(ISCISSORS);
  draw_circle(d, 44);
  release(d);
  ASSERT_EQ(record()->state, 1);
  record()->curve.num_pts = 3;
  log_.clear();
  gtk_button_clicked(GTK_BUTTON(button));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "Boundary contains < 4 points!"));
  EXPECT_EQ(active_tool->type, ISCISSORS);
  record()->curve.num_pts = n;
  close(d);
}

}  // namespace
