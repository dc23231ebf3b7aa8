// Canvas events of a real image window, synthesized and delivered through
// the toolkit: a recording tool gets exactly the calls the dispatch owes it,
// with the modifiers; the pointer readout in pixels and millimetres.
#include <string>
#include <vector>

#include <gdk/gdkkeysyms.h>

#include "base/kespunit.h"
#include "display/cursor_util.h"
#include "display/qdisplay_scroll.h"
#include "tests/display/window_support.h"

using namespace display_test;

namespace {

// The recording tool: what the display called, in order.
std::vector<std::string> calls;
// The active_tool port hands out a copy of this record, so a test steers the dispatch by changing
// its fields between events. With have_tool false the port answers FALSE and leaves the caller's
// record untouched.
QDisplayTool tool;
bool have_tool = true;

// The handler number indexes names directly, so the strings have to stay in the order of the
// QDISPLAY_TOOL_ constants.
std::string describe(int handler, GdkEvent* e) {
  static const char* names[] = {"press", "release", "motion", "arrow", "modifier", "cursor"};
  std::string s = names[handler];
  GdkModifierType state = GdkModifierType(0);
  gdk_event_get_state(e, &state);
  double x = 0, y = 0;
  // Arrow and modifier calls are recorded without a position. For the others the coordinates are
  // cut to whole pixels, and nothing is added when the event carries none.
  if (handler != QDISPLAY_TOOL_ARROW_KEYS && handler != QDISPLAY_TOOL_MODIFIER_KEY &&
      gdk_event_get_coords(e, &x, &y))
    s += " " + std::to_string(int(x)) + "," + std::to_string(int(y));
  // The mask keeps Shift (1), Control (4), Alt (8) and buttons 1 to 3 (0x100 to 0x400). Caps Lock
  // and Num Lock are dropped, so the server's lock state cannot change a recorded line. Shift with
  // button 1 reads 1 + 256 = 257.
  return s + " state " + std::to_string(state & 0x70d);
}

// Fixture that replaces the display's outgoing ports with recorders. The lambdas capture nothing,
// so what they share with the tests lives in the globals above, which outlast a test and are reset
// in SetUp.
class EventTest : public ImageWindowTest {
 protected:
  void SetUp() override {
    ImageWindowTest::SetUp();
    calls.clear();
    have_tool = true;
    // Clearing the record leaves the tool without a drawable, which is why the first press on an
    // image with a layer is preceded by "initialize".
    tool = {};
    tool.type = 1;
    // The installed ports are copied and only some entries are replaced, so the rest keep what the
    // base fixture set up.
    DisplayPorts port = display_ports();
    port.active_tool = [](QDisplayTool* t) -> gboolean {
      if (!have_tool) return FALSE;
      *t = tool;
      return TRUE;
    };
    // Besides recording, this plays the tool's part: a press makes it active and a release idle
    // again. The next active_tool call hands the new state to the dispatch, which decides by it
    // whether a motion belongs to the tool.
    port.tool_event = [](int handler, GdkEvent* e, QDisplay*) {
      calls.push_back(describe(handler, e));
      if (handler == QDISPLAY_TOOL_BUTTON_PRESS) tool.state = kToolStateActive;
      if (handler == QDISPLAY_TOOL_BUTTON_RELEASE) tool.state = 0;
    };
    port.tool_initialize = [](QDisplay*) { calls.push_back("initialize"); };
    port.layer_select_open = [](KespImage*, int dir, guint32) {
      calls.push_back("layers " + std::to_string(dir));
    };
    port.start_guide = [](int orientation, QDisplay*) {
      calls.push_back("guide " + std::to_string(orientation));
    };
    display_ports_install(port);
    WidgetsPorts widgets = widgets_ports();
    widgets.dialogs.toggle_all = [] { calls.push_back("toggle dialogs"); };
    widgets_ports_install(widgets);
  }

  // Opening a window can itself cause recorded calls. They are dropped here so that the expected
  // lists begin with the first event a test sends.
  QDisplay* open(KespImage* im) {
    QDisplay* d = open_window(im);
    calls.clear();
    return d;
  }
  static gboolean key(QDisplay* d, GdkEventType type, guint keyval, guint state) {
    return canvas_send(d, gui_events::key_event(type, d->canvas->window, keyval, state));
  }
  static std::string label(QDisplay* d) { return gtk_label_get_text(GTK_LABEL(d->cursor_label)); }
};

}  // namespace

TEST_F(EventTest, TheActiveToolGetsTheCallsOfTheDispatchWithTheModifiers) {
  QDisplay* d = open(patterned_image(120, 90));
  // The pointer rests at (7, 8) of the canvas: where key events find it.
  int ox, oy;
  gdk_window_get_origin(d->canvas->window, &ox, &oy);
  gdk_display_warp_pointer(gdk_display_get_default(), gdk_screen_get_default(), ox + 7, oy + 8);
  // Waits until the server has carried out the warp, because the key events below must find the
  // pointer at its new place.
  gdk_display_sync(gdk_display_get_default());
  // The expected results are part of the contract: button and motion events return FALSE, handled
  // keys TRUE. The letter key sent further down gives FALSE on its press but TRUE on its release.
  EXPECT_FALSE(canvas_button(d, GDK_BUTTON_PRESS, 1, 10, 20, GDK_SHIFT_MASK));
  EXPECT_FALSE(canvas_motion(d, 15, 25, GDK_SHIFT_MASK | GDK_BUTTON1_MASK));
  // Keys while button 1 is held reach no tool.
  GdkEvent* k = gdk_event_new(GDK_KEY_PRESS);
  k->key.keyval = GDK_Left;
  // gdk_event_free drops a reference on the event's window, so the event must own one. Without it
  // the canvas window would lose a reference that belongs to the widget.
  k->key.window = GDK_WINDOW(g_object_ref(d->canvas->window));
  EXPECT_TRUE(gtk_widget_event(d->canvas, k));
  gdk_event_free(k);
  EXPECT_FALSE(canvas_button(d, GDK_BUTTON_RELEASE, 1, 16, 26, GDK_BUTTON1_MASK));
  EXPECT_FALSE(canvas_motion(d, 30, 31, 0));
  EXPECT_TRUE(key(d, GDK_KEY_PRESS, GDK_Right, 0));
  // As X reports it, a key event carries the modifiers from before the key changed them. The
  // Control press therefore records state 0 and its release state 4, while the cursor updates that
  // follow show 4 and then 0.
  EXPECT_TRUE(key(d, GDK_KEY_PRESS, GDK_Control_L, 0));
  EXPECT_TRUE(key(d, GDK_KEY_RELEASE, GDK_Control_L, GDK_CONTROL_MASK));
  EXPECT_FALSE(key(d, GDK_KEY_PRESS, GDK_a, 0));
  EXPECT_TRUE(key(d, GDK_KEY_RELEASE, GDK_a, 0));
  // The handlers see the events' own states; the cursor update sees the
  // state the dispatch keeps (the modifier held) and none while a button is.
  std::vector<std::string> want = {
      "initialize",  // the tool had no drawable
      "press 10,20 state 1",
      "motion 15,25 state 257",
      "cursor 0,0 state 0",  // after the swallowed key, which held no button
      "release 16,26 state 256",
      "cursor 16,26 state 0",
      "cursor 30,31 state 0",  // no button held: no tool motion
      "arrow state 0",
      "cursor 0,0 state 0",
      "modifier state 0",
      "cursor 7,8 state 4",
      "modifier state 4",
      "cursor 7,8 state 0",
      "cursor 0,0 state 0",
      "cursor 0,0 state 0",
  };
  // Comparing the whole list also proves absences: no tool motion after the release, and no tool
  // call other than a cursor update for the letter key.
  EXPECT_EQ(calls, want);
  gtk_widget_destroy(d->shell);
}

TEST_F(EventTest, TabCyclesLayersWithAltAndControlAndOnlyAnEmptyImageTakesMove) {
  QDisplay* d = open(patterned_image(60, 40));
  // With no active tool the key events add no cursor or modifier lines, so the list holds just the
  // port calls made for Tab.
  have_tool = false;
  EXPECT_TRUE(key(d, GDK_KEY_PRESS, GDK_Tab, GDK_MOD1_MASK | GDK_CONTROL_MASK));
  EXPECT_TRUE(key(d, GDK_KEY_PRESS, GDK_Tab, GDK_SHIFT_MASK));
  EXPECT_TRUE(key(d, GDK_KEY_PRESS, GDK_Tab, 0));
  EXPECT_EQ(calls, (std::vector<std::string>{"layers 1", "layers -1", "toggle dialogs"}));
  gtk_widget_destroy(d->shell);

  // No layers: only the Move tool gets the press; the arrow cursor shows.
  calls.clear();
  have_tool = true;
  QDisplay* e = open(qimage_new(60, 40, RGB));
  canvas_button(e, GDK_BUTTON_PRESS, 1, 5, 5, 0);
  canvas_button(e, GDK_BUTTON_RELEASE, 1, 5, 5, GDK_BUTTON1_MASK);
  // Not even "initialize" or a cursor update may be recorded here, since tool.type is still the 1
  // from SetUp and not the Move tool.
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(e->current_cursor, 132);
  tool.type = kMoveToolType;
  tool.drawable = nullptr;
  tool.preserve = TRUE;
  canvas_button(e, GDK_BUTTON_PRESS, 1, 5, 5, 0);
  // The exact list also rules out an "initialize" call, although the tool's drawable is null just
  // as in the test where a press did cause one.
  EXPECT_EQ(calls, (std::vector<std::string>{"press 5,5 state 0"}));
  canvas_button(e, GDK_BUTTON_RELEASE, 1, 5, 5, GDK_BUTTON1_MASK);
  gtk_widget_destroy(e->shell);
}

TEST_F(EventTest, ScrollLockKeepsTheViewAndWithoutItTheToolScrollsIt) {
  QDisplay* d = open(patterned_image(400, 300));
  qdisplay_change_scale(d, 401);  // the window keeps its size
  // Scrolling needs an image wider than the canvas. If the zoomed image fitted, the offsets below
  // could not move.
  ASSERT_GT(qdisplay_scaled_width(d), d->disp_width);
  // Scrolling back by the current offsets puts the view at (0, 0), whatever the zoom did to it, so
  // the sums below count from zero.
  qdisplay_scroll(d, -d->offset_x, -d->offset_y);
  tool.scroll_lock = TRUE;
  canvas_button(d, GDK_BUTTON_PRESS, 1, 10, 10, 0);
  canvas_motion(d, d->disp_width + 40, 10, GDK_BUTTON1_MASK);
  EXPECT_EQ(d->offset_x, 0);
  tool.scroll_lock = FALSE;
  canvas_motion(d, d->disp_width + 40, 10, GDK_BUTTON1_MASK);
  // The pointer is 40 pixels beyond the right edge, and the view scrolls by just that distance.
  // The identical motion under scroll_lock left the offset at 0.
  EXPECT_EQ(d->offset_x, 40);
  // Ends the tool's press, which sets its state back to idle before the middle button takes over.
  canvas_button(d, GDK_BUTTON_RELEASE, 1, 10, 10, GDK_BUTTON1_MASK);
  // The middle button drags the view and keeps the grabbed point.
  canvas_button(d, GDK_BUTTON_PRESS, 2, 100, 100, 0);
  EXPECT_EQ(d->current_cursor, 132);
  canvas_motion(d, 60, 70, GDK_BUTTON2_MASK);
  // The grab at canvas (100, 100) with offsets (40, 0) holds the scaled image point (140, 100). To
  // keep that point under the pointer at (60, 70) the offsets must become 140 - 60 = 80 and 100 -
  // 70 = 30.
  EXPECT_EQ(d->offset_x, 80);
  EXPECT_EQ(d->offset_y, 30);
  canvas_button(d, GDK_BUTTON_RELEASE, 2, 60, 70, GDK_BUTTON2_MASK);
  gtk_widget_destroy(d->shell);
}

TEST_F(EventTest, ThePointerReadoutShowsPixelsOrMillimetresAndClearsOnLeave) {
  KespImage* im = patterned_image(144, 72);
  kesp_image_set_resolution(im, 72, 72);
  QDisplay* d = open(im);
  int x0 = d->disp_xoffset, y0 = d->disp_yoffset;  // the margins
  // Canvas positions include the margin around an image smaller than the canvas, so it is added to
  // reach image pixel (36, 18).
  canvas_motion(d, x0 + 36, y0 + 18, 0);
  EXPECT_EQ(label(d), "36, 18");
  canvas_motion(d, x0 + 144, y0 + 18, 0);  // outside the layer
  EXPECT_EQ(label(d), "");
  // The last pixel of a 144 × 72 image is (143, 71). One column further, as just tested, already
  // counts as outside.
  canvas_motion(d, x0 + 143, y0 + 71, 0);
  EXPECT_EQ(label(d), "143, 71");
  GdkEvent* leave = gdk_event_new(GDK_LEAVE_NOTIFY);
  canvas_send(d, leave);
  EXPECT_EQ(label(d), "");
  EXPECT_FALSE(d->proximity);

  // Millimetres at 72 dpi: 36 pixels are half an inch, 12.7 mm.
  kesp_image_set_unit(im, 2);
  d->dot_for_dot = FALSE;
  // Rebuilds the format string from the unit and dot_for_dot, so both have to be set before this
  // call.
  qdisplay_resize_cursor_label(d);
  EXPECT_STREQ(d->cursor_format_str, "%s%.1f%s%.1f mm");
  int x, y;
  // With dot_for_dot off, the canvas position of a pixel need not be the pixel plus the margin, so
  // the display's own transform supplies it.
  qdisplay_transform_coords(d, 36, 18, &x, &y, TRUE);
  canvas_motion(d, x, y, 0);
  // 18 pixels at 72 dpi are 6.35 mm. The nearest binary value lies just below that, so one decimal
  // prints 6.3 and not 6.4.
  EXPECT_EQ(label(d), "12.7, 6.3 mm");
  // The pixel unit has no factor: it reads in pixels.
  kesp_image_set_unit(im, 0);
  qdisplay_resize_cursor_label(d);
  EXPECT_STREQ(d->cursor_format_str, "%s%d%s%d");
  canvas_motion(d, x, y, 0);
  EXPECT_EQ(label(d), "36, 18");
  gtk_widget_destroy(d->shell);
}

TEST_F(EventTest, ReadoutFormatsDoubleEveryPercentAndBoundDigitsAndLength) {
  KespImage* im = patterned_image(10, 10);
  QDisplay* d = qdisplay_new_without_window(im, 0x101);
  d->dot_for_dot = FALSE;
  // Each case gives a unit's digits and symbol and the format wanted from them. The digits are
  // held between 0 and 6: -1 gives %.0f and 1000 gives %.6f.
  struct Case {
    int digits;
    const char* symbol;
    const char* want;
  } cases[] = {
      {2, "%n%s", "%s%.2f%s%.2f %%n%%s"},
      {-1, "u", "%s%.0f%s%.0f u"},
      {1000, "u", "%s%.6f%s%.6f u"},
      {1, "%%%%%%%%%%%%%%%%%%%%", "%s%.1f%s%.1f %%%%%%%%%%%%%%%%%%"},  // whole "%%" only
      {1, "%%%%%%%%%a", "%s%.1f%s%.1f %%%%%%%%%%%%%%%%%%"},
      {1, "abcdefghijklmnopqrstuvwxyz", "%s%.1f%s%.1f abcdefghijklmnopqr"},
  };
  // The result is itself a printf format, so a percent sign in the symbol has to be doubled. Left
  // single, the %n or %s of the first case would be taken as a conversion with no argument behind
  // it.
  for (const Case& c : cases) {
    int unit = kesp_unit_new("odd", 2.0, c.digits, c.symbol, "o", "odd", "odds");
    kesp_image_set_unit(im, unit);
    // The size sets the cut: 31 characters fit before the terminator and "%s%.1f%s%.1f " takes 13,
    // leaving 18 for the symbol. That is the alphabet up to r, or nine doubled percent signs.
    // After nine of them the letter a no longer fits.
    char format[32];
    qdisplay_build_cursor_format(d, format, sizeof format);
    EXPECT_STREQ(format, c.want) << c.symbol;
    EXPECT_LT(strlen(format), sizeof format);
  }
}

TEST_F(EventTest, RulerPressesStartHorizontalAndVerticalGuidesWithButtonOne) {
  QDisplay* d = open(patterned_image(60, 40));
  auto press = [&](GtkWidget* ruler, int b) {
    GdkEvent* e = gdk_event_new(GDK_BUTTON_PRESS);
    e->button.window = GDK_WINDOW(g_object_ref(ruler->window));
    e->button.button = b;
    e->button.time = GDK_CURRENT_TIME;
    e->button.device = gdk_device_get_core_pointer();
    gtk_widget_event(ruler, e);
    gdk_event_free(e);
  };
  press(d->hrule, 1);
  press(d->vrule, 3);
  press(d->vrule, 1);
  // No button release follows the presses, so a pointer grab they may have taken is ended by hand.
  gdk_display_pointer_ungrab(gdk_display_get_default(), GDK_CURRENT_TIME);
  EXPECT_EQ(calls, (std::vector<std::string>{"guide 1", "guide 2"}));
  gtk_widget_destroy(d->shell);
}

// After a device change the crosshair follows whether the now current
// device draws a pointer of its own (Xvfb's extra test pointer does not).
TEST_F(EventTest, ADeviceChangeRereadsWhetherTheCurrentDeviceHasAPointer) {
  // Static, so that the port's lambda can read it without a capture. Assigning to it later
  // switches the device without installing the ports again.
  static GdkDevice* current = nullptr;
  GdkDevice* pointerless = nullptr;
  for (GList* l = gdk_devices_list(); l; l = l->next)
    if (!gdk_device_get_has_cursor(GDK_DEVICE(l->data))) pointerless = GDK_DEVICE(l->data);
  if (!pointerless) GTEST_SKIP() << "every device of this server draws a pointer";
  DisplayPorts port = display_ports();
  port.current_device = [] { return current; };
  // Reports a change for every event, so each motion below makes the display look at the current
  // device again.
  port.device_check_change = [](GdkEvent*) -> gboolean { return TRUE; };
  display_ports_install(port);
  QDisplay* d = open(patterned_image(40, 30));
  // Changed only after the window is open, so the crosshair can come only from the check made
  // during the motion.
  current = pointerless;
  canvas_motion(d, 5, 5, 0);
  EXPECT_TRUE(d->draw_cursor);
  current = gdk_device_get_core_pointer();
  canvas_motion(d, 6, 6, 0);
  EXPECT_FALSE(d->draw_cursor);
}
