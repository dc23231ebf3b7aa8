// Rect and Ellipse Select on real image windows of the X server, driven by
// events synthesized at the toolkit level and handed to the canvas's own
// dispatcher: the masks the drags select, clicks and cancelling, the
// operation and cursor from the modifiers, the status texts, and the canvas
// during and after a drag read back from the screen.
#include <stdlib.h>

#include <string>

#include "bench/support/model_port.h"
#include "base/kespunit.h"
#include "bench/support/tool_ports.h"
#include "display/cursor_util.h"
#include "display/qdisplay_update.h"
#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/floating_sel.h"
#include "model/image_mask.h"
#include "model/kesp_image.h"
#include "model/model_ports.h"
#include "model/undo.h"
#include "tests/display/window_support.h"
#include "tests/support/tool_window.h"
#include "tools/draw_core.h"
#include "tools/edit_selection.h"
#include "tools/rect_select.h"
#include "tools/tool_options.h"
#include "tools/tools.h"

#ifdef KESP_HAVE_XTEST
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include "tests/support/x_input.h"
#endif

using namespace display_test;

namespace {

class SelectWindowTest : public tools_test::ToolWindowTest {
 protected:
  void SetUp() override {
    ToolWindowTest::SetUp();
    tools_select(RECT_SELECT);
    set_fixed(RECT_SELECT, false, 1, 1, UNIT_PIXEL);
    set_fixed(ELLIPSE_SELECT, false, 1, 1, UNIT_PIXEL);
  }

  QDisplay* open(int w = 120, int h = 90) {
    KespImage* im = patterned_image(w, h);
    return open_window(im);
  }
  static SelectionOptions* options(int type) {
    return reinterpret_cast<SelectionOptions*>(tool_info[type].options);
  }
  static void set_fixed(int type, bool on, double w, double h, int unit) {
    if (!tool_info[type].options) return;
    SelectionOptions* o = options(type);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->fixed_size_w), on);
    gtk_adjustment_set_value(GTK_ADJUSTMENT(o->fixed_width_w), w);
    gtk_adjustment_set_value(GTK_ADJUSTMENT(o->fixed_height_w), h);
    o->fixed_unit = unit;
  }

  // Hover (the cursor update picks the operation from press_mods), press,
  // drag with mods held, release.
  static void drag(QDisplay* d, int x0, int y0, int x1, int y1, guint mods = 0,
                   guint press_mods = 0) {
    canvas_motion(d, x0, y0, press_mods);
    canvas_button(d, GDK_BUTTON_PRESS, 1, x0, y0, press_mods);
    canvas_motion(d, (x0 + x1) / 2, (y0 + y1) / 2, mods | GDK_BUTTON1_MASK);
    canvas_motion(d, x1, y1, mods | GDK_BUTTON1_MASK);
    canvas_button(d, GDK_BUTTON_RELEASE, 1, x1, y1, mods | GDK_BUTTON1_MASK);
  }
  static void image_point(QDisplay* d, int sx, int sy, int* x, int* y) {
    qdisplay_untransform_coords(d, sx, sy, x, y, TRUE, FALSE);
  }
  // How far the mask differs from the rectangle [x, x+w) × [y, y+h).
  static int mask_differs(KespImage* im, int x, int y, int w, int h) {
    KespChannel* mask = kesp_image_get_mask(im);
    int wrong = 0;
    for (int j = 0; j < im->height; j++)
      for (int i = 0; i < im->width; i++) {
        bool in = i >= x && i < x + w && j >= y && j < y + h;
        wrong += channel_value(mask, i, j) != (in ? 255 : 0);
      }
    return wrong;
  }
  static RectSelect* record() { return static_cast<RectSelect*>(active_tool->private_); }
  static std::string status(QDisplay* d) {
    GtkStatusbar* sb = GTK_STATUSBAR(d->statusbar);
    return gtk_label_get_text(GTK_LABEL(sb->label));
  }
};

TEST_F(SelectWindowTest, DragUpLeftSelectsTheSameAsDownRight) {
  QDisplay* d = open();
  int x0, y0, x1, y1;
  image_point(d, 30, 20, &x0, &y0);
  image_point(d, 70, 55, &x1, &y1);
  drag(d, 70, 55, 30, 20);
  EXPECT_EQ(mask_differs(d->image, x0, y0, x1 - x0, y1 - y0), 0);
  EXPECT_EQ(active_tool->state, INACTIVE);
  run_pending();
  EXPECT_FALSE(gdk_pointer_is_grabbed());
  qimage_mask_clear(d->image);
  drag(d, 30, 20, 70, 55);
  EXPECT_EQ(mask_differs(d->image, x0, y0, x1 - x0, y1 - y0), 0);
  // One undo step each: the clear and the drag.
  ASSERT_TRUE(undo_pop(d->image));
  EXPECT_EQ(mask_differs(d->image, 0, 0, 0, 0), 0);
}

TEST_F(SelectWindowTest, GeometryTable) {
  QDisplay* d = open(300, 200);
  struct Case {
    const char* what;
    bool fixed;
    double fw, fh;
    int unit;
    int dx, dy;  // pointer motion from the press
    guint mods;
    int x, y, w, h;  // expected, relative to the press point
  } cases[] = {
      {"plain", false, 1, 1, UNIT_PIXEL, 20, 8, 0, 0, 0, 20, 8},
      {"Control: centred, odd", false, 1, 1, UNIT_PIXEL, 10, 5, GDK_CONTROL_MASK, -10, -5, 21, 11},
      {"Shift: a square", false, 1, 1, UNIT_PIXEL, 20, 8, GDK_SHIFT_MASK, 0, 0, 20, 20},
      {"Shift: a square up-left", false, 1, 1, UNIT_PIXEL, -6, -15, GDK_SHIFT_MASK, -15, -15, 15, 15},
      {"fixed size", true, 50, 30, UNIT_PIXEL, 5, 5, 0, 0, 0, 50, 30},
      {"fixed size flips past the press", true, 50, 30, UNIT_PIXEL, -5, -5, 0, -50, -30, 50, 30},
      {"fixed size, Control centres", true, 50, 30, UNIT_PIXEL, 5, 5, GDK_CONTROL_MASK, -25, -15, 50, 30},
      {"aspect ratio", true, 50, 30, UNIT_PIXEL, 20, 5, GDK_SHIFT_MASK, 0, 0, 20, 12},
      {"aspect ratio, tall", true, 50, 30, UNIT_PIXEL, 4, 18, GDK_SHIFT_MASK, 0, 0, 30, 18},
      {"percent 10 of 300 × 200", true, 10, 10, UNIT_PERCENT, 5, 5, 0, 0, 0, 30, 20},
      {"a size of 0 becomes 1", true, 0, 0, UNIT_PIXEL, 5, 5, 0, 0, 0, 1, 1},
  };
  int px = 120, py = 90;
  int ix, iy;
  image_point(d, px, py, &ix, &iy);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_fixed(RECT_SELECT, c.fixed, c.fw, c.fh, c.unit);
    qimage_mask_clear(d->image);
    drag(d, px, py, px + c.dx, py + c.dy, c.mods);
    EXPECT_EQ(mask_differs(d->image, ix + c.x, iy + c.y, c.w, c.h), 0);
  }
}

TEST_F(SelectWindowTest, ClickClearsAndButtonThreeCancels) {
  QDisplay* d = open();
  rect_select(d->image, 10, 10, 20, 20, REPLACE, FALSE, 0);
  // Button 3 held at the release: nothing changes.
  canvas_motion(d, 50, 50, 0);
  canvas_button(d, GDK_BUTTON_PRESS, 1, 50, 50, 0);
  canvas_motion(d, 80, 70, GDK_BUTTON1_MASK);
  canvas_button(d, GDK_BUTTON_RELEASE, 1, 80, 70, GDK_BUTTON1_MASK | GDK_BUTTON3_MASK);
  EXPECT_EQ(mask_differs(d->image, 10, 10, 20, 20), 0);
  EXPECT_EQ(active_tool->state, INACTIVE);
  // A click outside the selection empties it, with undo.
  canvas_motion(d, 100, 80, 0);
  canvas_button(d, GDK_BUTTON_PRESS, 1, 100, 80, 0);
  canvas_button(d, GDK_BUTTON_RELEASE, 1, 100, 80, GDK_BUTTON1_MASK);
  EXPECT_EQ(mask_differs(d->image, 0, 0, 0, 0), 0);
  ASSERT_TRUE(undo_pop(d->image));
  EXPECT_EQ(mask_differs(d->image, 10, 10, 20, 20), 0);
}

TEST_F(SelectWindowTest, OperationAndCursorFromTheModifiers) {
  QDisplay* d = open();
  rect_select(d->image, 0, 0, 20, 20, REPLACE, FALSE, 0);
  int sx, sy;  // a selected pixel on the screen
  qdisplay_transform_coords(d, 5, 5, &sx, &sy, FALSE);
  int ux, uy;  // an unselected one
  qdisplay_transform_coords(d, 60, 60, &ux, &uy, FALSE);
  const struct {
    const char* what;
    bool selected;
    guint mods;
    int op, cursor;
  } cases[] = {
      {"none", false, 0, REPLACE, GDK_TCROSS},
      {"Shift", false, GDK_SHIFT_MASK, ADD, 156},
      {"Control", false, GDK_CONTROL_MASK, SUB, 157},
      {"Shift and Control", false, GDK_SHIFT_MASK | GDK_CONTROL_MASK, INTERSECT, 158},
      {"Alt", false, GDK_MOD1_MASK, SELECTION_MOVE_MASK, GDK_DIAMOND_CROSS},
      {"Alt over a selected pixel", true, GDK_MOD1_MASK, SELECTION_MOVE_MASK, GDK_DIAMOND_CROSS},
      {"a selected pixel", true, 0, SELECTION_MOVE, GDK_FLEUR},
      {"Shift over a selected pixel", true, GDK_SHIFT_MASK, ADD, 156},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    canvas_motion(d, c.selected ? sx : ux, c.selected ? sy : uy, c.mods);
    EXPECT_EQ(record()->op, c.op);
    EXPECT_EQ(d->current_cursor, c.cursor);
  }
  // A press with a moving operation hands over to the edit-selection drag,
  // whose release without a move clears the selection.
  canvas_motion(d, sx, sy, 0);
  canvas_button(d, GDK_BUTTON_PRESS, 1, sx, sy, 0);
  EXPECT_EQ(active_tool->state, ACTIVE);
  EXPECT_EQ(active_tool->motion_func, edit_select_motion);
  EXPECT_EQ(mask_differs(d->image, 0, 0, 20, 20), 0);
  canvas_button(d, GDK_BUTTON_RELEASE, 1, sx, sy, GDK_BUTTON1_MASK);
  EXPECT_EQ(active_tool->state, INACTIVE);
  EXPECT_EQ(active_tool->motion_func, rect_select_motion);
  run_pending();
  EXPECT_FALSE(gdk_pointer_is_grabbed());
  EXPECT_EQ(mask_differs(d->image, 0, 0, 0, 0), 0);
  // The operation does not change while a drag is under way.
  canvas_motion(d, ux, uy, 0);
  canvas_button(d, GDK_BUTTON_PRESS, 1, ux, uy, 0);
  canvas_motion(d, ux + 5, uy + 5, GDK_SHIFT_MASK | GDK_BUTTON1_MASK);
  EXPECT_EQ(record()->op, REPLACE);
  canvas_button(d, GDK_BUTTON_RELEASE, 1, ux + 5, uy + 5, GDK_BUTTON1_MASK);
}

// Over a floating selection every press moves it, Alt included; a click
// whose operation was chosen before the selection floated anchors it.
TEST_F(SelectWindowTest, FloatingSelection) {
  QDisplay* d = open();
  canvas_motion(d, 50, 40, 0);
  EXPECT_EQ(record()->op, REPLACE);
  KespLayer* fs = layer_new(d->image, 10, 10, RGBA_GIMAGE, "float", 255, 0);
  floating_sel_attach(fs, kesp_image_active_drawable(d->image));
  ASSERT_EQ(kesp_image_floating_sel(d->image), fs);
  canvas_button(d, GDK_BUTTON_PRESS, 1, 50, 40, 0);
  canvas_button(d, GDK_BUTTON_RELEASE, 1, 50, 40, GDK_BUTTON1_MASK);
  EXPECT_EQ(kesp_image_floating_sel(d->image), nullptr);

  fs = layer_new(d->image, 10, 10, RGBA_GIMAGE, "float", 255, 0);
  floating_sel_attach(fs, kesp_image_active_drawable(d->image));
  for (guint mods : {0u, guint(GDK_MOD1_MASK), guint(GDK_SHIFT_MASK), guint(GDK_CONTROL_MASK)}) {
    canvas_motion(d, 60, 50, mods);
    EXPECT_EQ(record()->op, SELECTION_MOVE) << mods;
    EXPECT_EQ(d->current_cursor, GDK_FLEUR) << mods;
  }
}

TEST_F(SelectWindowTest, StatusIsPushedAndPopped) {
  QDisplay* d = open();
  std::string before = status(d);
  const struct {
    guint mods;
    const char* text;
  } cases[] = {{0, "Selection: REPLACE"},
               {GDK_SHIFT_MASK, "Selection: ADD"},
               {GDK_CONTROL_MASK, "Selection: SUBTRACT"},
               {GDK_SHIFT_MASK | GDK_CONTROL_MASK, "Selection: INTERSECT"}};
  for (auto c : cases) {
    canvas_motion(d, 40, 40, c.mods);
    canvas_button(d, GDK_BUTTON_PRESS, 1, 40, 40, c.mods);
    EXPECT_EQ(status(d), c.text);
    canvas_motion(d, 57, 49, GDK_BUTTON1_MASK);
    EXPECT_EQ(status(d), "Selection: 17 x 9");
    canvas_button(d, GDK_BUTTON_RELEASE, 1, 57, 49, GDK_BUTTON1_MASK);
    EXPECT_EQ(status(d), before);
  }
}

// During a drag exactly the outline's pixels are inverted; afterwards, and
// after any pause and resume, the canvas is as it was.
TEST_F(SelectWindowTest, OutlineInvertsExactlyAndErasesExactly) {
  for (int type : {RECT_SELECT, ELLIPSE_SELECT}) {
    SCOPED_TRACE(type == RECT_SELECT ? "rect" : "ellipse");
    QDisplay* d = open();
    hide_outline(d);  // the layer's box is not the tool's outline
    tools_select(type);
    Bytes before = read_canvas(d);
    canvas_motion(d, 20, 15, 0);
    canvas_button(d, GDK_BUTTON_PRESS, 1, 20, 15, 0);
    canvas_motion(d, 75, 60, GDK_BUTTON1_MASK);
    gdk_display_sync(gdk_display_get_default());
    Bytes during = read_canvas(d);
    int w = d->disp_width;
    int x1, y1, x2, y2;
    qdisplay_transform_coords(d, record()->x, record()->y, &x1, &y1, FALSE);
    qdisplay_transform_coords(d, record()->x + record()->w, record()->y + record()->h, &x2, &y2, FALSE);
    int inverted = 0, other = 0, outside_box = 0;
    for (int y = 0; y < d->disp_height; y++)
      for (int x = 0; x < w; x++) {
        size_t i = (size_t(y) * w + x) * 3;
        bool same = during[i] == before[i] && during[i + 1] == before[i + 1] && during[i + 2] == before[i + 2];
        bool inv = during[i] == 255 - before[i] && during[i + 1] == 255 - before[i + 1] &&
                   during[i + 2] == 255 - before[i + 2];
        bool on_rect = ((x == x1 || x == x2) && y >= y1 && y <= y2) || ((y == y1 || y == y2) && x >= x1 && x <= x2);
        if (type == RECT_SELECT) {
          if (on_rect ? !inv : !same) other++;
          inverted += on_rect;
        } else {
          if (!same && !inv) other++;
          if (inv) inverted++;
          if (!same && (x < x1 || x > x2 || y < y1 || y > y2)) outside_box++;
        }
      }
    EXPECT_EQ(other, 0);
    EXPECT_GT(inverted, 100);
    EXPECT_EQ(outside_box, 0);
    if (getenv("KESP_TOOLS_SNAPSHOT")) {
      GdkPixbuf* pb = gdk_pixbuf_new_from_data(during.data(), GDK_COLORSPACE_RGB, FALSE, 8, w,
                                               d->disp_height, w * 3, nullptr, nullptr);
      std::string name = std::string(getenv("KESP_TOOLS_SNAPSHOT")) +
                         (type == RECT_SELECT ? "-rect.png" : "-ellipse.png");
      gdk_pixbuf_save(pb, name.c_str(), "png", nullptr, nullptr);
      g_object_unref(pb);
    }
    // A pause and resume through the control, then a redraw of the whole
    // canvas (which pauses the tool around it): the outline is back as it
    // was, no ghost.
    active_tool_control(TOOL_PAUSE, d);
    gdk_display_sync(gdk_display_get_default());
    EXPECT_EQ(read_canvas(d), before);
    active_tool_control(TOOL_RESUME, d);
    EXPECT_EQ(read_canvas(d), during);
    qdisplay_expose_full(d);
    qdisplays_flush();
    settle_display(d);
    EXPECT_EQ(read_canvas(d), during);
    canvas_button(d, GDK_BUTTON_RELEASE, 1, 75, 60, GDK_BUTTON1_MASK | GDK_BUTTON3_MASK);
    gdk_display_sync(gdk_display_get_default());
    EXPECT_EQ(read_canvas(d), before);
    gtk_widget_destroy(d->shell);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
}

// Closing the window the tool drags on halts it; a halt for another window
// leaves the drag and its outline alone.
TEST_F(SelectWindowTest, HaltForAnotherWindowLeavesTheDrag) {
  QDisplay* a = open();
  QDisplay* b = open();
  // Side by side: there is no window manager to place them.
  gtk_window_move(GTK_WINDOW(b->shell), 500, 0);
  settle_display(b);
  settle_display(a);
  Bytes before = read_canvas(a);
  canvas_motion(a, 20, 15, 0);
  canvas_button(a, GDK_BUTTON_PRESS, 1, 20, 15, 0);
  canvas_motion(a, 60, 50, GDK_BUTTON1_MASK);
  Bytes during = read_canvas(a);
  gtk_widget_destroy(b->shell);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(active_tool->state, ACTIVE);
  EXPECT_EQ(active_tool->display, a);
  // The next pause on its own display still erases the outline.
  active_tool_control(TOOL_PAUSE, a);
  EXPECT_EQ(read_canvas(a), before);
  active_tool_control(TOOL_RESUME, a);
  EXPECT_EQ(read_canvas(a), during);
  gtk_widget_destroy(a->shell);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(active_tool->state, INACTIVE);
  EXPECT_EQ(active_tool->display, nullptr);
  EXPECT_EQ(record()->core->draw_state, DRAW_OFF);
  gdk_pointer_ungrab(GDK_CURRENT_TIME);
}

#ifdef KESP_HAVE_XTEST
// Events the server makes: a real pointer grab, motion hints answered by
// asking the pointer, and the modifier state of a key really held.
TEST_F(SelectWindowTest, ServerEventsDragWithTheGrabAndHeldKeys) {
  QDisplay* d = open();
  auto move = [&](int cx, int cy) {
    x_input::move_pointer(d->canvas->window, cx, cy);
    run_pending();
  };
  auto press = [&](bool down) {
    x_input::button(1, down);
    run_pending();
  };
  auto key = [&](KeySym sym, bool down) {
    x_input::key(sym, down);
    run_pending();
  };
  int x0, y0, x1, y1;
  image_point(d, 30, 20, &x0, &y0);
  image_point(d, 70, 55, &x1, &y1);
  move(70, 55);
  EXPECT_EQ(d->current_cursor, GDK_TCROSS);
  press(true);
  EXPECT_EQ(active_tool->state, ACTIVE);
  EXPECT_TRUE(gdk_pointer_is_grabbed());
  move(50, 40);
  move(30, 20);
  press(false);
  EXPECT_FALSE(gdk_pointer_is_grabbed());
  EXPECT_EQ(mask_differs(d->image, x0, y0, x1 - x0, y1 - y0), 0);

  // Control held on the keyboard while dragging: centred on the press.
  qimage_mask_clear(d->image);
  int cx, cy;
  image_point(d, 60, 45, &cx, &cy);
  move(60, 45);
  press(true);
  key(XK_Control_L, true);
  move(65, 47);
  move(70, 50);
  press(false);
  key(XK_Control_L, false);
  EXPECT_EQ(mask_differs(d->image, cx - 10, cy - 5, 21, 11), 0);

  // Shift held before hovering adds.
  key(XK_Shift_L, true);
  move(90, 70);
  EXPECT_EQ(d->current_cursor, 156);
  EXPECT_EQ(record()->op, ADD);
  key(XK_Shift_L, false);
  move(91, 70);
  EXPECT_EQ(record()->op, REPLACE);
}
#endif

}  // namespace
