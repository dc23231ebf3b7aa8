// The Flip tool on real image windows: a click mirrors the layer in place
// or the selection as a floating selection, one undo restores; the Control
// key inverts the orientation while held, and the cursor follows; clicks
// off the layer or the selection do nothing.
#include "tests/tools/transform_window_support.h"

#include <gdk/gdkkeysyms.h>

#include "bench/support/gui_events.h"
#include "tools/flip_tool.h"
#include "tools/rect_select.h"

using namespace transform_test;

namespace {

// Fixture that starts each test with the Flip tool selected. Its helpers take image coordinates
// for pointer positions and layer or buffer coordinates for pixels; with the layer at (10, 10) the
// two differ by 10 each way.
class FlipWindow : public TransformWindowTest {
 protected:
  void SetUp() override {
    TransformWindowTest::SetUp();
    tools_select(FLIP);
  }
  // A 60 × 40 image with a 31 × 17 patterned layer at (10, 10).
  static QDisplay* open_offset_layer() {
    KespImage* im = qimage_new(60, 40, RGB);
    // Odd sizes give the layer a middle column, 15, and a middle row, 8, which a flip must leave
    // where they are. In the image it covers x 10 to 40 and y 10 to 26.
    KespLayer* layer = layer_new(im, 31, 17, RGBA_GIMAGE, "odd", 255, 0);
    KespDrawable* d = KESP_DRAWABLE(layer);
    Bytes px(31 * 17 * 4);
    // The bytes repeat only after 256, that is 64 pixels, while a row has 31, so neighbouring
    // pixels and rows differ and a misplaced one shows. Alpha varies as well and is compared with
    // the colours.
    for (size_t i = 0; i < px.size(); i++) px[i] = guchar(i * 13 + 5);
    pixel_access::write_all(d->tiles, px);
    d->offset_x = 10;
    d->offset_y = 10;
    kesp_image_add_layer(im, layer, -1);
    return open(im);
  }
  // state holds the modifiers as they were before the event, as X reports them: pressing Control
  // comes with 0, releasing it with GDK_CONTROL_MASK.
  static void key(QDisplay* d, GdkEventType type, guint keyval, guint state) {
    canvas_send(d, gui_events::key_event(type, d->canvas->window, keyval, state));
  }
  // The cursor is updated by pointer motion, so a motion without buttons is sent to the place
  // first.
  static int cursor_at(QDisplay* d, double x, double y) {
    int sx, sy;
    screen(d, x, y, &sx, &sy);
    canvas_motion(d, sx, sy, 0);
    return d->current_cursor;
  }
  // Pixel (x, y) of a w-wide RGBA buffer.
  static Bytes at(const Bytes& b, int w, int x, int y) {
    // Four bytes a pixel, rows without padding: (3, 16) in a buffer 31 wide starts at byte (16 ×
    // 31 + 3) × 4 = 1996. The position is not checked against the buffer.
    return Bytes(b.begin() + (y * w + x) * 4, b.begin() + (y * w + x) * 4 + 4);
  }
};

TEST_F(FlipWindow, AClickMirrorsTheLayerInPlaceAndOneUndoRestores) {
  QDisplay* d = open_offset_layer();
  KespImage* im = d->image;
  KespDrawable* layer = layer_of(im);
  const Bytes before = pixels(layer);
  // Each pass ends with an undo back to before, so the same copy serves both orientations.
  for (int type : {FLIP_HORIZONTAL, FLIP_VERTICAL}) {
    SCOPED_TRACE(type);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(flip_options()->type_w[type]), TRUE);
    click(d, 20, 15);
    EXPECT_EQ(active_tool->state, INACTIVE);
    EXPECT_EQ(kesp_image_floating_sel(im), nullptr);
    EXPECT_EQ(layer->offset_x, 10);
    EXPECT_EQ(layer->width, 31);
    const Bytes after = pixels(layer);
    long wrong = 0;
    // Each pixel is looked up at its mirror place in the old layer: column 0 must come from column
    // 30 when flipped horizontally, row 0 from row 16 when flipped vertically.
    for (int y = 0; y < 17; y++)
      for (int x = 0; x < 31; x++)
        wrong += at(after, 31, x, y) !=
                 at(before, 31, type == FLIP_HORIZONTAL ? 30 - x : x, type == FLIP_VERTICAL ? 16 - y : y);
    EXPECT_EQ(wrong, 0);
    ASSERT_TRUE(undo_pop(im));
    EXPECT_TRUE(pixels(layer) == before);
  }
  // The loop leaves the vertical button active, while TheOptionsPage expects the horizontal one at
  // its start.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(flip_options()->type_w[0]), TRUE);
}

TEST_F(FlipWindow, ASelectionFloatsMirroredWithinItsBounds) {
  QDisplay* d = open_offset_layer();
  KespImage* im = d->image;
  KespDrawable* layer = layer_of(im);
  // In image coordinates. On the layer, offset by 10, it covers columns 5 to 13 and rows 2 to 8.
  rect_select(im, 15, 12, 9, 7, REPLACE, FALSE, 0);
  const Bytes before = pixels(layer), mask_before = mask_pixels(im);
  click(d, 18, 14);
  KespLayer* fs = kesp_image_floating_sel(im);
  ASSERT_NE(fs, nullptr);
  KespDrawable* f = KESP_DRAWABLE(fs);
  EXPECT_EQ(f->offset_x, 15);
  EXPECT_EQ(f->offset_y, 12);
  EXPECT_EQ(f->width, 9);
  EXPECT_EQ(f->height, 7);
  const Bytes got = pixels(f);
  long wrong = 0;
  // The mirror axis is the middle of the selection, not of the layer: column 0 of the floating
  // selection comes from layer column 13, column 8 from layer column 5.
  for (int y = 0; y < 7; y++)
    for (int x = 0; x < 9; x++) wrong += at(got, 9, x, y) != at(before, 31, 5 + 8 - x, 2 + y);
  EXPECT_EQ(wrong, 0);
  // Cutting, floating and mirroring must form one undo step, so this single pop has to bring back
  // the layer's pixels and the selection mask together.
  ASSERT_TRUE(undo_pop(im));
  EXPECT_EQ(kesp_image_floating_sel(im), nullptr);
  EXPECT_TRUE(pixels(layer) == before);
  EXPECT_TRUE(mask_pixels(im) == mask_before);
}

TEST_F(FlipWindow, OffTheLayerOrTheSelectionNothingHappens) {
  QDisplay* d = open_offset_layer();
  KespImage* im = d->image;
  const Bytes before = pixels(layer_of(im));
  const int undo_before = g_slist_length(im->undo_stack);
  // (5, 5) lies above and left of the layer; (50, 30) below lies past its right and bottom edges.
  EXPECT_EQ(cursor_at(d, 5, 5), GDK_TOP_LEFT_ARROW);
  click(d, 5, 5);
  click(d, 50, 30);
  rect_select(im, 15, 12, 9, 7, REPLACE, FALSE, 0);
  // (30, 20) is on the layer but outside the selection, which ends at column 23 and row 18. Once
  // there is a selection, being on the layer is not enough.
  EXPECT_EQ(cursor_at(d, 30, 20), GDK_TOP_LEFT_ARROW);
  click(d, 30, 20);
  EXPECT_EQ(active_tool->state, INACTIVE);
  EXPECT_TRUE(pixels(layer_of(im)) == before);
  EXPECT_EQ(int(g_slist_length(im->undo_stack)), undo_before + 1);  // the selection only
  // Inside the selection the flip cursor returns, so the plain arrow above came from the position
  // and not from a tool that had stopped responding.
  EXPECT_EQ(cursor_at(d, 16, 13), GDK_SB_H_DOUBLE_ARROW);
}

TEST_F(FlipWindow, ControlInvertsTheOrientationWhileHeld) {
  QDisplay* d = open_offset_layer();
  KespImage* im = d->image;
  KespDrawable* layer = layer_of(im);
  const Bytes before = pixels(layer);
  // The starting point for the test: horizontal, with the cursor to match.
  EXPECT_EQ(cursor_at(d, 20, 15), GDK_SB_H_DOUBLE_ARROW);
  key(d, GDK_KEY_PRESS, GDK_Control_L, 0);
  EXPECT_EQ(flip_options()->type, FLIP_VERTICAL);
  EXPECT_EQ(cursor_at(d, 20, 15), GDK_SB_V_DOUBLE_ARROW);
  // Shift and Alt change nothing.
  key(d, GDK_KEY_PRESS, GDK_Shift_L, GDK_CONTROL_MASK);
  key(d, GDK_KEY_PRESS, GDK_Alt_L, GDK_CONTROL_MASK);
  EXPECT_EQ(flip_options()->type, FLIP_VERTICAL);
  // The click carries the Control state, as it would with the key held down, and must use the
  // flipped orientation.
  click(d, 20, 15, GDK_CONTROL_MASK);
  const Bytes after = pixels(layer);
  // A vertical flip keeps the column and swaps the rows, so row 0 now holds the old row 16. A
  // horizontal flip would have moved column 3 to column 27.
  EXPECT_TRUE(at(after, 31, 3, 0) == at(before, 31, 3, 16));
  key(d, GDK_KEY_RELEASE, GDK_Control_L, GDK_CONTROL_MASK);
  EXPECT_EQ(flip_options()->type, FLIP_HORIZONTAL);
  EXPECT_EQ(cursor_at(d, 20, 15), GDK_SB_H_DOUBLE_ARROW);
  // The right Control key likewise.
  key(d, GDK_KEY_PRESS, GDK_Control_R, 0);
  EXPECT_EQ(flip_options()->type, FLIP_VERTICAL);
  key(d, GDK_KEY_RELEASE, GDK_Control_R, GDK_CONTROL_MASK);
  EXPECT_EQ(flip_options()->type, FLIP_HORIZONTAL);
  // The key presses must not add undo steps: one pop takes back the only flip made here.
  ASSERT_TRUE(undo_pop(im));
  EXPECT_TRUE(pixels(layer) == before);
}

TEST_F(FlipWindow, TheOptionsPage) {
  ASSERT_NE(flip_options(), nullptr);
  EXPECT_STREQ(flip_options()->tool_options.title, "Flip Tool Options");
  EXPECT_TRUE(GTK_TOGGLE_BUTTON(flip_options()->type_w[FLIP_HORIZONTAL])->active);
  // Moves off the default first, otherwise the reset would have nothing to change and the check
  // would prove nothing.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(flip_options()->type_w[FLIP_VERTICAL]), TRUE);
  tool_options_dialog_reset();
  EXPECT_EQ(flip_options()->type, FLIP_HORIZONTAL);
  tool_options_dialog_show();
  save_window(tool_options_shell_widget(), "flip_options.png");
  gtk_widget_hide(tool_options_shell_widget());  // it would cover later windows
  EXPECT_EQ(transform_info, nullptr);
}

}  // namespace
