// The Crop & Resize tool on real image windows: dragging within or beyond
// the image, the handles, the Control and Alt flips while held, the arrow
// keys, typed origin and size, "From Selection", "Automatic", crops and
// resizes by click and by the window's buttons, the outline erased exactly.
#include "tests/tools/transform_window_support.h"

#include <gdk/gdkkeysyms.h>

#include "model/guides.h"
#include "bench/support/gui_events.h"
#include "display/selection_outline.h"
#include "tools/crop.h"
#include "tools/rect_select.h"
#include "widgets/size_entry.h"

using namespace transform_test;

namespace {

class CropWindow : public TransformWindowTest {
 protected:
  void SetUp() override {
    TransformWindowTest::SetUp();
    tools_select(CROP);
  }
  void TearDown() override {
    tool_options_dialog_reset();
    TransformWindowTest::TearDown();
  }
  static Crop* crop() { return static_cast<Crop*>(active_tool->private_); }
  static CropOptions* o() { return crop_options(); }
  // A drag between two image points, released with release_state.
  static void drag(QDisplay* d, double x1, double y1, double x2, double y2, guint state = 0,
                   guint release_state = 0) {
    int sx, sy;
    screen(d, x1, y1, &sx, &sy);
    canvas_button(d, GDK_BUTTON_PRESS, 1, sx, sy, state);
    screen(d, (x1 + x2) / 2, (y1 + y2) / 2, &sx, &sy);
    canvas_motion(d, sx, sy, state | GDK_BUTTON1_MASK);
    screen(d, x2, y2, &sx, &sy);
    canvas_motion(d, sx, sy, state | GDK_BUTTON1_MASK);
    canvas_button(d, GDK_BUTTON_RELEASE, 1, sx, sy, release_state | state | GDK_BUTTON1_MASK);
  }
  static void press_button(const char* label) {
    GtkWidget* b = crop_info_button(label);
    ASSERT_NE(b, nullptr) << label;
    gtk_button_clicked(GTK_BUTTON(b));
  }
  // A new rectangle, whatever is shown.
  static void fresh(QDisplay* d, double x1, double y1, double x2, double y2) {
    if (active_tool->state == ACTIVE) press_button("Close");
    drag(d, x1, y1, x2, y2);
  }
  static void expect_rect(int x1, int y1, int x2, int y2) {
    EXPECT_EQ(crop()->rect_x1, x1);
    EXPECT_EQ(crop()->rect_y1, y1);
    EXPECT_EQ(crop()->rect_x2, x2);
    EXPECT_EQ(crop()->rect_y2, y2);
  }
  static void key(QDisplay* d, GdkEventType type, guint keyval, guint state) {
    canvas_send(d, gui_events::key_event(type, d->canvas->window, keyval, state));
  }
  static void type(int entry, int field, double value) {
    KespSizeEntry* gse = KESP_SIZE_ENTRY(crop_info_entry(entry));
    auto* f = static_cast<KespSizeEntryField*>(g_slist_nth_data(gse->fields, guint(field)));
    gtk_adjustment_set_value(GTK_ADJUSTMENT(f->value_adjustment), value);
  }
  // The active tool's serial number: a tool made again after the old one
  // was freed may sit at the old one's address.
  static int tool_id() { return active_tool->id; }
};

TEST_F(CropWindow, DraggingStaysOnTheImageUnlessEnlargingIsAllowed) {
  QDisplay* d = open(120, 90);
  drag(d, 100, 70, 150, 130);
  EXPECT_EQ(active_tool->state, ACTIVE);
  expect_rect(100, 70, 120, 90);
  ASSERT_NE(crop_info_dialog(), nullptr);
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(crop_info_dialog()->shell));
  // Backwards from the press: the rectangle is normalised.
  fresh(d, 60, 50, 10, 20);
  expect_rect(10, 20, 60, 50);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o()->allow_enlarge_w), TRUE);
  fresh(d, 100, 70, 150, 130);
  expect_rect(100, 70, 150, 130);
  // "Resize" then enlarges the canvas, keeping the tool.
  fresh(d, 0, 0, 150, 130);
  const int tool = tool_id();
  press_button("Resize");
  EXPECT_EQ(d->image->width, 150);
  EXPECT_EQ(d->image->height, 130);
  EXPECT_EQ(layer_of(d->image)->width, 120);
  EXPECT_EQ(tool_id(), tool);
  EXPECT_EQ(active_tool->state, INACTIVE);
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(crop_info_dialog()->shell));
  ASSERT_TRUE(undo_pop(d->image));
  EXPECT_EQ(d->image->width, 120);
}

TEST_F(CropWindow, HandlesAreHitInOrderAndShrinkWithTheRectangle) {
  QDisplay* d = open(120, 90);
  fresh(d, 20, 20, 80, 60);
  Crop* c = crop();
  EXPECT_EQ(c->handle_w, 10);
  EXPECT_EQ(c->handle_h, 10);
  const int x1 = c->screen_x1, y1 = c->screen_y1, x2 = c->screen_x2, y2 = c->screen_y2;
  const struct {
    const char* what;
    int x, y, function, cursor;
  } cases[] = {
      {"top-left handle", x1 + 3, y1 + 10, CROP_RESIZING_TOP_LEFT, GDK_TOP_LEFT_CORNER},
      {"bottom-right handle", x2, y2 - 10, CROP_RESIZING_BOTTOM_RIGHT, GDK_BOTTOM_RIGHT_CORNER},
      {"bottom-left handle", x1 + 10, y2, CROP_MOVING, GDK_FLEUR},
      {"top-right handle", x2 - 2, y1 + 2, CROP_MOVING, GDK_FLEUR},
      {"inside", x1 + 30, y1 + 20, CROP_APPLY, GDK_ICON},
      {"on the edge between handles", x1 + 30, y1, CROP_CREATING, GDK_CROSS},
      {"outside", x2 + 5, y2 + 5, CROP_CREATING, GDK_CROSS},
  };
  for (auto t : cases) {
    SCOPED_TRACE(t.what);
    canvas_motion(d, t.x, t.y, 0);
    EXPECT_EQ(d->current_cursor, t.cursor);
    canvas_button(d, GDK_BUTTON_PRESS, 1, t.x, t.y, 0);
    EXPECT_EQ(crop()->function, t.function);
    // Right button held: nothing happens at the release.
    canvas_button(d, GDK_BUTTON_RELEASE, 1, t.x, t.y, GDK_BUTTON1_MASK | GDK_BUTTON3_MASK);
    if (t.function != CROP_CREATING) expect_rect(20, 20, 80, 60);
    fresh(d, 20, 20, 80, 60);
  }
  EXPECT_EQ(d->image->width, 120);
  // Resize shows its own cursor inside.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o()->type_w[1]), TRUE);
  canvas_motion(d, x1 + 30, y1 + 20, 0);
  EXPECT_EQ(d->current_cursor, GDK_SIZING);
  // A rectangle 6 pixels wide has 6-pixel handles.
  fresh(d, 20, 20, 26, 60);
  EXPECT_EQ(crop()->handle_w, 6);
  EXPECT_EQ(crop()->handle_h, 10);
  // Dragging the handles: corner 1 and corner 2 move, the handle in
  // between moves the whole rectangle.
  fresh(d, 20, 20, 80, 60);
  drag(d, 22, 22, 12, 32);
  expect_rect(10, 30, 80, 60);
  drag(d, 79, 59, 99, 69);
  expect_rect(10, 30, 100, 70);
  drag(d, 11, 69, 1, 74);  // bottom-left: moves, held within the image
  expect_rect(0, 35, 90, 75);
  drag(d, 1, 69, -21, 99);
  expect_rect(0, 50, 90, 90);
}

TEST_F(CropWindow, ControlAndAltFlipTheOptionsWhileHeld) {
  QDisplay* d = open(120, 90);
  drag(d, 20, 20, 80, 60);
  key(d, GDK_KEY_PRESS, GDK_Control_L, 0);
  EXPECT_EQ(o()->crop_type, 1);
  key(d, GDK_KEY_RELEASE, GDK_Control_L, GDK_CONTROL_MASK);
  EXPECT_EQ(o()->crop_type, 0);
  key(d, GDK_KEY_PRESS, GDK_Alt_R, 0);
  EXPECT_TRUE(o()->allow_enlarge);
  key(d, GDK_KEY_RELEASE, GDK_Alt_R, GDK_MOD1_MASK);
  EXPECT_FALSE(o()->allow_enlarge);
  key(d, GDK_KEY_PRESS, GDK_Shift_L, 0);
  EXPECT_EQ(o()->crop_type, 0);
  EXPECT_FALSE(o()->allow_enlarge);
}

TEST_F(CropWindow, ArrowKeysMoveAndResizeByOneAndTwentyFive) {
  QDisplay* d = open(120, 90);
  drag(d, 20, 20, 80, 60);
  const struct {
    guint key, state;
    int x1, y1, x2, y2;
  } steps[] = {
      {GDK_Right, 0, 21, 20, 81, 60},
      {GDK_Down, GDK_SHIFT_MASK, 21, 45, 81, 85},
      {GDK_Down, GDK_SHIFT_MASK, 21, 50, 81, 90},  // held by the image
      {GDK_Left, GDK_CONTROL_MASK, 21, 50, 80, 90},
      {GDK_Left, GDK_CONTROL_MASK | GDK_SHIFT_MASK, 21, 50, 55, 90},
      {GDK_Up, GDK_SHIFT_MASK, 21, 25, 55, 65},
      {GDK_Left, GDK_SHIFT_MASK, 0, 25, 34, 65},
  };
  for (auto s : steps) {
    canvas_key(d, s.key, s.state);
    expect_rect(s.x1, s.y1, s.x2, s.y2);
  }
}

TEST_F(CropWindow, TypedOriginAndSizeKeepAtLeastOnePixel) {
  QDisplay* d = open(120, 90);
  drag(d, 20, 20, 80, 60);
  type(0, 0, 5);
  type(0, 1, 7);
  expect_rect(5, 7, 65, 47);
  type(1, 0, 30);
  type(1, 1, 10);
  expect_rect(5, 7, 35, 17);
  type(1, 0, -40);
  type(1, 1, 0);
  expect_rect(5, 7, 6, 8);
  save_window(crop_info_dialog()->shell, "crop_information.png");
  // The crop of the smallest rectangle is one pixel.
  const int tool = tool_id();
  press_button("Crop");
  EXPECT_EQ(d->image->width, 1);
  EXPECT_EQ(d->image->height, 1);
  EXPECT_EQ(tool_id(), tool);
}

TEST_F(CropWindow, FromSelectionAndAutomatic) {
  KespImage* im = qimage_new(100, 80, RGB);
  KespLayer* bg = layer_new(im, 100, 80, RGB_GIMAGE, "bg", 255, 0);
  kesp_drawable_fill(KESP_DRAWABLE(bg), 250, 250, 250, 255);
  pixel_access::fill_rect(KESP_DRAWABLE(bg)->tiles, 30, 20, 25, 15, Bytes{10, 60, 90});
  kesp_image_add_layer(im, bg, -1);
  QDisplay* d = open(im);
  drag(d, 5, 5, 10, 10);
  press_button("Automatic");
  expect_rect(30, 20, 55, 35);

  // An empty selection gives the whole image, a selection its bounds.
  press_button("From Selection");
  expect_rect(0, 0, 100, 80);
  rect_select(im, 12, 14, 20, 30, REPLACE, FALSE, 0);
  press_button("From Selection");
  expect_rect(12, 14, 32, 44);
  // With "Current layer only" the layer's transparent corners count.
  KespLayer* top = layer_new(im, 40, 30, RGBA_GIMAGE, "top", 255, 0);
  pixel_access::fill_rect(KESP_DRAWABLE(top)->tiles, 5, 6, 3, 2, Bytes{1, 2, 3, 255});
  KESP_DRAWABLE(top)->offset_x = 50;
  KESP_DRAWABLE(top)->offset_y = 40;
  kesp_image_add_layer(im, top, -1);
  // A new layer re-initialises the tool: a new rectangle on the new tool.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o()->layer_only_w), TRUE);
  fresh(d, 5, 5, 10, 10);
  press_button("Automatic");
  expect_rect(55, 46, 58, 48);
}

TEST_F(CropWindow, AClickInsideCropsLeavingTheToolAliveAndOneUndoRestores) {
  QDisplay* d = open(120, 90);
  KespImage* im = d->image;
  kesp_image_add_hguide(im)->position = 50;
  kesp_image_add_vguide(im)->position = 10;
  const Bytes before = pixels(layer_of(im));
  drag(d, 20, 30, 80, 70);
  int tool = tool_id();
  click(d, 50, 50);
  EXPECT_EQ(tool_id(), tool);
  EXPECT_EQ(active_tool->state, INACTIVE);
  EXPECT_EQ(im->width, 60);
  EXPECT_EQ(im->height, 40);
  KespDrawable* l = layer_of(im);
  EXPECT_EQ(l->width, 60);
  EXPECT_EQ(l->offset_x, 0);
  EXPECT_EQ(pixel_access::read_pixel(l->tiles, 0, 0),
            Bytes(before.begin() + (30 * 120 + 20) * 4, before.begin() + (30 * 120 + 21) * 4));
  auto* hg = static_cast<KespGuide*>(g_list_nth_data(im->guides, 1));
  auto* vg = static_cast<KespGuide*>(g_list_nth_data(im->guides, 0));
  EXPECT_EQ(hg->position, 20);
  EXPECT_EQ(vg->position, -1);
  run_pending();
  ASSERT_TRUE(undo_pop(im));
  EXPECT_EQ(im->width, 120);
  EXPECT_TRUE(pixels(layer_of(im)) == before);
  EXPECT_EQ(hg->position, 50);
  EXPECT_EQ(vg->position, 10);
  // The next rectangle starts afresh on the same tool; "Crop" by button.
  fresh(d, 10, 10, 40, 30);
  tool = tool_id();
  press_button("Crop");
  EXPECT_EQ(tool_id(), tool);
  EXPECT_EQ(im->width, 30);
  ASSERT_TRUE(undo_pop(im));
}

TEST_F(CropWindow, TheOutlineErasesExactlyAndTheWindowsLookRight) {
  QDisplay* d = open(160, 120);
  // The layer's box, drawn opaque after every redraw, would be inverted
  // where the frame crosses it.
  hide_outline(d);
  const Bytes before = read_canvas(d);
  drag(d, 30, 20, 110, 90);
  // The information window goes where it covers no canvas.
  ASSERT_NE(crop_info_dialog(), nullptr);
  int ox, oy;
  gdk_window_get_origin(d->canvas->window, &ox, &oy);
  gtk_window_move(GTK_WINDOW(crop_info_dialog()->shell), ox > 500 ? ox - 450 : ox + 300, oy);
  settle_display(d);
  run_pending();
  const Bytes framed = read_canvas(d);
  save_window(gtk_widget_get_toplevel(d->canvas), "crop_frame.png");
  expect_pause_erases(d, before, framed);
  press_button("Close");
  run_pending();
  EXPECT_EQ(active_tool->state, INACTIVE);
  EXPECT_TRUE(read_canvas(d) == before);
  tool_options_dialog_show();
  save_window(tool_options_shell_widget(), "crop_options.png");
  gtk_widget_hide(tool_options_shell_widget());  // it would cover later windows
}

}  // namespace
