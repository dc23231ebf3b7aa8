// Option pages: sensitivity chains, unit digits, the value callbacks, the
// paint-mode menu, the global paint options, Reset, and the "Tool Options"
// dialog following the active tool.
#include <gtk/gtk.h>

#include <algorithm>
#include <string>

#include "base/kespunit.h"
#include "base/settings.h"
#include "bench/support/gui_events.h"
#include "resources/brush_select.h"
#include "resources/brushes.h"
#include "resources/paint_context.h"
#include "tests/support/kesp_test.h"
#include "tools/tool_options.h"
#include "tools/tools.h"
#include "widgets/widgets_ports.h"
#include "widgets/unit_menu.h"

namespace {

// Drives the real option pages through GTK signals and then reads the option records, the widgets
// and the dialog to see that they agree. The suite installs its window hooks, connects to the tool
// change signal and builds one dialog; each test then selects a tool and works on that tool's
// record. Dialog, records and these counters live on from test to test, so totals such as one
// restored position depend on the tests running in the order written. The last test frees the
// dialog and builds a new one.
int geometry_restored = 0;
int geometry_recorded = 0;
int device_updates = 0;
std::vector<GtkWidget*> registered;  // every window put on the dialog list

// Widget states and option values are not reset between tests; only the active tool is put back to
// Rect Select. A test that needs a certain value has to set it itself.
class ToolOptionsTest : public KespTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    WidgetsPorts ports = {};
    ports.dialogs.add = [](GtkWidget* w) { registered.push_back(w); };
    // The hook sees the place of any window that uses it, so only the tool options place is
    // counted. Otherwise another dialog would upset the expected total of 1.
    ports.places.restore = [](GtkWidget*, WindowPlace place) {
      if (place == WINDOW_PLACE_TOOL_OPTIONS) geometry_restored++;
    };
    ports.places.record = [](GtkWidget*, WindowPlace place, int, int) {
      if (place == WINDOW_PLACE_TOOL_OPTIONS) geometry_recorded++;
    };
    // Must come before the dialog is built, because registering the window and restoring its
    // position are expected to go through these hooks.
    widgets_ports_install(ports);
    // A selected tool is announced for the current device's row.
    gtk_signal_connect(paint_context(), "tool_changed",
                       GTK_SIGNAL_FUNC(+[](GtkObject*, gpointer) { device_updates++; }), nullptr);
    tool_options_dialog_new();
  }
  void SetUp() override {
    KespTest::SetUp();
    tools_select(RECT_SELECT);
  }
  // Selects the tool first and then takes its record from the tool table. The cast is unchecked,
  // so the type must be a tool whose options really are a SelectionOptions.
  static SelectionOptions* selection(int type) {
    tools_select(type);
    return reinterpret_cast<SelectionOptions*>(tool_info[type].options);
  }
  static PaintOptions* paint(int type) {
    tools_select(type);
    return reinterpret_cast<PaintOptions*>(tool_info[type].options);
  }
  // Handles the events already queued and returns; FALSE keeps the iteration from blocking when
  // the queue runs dry.
  static void pump() {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  }
};

// Reads the widget's own flag and not that of its parents, so the answer does not depend on where
// the widget is packed.
bool sensitive(GtkObject* adjustment_or_widget) {
  return GTK_WIDGET_SENSITIVE(GTK_WIDGET(adjustment_or_widget));
}

// Follows one link of a chain. Each widget stores the next one as object data under the key, and a
// null result marks the end.
GtkWidget* chained(GtkWidget* w, const char* key) {
  return static_cast<GtkWidget*>(gtk_object_get_data(GTK_OBJECT(w), key));
}

TEST_F(ToolOptionsTest, FeatherChainFollowsItsToggle) {
  SelectionOptions* o = selection(ELLIPSE_SELECT);
  GtkWidget* scale = chained(o->feather_w, "set_sensitive");
  ASSERT_NE(scale, nullptr);
  GtkWidget* label = chained(scale, "set_sensitive");
  ASSERT_NE(label, nullptr);
  EXPECT_FALSE(sensitive(GTK_OBJECT(scale)));
  EXPECT_FALSE(sensitive(GTK_OBJECT(label)));
  // Setting the toggle emits "toggled" at once, so the record and both links of the chain, scale
  // and then label, are up to date when the call returns.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->feather_w), TRUE);
  EXPECT_TRUE(o->feather);
  EXPECT_TRUE(sensitive(GTK_OBJECT(scale)));
  EXPECT_TRUE(sensitive(GTK_OBJECT(label)));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->feather_w), FALSE);
  EXPECT_FALSE(o->feather);
  EXPECT_FALSE(sensitive(GTK_OBJECT(scale)));
  EXPECT_FALSE(sensitive(GTK_OBJECT(label)));

  // The inverse chain goes the other way.
  GtkWidget* toggle = gtk_check_button_new();
  GtkWidget* a = gtk_label_new("a");
  GtkWidget* b = gtk_label_new("b");
  gtk_object_set_data(GTK_OBJECT(toggle), "inverse_sensitive", a);
  // The second link hangs on a, not on the toggle, so b can only go insensitive if the callback
  // walks the whole chain.
  gtk_object_set_data(GTK_OBJECT(a), "inverse_sensitive", b);
  gboolean value = FALSE;
  // The callback writes through this address, so the local must outlive the toggle; the toggle is
  // destroyed before the test returns.
  g_signal_connect(toggle, "toggled", G_CALLBACK(tool_options_toggle_update), &value);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggle), TRUE);
  EXPECT_TRUE(value);
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(a));
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(b));
  for (GtkWidget* w : {toggle, a, b}) gtk_widget_destroy(w);
}

TEST_F(ToolOptionsTest, FixedSizeDigitsFollowTheUnit) {
  SelectionOptions* o = selection(RECT_SELECT);
  GtkWidget* width = chained(o->fixed_unit_w, "set_digits");
  ASSERT_NE(width, nullptr);
  GtkWidget* height = chained(width, "set_digits");
  ASSERT_NE(height, nullptr);
  int one = kesp_unit_new("one", 10, 1, "o", "o", "one", "ones");
  int four = kesp_unit_new("four", 10, 4, "f", "f", "four", "fours");
  int eight = kesp_unit_new("eight", 10, 8, "e", "e", "eight", "eights");
  // Pixels get 0 digits and percent 2. Other units use their own count kept between 3 and 6: 1 is
  // raised to 3, 4 stays and 8 is lowered to 6.
  const struct {
    int unit;
    int digits;
  } cases[] = {{UNIT_PERCENT, 2}, {UNIT_PIXEL, 0}, {one, 3}, {four, 4}, {eight, 6}, {UNIT_MM, 3}};
  for (auto c : cases) {
    SCOPED_TRACE("unit " + std::to_string(c.unit));
    kesp_unit_menu_set_unit(KESP_UNIT_MENU(o->fixed_unit_w), c.unit);
    // Emitted after the menu already holds the new unit. The handler must store the unit and pass
    // the digits along the chain from width to height.
    g_signal_emit_by_name(o->fixed_unit_w, "unit_changed");
    EXPECT_EQ(o->fixed_unit, c.unit);
    EXPECT_EQ(int(gtk_spin_button_get_digits(GTK_SPIN_BUTTON(width))), c.digits);
    EXPECT_EQ(int(gtk_spin_button_get_digits(GTK_SPIN_BUTTON(height))), c.digits);
  }
  // Reset puts pixels back, digits included.
  selection_options_reset(o);
  // The loop ended on millimetres with 3 digits, so pixels and 0 digits can only come from the
  // reset.
  EXPECT_EQ(o->fixed_unit, UNIT_PIXEL);
  EXPECT_EQ(int(gtk_spin_button_get_digits(GTK_SPIN_BUTTON(width))), 0);
  EXPECT_EQ(kesp_unit_menu_get_unit(KESP_UNIT_MENU(o->fixed_unit_w)), UNIT_PIXEL);
}

TEST_F(ToolOptionsTest, AdjustmentCallbacksStoreTheirValues) {
  PaintOptions* o = paint(PAINTBRUSH);
  // The slider works in percent and the record in fractions, so 50 is stored as 0.5.
  gtk_adjustment_set_value(GTK_ADJUSTMENT(o->opacity_w), 50);
  EXPECT_DOUBLE_EQ(o->opacity, 0.5);
  SelectionOptions* s = selection(RECT_SELECT);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(s->fixed_width_w), 37);
  EXPECT_EQ(s->fixed_width, 37);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(s->feather_radius_w), 12.5);
  EXPECT_DOUBLE_EQ(s->feather_radius, 12.5);
  // Rect Select is active by now; the paint record is still valid and can be reset through its
  // pointer.
  paint_options_reset(o);
  EXPECT_DOUBLE_EQ(o->opacity, 1.0);
}

TEST_F(ToolOptionsTest, ModeMenuStoresTheItemsMode) {
  PaintOptions* o = paint(AIRBRUSH);
  ASSERT_NE(o->paint_mode_w, nullptr);
  GtkWidget* menu = gtk_option_menu_get_menu(GTK_OPTION_MENU(o->paint_mode_w));
  // The list is a new one and is freed below, while the items in it still belong to the menu.
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  ASSERT_EQ(g_list_length(items), 16u);
  const struct {
    int index;
    const char* label;
    // The stored mode is the item's own number, not its position: position 4 stores 15 and
    // position 15 stores 14.
    int mode;
  } cases[] = {{4, "Divide (Dodge)", 15}, {15, "Value", 14}, {3, "Multiply (Burn)", 3}, {0, "Normal", 0}};
  // The option menu shows the chosen item's label in place of the item's.
  for (int i = 1; i < 16; i++) {
    // Item 0 is skipped because Normal is the current choice: its label has moved into the option
    // menu, leaving the item without a child to read.
    GtkWidget* item = GTK_WIDGET(g_list_nth_data(items, guint(i)));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(GTK_BIN(item)->child)), paint_mode_items[i].label);
  }
  for (auto c : cases) {
    GtkWidget* item = GTK_WIDGET(g_list_nth_data(items, guint(c.index)));
    EXPECT_STREQ(paint_mode_items[c.index].label, c.label);
    gtk_menu_item_activate(GTK_MENU_ITEM(item));
    EXPECT_EQ(o->paint_mode, c.mode) << c.label;
  }
  g_list_free(items);
  // Eraser and Convolve have no Mode menu.
  EXPECT_EQ(paint(ERASER)->paint_mode_w, nullptr);
  EXPECT_EQ(paint(CONVOLVE)->paint_mode_w, nullptr);
}

TEST_F(ToolOptionsTest, GlobalPaintOptionsSwitchBothBoxesOfEveryRecord) {
  // Selecting every tool in the range first keeps the count of 9 below from depending on which
  // tools earlier tests used.
  for (int t = BUCKET_FILL; t <= INK; t++) tools_select(t);
  paint_options_set_global(TRUE);
  auto check = [](bool global) {
    // Counting the records keeps an empty list from passing, since the loop would then check
    // nothing.
    int n = 0;
    for (GSList* l = paint_options_list(); l; l = l->next, n++) {
      auto* o = static_cast<PaintOptions*>(l->data);
      EXPECT_EQ(bool(GTK_WIDGET_VISIBLE(o->paint_vbox)), !global);
      EXPECT_EQ(bool(GTK_WIDGET_VISIBLE(o->global_vbox)), global);
    }
    EXPECT_EQ(n, 9);
  };
  check(true);
  paint_options_set_global(FALSE);
  check(false);
  // Setting the same value again must not flip the boxes.
  paint_options_set_global(FALSE);
  check(false);
  paint_options_set_global(7);  // any true value
  // Compared with TRUE itself, so the 7 has to be stored as 1 and not as given.
  EXPECT_EQ(global_paint_options, TRUE);
  check(true);
}

TEST_F(ToolOptionsTest, GlobalPaintOptionsShowOrHideTheBrushDialogsOpacityAndMode) {
  paint_options_set_global(TRUE);
  brush_dialog_create();
  BrushSelect* bsp = brush_select_dialog;
  ASSERT_NE(bsp, nullptr);
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(bsp->options_box));
  paint_options_set_global(FALSE);
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(bsp->options_box));
  // With the options hidden, the brush grid has to sit directly in the holder.
  EXPECT_EQ(gtk_widget_get_parent(bsp->grid_box), bsp->options_holder);
  paint_options_set_global(TRUE);
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(bsp->options_box));
  brush_dialog_free();
}

TEST_F(ToolOptionsTest, ResetTouchesOnlyThePresentWidgets) {
  SelectionOptions* o = selection(FREE_SELECT);
  EXPECT_EQ(o->fixed_size_w, nullptr);
  EXPECT_EQ(o->sample_merged_w, nullptr);
  EXPECT_NE(o->antialias_w, nullptr);
  // Both toggles are moved away from their defaults, in opposite directions, so the reset has to
  // turn one off and the other on.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->feather_w), TRUE);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->antialias_w), FALSE);
  o->fixed_unit = 2;  // no widget: Reset leaves it alone
  // Takes no argument: it resets the page of the active tool, which is Free Select here.
  tool_options_dialog_reset();
  EXPECT_FALSE(o->feather);
  EXPECT_TRUE(o->antialias);
  EXPECT_EQ(o->fixed_unit, 2);
  // Rect Select has no antialiasing; Fuzzy Select has Sample Merged.
  EXPECT_EQ(selection(RECT_SELECT)->antialias_w, nullptr);
  EXPECT_NE(selection(FUZZY_SELECT)->sample_merged_w, nullptr);
}

TEST_F(ToolOptionsTest, RadioButtonsWriteTheirValues) {
  // Starts at a number that is not among the values, so 30 and 10 can only have been written by
  // the buttons.
  int value = -1;
  GtkWidget* buttons[3];
  const char* labels[] = {"a", "b", "c"};
  const int values[] = {10, 20, 30};
  GtkWidget* frame = tool_options_radio_buttons_new("Kind", &value, buttons, labels, values, 3);
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(frame));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(buttons[2]), TRUE);
  EXPECT_EQ(value, 30);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(buttons[0]), TRUE);
  EXPECT_EQ(value, 10);
  gtk_widget_destroy(frame);
  // Without a place to store the value, the call logs a critical message but still returns a
  // frame. That frame is empty and has to be destroyed like any other.
  GtkWidget* empty = tool_options_radio_buttons_new("Kind", nullptr, buttons, labels, values, 3);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_CRITICAL, "(tool_options_radio_buttons_new): assertion `toggle_val != NULL' failed."));
  EXPECT_EQ(gtk_bin_get_child(GTK_BIN(empty)), nullptr);
  gtk_widget_destroy(empty);
}

TEST_F(ToolOptionsTest, DialogFollowsTheToolAndHidesOnClose) {
  GtkWidget* shell = tool_options_shell_widget();
  EXPECT_NE(std::find(registered.begin(), registered.end(), shell), registered.end());
  // Counted since the suite began: the dialog has been built once so far, and showing or hiding it
  // must not restore the position again.
  EXPECT_EQ(geometry_restored, 1);
  tool_options_dialog_show();
  pump();
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(shell));
  const struct {
    int type;
    const char* title;
    bool reset;
  } cases[] = {{RECT_SELECT, "Rectangular Select Options", true},
               {ERASER, "Erazer Options", true},
               {MOVE, "Move Tool Options", false},
               {SHEAR, "Transform Tool Options", true},
               {BY_COLOR_SELECT, "By-Color Select Options", true}};
  for (auto c : cases) {
    // Taken anew for each case, because the counter runs through all tests. The first case selects
    // Rect Select again although it is already active, and that too must be announced exactly
    // once.
    int updates = device_updates;
    tools_select(c.type);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(tool_options_title_label())), c.title);
    EXPECT_EQ(bool(GTK_WIDGET_SENSITIVE(tool_options_reset_widget())), c.reset) << c.title;
    EXPECT_EQ(device_updates, updates + 1);
    // The box keeps the pages of tools used earlier as hidden children, so visible ones are
    // counted rather than children.
    int shown = 0;
    GList* pages = gtk_container_get_children(GTK_CONTAINER(tool_options_page_box()));
    for (GList* l = pages; l; l = l->next) shown += GTK_WIDGET_VISIBLE(GTK_WIDGET(l->data)) ? 1 : 0;
    g_list_free(pages);
    EXPECT_EQ(shown, 1);
  }
  // Closing from the window manager hides the window and keeps it.
  gui_events::deliver(gui_events::delete_event(shell->window));
  pump();
  EXPECT_EQ(tool_options_shell_widget(), shell);
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(shell));
  tool_options_dialog_show();
  pump();
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(shell));
}

// Last: nothing may touch the dialog after it is freed.
TEST_F(ToolOptionsTest, ZFreeRecordsThePositionAndForgetsTheDialog) {
  tool_options_dialog_free();
  // The position is recorded when the dialog is freed; the close in the test before did not add to
  // the count.
  EXPECT_EQ(geometry_recorded, 1);
  EXPECT_EQ(tool_options_shell_widget(), nullptr);
  tools_select(MOVE);
  // With no dialog left, selecting a tool, showing and freeing again must all do nothing to it, so
  // the count stays at 1.
  tool_options_dialog_show();
  tool_options_dialog_free();
  EXPECT_EQ(geometry_recorded, 1);
  // Puts a dialog back, so that code running later in the same process finds one.
  tool_options_dialog_new();
}

}  // namespace
