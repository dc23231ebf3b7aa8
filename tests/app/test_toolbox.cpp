// The toolbox under the X server: its tool buttons in the grid of the tool
// table, their pictures and tips, clicks that choose tools, the colour area
// driven by clicks and the colour notebook, and the indicator area with its
// popups. A screenshot of the toolbox goes to the build tree's
// "screenshots".
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <string>

#include "app/color_area.h"
#include "app/commands.h"
#include "app/indicator_area.h"
#include "app/menus.h"
#include "app/ports.h"
#include "app/toolbox.h"
#include "base/flags.h"
#include "base/kesp_dirs.h"
#include "base/settings.h"
#include "dialogs/device_status.h"
#include "dialogs/devices.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/image_mask.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "pixel/temp_buf.h"
#include "resources/brush.h"
#include "resources/brush_select.h"
#include "resources/brushes.h"
#include "resources/palettes.h"
#include "resources/patterns.h"
#include "resources/resources_ports.h"
#include "tests/app/gui_support.h"
#include "tests/dialogs/device_fixtures.h"
#include "tests/support/pixel_access.h"
#include "tools/tool_icons.h"
#include "tools/tools.h"
#include "widgets/color_notebook.h"
#include "widgets/color_select.h"
#include "tests/support/personal_dir.h"

namespace {

struct Rgb {
  guchar r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << int(c.r) << "/" << int(c.g) << "/" << int(c.b);
}

Rgb foreground() {
  Rgb c;
  palette_get_foreground(&c.r, &c.g, &c.b);
  return c;
}
Rgb background() {
  Rgb c;
  palette_get_background(&c.r, &c.g, &c.b);
  return c;
}

// One pixel of a pixmap, or of a window as the screen shows it, as R G B.
Rgb pixel_of(GdkDrawable* drawable, int x, int y) {
  if (GDK_IS_WINDOW(drawable)) {
    int ox, oy;
    gdk_window_get_origin(GDK_WINDOW(drawable), &ox, &oy);
    x += ox;
    y += oy;
    drawable = gdk_get_default_root_window();
  }
  GdkImage* image = gdk_drawable_get_image(drawable, x, y, 1, 1);
  guint32 p = gdk_image_get_pixel(image, 0, 0);
  GdkVisual* v = gdk_drawable_get_visual(drawable);
  if (!v) v = gdk_visual_get_system();
  auto channel = [&](guint32 mask, int shift, int prec) {
    return guchar(((p & mask) >> shift) << (8 - prec));
  };
  Rgb c = {channel(v->red_mask, v->red_shift, v->red_prec),
           channel(v->green_mask, v->green_shift, v->green_prec),
           channel(v->blue_mask, v->blue_shift, v->blue_prec)};
  g_object_unref(image);
  return c;
}

void press(GtkWidget* widget, int x, int y, GdkEventType type = GDK_BUTTON_PRESS, int button = 1) {
  GdkEvent* e = gdk_event_new(type);
  e->button.window = GDK_WINDOW(g_object_ref(widget->window));
  e->button.send_event = TRUE;
  e->button.time = GDK_CURRENT_TIME;
  e->button.button = guint(button);
  e->button.x = x;
  e->button.y = y;
  e->button.device = gdk_device_get_core_pointer();
  gtk_widget_event(widget, e);
  gdk_event_free(e);
}

class ToolboxTest : public gui_test::GuiTest {
 protected:
  static void SetUpTestSuite() {
    GuiTest::SetUpTestSuite();
    tool_options_dialog_new();
    color_select_register_builtin();
  }
  void SetUp() override {
    GuiTest::SetUp();
    personal_ = personal_dir_enter(dir_);
    // The colour area and the indicators follow the paint context as the
    // shell connects them.
    install_ports();
    no_data = FALSE;
    show_indicators = show_tool_tips = TRUE;
    active_color = FOREGROUND;
    palette_set_default_colors();
    set_brush(23, 23);
    set_pattern(8, 8);
  }
  void TearDown() override {
    for (const std::string& t : log_.texts(G_LOG_LEVEL_CRITICAL)) ADD_FAILURE() << t;
    for (const std::string& t : log_.texts(G_LOG_LEVEL_WARNING)) ADD_FAILURE() << t;
    brush_dialog_free();  // a click on the brush indicator may have opened it
    toolbox_free();
    gui_test::pump();
    menus_quit();
    resources_ports_install({});
    personal_dir_leave();
    GuiTest::TearDown();
  }

  GtkWidget* open_toolbox() {
    toolbox_create();
    GtkWidget* toolbox = toolbox_window();
    // Away from the other windows, which open at the top left.
    gtk_window_move(GTK_WINDOW(toolbox), 600, 200);
    gui_test::settle(200);
    return toolbox;
  }

  // An active brush of a full mask of that size.
  void set_brush(int w, int h) {
    auto* brush = KESP_BRUSH(gtk_type_new(KESP_TYPE_BRUSH));
    gtk_object_ref(GTK_OBJECT(brush));
    gtk_object_sink(GTK_OBJECT(brush));
    const guchar full = 255;
    brush->mask = temp_buf_new(w, h, 1, 0, 0, &full);
    brush->name = g_strdup("test");
    brushes_set_active(brush);
    gtk_object_unref(GTK_OBJECT(brush));  // the active brush holds it
  }
  // An active RGB pattern of that size.
  void set_pattern(int w, int h) {
    pattern_ = Pattern{nullptr, const_cast<char*>("test"), 0, nullptr};
    const guchar colour[3] = {10, 120, 230};
    pattern_.mask = temp_buf_new(w, h, 3, 0, 0, colour);
    patterns_set_active(&pattern_);
  }
  std::string personal_;
  Pattern pattern_{};
};

int attach(GtkWidget* table, GtkWidget* child, const char* property) {
  guint value = 0;
  gtk_container_child_get(GTK_CONTAINER(table), child, property, &value, nullptr);
  return int(value);
}

TEST_F(ToolboxTest, ButtonsFillTheGridInTableOrder) {
  open_toolbox();
  GtkWidget* table = nullptr;
  int visible = 0;
  for (int i = 0; i < num_tools; i++) {
    GtkWidget* button = tool_info[i].tool_widget;
    ASSERT_NE(button, nullptr) << i;
    if (!tool_info[i].icon_data) {
      EXPECT_EQ(button->parent, nullptr) << i;
      EXPECT_FALSE(GTK_WIDGET_VISIBLE(button)) << i;
      continue;
    }
    if (!table) table = button->parent;
    ASSERT_EQ(button->parent, table) << i;
    EXPECT_TRUE(GTK_WIDGET_MAPPED(button)) << i;
    EXPECT_EQ(attach(table, button, "left-attach"), visible % 3) << i;
    EXPECT_EQ(attach(table, button, "top-attach"), visible / 3) << i;
    GtkTooltipsData* tip = gtk_tooltips_data_get(button);
    ASSERT_NE(tip, nullptr) << i;
    EXPECT_STREQ(tip->tip_text, tool_info[i].tool_desc) << i;
    EXPECT_STREQ(tip->tip_private, tool_info[i].help_data) << i;
    visible++;
  }
  EXPECT_EQ(visible, 22);
  // The 11th button is Flip, right after Transform.
  GtkWidget* flip = tool_info[FLIP].tool_widget;
  EXPECT_EQ(attach(table, flip, "top-attach"), 3);
  EXPECT_EQ(attach(table, flip, "left-attach"), 1);
  EXPECT_STREQ(gtk_tooltips_data_get(flip)->tip_text, "Flip the layer or selection");
  EXPECT_STREQ(gtk_tooltips_data_get(flip)->tip_private, "ContextHelp/flip");

  EXPECT_TRUE(gui_test::screenshot(gui_test::screenshot_dir() + "/toolbox.png"));
}

// Another device moved over the toolbox becomes the current one, but only
// when every device of the server draws its own pointer (the toolbox then
// takes their extension events); Xvfb's extra test pointer draws none.
TEST_F(ToolboxTest, MotionFromAnotherDeviceMakesItCurrentWhenAllHaveCursors) {
  bool all_have_cursors = true;
  for (GList* l = gdk_devices_list(); l; l = l->next)
    all_have_cursors = all_have_cursors && gdk_device_get_has_cursor(GDK_DEVICE(l->data));
  devices_set_layer(devfix::fake_layer);
  devices_reset_for_tests();
  devfix::fake_devices = {{CORE_POINTER_ID, "Core Pointer", 1, {1, 2}, {}},
                          {7, "Pen", 1, {1, 2, 3}, {}}};
  devices_init();
  GtkWidget* toolbox = open_toolbox();
  EXPECT_EQ(bool(gtk_widget_get_events(toolbox) & GDK_POINTER_MOTION_MASK), all_have_cursors);
  GdkEvent* e = gdk_event_new(GDK_MOTION_NOTIFY);
  e->motion.window = GDK_WINDOW(g_object_ref(toolbox->window));
  e->motion.send_event = TRUE;
  e->motion.x = 7;  // the fake layer's device of the event
  gtk_widget_event(toolbox, e);
  gdk_event_free(e);
  EXPECT_EQ(current_device, all_have_cursors ? 7u : CORE_POINTER_ID);
  devices_reset_for_tests();
  devices_set_layer(devices_toolkit_layer());
}

TEST_F(ToolboxTest, AClickChoosesTheToolAndADoubleClickOpensItsOptions) {
  open_toolbox();
  GtkWidget* options = tool_options_shell_widget();
  gtk_widget_hide(options);
  GtkWidget* ellipse = tool_info[ELLIPSE_SELECT].tool_widget;
  ASSERT_TRUE(gtk_test_widget_click(ellipse, 1, GdkModifierType(0)));
  gui_test::settle(100);
  ASSERT_NE(active_tool, nullptr);
  EXPECT_EQ(active_tool->type, ELLIPSE_SELECT);
  EXPECT_TRUE(GTK_TOGGLE_BUTTON(ellipse)->active);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(tool_options_title_label())),
               "Elliptical Selection Options");
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(options));

  // A double click: the first press chose the tool, the second opens the
  // options.
  GtkWidget* rect = tool_info[RECT_SELECT].tool_widget;
  ASSERT_TRUE(gtk_test_widget_click(rect, 1, GdkModifierType(0)));
  press(rect, 5, 5, GDK_2BUTTON_PRESS);
  gui_test::settle(100);
  EXPECT_EQ(active_tool->type, RECT_SELECT);
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(options));
  gtk_widget_hide(options);

  // Choosing a tool without a button from the menu activates its hidden one.
  tools_select_command(nullptr, &tool_info[LEVELS], LEVELS);
  EXPECT_EQ(active_tool->type, LEVELS);
  EXPECT_FALSE(GTK_TOGGLE_BUTTON(rect)->active);
}

TEST_F(ToolboxTest, PicturesAreDrawnFromTheirCharacters) {
  GtkWidget* toolbox = open_toolbox();
  // "a" black, "h" white, "." the window's background.
  GdkPixmap* rect = create_tool_pixmap(toolbox, RECT_SELECT);
  GdkColor bg = toolbox->style->bg[GTK_STATE_NORMAL];
  for (int y = 0; y < 22; y++)
    for (int x = 0; x < 22; x++) {
      char c = tool_icons[RECT_SELECT][y][x];
      Rgb expect = c == 'a'   ? Rgb{0, 0, 0}
                   : c == 'h' ? Rgb{255, 255, 255}
                              : Rgb{guchar(bg.red >> 8), guchar(bg.green >> 8), guchar(bg.blue >> 8)};
      ASSERT_EQ(pixel_of(rect, x, y), expect) << x << "," << y;
    }
  g_object_unref(rect);
  // The transform variants show the Transform picture, the tools without
  // a button the default one.
  for (int type : {SCALE, SHEAR, PERSPECTIVE})
    EXPECT_EQ(tool_pixmap_data(type), tool_icons[ROTATE]) << type;
  for (int type : {BY_COLOR_SELECT, LEVELS, HISTOGRAM})
    EXPECT_EQ(tool_pixmap_data(type), static_cast<const char**>(default_tool_icon)) << type;

  // The buttons show them: the Text button's picture has black where its
  // characters say so.
  GtkWidget* text = tool_info[TEXT].tool_widget;
  GtkWidget* picture = GTK_BIN(GTK_BIN(text)->child)->child;
  int ox = picture->allocation.x, oy = picture->allocation.y;
  EXPECT_EQ(pixel_of(toolbox->window, ox + 10, oy + 10), (Rgb{0, 0, 0}));
}

TEST_F(ToolboxTest, TipsAndIndicatorsFollowTheSettings) {
  struct Case {
    gboolean tips, indicators, no_data, expect_indicator;
  } cases[] = {
      {TRUE, TRUE, FALSE, TRUE},
      {FALSE, TRUE, FALSE, TRUE},
      {TRUE, FALSE, FALSE, FALSE},
      {TRUE, TRUE, TRUE, FALSE},  // no data: no indicators whatever the setting
  };
  for (const Case& c : cases) {
    show_tool_tips = c.tips;
    show_indicators = c.indicators;
    no_data = c.no_data;
    open_toolbox();
    EXPECT_EQ(bool(toolbox_tool_tips()->enabled), bool(c.tips));
    // The tips are attached either way.
    EXPECT_NE(gtk_tooltips_data_get(tool_info[MOVE].tool_widget), nullptr);
    EXPECT_EQ(toolbox_indicator_area() != nullptr, bool(c.expect_indicator));
    toolbox_free();  // with its menu bar: the menus are made afresh
    menus_quit();
    gui_test::pump();
  }
  no_data = FALSE;
}

TEST_F(ToolboxTest, ColourAreaClicksActivateSwapResetAndEdit) {
  open_toolbox();
  GtkWidget* area = toolbox_color_area();
  ASSERT_EQ(area->allocation.width, 54);
  ASSERT_EQ(area->allocation.height, 42);
  // The squares on the screen: black foreground, white background.
  EXPECT_EQ(pixel_of(area->window, 10, 10), (Rgb{0, 0, 0}));
  EXPECT_EQ(pixel_of(area->window, 45, 35), (Rgb{255, 255, 255}));

  // The first click on the background only makes it active.
  press(area, 45, 35);
  EXPECT_EQ(active_color, BACKGROUND);
  EXPECT_EQ(color_area_notebook(), nullptr);
  // The second opens the editor on the background colour.
  palette_set_background(10, 20, 30);
  press(area, 45, 35);
  ColorNotebook* notebook = color_area_notebook();
  ASSERT_NE(notebook, nullptr);
  EXPECT_TRUE(color_area_edit_active());
  EXPECT_EQ(notebook->values[0], 10);
  EXPECT_EQ(notebook->values[2], 30);
  notebook->callback(1, 2, 3, 0, notebook->client_data);  // OK
  EXPECT_EQ(background(), (Rgb{1, 2, 3}));
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(notebook->shell));
  gui_test::settle(50);
  EXPECT_EQ(pixel_of(area->window, 45, 35), (Rgb{1, 2, 3}));

  press(area, 50, 5);  // swap
  EXPECT_EQ(foreground(), (Rgb{1, 2, 3}));
  EXPECT_EQ(background(), (Rgb{0, 0, 0}));
  press(area, 5, 40);  // default
  EXPECT_EQ(foreground(), (Rgb{0, 0, 0}));
  EXPECT_EQ(background(), (Rgb{255, 255, 255}));
  press(area, 0, 0);  // nowhere
  EXPECT_EQ(active_color, BACKGROUND);
}

TEST_F(ToolboxTest, CancelRestoresTheColoursOfTheEditsStart) {
  open_toolbox();
  GtkWidget* area = toolbox_color_area();
  palette_set_foreground(40, 50, 60);
  palette_set_background(70, 80, 90);
  for (int round = 0; round < 2; round++) {  // also after closing and reopening
    press(area, 20, 10);  // the foreground is active: this edits it
    ColorNotebook* notebook = color_area_notebook();
    ASSERT_NE(notebook, nullptr);
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(notebook->shell));
    notebook->callback(200, 0, 0, 2, notebook->client_data);  // a live update
    EXPECT_EQ(foreground(), (Rgb{200, 0, 0}));
    // Clicking the square again while editing keeps the saved colours.
    press(area, 20, 10);
    EXPECT_EQ(notebook->values[0], 200);
    palette_set_background(1, 1, 1);
    notebook->callback(0, 0, 0, 1, notebook->client_data);  // Cancel
    EXPECT_FALSE(color_area_edit_active());
    EXPECT_EQ(foreground(), (Rgb{40, 50, 60})) << round;
    EXPECT_EQ(background(), (Rgb{70, 80, 90})) << round;
  }
}

TEST_F(ToolboxTest, IndicatorPopupsOnlyForLargeResources) {
  set_pattern(100, 100);
  open_toolbox();
  GtkWidget* brush = indicator_brush_preview();
  GtkWidget* pattern = indicator_pattern_preview();
  ASSERT_NE(brush, nullptr);
  ASSERT_NE(pattern, nullptr);
  gui_test::settle(50);
  // The previews show the active brush (its full 23 × 23 mask: black) and
  // the pattern's corner.
  EXPECT_EQ(pixel_of(brush->window, brush->allocation.width / 2, brush->allocation.height / 2),
            (Rgb{0, 0, 0}));

  press(brush, 5, 5);
  EXPECT_TRUE(indicator_brush_popup() == nullptr || !GTK_WIDGET_VISIBLE(indicator_brush_popup()));
  press(brush, 5, 5, GDK_BUTTON_RELEASE);

  press(pattern, 4, 6);
  GtkWidget* popup = indicator_pattern_popup();
  ASSERT_NE(popup, nullptr);
  gui_test::settle(100);
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(popup));
  int ox, oy;
  gdk_window_get_origin(pattern->window, &ox, &oy);
  int px, py;
  gdk_window_get_origin(popup->window, &px, &py);
  // Centred on the pointer, pushed back inside the screen at the left.
  EXPECT_EQ(px, MAX(0, ox + 4 - 50));
  EXPECT_EQ(py, MAX(0, oy + 6 - 50));
  int pw, ph;
  gdk_drawable_get_size(popup->window, &pw, &ph);
  EXPECT_GE(pw, 100);
  EXPECT_GE(ph, 100);
  EXPECT_EQ(pixel_of(popup->window, pw / 2, ph / 2), (Rgb{10, 120, 230}));
  press(pattern, 4, 6, GDK_BUTTON_RELEASE);
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(popup));
}

// The route of a brush chosen in the Brushes dialog, as the program wires
// it: the click makes it the active brush, the paint context announces it,
// and the shell's one listener refreshes the current device's row of the
// Device Status window and the toolbox's brush indicator; the next stroke
// paints with it.
TEST_F(ToolboxTest, ABrushChosenInTheBrushesDialogReachesTheIndicatorAndTheNextStroke) {
  devfix::load_brushes(dir_.file("brushes"), {{"dot.qbr", devfix::brush_of("Dot", 3, 3)},
                                              {"wide.qbr", devfix::brush_of("Wide", 21, 5)}});
  KespBrush* wide = kesp_brush_list_find_by_name(brush_list, "Wide");
  ASSERT_NE(wide, nullptr);
  open_toolbox();
  devices_init();
  create_device_status();
  ASSERT_NE(deviceD, nullptr);
  brush_dialog_create();
  ASSERT_NE(brush_select_dialog, nullptr);
  gui_test::settle(100);
  GtkWidget* indicator = indicator_brush_preview();
  ASSERT_NE(indicator, nullptr);
  const int cx = indicator->allocation.width / 2, cy = indicator->allocation.height / 2;
  // Before: the fixture's full 23 × 23 brush, black through and through.
  EXPECT_EQ(pixel_of(indicator->window, cx, cy - 5), (Rgb{0, 0, 0}));

  // A click on Wide's cell of the grid (five cells of 24 pixels a row).
  const int index = kesp_brush_list_index_of(brush_list, wide);
  const int x = (index % 5) * 24 + 4, y = (index / 5) * 24 + 4;
  GtkWidget* grid = brush_select_dialog->preview;
  press(grid, x, y);
  press(grid, x, y, GDK_BUTTON_RELEASE);
  gui_test::settle(100);
  EXPECT_EQ(brushes_get_active(), wide);

  // The indicator shows Wide, 5 rows high: its middle dark (255 − 200), a
  // pixel 5 rows above it white.
  EXPECT_EQ(pixel_of(indicator->window, cx, cy), (Rgb{55, 55, 55}));
  EXPECT_EQ(pixel_of(indicator->window, cx, cy - 5), (Rgb{255, 255, 255}));
  // The current device's row of the Device Status window names it.
  size_t row = 0;
  while (row < deviceD->ids.size() && deviceD->ids[row] != current_device) row++;
  ASSERT_LT(row, deviceD->ids.size());
  GtkTooltipsData* tip = gtk_tooltips_data_get(deviceD->brushes[row]);
  ASSERT_NE(tip, nullptr);
  EXPECT_STREQ(tip->tip_text, "Wide");

  // The next stroke: around a one-pixel selection, with Wide's dabs.
  KespImage* im = qimage_new(60, 40, RGB);
  KespLayer* layer = layer_new(im, 60, 40, RGB_GIMAGE, "Background", 255, 0);
  kesp_image_add_layer(im, layer, -1);
  drawable_fill(KESP_DRAWABLE(layer), WHITE_FILL);
  channel_combine_rect(kesp_image_get_mask(im), REPLACE, 30, 20, 1, 1);
  ASSERT_TRUE(qimage_mask_stroke(im, KESP_DRAWABLE(layer)));
  int x1 = 60, y1 = 40, x2 = -1, y2 = -1;
  for (int py = 0; py < 40; py++)
    for (int px = 0; px < 60; px++)
      if (pixel_access::read_pixel(KESP_DRAWABLE(layer)->tiles, px, py)[0] != 255) {
        x1 = MIN(x1, px), x2 = MAX(x2, px), y1 = MIN(y1, py), y2 = MAX(y2, py);
      }
  // As wide as the brush (and the one-pixel outline), not as high.
  EXPECT_GE(x2 - x1 + 1, 21);
  EXPECT_LE(y2 - y1 + 1, 8);
  gtk_object_unref(GTK_OBJECT(im));

  gtk_widget_destroy(deviceD->shell);
  devices_reset_for_tests();
  brushes_free();
}

}  // namespace
