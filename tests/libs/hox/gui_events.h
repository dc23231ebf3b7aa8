// Driving widgets under the X server: show and drain, synthesized button
// presses delivered through the toolkit's own dispatch.
#pragma once

#include <gtk/gtk.h>

inline void drain() {
  gdk_flush();
  while (gtk_events_pending()) gtk_main_iteration();
  gdk_window_process_all_updates();
  while (gtk_events_pending()) gtk_main_iteration();
}

// The window a widget takes its button events on (a button has its own
// input window).
inline GdkWindow* input_window(GtkWidget* widget) {
  return GTK_IS_BUTTON(widget) ? GTK_BUTTON(widget)->event_window : widget->window;
}

// A button event of the type at (5, 5) of the widget's window.
inline void send_button(GtkWidget* widget, GdkEventType type, guint button = 1) {
  GdkEvent* ev = gdk_event_new(type);
  ev->button.window = GDK_WINDOW(g_object_ref(input_window(widget)));
  ev->button.send_event = TRUE;
  ev->button.time = GDK_CURRENT_TIME;
  ev->button.x = 5;
  ev->button.y = 5;
  ev->button.button = button;
  ev->button.device = gdk_display_get_core_pointer(gdk_display_get_default());
  gtk_main_do_event(ev);
  gdk_event_free(ev);
}

// The pointer enters the widget, as before a real click.
inline void send_enter(GtkWidget* widget) {
  GdkEvent* ev = gdk_event_new(GDK_ENTER_NOTIFY);
  ev->crossing.window = GDK_WINDOW(g_object_ref(input_window(widget)));
  ev->crossing.send_event = TRUE;
  ev->crossing.time = GDK_CURRENT_TIME;
  ev->crossing.x = 5;
  ev->crossing.y = 5;
  ev->crossing.mode = GDK_CROSSING_NORMAL;
  ev->crossing.detail = GDK_NOTIFY_NONLINEAR;
  gtk_main_do_event(ev);
  gdk_event_free(ev);
}

// A single click: enter, press and release.
inline void click(GtkWidget* widget) {
  send_enter(widget);
  send_button(widget, GDK_BUTTON_PRESS);
  send_button(widget, GDK_BUTTON_RELEASE);
  drain();
}

// A double click as the toolkit reports it: press, release, press, the
// double press, release.
inline void double_click(GtkWidget* widget) {
  send_button(widget, GDK_BUTTON_PRESS);
  send_button(widget, GDK_BUTTON_RELEASE);
  send_button(widget, GDK_BUTTON_PRESS);
  send_button(widget, GDK_2BUTTON_PRESS);
  send_button(widget, GDK_BUTTON_RELEASE);
  drain();
}

// The window manager's close: a delete event, as a click on its close box sends.
inline void close_by_window_manager(GtkWidget* window) {
  GdkEvent* ev = gdk_event_new(GDK_DELETE);
  ev->any.window = GDK_WINDOW(g_object_ref(window->window));
  ev->any.send_event = TRUE;
  gtk_main_do_event(ev);
  gdk_event_free(ev);
}

// gtk_init once per program; FALSE without a display.
inline bool toolkit_up() {
  static int ok = -1;
  if (ok < 0) {
    int argc = 0;
    ok = gtk_init_check(&argc, nullptr) ? 1 : 0;
    // The real pointer is left where the last program put it; over a test
    // window it would give the window the keyboard focus (no window
    // manager: focus follows the pointer) and light up the button under it.
    if (ok) {
      GdkScreen* screen = gdk_screen_get_default();
      gdk_display_warp_pointer(gdk_display_get_default(), screen,
                               gdk_screen_get_width(screen) - 1, gdk_screen_get_height(screen) - 1);
      gdk_flush();
    }
  }
  return ok == 1;
}
