// The Device Status window and the Input Devices dialog on the X server:
// rows for the present devices of a fake device layer (Xvfb has only the
// core pointer), the current one sunken, the previews drawn from real brush
// and pattern files, the full-size popups under a pointer grab, hidden rows
// for disabled devices, Save and Close.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <array>
#include <string>
#include <vector>

#include "app/toolbox.h"
#include "dialogs/device_status.h"
#include "dialogs/devices.h"
#include "dialogs/dialogs_ports.h"
#include "resources/palettes.h"
#include "tests/dialogs/device_fixtures.h"
#include "tools/tools.h"
#include "tests/support/personal_dir.h"
#include "tests/support/widget_tree.h"
#include "tests/widgets/widget_driver.h"

namespace {

using devfix::fake_devices;
// Runs the two dialogs against a faked set of four devices, so that expected rows, tips and pixels
// follow from the settings given in the fixture. SetUp saves a brush, pattern, tool and colour for
// each device and ends on the core pointer; a test then calls open(), which fills the global
// deviceD. Its vectors run in parallel, one entry per row, and row() turns a device id into the
// index they share. The tests act through select_device, direct calls or delivered X events, and
// read the widgets back. TearDown destroys the window before the lists its rows draw from are
// freed.
constexpr guint32 PEN = 1, ERASER = 2, SQUARE = 3;

// The input-device dialog on the screen, or null.
GtkWidget* shown_input_dialog() {
  GtkWidget* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  // With several visible input dialogs the last one in the list wins. A hidden dialog counts as
  // none, so a closed dialog gives null here.
  for (GList* l = all; l; l = l->next)
    if (GTK_IS_INPUT_DIALOG(l->data) && GTK_WIDGET_VISIBLE(GTK_WIDGET(l->data)))
      found = GTK_WIDGET(l->data);
  // Only the list cells are freed; the windows in it still belong to GTK.
  g_list_free(all);
  return found;
}

class DeviceStatusTest : public widget_driver::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    personal_ = personal_dir_enter(dir_);
    dialogs_ports_install({.tool_pixmap = create_tool_pixmap});
    devfix::load_brushes(dir_.file("brushes"),
                         {{"dot.qbr", devfix::brush_of("Dot", 3, 3)},
                          {"wide.qbr", devfix::brush_of("Wide", 21, 5)},
                          {"square.qbr", devfix::brush_of("Square", 20, 20)}});
    devfix::load_patterns(dir_.file("patterns"),
                          {{"red.pat", devfix::pattern_of("Red", 4, 4, 3, char(200))},
                           {"big.pat", devfix::pattern_of("Big", 30, 30, 1, char(90))}});
    // The fake layer goes in and its device list is filled before devices_init, which makes the
    // records from it. The records keep the list's order, so devices_info[0] is the core pointer.
    devices_set_layer(devfix::fake_layer);
    devices_reset_for_tests();
    fake_devices = {{CORE_POINTER_ID, "Core Pointer", 1, {1, 2}, {}},
                    {PEN, "Pen", 1, {1, 2, 3}, {}},
                    {ERASER, "Eraser", 0, {1, 2, 3}, {}},
                    {SQUARE, "Puck", 1, {1, 2}, {}}};
    devices_init();
    // A device only an earlier run saw: no row.
    devices_rc_update("Airbrush", DEVICE_MODE, 1, 0, nullptr, 0, nullptr, nullptr, 0, 0, 0, 0,
                      nullptr);
    // Each device's own settings, given as a user would by switching.
    settings(PEN, "Dot", "Red", 19, {10, 20, 30});
    // The eraser has mode 0, disabled, yet gets settings like the others. Its row must show them
    // once the device is enabled.
    settings(ERASER, "Wide", "Big", 20, {0, 0, 0});
    settings(SQUARE, "Square", "Big", 18, {0, 0, 255});
    // The core pointer comes last so that it is the current device when a test opens the window.
    settings(CORE_POINTER_ID, "Wide", "Big", 0, {255, 255, 255});
  }
  void TearDown() override {
    // The window goes first, then any popup a failed test left open. Pending events are run next,
    // while the brushes, patterns and fake devices they may touch still exist. The base class is
    // torn down last, the reverse of SetUp.
    if (deviceD) gtk_widget_destroy(deviceD->shell);
    for (int kind : {1, 2}) device_popup_close(kind);
    widget_driver::settle(20);
    devices_reset_for_tests();
    devices_set_layer(devices_toolkit_layer());
    dialogs_ports_install(DialogsPorts{});
    brushes_free();
    patterns_free();
    personal_dir_leave();
    WidgetTest::TearDown();
  }
  void settings(guint32 id, const char* brush, const char* pattern, int tool,
                std::array<guchar, 3> fg) {
    // The switch has to come first: the settings made after it are stored by
    // devices_save_current_info in the record of whichever device is current.
    select_device(id);
    brushes_set_active(kesp_brush_list_find_by_name(brush_list, brush));
    patterns_set_active(pattern_list_find_by_name(patterns_list, pattern));
    tools_select(tool);
    palette_set_foreground(fg[0], fg[1], fg[2]);
    devices_save_current_info();
  }
  void open() {
    create_device_status();
    // A failed ASSERT leaves only open(), not the test that called it.
    ASSERT_NE(deviceD, nullptr);
    widget_driver::settle(100);
  }
  // An unknown id is reported as a test failure and gives row 0, so that callers can go on
  // indexing. It needs an open window with at least one row.
  int row(guint32 id) const {
    for (int i = 0; i < deviceD->num_devices; i++)
      if (deviceD->ids[size_t(i)] == id) return i;
    ADD_FAILURE() << "no row for " << id;
    return 0;
  }
  GtkShadowType shadow(guint32 id) const {
    return gtk_frame_get_shadow_type(GTK_FRAME(deviceD->frames[size_t(row(id))]));
  }
  static guchar pixel(GtkWidget* preview, int x, int y, int channel = 0) {
    GtkPreview* p = GTK_PREVIEW(preview);
    // Rows are rowstride bytes apart and pixels bpp bytes. With 3 bytes a pixel, (8, 2) in channel
    // 1 lies at 2 * rowstride + 25. x and y must lie inside the preview.
    return p->buffer[size_t(y) * p->rowstride + size_t(x) * p->bpp + size_t(channel)];
  }
  static std::string tip(GtkWidget* w) {
    // A widget without a tip gives an empty string, so a missing tip fails the comparison and does
    // not crash the test.
    GtkTooltipsData* d = gtk_tooltips_data_get(w);
    return d && d->tip_text ? d->tip_text : "";
  }
  // Button 1 on the preview at (x, y), as the server delivers it.
  static void button(GtkWidget* preview, GdkEventType type, int x, int y) {
    GdkEvent* e = gui_events::button_event(type, preview->window, x, y, 1, 0);
    gui_events::deliver(e);
    widget_driver::settle(30);
  }
  static bool popup_shown(int kind) {
    // The window may not exist before the first popup of its kind; that counts as not shown.
    GtkWidget* w = device_popup_window(kind);
    return w && GTK_WIDGET_VISIBLE(w);
  }
  std::string personal_;
};

TEST_F(DeviceStatusTest, OneRowPerPresentDeviceTheCurrentSunkenDisabledHidden) {
  open();
  EXPECT_EQ(deviceD->num_devices, 4) << "the absent Airbrush gets no row";
  EXPECT_EQ(deviceD->ids, (std::vector<guint32>{CORE_POINTER_ID, PEN, ERASER, SQUARE}));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(deviceD->shell)), "Device Status");
  EXPECT_EQ(widget_tree::label_of(deviceD->frames[1]), "Pen");
  EXPECT_EQ(shadow(CORE_POINTER_ID), GTK_SHADOW_IN);
  for (guint32 id : {PEN, ERASER, SQUARE}) EXPECT_EQ(shadow(id), GTK_SHADOW_OUT) << id;
  const size_t eraser = size_t(row(ERASER));
  // A row is six separate widgets, not one container, so each must be hidden or shown by itself.
  for (auto* list : {&deviceD->frames, &deviceD->tools, &deviceD->eventboxes, &deviceD->colors,
                     &deviceD->brushes, &deviceD->patterns}) {
    EXPECT_FALSE(GTK_WIDGET_VISIBLE((*list)[eraser])) << "the disabled device's row is hidden";
    EXPECT_TRUE(GTK_WIDGET_VISIBLE((*list)[size_t(row(PEN))]));
  }
  EXPECT_EQ(tip(deviceD->colors[size_t(row(PEN))]), "[ 10, 20, 30]");
  EXPECT_EQ(tip(deviceD->brushes[size_t(row(PEN))]), "Dot");
  EXPECT_EQ(tip(deviceD->patterns[size_t(row(PEN))]), "Red");
  EXPECT_EQ(tip(deviceD->eventboxes[size_t(row(PEN))]), tool_info[19].tool_desc);
  // The puck's colour is {0, 0, 255}, so channel 2, the blue one, is full.
  EXPECT_EQ(pixel(deviceD->colors[size_t(row(SQUARE))], 0, 0, 2), 255);
  EXPECT_TRUE(widget_driver::screenshot("device_status.png"));
  EXPECT_EQ(toolkit_complaints(), 0);
}

TEST_F(DeviceStatusTest, PreviewsAreCentredOnWhite) {
  open();
  // The 3 × 3 brush of mask 200 is dark (55) at rows and columns 8 to 10.
  GtkWidget* dot = deviceD->brushes[size_t(row(PEN))];
  // A 3-pixel mask in 20 pixels starts at (20 - 3) / 2 = 8, and mask value 200 is drawn as 255 -
  // 200 = 55. ASSERT stops at the first wrong pixel instead of reporting up to 400.
  for (int y = 0; y < DEVICE_PREVIEW_SIZE; y++)
    for (int x = 0; x < DEVICE_PREVIEW_SIZE; x++) {
      const bool inside = x >= 8 && x <= 10 && y >= 8 && y <= 10;
      ASSERT_EQ(pixel(dot, x, y), inside ? 55 : 255) << x << "," << y;
    }
  // 21 × 5: rows 7 to 11, the mask's first 20 columns.
  GtkWidget* wide = deviceD->brushes[size_t(row(CORE_POINTER_ID))];
  // (20 - 5) / 2 = 7 is the first row and 11 the last; rows 6 and 12 prove the white on both
  // sides.
  EXPECT_EQ(pixel(wide, 0, 7), 55);
  EXPECT_EQ(pixel(wide, 19, 11), 55);
  EXPECT_EQ(pixel(wide, 0, 6), 255);
  EXPECT_EQ(pixel(wide, 0, 12), 255);
  // A 4 × 4 colour pattern at 8..11; a 30 × 30 grey one fills it all.
  GtkWidget* red = deviceD->patterns[size_t(row(PEN))];
  // Pattern bytes are shown as they are, not inverted like brush masks: 200 stays 200.
  EXPECT_EQ(pixel(red, 8, 8, 0), 200);
  EXPECT_EQ(pixel(red, 11, 11, 2), 200);
  EXPECT_EQ(pixel(red, 12, 12, 0), 255);
  GtkWidget* big = deviceD->patterns[size_t(row(SQUARE))];
  // The pattern has a single channel, whose value 90 must appear in red, green and blue alike.
  for (int c = 0; c < 3; c++) EXPECT_EQ(pixel(big, 0, 19, c), 90);
}

TEST_F(DeviceStatusTest, ASwitchMovesTheMarkAndChangesRedrawOnlyTheCurrentRow) {
  open();
  select_device(PEN);
  EXPECT_EQ(shadow(PEN), GTK_SHADOW_IN);
  EXPECT_EQ(shadow(CORE_POINTER_ID), GTK_SHADOW_OUT);
  EXPECT_EQ(deviceD->current, PEN);
  // The pen picks another brush and colour: only its row follows.
  brushes_set_active(kesp_brush_list_find_by_name(brush_list, "Square"));
  palette_set_foreground(99, 20, 30);
  // The active brush is now Square for the whole program, but the core pointer's row must still
  // say Wide from its own record.
  device_status_update(current_device);
  EXPECT_EQ(tip(deviceD->brushes[size_t(row(PEN))]), "Square");
  EXPECT_EQ(tip(deviceD->colors[size_t(row(PEN))]), "[ 99, 20, 30]");
  EXPECT_EQ(tip(deviceD->brushes[size_t(row(CORE_POINTER_ID))]), "Wide");
  // While a switch applies the settings, the rows are left alone.
  suppress_update = true;
  brushes_set_active(kesp_brush_list_find_by_name(brush_list, "Dot"));
  device_status_update(current_device);
  // The flag is global, so it is cleared before the checks; left set, it would mute updates in
  // later tests too.
  suppress_update = false;
  EXPECT_EQ(tip(deviceD->brushes[size_t(row(PEN))]), "Square");
}

TEST_F(DeviceStatusTest, DisablingHidesTheRowAndEnablingBringsItBack) {
  open();
  // The index stays valid after the row is hidden, since a disabled device keeps its place in the
  // vectors.
  const size_t pen = size_t(row(PEN));
  devfix::fake(PEN)->mode = 0;
  device_status_update(PEN);
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(deviceD->frames[pen]));
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(deviceD->brushes[pen]));
  // Mode 2 differs from the mode 1 of the other enabled devices: a row shows for either, and only
  // 0 hides it.
  devfix::fake(ERASER)->mode = 2;
  device_status_update(ERASER);
  const size_t eraser = size_t(row(ERASER));
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(deviceD->frames[eraser]));
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(deviceD->patterns[eraser]));
  EXPECT_EQ(tip(deviceD->brushes[eraser]), "Wide");
  widget_driver::settle(50);
  EXPECT_TRUE(widget_driver::screenshot("device_status_pen_disabled.png"));
  // An id without a row or record: the assertion message, nothing else.
  log_.clear();
  // No fake device has id 77. The log is emptied first so that the message found can only come
  // from this call.
  device_status_update(77);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_CRITICAL, "assertion"));
}

TEST_F(DeviceStatusTest, APopupOnlyForMasksLargerThanThePreview) {
  open();
  // The core pointer's 21 × 5 brush: shown while the button is held.
  GtkWidget* wide = deviceD->brushes[size_t(row(CORE_POINTER_ID))];
  button(wide, GDK_BUTTON_PRESS, 10, 10);
  ASSERT_TRUE(popup_shown(1));
  EXPECT_TRUE(gdk_pointer_is_grabbed()) << "the release comes back to the preview";
  GtkRequisition req;
  gtk_widget_size_request(device_popup_window(1), &req);
  // At least 21 and not exactly 21, which leaves room for a border around the mask.
  EXPECT_GE(req.width, 21);
  EXPECT_TRUE(widget_driver::screenshot("device_status_brush_popup.png"));
  button(wide, GDK_BUTTON_RELEASE, 10, 10);
  EXPECT_FALSE(popup_shown(1));
  EXPECT_FALSE(gdk_pointer_is_grabbed());
  // 20 × 20 fits the preview: no popup.
  GtkWidget* square = deviceD->brushes[size_t(row(SQUARE))];
  // The limit itself is tested: a side of 20 equals the preview's, and only a larger one opens a
  // popup.
  button(square, GDK_BUTTON_PRESS, 10, 10);
  EXPECT_FALSE(popup_shown(1));
  button(square, GDK_BUTTON_RELEASE, 10, 10);
  // The 30 × 30 pattern has one; the 4 × 4 none.
  GtkWidget* big = deviceD->patterns[size_t(row(SQUARE))];
  button(big, GDK_BUTTON_PRESS, 5, 5);
  EXPECT_TRUE(popup_shown(2));
  button(big, GDK_BUTTON_RELEASE, 5, 5);
  EXPECT_FALSE(popup_shown(2));
  GtkWidget* red = deviceD->patterns[size_t(row(PEN))];
  button(red, GDK_BUTTON_PRESS, 5, 5);
  EXPECT_FALSE(popup_shown(2));
  button(red, GDK_BUTTON_RELEASE, 5, 5);
  // A row whose record went away says so.
  log_.clear();
  // Record 0 is the core pointer's, the device of the wide row. The row itself stays, so the press
  // still arrives but finds no present record.
  devices_info[0].is_present = false;
  button(wide, GDK_BUTTON_PRESS, 10, 10);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "Failed to find device_info"));
  EXPECT_FALSE(popup_shown(1));
  devices_info[0].is_present = true;
}

TEST_F(DeviceStatusTest, PopupsAreKeptOnTheScreen) {
  open();
  const int sw = gdk_screen_width(), sh = gdk_screen_height();
  const int n = DEVICE_PREVIEW_SIZE;
  struct Case {
    int kind;
    const char* name;
    int width, height;
    bool right, bottom;  // the preview at the right/bottom screen edge, else at 0
  } cases[] = {
      {1, "Wide", 21, 5, true, true},
      {1, "Wide", 21, 5, false, false},
      {2, "Big", 30, 30, true, false},
      {2, "Big", 30, 30, false, true},
  };
  for (const Case& c : cases) {
    // The row must belong to the device that holds the named brush or pattern: Wide is the core
    // pointer's, Big the puck's.
    const int r = row(c.kind == 1 ? CORE_POINTER_ID : SQUARE);
    GtkWidget* preview = (c.kind == 1 ? deviceD->brushes : deviceD->patterns)[size_t(r)];
    // The window moved so that the preview touches the edges.
    gint wx, wy, px, py;
    gdk_window_get_origin(deviceD->shell->window, &wx, &wy);
    gdk_window_get_origin(preview->window, &px, &py);
    const int dx = px - wx, dy = py - wy;
    // dx and dy are the preview's offset inside the window. On a screen 1000 wide with dx 100, the
    // window goes to 1000 - 20 - 100 = 880 and the preview covers 980 to 999. For the left edge,
    // -100 pushes the window partly off the screen and puts the preview at 0.
    gtk_window_move(GTK_WINDOW(deviceD->shell), c.right ? sw - n - dx : -dx,
                    c.bottom ? sh - n - dy : -dy);
    widget_driver::settle(60);
    // Pressed at the preview's outer corner.
    const int x = c.right ? n - 1 : 0, y = c.bottom ? n - 1 : 0;
    // The popup is opened by a direct call, not a press, so the corner and the name are passed in
    // by hand.
    if (c.kind == 1)
      brush_popup_open(r, x, y, c.name);
    else
      pattern_popup_open(r, x, y, c.name);
    widget_driver::settle(60);
    GtkWidget* popup = device_popup_window(c.kind);
    ASSERT_TRUE(popup && popup->window);
    // -1 is no expected origin, so values left unfilled would fail the checks.
    gint ox = -1, oy = -1;
    gdk_window_get_origin(popup->window, &ox, &oy);
    // The mask's own size is what is kept within the screen.
    EXPECT_EQ(ox, c.right ? sw - c.width : 0) << c.name << " right " << c.right;
    // Flush with the edge is the expected result: a 30-pixel pattern at the bottom starts at sh -
    // 30, and at the top at 0.
    EXPECT_EQ(oy, c.bottom ? sh - c.height : 0) << c.name << " bottom " << c.bottom;
    // Each kind has one popup window, looked up by kind, so it is closed before the next case uses
    // it again.
    device_popup_close(c.kind);
  }
}

TEST_F(DeviceStatusTest, SaveWritesCloseHidesAndTheWindowManagerDestroys) {
  open();
  GtkWidget* save = nullptr;
  GtkWidget* close = nullptr;
  // Any button not labelled Save is taken as Close, which holds while the window has just these
  // two.
  for (GtkWidget* w : widget_tree::all_widgets(deviceD->shell))
    if (GTK_IS_BUTTON(w)) (widget_tree::label_of(w) == "Save" ? save : close) = w;
  ASSERT_TRUE(save && close);
  gtk_button_clicked(GTK_BUTTON(save));
  const std::string rc = read_file(personal_ + "/devicerc");
  EXPECT_NE(rc.find("(device \"Pen\""), std::string::npos);
  // The Airbrush has no row, but its record must survive a save, or an unplugged device would lose
  // its settings.
  EXPECT_NE(rc.find("(device \"Airbrush\""), std::string::npos);
  gtk_button_clicked(GTK_BUTTON(close));
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(deviceD->shell));
  DeviceStatusDialog* first = deviceD;
  create_device_status();
  EXPECT_EQ(deviceD, first) << "shown again, not built again";
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(deviceD->shell));
  widget_driver::settle(50);
  // Unlike Close, which only hides, the window manager's delete request destroys the window and
  // must reset deviceD to null, so that the next open() builds a new one.
  gui_events::deliver(gui_events::delete_event(deviceD->shell->window));
  widget_driver::settle(20);
  EXPECT_EQ(deviceD, nullptr);
  open();
  EXPECT_EQ(deviceD->num_devices, 4);
  EXPECT_EQ(shadow(CORE_POINTER_ID), GTK_SHADOW_IN);
}

TEST_F(DeviceStatusTest, TheInputDevicesDialogSavesAndCloses) {
  create_input_dialog();
  widget_driver::settle(100);
  GtkWidget* dialog = shown_input_dialog();
  ASSERT_NE(dialog, nullptr);
  GtkInputDialog* inputd = GTK_INPUT_DIALOG(dialog);
  // Save and Close side by side in a box of their own, Close the default.
  ASSERT_EQ(inputd->save_button->parent, inputd->close_button->parent);
  EXPECT_TRUE(GTK_IS_HBUTTON_BOX(inputd->save_button->parent));
  EXPECT_TRUE(GTK_WIDGET_HAS_DEFAULT(inputd->close_button));
  EXPECT_TRUE(widget_driver::screenshot("input_devices.png"));
  gtk_button_clicked(GTK_BUTTON(inputd->save_button));
  EXPECT_TRUE(g_file_test((personal_ + "/devicerc").c_str(), G_FILE_TEST_EXISTS));
  gtk_button_clicked(GTK_BUTTON(inputd->close_button));
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(dialog));
  create_input_dialog();
  // The same pointer shows that the hidden dialog was reused.
  EXPECT_EQ(shown_input_dialog(), dialog) << "kept";
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(dialog));
  // TearDown destroys only the status window. Left visible, this dialog would be found by a later
  // shown_input_dialog().
  gtk_widget_hide(dialog);
}

}  // namespace
