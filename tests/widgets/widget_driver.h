// Drives real widgets on the test X server with synthesized events: key
// presses and typed text go to a window's focus widget, clicks are the
// enter/press/release/leave sequence a pointer makes, focus changes come as
// the window-system focus events, menus are opened and walked by keys.
#pragma once

#include <gdk/gdkkeysyms.h>
#include <stdlib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "bench/support/gui_events.h"
#include "tests/support/kesp_test.h"
#include "tests/support/own_x_server.h"
#include "tests/support/screenshot.h"

namespace widget_driver {

using gui_events::pump;

// Pumps for a while, for windows to be mapped and exposed.
inline void settle(int ms = 100) { gui_events::settle(ms, 5); }

inline GdkWindow* toplevel_window(GtkWidget* w) { return gtk_widget_get_toplevel(w)->window; }

// A key press and release delivered to the toplevel of target, as the X
// server would deliver it (with the hardware keycode).
inline void key(GtkWidget* target, guint keyval, guint state = 0) {
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE})
    gui_events::deliver(gui_events::keyboard_event(type, toplevel_window(target), keyval, state));
  pump();
}

// Types the text into the focus widget of target's window.
inline void type(GtkWidget* target, const std::string& text) {
  for (unsigned char c : text) key(target, gdk_unicode_to_keyval(c));
}

// The window-system focus coming to (or leaving) target's toplevel.
inline void window_focus(GtkWidget* target, bool in) {
  GdkEvent* e = gdk_event_new(GDK_FOCUS_CHANGE);
  e->focus_change.window = GDK_WINDOW(g_object_ref(toplevel_window(target)));
  e->focus_change.send_event = TRUE;
  e->focus_change.in = in;
  gtk_main_do_event(e);
  gdk_event_free(e);
  pump();
}

// The window events of a widget arrive on: a button's input window, a menu
// item's event window, else the widget's own window.
inline GdkWindow* event_window(GtkWidget* w) {
  if (GTK_IS_BUTTON(w)) return GTK_BUTTON(w)->event_window;
  if (GTK_IS_MENU_ITEM(w)) return GTK_MENU_ITEM(w)->event_window;
  return w->window;
}

inline void crossing(GtkWidget* w, GdkEventType type) {
  gui_events::deliver(gui_events::crossing_event(type, event_window(w), w->allocation.width / 2.0,
                                                 w->allocation.height / 2.0, GDK_NOTIFY_ANCESTOR));
}

inline void button(GtkWidget* w, GdkEventType type) {
  GdkWindow* window = event_window(w);
  // The middle of the widget, in root and then in event-window coordinates.
  gint wx = 0, wy = 0, ox = 0, oy = 0;
  gdk_window_get_origin(w->window, &wx, &wy);
  if (GTK_WIDGET_NO_WINDOW(w) || GTK_IS_BUTTON(w) || GTK_IS_MENU_ITEM(w)) {
    wx += w->allocation.x;
    wy += w->allocation.y;
  }
  const int rx = wx + w->allocation.width / 2, ry = wy + w->allocation.height / 2;
  gdk_window_get_origin(window, &ox, &oy);
  // At the current time: a menu popped up by the press then takes the
  // release as part of the click and stays open.
  GdkEvent* e = gui_events::button_event(type, window, rx - ox, ry - oy, 1, 0);
  e->button.x_root = rx;
  e->button.y_root = ry;
  gui_events::deliver(e);
}

// A click with the first button: the pointer enters, presses, releases and
// leaves (unless the click destroyed the widget).
inline void click(GtkWidget* w) {
  g_object_ref(w);
  crossing(w, GDK_ENTER_NOTIFY);
  button(w, GDK_BUTTON_PRESS);
  pump();
  button(w, GDK_BUTTON_RELEASE);
  if (GTK_WIDGET_REALIZED(w)) crossing(w, GDK_LEAVE_NOTIFY);
  g_object_unref(w);
  pump();
}

inline std::vector<GtkWidget*> children(GtkWidget* container) {
  std::vector<GtkWidget*> out;
  GList* l = gtk_container_get_children(GTK_CONTAINER(container));
  for (GList* i = l; i; i = i->next) out.push_back(GTK_WIDGET(i->data));
  g_list_free(l);
  return out;
}

// Opens an option menu by keyboard (it must have the focus), walks to the
// entry at index and activates it with Return, as a user does.
inline void choose_by_keys(GtkWidget* option_menu, int index) {
  GtkWidget* menu = gtk_option_menu_get_menu(GTK_OPTION_MENU(option_menu));
  gtk_widget_grab_focus(option_menu);
  key(option_menu, GDK_space);
  settle(30);
  ASSERT_TRUE(GTK_WIDGET_MAPPED(menu)) << "the menu did not open";
  GtkWidget* target = children(menu).at(size_t(index));
  for (int steps = 0; steps < 40 && GTK_MENU_SHELL(menu)->active_menu_item != target; steps++) {
    GtkWidget* active = GTK_MENU_SHELL(menu)->active_menu_item;
    const int now = active ? g_list_index(GTK_MENU_SHELL(menu)->children, active) : -1;
    key(menu, now < index ? GDK_Down : GDK_Up);
  }
  ASSERT_EQ(GTK_MENU_SHELL(menu)->active_menu_item, target) << "could not reach entry " << index;
  key(menu, GDK_Return);
  settle(30);
}

// Writes a PNG of the whole screen; true on success.
inline bool screenshot(const std::string& name) {
  return screenshots::take(screenshots::dir() + "/" + name);
}

using test_support::own_x_server;

// Opens the toolkit once per program on its own server; each test captures
// the log.
class WidgetTest : public KespTest {
 protected:
  static void SetUpTestSuite() {
    static bool opened = false;
    if (!opened) {
      ASSERT_TRUE(own_x_server()) << "could not start Xvfb";
      ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display";
      opened = true;
    }
  }
  void TearDown() override {
    settle(10);
    KespTest::TearDown();
  }

  // A shown toplevel holding child, with the window-system focus.
  GtkWidget* window_with(GtkWidget* child, const char* title = "test") {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), title);
    gtk_container_set_border_width(GTK_CONTAINER(window), 8);
    gtk_container_add(GTK_CONTAINER(window), child);
    gtk_window_move(GTK_WINDOW(window), 160, 120);
    gtk_widget_show_all(window);
    settle(60);
    window_focus(window, true);
    return window;
  }

  // Messages the toolkit itself logged (a test fails on them).
  int toolkit_complaints() const {
    int n = 0;
    for (const auto& m : log_.messages())
      if ((m.domain == "Gtk" || m.domain == "Gdk" || m.domain == "GLib-GObject") &&
          (m.level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL))) {
        ADD_FAILURE() << m.domain << ": " << m.text;
        n++;
      }
    return n;
  }
};

}  // namespace widget_driver
