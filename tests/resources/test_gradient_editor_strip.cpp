// The gradient editor's preview, control strip and segment menu with real
// widgets on the test X server: drags told from clicks by the events' time
// stamps, Instant update, the accelerators (also during a drag), the
// endpoint colour dialogs tied to their gradient, the split dialog, and
// screenshots of each window.
#include <string.h>

#include <string>
#include <vector>

#include "gradient_fixtures.h"
#include "resources/gradient_editor.h"
#include "resources/gradient_editor_parts.h"
#include "resources/gradient_segments.h"
#include "resources/gradients.h"
#include "resources/palettes.h"
#include "tests/widgets/widget_driver.h"

#include <gdk/gdkx.h>

namespace {

using namespace widget_driver;

// Walks the global list and returns the first gradient of that name, or null if there is none. The
// pointer is borrowed from the list. Tests use find("Other") without a null check because SetUp
// has inserted it.
Gradient* find(const char* name) {
  for (GSList* l = gradients_list; l; l = l->next)
    if (strcmp(static_cast<Gradient*>(l->data)->name, name) == 0) return static_cast<Gradient*>(l->data);
  return nullptr;
}

// Replaces the whole chain, so every segment pointer taken before the call is dead afterwards.
// last_visited is cleared because it could still point into the freed chain. The editor's
// selection is not touched here, so a caller changing the current gradient must follow up with
// RESET_CONTROL.
void set_segments(Gradient* g, const std::vector<double>& bounds) {
  if (g->segments) seg_free_segments(g->segments);
  g->segments = segment_chain(bounds);
  g->last_visited = nullptr;
  g->dirty = FALSE;
}

// The segments as plain values, to compare exactly.
std::vector<double> values(Gradient* g) {
  // Thirteen numbers per segment, in chain order. The enums are cast to double so that one vector
  // holds everything, and a change in the number of segments shows as a different length.
  std::vector<double> v;
  for (GradientSegment* s = g->segments; s; s = s->next)
    for (double x : {s->left, s->middle, s->right, s->r0, s->g0, s->b0, s->a0, s->r1, s->g1, s->b1,
                     s->a1, double(s->type), double(s->color)})
      v.push_back(x);
  return v;
}

class GradientStripTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    // The gradient list and the editor are globals that outlive a single test, so they are set up
    // only when absent. Everything a test may have altered is put back below.
    if (!gradients_list) gradients_init(TRUE);  // "Default"
    if (!find("Other")) {
      Gradient* other = grad_create_default_gradient();
      other->name = g_strdup("Other");
      gradients_insert(other);
    }
    if (!gradient_editor) {
      gradient_editor_create(TRUE);
      settle(200);
    } else {
      gradient_editor_create(TRUE);
    }
    ed = gradient_editor;
    ASSERT_TRUE(ed);
    // A test that stopped early may have left "Other" current, so the active gradient is chosen
    // again before grad is taken from it.
    gradients_set_active_by_name("Default");
    grad = current_gradient;
    ASSERT_STREQ(grad->name, "Default");
    // Three segments with inner boundaries at 0.25 and 0.5. On the strip, position p lies at
    // column p * 599, so 0.25 is 149.75 (column 150) and 0.5 is 299.5 (column 299 or 300).
    set_segments(grad, {0.0, 0.25, 0.5, 1.0});
    set_segments(find("Other"), {0.0, 0.6, 1.0});
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ed->instant_toggle), TRUE);
    ed_zoom_reset_callback(nullptr, ed);
    // Must come after set_segments, which freed the segments the selection pointed to.
    // RESET_CONTROL leaves the first segment selected, and several tests start from that.
    ed_refresh(ed, REDRAW_PREVIEW | RESET_CONTROL);
    settle(60);
    window_focus(ed->window, true);
    // Time stamps in the server's past, so that grabs with them succeed.
    while ((now_ = gdk_x11_get_server_time(ed->control->window)) < 5000) g_usleep(100000);
    // The loop above guarantees at least 5000, so the subtraction cannot wrap around and the
    // result is at least 1000. The largest offset used by the tests is 1510 ms, which still lies
    // behind the server's clock; X refuses a grab stamped later than its current time.
    now_ -= 4000;
  }
  void TearDown() override {
    // Closes a dialog that a failed ASSERT left open, as an open dialog keeps the shared editor
    // window insensitive for the next test.
    segment_dialogs_cancel(ed);
    EXPECT_EQ(toolkit_complaints(), 0);
    WidgetTest::TearDown();
  }

  // The time stamp is overwritten with the caller's value, so the click and drag rules see exact
  // intervals however slowly the test runs.
  void strip_button(GdkEventType type, int x, guint32 time, guint state = 0, guint button = 1) {
    GdkEvent* e = gui_events::button_event(type, ed->control->window, x, 5, button, state);
    e->button.time = time;
    gui_events::deliver(e);
  }
  void strip_motion(int x, guint32 time) {
    GdkEvent* e = gui_events::motion_event(ed->control->window, x, 5, GDK_BUTTON1_MASK);
    e->motion.time = time;
    gui_events::deliver(e);
  }
  // Copies the preview's whole pixel buffer, so that a later call can be compared with it after
  // the widget has redrawn.
  std::vector<guchar> preview_bytes() {
    GtkPreview* p = GTK_PREVIEW(ed->preview);
    return std::vector<guchar>(p->buffer, p->buffer + p->rowstride * p->buffer_height);
  }
  std::string hint() { return gtk_label_get_text(GTK_LABEL(ed->hint)); }
  guint32 time(int ms) { return now_ + guint32(ms); }

  GradientEditor* ed = nullptr;
  // Stays on "Default" even after a test makes another gradient current, so its segments can still
  // be checked.
  Gradient* grad = nullptr;
  guint32 now_ = 0;
};

TEST_F(GradientStripTest, EventTimesTellDragsFromClicks) {
  // The pointer stays valid through the drag because dragging a handle changes the segments in
  // place.
  GradientSegment* second = nth(grad, 1);  // its left end is column 150
  // A press on the inner handle and motions within 149 ms move nothing.
  strip_button(GDK_BUTTON_PRESS, 150, time(0));
  EXPECT_EQ(ed->drag_mode, CONTROL_DRAG_HANDLE);
  strip_motion(160, time(100));
  EXPECT_EQ(second->left, 0.25);
  // From 150 ms on the boundary follows the pointer, up to 1e-10 before
  // the right segment's midpoint.
  strip_motion(200, time(150));
  // The threshold is inclusive: exactly 150 ms after the press the motion already counts, and the
  // boundary goes to 200 / 599 = 0.33389.
  EXPECT_DOUBLE_EQ(second->left, 200.0 / 599);
  EXPECT_EQ(hint(), "Handle position: 0.333890");
  strip_motion(599, time(200));
  // The pointer asks for 1.0, but the right segment's midpoint is (0.25 + 0.5) / 2 = 0.375, and
  // the boundary has to stay below it.
  EXPECT_EQ(second->left, 0.375 - 1e-10);
  EXPECT_TRUE(grad->dirty);
  strip_button(GDK_BUTTON_RELEASE, 599, time(260));
  EXPECT_EQ(ed->drag_mode, CONTROL_DRAG_NONE);
  // A plain drag moves only the shared boundary. The left segment now ends near 0.375, yet its
  // midpoint is still the old 0.125 and is not centred again.
  EXPECT_EQ(nth(grad, 0)->middle, 0.125);

  // A quick click on a body selects only its segment; with Shift it extends.
  strip_button(GDK_BUTTON_PRESS, 450, time(1000));
  strip_button(GDK_BUTTON_RELEASE, 450, time(1100));
  EXPECT_EQ(ed->sel_first, nth(grad, 2));
  EXPECT_EQ(ed->sel_last, nth(grad, 2));
  strip_button(GDK_BUTTON_PRESS, 40, time(1200), GDK_SHIFT_MASK);
  strip_button(GDK_BUTTON_RELEASE, 40, time(1250), GDK_SHIFT_MASK);
  // Column 40 lies in the first segment. Extending to the left moves sel_first and keeps sel_last,
  // so the pair stays in chain order.
  EXPECT_EQ(ed->sel_first, nth(grad, 0));
  EXPECT_EQ(ed->sel_last, nth(grad, 2));
  // A quick click on an inner handle changes nothing; an outer end selects at once.
  const std::vector<double> before = values(grad);
  strip_button(GDK_BUTTON_PRESS, 299, time(1400));
  strip_button(GDK_BUTTON_RELEASE, 299, time(1450));
  EXPECT_EQ(values(grad), before);
  EXPECT_EQ(ed->sel_last, nth(grad, 2));
  strip_button(GDK_BUTTON_PRESS, 599, time(1500));
  // Checked before the release, since the end at 1.0 has no neighbour to drag against: the press
  // itself narrows the selection to the last segment and starts no drag.
  EXPECT_EQ(ed->sel_first, nth(grad, 2));
  EXPECT_EQ(ed->drag_mode, CONTROL_DRAG_NONE);
  strip_button(GDK_BUTTON_RELEASE, 599, time(1510));
}

TEST_F(GradientStripTest, InstantUpdateOffRedrawsOnlyTheStrip) {
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ed->instant_toggle), FALSE);
  EXPECT_EQ(ed->instant_update, 0);
  EXPECT_EQ(gtk_range_get_update_policy(GTK_RANGE(ed->scrollbar)), GTK_UPDATE_DELAYED);
  const std::vector<guchar> before = preview_bytes();
  strip_button(GDK_BUTTON_PRESS, 300, time(0));  // the boundary at 0.5
  strip_motion(420, time(200));
  strip_motion(430, time(220));
  // Column 430 is 0.718, short of the last segment's midpoint at 0.75, so the limit does not
  // interfere.
  EXPECT_GT(nth(grad, 2)->left, 0.7);
  EXPECT_EQ(preview_bytes(), before) << "the preview changed during the drag";
  strip_button(GDK_BUTTON_RELEASE, 430, time(300));
  EXPECT_NE(preview_bytes(), before) << "the release did not recompute the preview";

  // With it on, every motion recomputes the preview.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ed->instant_toggle), TRUE);
  const std::vector<guchar> after = preview_bytes();
  // The first drag moved this boundary, so its column is worked out from the current position
  // instead of being a fixed number.
  strip_button(GDK_BUTTON_PRESS, control_pos_to_x(0, 1, nth(grad, 2)->left), time(1000));
  strip_motion(350, time(1200));
  // Compared before the release, so the new pixels can only come from the motion.
  EXPECT_NE(preview_bytes(), after);
  strip_button(GDK_BUTTON_RELEASE, 350, time(1300));
}

TEST_F(GradientStripTest, SegmentKeysDuringADragAreIgnored) {
  strip_button(GDK_BUTTON_PRESS, 150, time(0));
  strip_motion(170, time(200));
  // Taken after the first motion, so it includes the drag's own change and any later difference is
  // due to the keys.
  const std::vector<double> before = values(grad);
  for (guint k : {GDK_d, GDK_s, GDK_u, GDK_f, GDK_m, GDK_l}) key(ed->window, k);
  EXPECT_EQ(values(grad), before);
  // U would open the value dialog and L the left endpoint's dialog. Both must stay closed while a
  // segment is being dragged.
  EXPECT_FALSE(segment_value_dialog(ed));
  EXPECT_FALSE(segment_endpoint_dialog(ed, TRUE));
  // The drag goes on with its segment alive (AddressSanitizer would say).
  strip_motion(180, time(250));
  EXPECT_DOUBLE_EQ(nth(grad, 1)->left, 180.0 / 599);
  strip_button(GDK_BUTTON_RELEASE, 180, time(300));
  // After the drag the keys act: D deletes the selected first segment.
  key(ed->window, GDK_d);
  EXPECT_EQ(count(grad), 2);
  key(ed->window, GDK_s);
  // S splits the selected segment in two, so the count goes from 2 back to 3.
  EXPECT_EQ(count(grad), 3);
}

TEST_F(GradientStripTest, ADragEndsWhenAnotherGradientBecomesCurrent) {
  Gradient* other = find("Other");
  const std::vector<double> other_before = values(other);
  strip_button(GDK_BUTTON_PRESS, 150, time(0));
  strip_motion(170, time(200));
  gradients_set_active_by_name("Other");
  // This motion comes with the button still down. It has to end the drag without moving a boundary
  // in the gradient that is now current.
  strip_motion(300, time(250));
  EXPECT_EQ(ed->drag_mode, CONTROL_DRAG_NONE);
  EXPECT_EQ(values(other), other_before);
  strip_button(GDK_BUTTON_RELEASE, 300, time(300));
  gradients_set_active_by_name("Default");
}

TEST_F(GradientStripTest, LoadKeysSetTheEndpoints) {
  palette_set_foreground(255, 128, 0);
  ed->sel_first = ed->sel_last = nth(grad, 1);
  key(ed->window, GDK_f, GDK_CONTROL_MASK);  // left endpoint from the foreground
  // Palette bytes become doubles by dividing by 255, so 255, 128, 0 gives 1.0, 0.50196, 0.0.
  EXPECT_EQ(nth(grad, 1)->r0, 1.0);
  EXPECT_EQ(nth(grad, 1)->g0, 128 / 255.0);
  EXPECT_TRUE(grad->dirty);
  key(ed->window, GDK_r, GDK_MOD1_MASK);  // right endpoint from the left one
  EXPECT_EQ(nth(grad, 1)->g1, 128 / 255.0);
  key(ed->window, GDK_l, GDK_CONTROL_MASK);  // left from the left neighbour's right endpoint
  EXPECT_EQ(nth(grad, 1)->r0, 1.0);
  // Green is the telling channel: it was 128 / 255 after the first key, while red was 1.0 already
  // and would not show whether the copy took place.
  EXPECT_EQ(nth(grad, 1)->g0, 1.0);
  key(ed->window, GDK_c, GDK_CONTROL_MASK);  // re-distribute: one segment stays as it is
  EXPECT_EQ(nth(grad, 1)->left, 0.25);
}

TEST_F(GradientStripTest, ZoomButtonsAndHints) {
  ed_zoom_plus_callback(nullptr, ed);
  // Zooming keeps the centre: half the range around 0.5 is 0.25 to 0.75.
  EXPECT_EQ(hint(), "Zoom factor: 2:1    Displaying [0.250000, 0.750000]");
  EXPECT_DOUBLE_EQ(GTK_ADJUSTMENT(ed->scroll)->page_size, 0.5);
  ed_zoom_plus_callback(nullptr, ed);
  // The factor grows by one per step, not by doubling: 1, 2, 3.
  EXPECT_EQ(ed->zoom, 3u);
  ed_zoom_minus_callback(nullptr, ed);
  ed_zoom_reset_callback(nullptr, ed);
  EXPECT_EQ(hint(), "Zoom factor: 1:1    Displaying [0.000000, 1.000000]");

  GdkEvent* e = gui_events::motion_event(ed->control->window, 150, 5, 0);
  gui_events::deliver(e);
  EXPECT_EQ(hint(), "Drag: move    Shift+drag: move & compress");
  e = gui_events::motion_event(ed->preview->window, 299, 30, 0);
  gui_events::deliver(e);
  // 299 / 599 is 0.499165. Only the first 24 characters are compared, which leaves the colour text
  // out of the check.
  EXPECT_EQ(hint().substr(0, 24), "Position: 0.499165    RG");
  // Button 1 along the preview sets the foreground colour.
  GdkEvent* press = gui_events::button_event(GDK_BUTTON_PRESS, ed->preview->window, 599, 30, 1, 0);
  gui_events::deliver(press);
  guchar r, g, b;
  palette_get_foreground(&r, &g, &b);
  // Column 599 is position 1.0, where the gradient is white; column 0 below is black, so red goes
  // from 255 to 0 within one drag.
  EXPECT_EQ(r, 255);
  gui_events::deliver(gui_events::motion_event(ed->preview->window, 0, 30, GDK_BUTTON1_MASK));
  palette_get_foreground(&r, &g, &b);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(hint(), "Foreground color set to RGB (0, 0, 0) <-> (0.000, 0.000, 0.000)");
  gui_events::deliver(gui_events::button_event(GDK_BUTTON_RELEASE, ed->preview->window, 0, 30, 1, 0));
}

TEST_F(GradientStripTest, LeftKeyOpensTheEndpointDialogAndCancelRestores) {
  // Values that 8-bit or 16-bit colour cannot hold, so a restore that went through rounded colours
  // would fail the exact comparisons below.
  nth(grad, 0)->r0 = 0.123456789012345;
  nth(grad, 0)->a0 = 1.0 / 3;
  grad->dirty = FALSE;
  ed->sel_last = nth(grad, 1);
  const std::vector<double> before = values(grad);
  key(ed->window, GDK_l);
  settle(100);
  GtkWidget* dialog = segment_endpoint_dialog(ed, TRUE);
  ASSERT_TRUE(dialog);
  // The key acts without the menu being popped up.
  EXPECT_FALSE(GTK_WIDGET_MAPPED(ed->control_main_popup));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Left endpoint's color");
  EXPECT_FALSE(GTK_WIDGET_IS_SENSITIVE(ed->window));
  ASSERT_TRUE(screenshot("gradient_endpoint_dialog.png"));

  GtkColorSelection* cs =
      GTK_COLOR_SELECTION(GTK_COLOR_SELECTION_DIALOG(dialog)->colorsel);
  double red[4] = {1, 0, 0, 1};
  gtk_color_selection_set_color(cs, red);  // the user picks red: shown live
  pump();
  EXPECT_EQ(nth(grad, 0)->r0, 1.0);
  // The selection covers 0 to 0.5, so the boundary at 0.25 is its half. Green runs from 0 in the
  // picked red to 1 in white, which gives 0.5 there.
  EXPECT_DOUBLE_EQ(nth(grad, 0)->g1, 0.5);  // half way to the right endpoint (white)
  // The live preview changes the segments but leaves dirty alone; OK sets it, and Cancel has to
  // leave it as it was.
  EXPECT_FALSE(grad->dirty);
  click(GTK_COLOR_SELECTION_DIALOG(dialog)->cancel_button);
  EXPECT_FALSE(segment_endpoint_dialog(ed, TRUE));
  // Covers the second segment too, because the live blend had rewritten the whole selection and
  // not just the edited endpoint.
  EXPECT_EQ(values(grad), before);
  EXPECT_FALSE(grad->dirty);
  EXPECT_TRUE(GTK_WIDGET_IS_SENSITIVE(ed->window));
  EXPECT_EQ(ed->sel_first, nth(grad, 0));
  EXPECT_EQ(ed->sel_last, nth(grad, 1));

  // OK without a change keeps the colour in doubles, and marks the gradient.
  left_color_dialog_open(ed);
  dialog = segment_endpoint_dialog(ed, TRUE);
  ASSERT_TRUE(dialog);
  click(GTK_COLOR_SELECTION_DIALOG(dialog)->ok_button);
  EXPECT_EQ(nth(grad, 0)->r0, 0.123456789012345);
  EXPECT_EQ(nth(grad, 0)->a0, 1.0 / 3);
  EXPECT_TRUE(grad->dirty);

  // The window manager's close cancels.
  right_color_dialog_open(ed);
  dialog = segment_endpoint_dialog(ed, FALSE);
  ASSERT_TRUE(dialog);
  double blue[4] = {0, 0, 1, 0.5};
  gtk_color_selection_set_color(GTK_COLOR_SELECTION(GTK_COLOR_SELECTION_DIALOG(dialog)->colorsel),
                                blue);
  pump();
  EXPECT_EQ(nth(grad, 1)->b1, 1.0);
  const std::vector<double> before_close = values(grad);
  gui_events::deliver(gui_events::delete_event(dialog->window));
  pump();
  EXPECT_FALSE(segment_endpoint_dialog(ed, FALSE));
  EXPECT_NE(values(grad), before_close);
  EXPECT_EQ(nth(grad, 1)->b1, 1.0);  // white again
  // Blue is 1.0 in both the picked colour and white, so red is what proves the restore: the picked
  // blue had 0 there.
  EXPECT_EQ(nth(grad, 1)->r1, 1.0);
  EXPECT_TRUE(GTK_WIDGET_IS_SENSITIVE(ed->window));
}

TEST_F(GradientStripTest, AnotherCurrentGradientCancelsTheDialog) {
  Gradient* other = find("Other");
  const std::vector<double> before = values(grad);
  const std::vector<double> other_before = values(other);
  left_color_dialog_open(ed);
  GtkWidget* dialog = segment_endpoint_dialog(ed, TRUE);
  ASSERT_TRUE(dialog);
  double green[4] = {0, 1, 0, 1};
  gtk_color_selection_set_color(GTK_COLOR_SELECTION(GTK_COLOR_SELECTION_DIALOG(dialog)->colorsel),
                                green);
  pump();
  EXPECT_EQ(nth(grad, 0)->g0, 1.0);
  // A selection dialog or a procedure makes the other gradient current.
  gradients_set_active_by_name("Other");
  pump();
  EXPECT_EQ(current_gradient, other);
  EXPECT_FALSE(segment_endpoint_dialog(ed, TRUE));
  // By now grad is no longer current, so the cancel must write back to the gradient the dialog was
  // opened for and not to current_gradient.
  EXPECT_EQ(values(grad), before) << "the dialog's own gradient was not restored";
  EXPECT_EQ(values(other), other_before) << "the other gradient was touched";
  EXPECT_FALSE(other->dirty);
  // The selection must have left the old gradient's chain, or later edits would act on segments
  // that are not on display.
  EXPECT_EQ(ed->sel_first, other->segments);
  EXPECT_TRUE(GTK_WIDGET_IS_SENSITIVE(ed->window));
}

TEST_F(GradientStripTest, SegmentMenuLabelsAndSplitDialog) {
  // One curved segment among linear ones makes the selection mixed in blending but uniform in
  // coloring. That is why the extra blending item is shown and active further down while the extra
  // coloring item is hidden.
  nth(grad, 1)->type = SEGMENT_CURVED;
  ed->sel_last = nth(grad, 2);  // the whole gradient
  GdkEvent* press = gui_events::button_event(GDK_BUTTON_PRESS, ed->control->window, 100, 5, 3, 0);
  gui_events::deliver(press);
  settle(100);
  ASSERT_TRUE(GTK_WIDGET_MAPPED(ed->control_main_popup));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(ed->control_delete_label)), "Delete selection");
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(ed->control_blending_label)),
               "Blending function for selection");
  // Deleting every segment would leave the gradient with none, so the item is off when the whole
  // gradient is selected.
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(ed->control_delete_menu_item));
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(ed->control_blend_colors_menu_item));
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(ed->control_blending_items[5]));
  EXPECT_TRUE(GTK_CHECK_MENU_ITEM(ed->control_blending_items[5])->active);
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(ed->control_coloring_items[3]));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(ed->left_load_labels[3])),
               "RGBA (0.000, 0.000, 0.000, 1.000)");
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(ed->right_save_labels[9])),
               "RGBA (1.000, 0.000, 1.000, 1.000)");
  ASSERT_TRUE(screenshot("gradient_segment_menu.png"));
  // The left endpoint's Load from submenu with its swatches.
  gtk_menu_shell_select_item(GTK_MENU_SHELL(ed->control_main_popup),
                             gtk_menu_get_attach_widget(GTK_MENU(ed->control_left_load_popup)));
  // GTK opens a submenu only after a delay, so this wait is longer than the others.
  settle(400);
  EXPECT_TRUE(GTK_WIDGET_MAPPED(ed->control_left_load_popup));
  ASSERT_TRUE(screenshot("gradient_load_from_menu.png"));
  // "Linear" sets every selected segment.
  gtk_menu_item_activate(GTK_MENU_ITEM(ed->control_blending_items[0]));
  EXPECT_EQ(nth(grad, 1)->type, SEGMENT_LINEAR);
  EXPECT_TRUE(grad->dirty);
  // Activating an item from code does not close the popup, which would otherwise still be up when
  // the keys below are sent.
  gtk_menu_shell_deactivate(GTK_MENU_SHELL(ed->control_main_popup));
  settle(30);

  // One segment: segment wording, blend items insensitive.
  ed->sel_first = ed->sel_last = nth(grad, 1);
  // The selection was assigned directly, so labels and sensitivity have to be brought up to date
  // by hand.
  segment_menu_refresh(ed);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(ed->control_delete_label)), "Delete segment");
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(ed->control_blend_colors_menu_item));
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(ed->control_delete_menu_item));

  // U opens the split dialog; three parts.
  key(ed->window, GDK_u);
  settle(60);
  GtkWidget* dialog = segment_value_dialog(ed);
  ASSERT_TRUE(dialog);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Split segment uniformly");
  EXPECT_FALSE(GTK_WIDGET_IS_SENSITIVE(ed->window));
  GtkWidget* scale = GTK_WIDGET(g_object_get_data(G_OBJECT(dialog), "kesp-scale"));
  gtk_range_set_value(GTK_RANGE(scale), 3.0);
  // The range reports its new value at once, so the number of parts is stored before any events
  // are processed.
  EXPECT_EQ(ed->split_parts, 3);
  settle(30);
  ASSERT_TRUE(screenshot("gradient_split_dialog.png"));
  std::vector<GtkWidget*> buttons = children(GTK_DIALOG(dialog)->action_area);
  ASSERT_EQ(buttons.size(), 2u);
  click(buttons[0]);  // "Split"
  // One of three segments is replaced by three parts: 3 - 1 + 3 = 5. The selection then spans the
  // new parts, at indices 1 to 3.
  EXPECT_EQ(count(grad), 5);
  EXPECT_EQ(ed->sel_first, nth(grad, 1));
  EXPECT_EQ(ed->sel_last, nth(grad, 3));
  EXPECT_TRUE(GTK_WIDGET_IS_SENSITIVE(ed->window));
}

TEST_F(GradientStripTest, EditorScreenshot) {
  set_segments(grad, {0.0, 0.2, 0.45, 0.7, 1.0});
  // Each row is left RGBA, then right RGBA. A row's right colour equals the next row's left one,
  // so the gradient has no jumps, and the low alpha of 0.2 makes transparency visible.
  const double colours[4][8] = {{1, 0, 0, 1, 1, 1, 0, 1},
                                {1, 1, 0, 1, 0, 0.6, 1, 0.2},
                                {0, 0.6, 1, 0.2, 0, 0, 0.5, 1},
                                {0, 0, 0.5, 1, 1, 1, 1, 1}};
  for (int i = 0; i < 4; i++) {
    GradientSegment* s = nth(grad, i);
    s->r0 = colours[i][0], s->g0 = colours[i][1], s->b0 = colours[i][2], s->a0 = colours[i][3];
    s->r1 = colours[i][4], s->g1 = colours[i][5], s->b1 = colours[i][6], s->a1 = colours[i][7];
  }
  // Off centre on purpose: the segment runs from 0.2 to 0.45, so its centre would be 0.325.
  nth(grad, 1)->middle = 0.4;
  // Has to come before the selection is assigned, since RESET_CONTROL would put it back to the
  // first segment. The later REDRAW_CONTROL only draws the new selection.
  ed_refresh(ed, REDRAW_PREVIEW | RESET_CONTROL);
  ed->sel_first = nth(grad, 1);
  ed->sel_last = nth(grad, 2);
  ed_refresh(ed, REDRAW_CONTROL);
  settle(150);
  ASSERT_TRUE(screenshot("gradient_editor_strip.png"));
}

}  // namespace
