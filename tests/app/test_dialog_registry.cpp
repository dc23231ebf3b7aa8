// The dialog registry under the X server: the Tab cycle driven by real key
// events, dialogs opened in the middle of it, re-entry while a step drains
// events, destroyed and twice-unregistered windows, the busy cursor.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <vector>

#include "app/dialog_handler.h"
#include "tests/app/gui_support.h"

namespace {

using gui_test::pump;

// A window that hands Tab without modifiers to the registry, as the image
// windows' canvas does.
gboolean canvas_key(GtkWidget*, GdkEventKey* event, gpointer) {
  if (event->keyval == GDK_Tab && !(event->state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK |
                                                    GDK_MOD1_MASK))) {
    dialog_toggle_all();
    return TRUE;
  }
  return FALSE;
}

class RegistryTest : public gui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    canvas_ = window("canvas");
    g_signal_connect(canvas_, "key_press_event", G_CALLBACK(canvas_key), nullptr);
    toolbox_ = window("toolbox");
    dialog_register_toolbox(toolbox_);
    // The cycle starts from its first step in every test.
    while (dialog_toggle_state() != 0) dialog_toggle_all();
  }
  void TearDown() override {
    for (GtkWidget* w : windows_) gtk_widget_destroy(w);
    pump();
    GuiTest::TearDown();
  }
  GtkWidget* window(const char* title, bool show = true) {
    GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(w), title);
    gtk_widget_set_size_request(w, 120, 60);
    if (show) gtk_widget_show(w);
    windows_.push_back(w);
    // Destroyed windows leave the list.
    g_signal_connect(w, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer self) {
                       std::erase(static_cast<RegistryTest*>(self)->windows_, w);
                     }),
                     this);
    pump();
    return w;
  }
  void press_tab() {
    gui_test::key_press(canvas_, GDK_Tab, 0);
    pump();
  }
  static bool shown(GtkWidget* w) { return GTK_WIDGET_VISIBLE(w); }

  GtkWidget* canvas_ = nullptr;
  GtkWidget* toolbox_ = nullptr;
  std::vector<GtkWidget*> windows_;
};

TEST_F(RegistryTest, TabHidesAllThenBringsBackToolboxThenDialogs) {
  GtkWidget* brushes = window("brushes");
  GtkWidget* layers = window("layers");
  GtkWidget* hidden_before = window("hidden", false);
  for (GtkWidget* w : {brushes, layers, hidden_before}) dialog_register(w);

  struct Expect {
    bool toolbox, brushes, layers, hidden, late;
    int next_state;
  };
  GtkWidget* late = nullptr;
  auto check = [&](const Expect& e, const char* step) {
    EXPECT_EQ(shown(toolbox_), e.toolbox) << step;
    EXPECT_EQ(shown(brushes), e.brushes) << step;
    EXPECT_EQ(shown(layers), e.layers) << step;
    EXPECT_EQ(shown(hidden_before), e.hidden) << step;
    if (late) EXPECT_EQ(shown(late), e.late) << step;
    EXPECT_EQ(dialog_toggle_state(), e.next_state) << step;
  };

  press_tab();
  check({false, false, false, false, false, 1}, "first Tab hides everything");
  // Opened while everything is hidden: shown normally.
  late = window("late");
  dialog_register(late);
  check({false, false, false, false, true, 1}, "dialog opened mid-cycle");
  press_tab();
  check({true, false, false, false, true, 2}, "second Tab: the toolbox");
  press_tab();
  check({true, true, true, false, true, 0}, "third Tab: the dialogs it hid");
  press_tab();
  check({false, false, false, false, false, 1}, "next cycle hides the late one too");
  press_tab();
  press_tab();
  check({true, true, true, false, true, 0}, "and brings it back");

  // Tab with Control is not the toggle.
  gui_test::key_press(canvas_, GDK_Tab, GDK_CONTROL_MASK);
  pump();
  check({true, true, true, false, true, 0}, "Control+Tab");
}

TEST_F(RegistryTest, TabArrivingWhileAStepDrainsEventsDoesNothing) {
  GtkWidget* brushes = window("brushes");
  dialog_register(brushes);
  // Two presses queued: the second is handled inside the first step's drain.
  gui_test::queue_key_press(canvas_, GDK_Tab, 0);
  gui_test::queue_key_press(canvas_, GDK_Tab, 0);
  pump();
  EXPECT_EQ(dialog_toggle_state(), 1);
  EXPECT_FALSE(shown(brushes));
  EXPECT_FALSE(shown(toolbox_));
}

TEST_F(RegistryTest, ShowToolboxOnlyWhenTheCycleHidIt) {
  dialog_show_toolbox();
  EXPECT_TRUE(shown(toolbox_));
  press_tab();
  EXPECT_FALSE(shown(toolbox_));
  dialog_show_toolbox();  // the last image closed
  EXPECT_TRUE(shown(toolbox_));
  // Hidden by someone else, never by the cycle: stays hidden.
  GtkWidget* other = window("other toolbox");
  dialog_register_toolbox(other);
  gtk_widget_hide(other);
  dialog_show_toolbox();
  EXPECT_FALSE(shown(other));
}

TEST_F(RegistryTest, DestroyedOrUnregisteredWindowsLeaveTheRegistry) {
  GtkWidget* a = window("a");
  GtkWidget* b = window("b");
  GtkWidget* c = window("c");
  for (GtkWidget* w : {a, b, c}) dialog_register(w);

  // Destroyed without unregistering: gone, and the cycle and the busy
  // cursor walk the others only.
  gtk_widget_destroy(b);
  EXPECT_FALSE(dialog_is_registered(b));
  dialog_unregister(a);
  dialog_unregister(a);
  EXPECT_FALSE(dialog_is_registered(a));
  EXPECT_TRUE(dialog_is_registered(c));
  dialogs_set_busy_cursor();
  dialogs_unset_busy_cursor();
  press_tab();
  EXPECT_TRUE(shown(a));
  EXPECT_FALSE(shown(c));
  press_tab();
  press_tab();
  EXPECT_TRUE(shown(c));

  // The toolbox destroyed: no toolbox entry is left behind.
  gtk_widget_destroy(toolbox_);
  toolbox_ = nullptr;
  press_tab();
  press_tab();
  dialog_show_toolbox();
  press_tab();
  EXPECT_TRUE(shown(c));
}

TEST_F(RegistryTest, BusyCursorOnVisibleRegisteredWindowsOnly) {
  GtkWidget* shown_dialog = window("shown");
  GtkWidget* hidden_dialog = window("hidden");
  gtk_widget_realize(hidden_dialog);
  gtk_widget_hide(hidden_dialog);
  GtkWidget* stranger = window("not registered");
  dialog_register(shown_dialog);
  dialog_register(hidden_dialog);

  auto cursor = [](GtkWidget* w) {
    GdkCursor* c = gdk_window_get_cursor(w->window);
    return c ? int(gdk_cursor_get_cursor_type(c)) : -1;
  };
  dialogs_set_busy_cursor();
  EXPECT_EQ(cursor(shown_dialog), GDK_WATCH);
  EXPECT_EQ(cursor(toolbox_), GDK_WATCH);
  EXPECT_EQ(cursor(hidden_dialog), -1);
  EXPECT_EQ(cursor(stranger), -1);
  dialogs_unset_busy_cursor();
  EXPECT_EQ(cursor(shown_dialog), -1);
  EXPECT_EQ(cursor(toolbox_), -1);
}

}  // namespace
