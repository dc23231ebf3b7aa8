// The table-driven builders of button rows, menus and pixmap buttons, with
// real widgets on the X server.
#include <gtest/gtest.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "tests/support/kesp_test.h"
#include "tests/widgets/widget_driver.h"
#include "widgets/kesp_ui.h"

namespace {

// Fixture that only prepares the display, once for the whole suite. Each test builds its own
// widgets and has to destroy them itself, since there is no TearDown.
class BuilderTest : public ::testing::Test {
 protected:
  // A server of its own: the faded-picture case reads the screen back,
  // where another program's window on a shared server could lie.
  static void SetUpTestSuite() {
    // The server must be running before GTK is initialised, because gtk_init_check connects to the
    // display at once.
    ASSERT_TRUE(widget_driver::own_x_server()) << "could not start Xvfb";
    int argc = 0;
    ASSERT_TRUE(gtk_init_check(&argc, nullptr)) << "needs an X display";
  }
};

// The callbacks append here in the order they run, so a test can check which ran, how often and in
// what sequence. Tests clear it before the clicks they look at.
std::vector<std::string> calls;
// The data must be a string. Null would be undefined behaviour when the std::string is built, so
// table rows without data must not use this callback.
void record(GtkWidget*, gpointer data) { calls.push_back(static_cast<const char*>(data)); }
// These four ignore their data and log a fixed word, so the word shows which function was chosen
// for a click.
void plain(GtkWidget*, gpointer) { calls.push_back("plain"); }
void shift(GtkWidget*, gpointer) { calls.push_back("shift"); }
void ctrl(GtkWidget*, gpointer) { calls.push_back("ctrl"); }
void alt(GtkWidget*, gpointer) { calls.push_back("alt"); }

// Returns the children in the container's order. Only the list is freed, and no reference is
// taken, so the pointers hold just as long as the container keeps its children.
std::vector<GtkWidget*> children(GtkWidget* w) {
  std::vector<GtkWidget*> out;
  GList* l = gtk_container_get_children(GTK_CONTAINER(w));
  for (GList* i = l; i; i = i->next) out.push_back(GTK_WIDGET(i->data));
  g_list_free(l);
  return out;
}

// Gives an empty string when the button's child is not a label, such as a picture.
std::string button_label(GtkWidget* button) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(button));
  return GTK_IS_LABEL(child) ? gtk_label_get_text(GTK_LABEL(child)) : "";
}

TEST_F(BuilderTest, ActionAreaReusesItsButtonBoxAndGrabsTheDefault) {
  GtkWidget* dialog = gtk_dialog_new();
  ActionAreaButton first[] = {{"OK", record, (gpointer) "ok", nullptr},
                              {"Cancel", record, (gpointer) "cancel", nullptr}};
  // Index 0 makes OK the default button, and the builder stores each new button in its table row.
  action_area_build(GTK_DIALOG(dialog), first, 2, 0);
  ActionAreaButton second[] = {{"Help", nullptr, nullptr, nullptr}};
  // A second build on the same dialog with -1 must add to the existing box and leave the default
  // where the first build put it.
  action_area_build(GTK_DIALOG(dialog), second, 1, -1);

  auto boxes = children(GTK_DIALOG(dialog)->action_area);
  // Two boxes here would mean the second call had not found the first one's.
  ASSERT_EQ(boxes.size(), 1u);
  ASSERT_TRUE(GTK_IS_HBUTTON_BOX(boxes[0]));
  EXPECT_EQ(gtk_box_get_spacing(GTK_BOX(boxes[0])), 4);
  EXPECT_EQ(gtk_container_get_border_width(GTK_CONTAINER(GTK_DIALOG(dialog)->action_area)), 2u);
  auto buttons = children(boxes[0]);
  ASSERT_EQ(buttons.size(), 3u);
  // The widget fields written back by both calls must name the buttons in the box, in table order
  // and with the later table last.
  EXPECT_EQ(buttons[0], first[0].widget);
  EXPECT_EQ(buttons[1], first[1].widget);
  EXPECT_EQ(buttons[2], second[0].widget);
  EXPECT_EQ(button_label(buttons[2]), "Help");
  for (GtkWidget* b : buttons) EXPECT_TRUE(GTK_WIDGET_CAN_DEFAULT(b));
  EXPECT_TRUE(GTK_WIDGET_HAS_DEFAULT(first[0].widget));
  EXPECT_FALSE(GTK_WIDGET_HAS_DEFAULT(second[0].widget));

  calls.clear();
  gtk_button_clicked(GTK_BUTTON(first[1].widget));
  gtk_button_clicked(GTK_BUTTON(second[0].widget));  // no callback: nothing
  EXPECT_EQ(calls, std::vector<std::string>{"cancel"});
  gtk_widget_destroy(dialog);
}

TEST_F(BuilderTest, DefaultIndexOutsideTheTableGrabsNothing) {
  // For two rows, -1 lies before the table, 2 is the first index past its end and 5 is well
  // beyond. None may read outside the table or set a default.
  for (int index : {-1, 2, 5}) {
    GtkWidget* dialog = gtk_dialog_new();
    ActionAreaButton b[] = {{"A", nullptr, nullptr, nullptr}, {"B", nullptr, nullptr, nullptr}};
    action_area_build(GTK_DIALOG(dialog), b, 2, index);
    EXPECT_FALSE(GTK_WIDGET_HAS_DEFAULT(b[0].widget)) << index;
    EXPECT_FALSE(GTK_WIDGET_HAS_DEFAULT(b[1].widget)) << index;
    gtk_widget_destroy(dialog);
  }
}

TEST_F(BuilderTest, MenuFromTableWithSeparatorSubmenuAndLockedAccelerators) {
  static MenuItemEntry sub[] = {{"Deep", 0, 0, record, (gpointer) "deep", nullptr, nullptr},
                                {nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
  // The row with a null label ends the table, and the submenu's table needs one as well. The "-"
  // row has a key and a callback on purpose, to show which of the two a separator keeps.
  static MenuItemEntry items[] = {
      {"Open", GDK_o, GDK_CONTROL_MASK, record, (gpointer) "open", nullptr, nullptr},
      {"-", GDK_x, 0, record, (gpointer) "separator", nullptr, nullptr},
      {"More", 0, 0, nullptr, nullptr, sub, nullptr},
      {nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
  GtkAccelGroup* group = gtk_accel_group_new();
  GtkWidget* menu = menu_build_from_items(items, group);
  // A new menu has only a floating reference. Sinking it gives the test a reference of its own,
  // which the unref at the end releases.
  g_object_ref_sink(menu);
  EXPECT_EQ(gtk_menu_get_accel_group(GTK_MENU(menu)), group);

  auto kids = children(menu);
  ASSERT_EQ(kids.size(), 3u);
  EXPECT_EQ(kids[0], items[0].widget);
  EXPECT_EQ(gtk_bin_get_child(GTK_BIN(items[1].widget)), nullptr);  // no label
  GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(items[2].widget));
  ASSERT_TRUE(submenu);
  // The nested table is built by the same rules: its end row makes no item, its widget field is
  // filled in and it shares the accelerator group.
  EXPECT_EQ(children(submenu).size(), 1u);
  EXPECT_EQ(sub[0].widget, children(submenu)[0]);
  EXPECT_EQ(gtk_menu_get_accel_group(GTK_MENU(submenu)), group);

  guint n = 0;
  // The query returns the group's own array, which must not be freed, and puts the number of
  // matches in n.
  GtkAccelGroupEntry* e = gtk_accel_group_query(group, GDK_o, GDK_CONTROL_MASK, &n);
  ASSERT_EQ(n, 1u);
  EXPECT_TRUE(e[0].key.accel_flags & GTK_ACCEL_VISIBLE);
  // Locked means that the user can't assign another key to the item while the program runs.
  EXPECT_TRUE(e[0].key.accel_flags & GTK_ACCEL_LOCKED);
  gtk_accel_group_query(group, GDK_x, GdkModifierType(0), &n);
  EXPECT_EQ(n, 0u);  // separators take no accelerator

  calls.clear();
  gtk_menu_item_activate(GTK_MENU_ITEM(items[0].widget));
  // A separator loses its key but keeps its callback, so activating it still logs its word.
  gtk_menu_item_activate(GTK_MENU_ITEM(items[1].widget));
  gtk_menu_item_activate(GTK_MENU_ITEM(sub[0].widget));
  EXPECT_EQ(calls, (std::vector<std::string>{"open", "separator", "deep"}));
  g_object_unref(menu);
  g_object_unref(group);
}

TEST_F(BuilderTest, EmptyMenuTableAndMenuWithoutAcceleratorGroup) {
  // A table with nothing but the end row gives an empty menu, not null.
  MenuItemEntry none[] = {{nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
  GtkWidget* menu = menu_build_from_items(none, nullptr);
  g_object_ref_sink(menu);
  EXPECT_TRUE(children(menu).empty());
  g_object_unref(menu);

  MenuItemEntry one[] = {{"Key", GDK_k, 0, nullptr, nullptr, nullptr, nullptr},
                         {nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
  // The row asks for a key, but there is no group to hold it. The item must be built all the same.
  menu = menu_build_from_items(one, nullptr);
  g_object_ref_sink(menu);
  EXPECT_EQ(children(menu).size(), 1u);
  g_object_unref(menu);
}

const char* xpm[] = {"2 2 2 1", ". c None", "# c #000000", "#.", ".#"};

// Sends a button press with the given modifiers, which is where the ops button notes them. It does
// not click; the caller does that afterwards with gtk_button_clicked, which carries no modifier
// state of its own.
void press(GtkWidget* button, guint state) {
  GdkEvent* ev = gdk_event_new(GDK_BUTTON_PRESS);
  // A button receives its presses on a separate input window. The event needs its own reference to
  // it, because gdk_event_free drops one.
  ev->button.window = GDK_WINDOW(g_object_ref(GTK_BUTTON(button)->event_window));
  ev->button.button = 1;
  ev->button.state = state;
  gtk_widget_event(button, ev);
  gdk_event_free(ev);
  // Release outside the button, so that only the explicit click below counts.
  gtk_button_released(GTK_BUTTON(button));
  gtk_button_leave(GTK_BUTTON(button));
}

TEST_F(BuilderTest, OpsButtonsRunTheCallbackOfTheModifierSeenAtThePress) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // The places stand for Shift, Control, Alt and Shift with Control, in that order. The null in
  // the last place makes that combination fall back to the plain callback.
  static KespWidgetCallback ext[4] = {shift, ctrl, alt, nullptr};
  static OpsButton table[] = {{xpm, plain, ext, "Extended", nullptr, 7},
                              {xpm, plain, nullptr, "Plain", nullptr, 7},
                              {nullptr, nullptr, nullptr, nullptr, nullptr, 0}};
  GtkTooltips* tips = gtk_tooltips_new();
  GtkWidget* row = ops_button_box_new(window, tips, table, OPS_BUTTON_NORMAL);
  gtk_container_add(GTK_CONTAINER(window), row);
  gtk_widget_show(row);
  gtk_widget_show(window);
  while (gtk_events_pending()) gtk_main_iteration();

  ASSERT_EQ(children(row).size(), 2u);
  // No modifier is pending before the first press. The callback puts the field back to this state
  // after each click, as the loop below checks.
  EXPECT_EQ(table[0].modifier, OPS_BUTTON_MODIFIER_NONE);
  EXPECT_EQ(table[1].modifier, OPS_BUTTON_MODIFIER_NONE);
  EXPECT_TRUE(GTK_IS_BUTTON(table[0].widget));
  EXPECT_FALSE(GTK_IS_TOGGLE_BUTTON(table[0].widget));
  GtkTooltipsData* td = gtk_tooltips_data_get(table[0].widget);
  ASSERT_TRUE(td);
  EXPECT_STREQ(td->tip_text, "Extended");

  // Alt counts only when held by itself. Together with Shift or Control the other key decides, so
  // Shift and Alt give "shift".
  struct Case {
    guint state;
    const char* expected;
  } cases[] = {
      {0, "plain"},
      {GDK_SHIFT_MASK, "shift"},
      {GDK_CONTROL_MASK, "ctrl"},
      {GDK_MOD1_MASK, "alt"},
      {GDK_SHIFT_MASK | GDK_MOD1_MASK, "shift"},
      {GDK_SHIFT_MASK | GDK_CONTROL_MASK, "plain"},  // no Shift+Control callback
      {GDK_CONTROL_MASK | GDK_MOD1_MASK, "ctrl"},
  };
  for (const Case& c : cases) {
    calls.clear();
    press(table[0].widget, c.state);
    gtk_button_clicked(GTK_BUTTON(table[0].widget));
    EXPECT_EQ(calls, std::vector<std::string>{c.expected}) << c.state;
    EXPECT_EQ(table[0].modifier, OPS_BUTTON_MODIFIER_NONE);
  }
  // After a Shift-click a click without a press (the keyboard) is plain again.
  calls.clear();
  // One press followed by two clicks: the first click uses up the stored Shift, so the second
  // finds none.
  press(table[0].widget, GDK_SHIFT_MASK);
  gtk_button_clicked(GTK_BUTTON(table[0].widget));
  gtk_button_clicked(GTK_BUTTON(table[0].widget));
  EXPECT_EQ(calls, (std::vector<std::string>{"shift", "plain"}));

  // A button without extended callbacks runs the plain one whatever is held.
  calls.clear();
  press(table[1].widget, GDK_SHIFT_MASK);
  gtk_button_clicked(GTK_BUTTON(table[1].widget));
  EXPECT_EQ(calls, std::vector<std::string>{"plain"});

  // Works on the whole table up to its end row, through the widget fields that the builder filled
  // in.
  ops_button_box_set_insensitive(table);
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(table[0].widget));
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(table[1].widget));
  gtk_widget_destroy(window);
  // Sinking drops the floating reference that the new tooltips object started with.
  gtk_object_sink(GTK_OBJECT(tips));
}

// The darkest byte the screen shows inside the widget's allocation.
int darkest(GtkWidget* w) {
  // The allocation is relative to w->window, which holds for a widget that draws on its parent's
  // window, as the picture here does. A widget with its own window would have to be read from 0,
  // 0.
  const GtkAllocation& a = w->allocation;
  GdkPixbuf* shot = gdk_pixbuf_get_from_drawable(nullptr, w->window, nullptr, a.x, a.y, 0, 0,
                                                 a.width, a.height);
  int low = 255;
  // The pixbuf made from a drawable has three bytes per pixel and no alpha. Its rows may be
  // padded, so each row is found through the rowstride and not through the width.
  const guchar* p = gdk_pixbuf_get_pixels(shot);
  for (int y = 0; y < a.height; y++)
    for (int x = 0; x < a.width * 3; x++)
      low = MIN(low, p[y * gdk_pixbuf_get_rowstride(shot) + x]);
  g_object_unref(shot);
  return low;
}

TEST_F(BuilderTest, InsensitivePicturesAreDrawnFadedTowardTheBackground) {
  // Every pixel is opaque black, so the darkest byte depends on the fading alone and not on
  // background showing through.
  static const char* solid[] = {"8 8 1 1", "# c #000000", "########", "########", "########",
                                "########", "########", "########", "########", "########"};
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  static OpsButton table[] = {{solid, plain, nullptr, nullptr, nullptr, 0},
                              {nullptr, nullptr, nullptr, nullptr, nullptr, 0}};
  GtkWidget* row = ops_button_box_new(window, nullptr, table, OPS_BUTTON_NORMAL);
  gtk_container_add(GTK_CONTAINER(window), row);
  gtk_widget_show_all(window);
  // A single pass over the queue can finish before the server has sent its exposures. This empties
  // the queue twenty times with 5 ms between, at least 100 ms in all.
  auto settle = [] {
    gdk_display_sync(gdk_display_get_default());
    for (int i = 0; i < 20; i++) {
      while (gtk_events_pending()) gtk_main_iteration();
      g_usleep(5000);
    }
  };
  settle();
  // The button's child is a box, and the box's first child is the picture.
  GtkWidget* picture = children(children(table[0].widget)[0])[0];
  ASSERT_TRUE(GTK_IS_PIXMAP(picture));
  EXPECT_EQ(darkest(picture), 0) << "the black picture as it is";
  ops_button_box_set_insensitive(table);
  settle();
  // GdkColor channels have 16 bits and the screen bytes 8, hence the shifts below.
  const GdkColor& bg = window->style->bg[GTK_STATE_INSENSITIVE];
  int faded = 255;
  // darkest returns the lowest byte of any channel, so the expected level is the lowest of the
  // three as well. With a fade of 35 percent, a background byte of 200 gives 200 - 70 = 130.
  for (int c : {bg.red >> 8, bg.green >> 8, bg.blue >> 8})
    faded = MIN(faded, c - c * OPS_BUTTON_FADE_PERCENT / 100);
  // Black keeps 35 % of its distance to the background; the toolkit's own
  // dimming left it a few grey levels above black.
  EXPECT_NEAR(darkest(picture), faded, 2);
  gtk_widget_destroy(window);
}

TEST_F(BuilderTest, ModifierMapping) {
  struct {
    guint state;
    int modifier;
  } table[] = {
      {0, OPS_BUTTON_MODIFIER_NONE},
      {GDK_SHIFT_MASK, OPS_BUTTON_MODIFIER_SHIFT},
      {GDK_SHIFT_MASK | GDK_MOD1_MASK, OPS_BUTTON_MODIFIER_SHIFT},
      {GDK_CONTROL_MASK, OPS_BUTTON_MODIFIER_CTRL},
      {GDK_CONTROL_MASK | GDK_MOD1_MASK, OPS_BUTTON_MODIFIER_CTRL},
      {GDK_MOD1_MASK, OPS_BUTTON_MODIFIER_ALT},
      {GDK_SHIFT_MASK | GDK_CONTROL_MASK, OPS_BUTTON_MODIFIER_SHIFT_CTRL},
      {GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK, OPS_BUTTON_MODIFIER_SHIFT_CTRL},
      {GDK_LOCK_MASK | GDK_BUTTON1_MASK, OPS_BUTTON_MODIFIER_NONE},
  };
  // Caps Lock and a held mouse button must not count as modifiers. Shift with Control is a
  // modifier of its own here, and falling back to the plain callback is decided later, at the
  // click.
  for (auto& c : table) EXPECT_EQ(ops_button_modifier_from_state(c.state), c.modifier) << c.state;
}

TEST_F(BuilderTest, RadioOpsButtonsShareOneGroupWithoutIndicator) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  OpsButton table[] = {{xpm, plain, nullptr, "A", nullptr, 0},
                       {xpm, plain, nullptr, "B", nullptr, 0},
                       {nullptr, nullptr, nullptr, nullptr, nullptr, 0}};
  // The window is never shown in this test, since only the structure and settings of the buttons
  // are checked.
  GtkWidget* row = ops_button_box_new(window, nullptr, table, OPS_BUTTON_RADIO);
  gtk_container_add(GTK_CONTAINER(window), row);
  ASSERT_TRUE(GTK_IS_RADIO_BUTTON(table[0].widget));
  // Members of one radio group share a single list, so equal list pointers prove that the buttons
  // exclude each other.
  EXPECT_EQ(gtk_radio_button_get_group(GTK_RADIO_BUTTON(table[0].widget)),
            gtk_radio_button_get_group(GTK_RADIO_BUTTON(table[1].widget)));
  EXPECT_FALSE(gtk_toggle_button_get_mode(GTK_TOGGLE_BUTTON(table[1].widget)));
  // Without a tooltips object the texts in the table are ignored rather than causing an error.
  EXPECT_EQ(gtk_tooltips_data_get(table[0].widget), nullptr);
  gtk_widget_destroy(window);
}

TEST_F(BuilderTest, MissingTablesAreRefusedWithTheModuleName) {
  // Must exist before the calls below, so that their critical messages are collected for the test.
  LogCapture log;
  ops_button_box_set_insensitive(nullptr);
  ops_button_extended_callback(nullptr, nullptr);
  // Zeroed and valid, so the missing client data is the only thing the callback can object to.
  GdkEventButton ev{};
  EXPECT_FALSE(ops_button_pressed_callback(nullptr, &ev, nullptr));
  auto texts = log.texts(G_LOG_LEVEL_CRITICAL);
  ASSERT_EQ(texts.size(), 3u);
  // The line number after this text is left out of the comparison, so edits to the module don't
  // break the test.
  EXPECT_NE(texts[0].find("file ops_buttons: line "), std::string::npos);
  EXPECT_NE(texts[0].find("(ops_button_box_set_insensitive): assertion `ops_button != NULL' failed."),
            std::string::npos);
  EXPECT_NE(texts[1].find("(ops_button_extended_callback): assertion `client_data != NULL' failed."),
            std::string::npos);
  EXPECT_NE(texts[2].find("(ops_button_pressed_callback): assertion `client_data != NULL' failed."),
            std::string::npos);
}

TEST_F(BuilderTest, UnknownOpsButtonTypeEndsTheProgram) {
  // In this style the child process starts the test program afresh instead of going on from a
  // fork, so it does not share the parent's connection to the X server.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  OpsButton table[] = {{xpm, plain, nullptr, "A", nullptr, 0},
                       {nullptr, nullptr, nullptr, nullptr, nullptr, 0}};
  // The window is created inside the statement because it runs in the child process. The type 2
  // must end that process with the message given last.
  EXPECT_DEATH(
      {
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        ops_button_box_new(window, nullptr, table, 2);
      },
      "ops_button_box_new:: unknown type 2");
}

}  // namespace
