// Driving widgets under the X server: show and drain, synthesized button
// presses delivered through the toolkit's own dispatch.
#pragma once

#include <gtk/gtk.h>

#include "bench/support/gui_events.h"

inline void drain() {
  gui_events::pump();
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
  gui_events::deliver(gui_events::button_event(type, input_window(widget), 5, 5, button, 0));
}

// The pointer enters the widget, as before a real click.
inline void send_enter(GtkWidget* widget) {
  gui_events::deliver(gui_events::crossing_event(GDK_ENTER_NOTIFY, input_window(widget), 5, 5,
                                                 GDK_NOTIFY_NONLINEAR));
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
  gui_events::deliver(gui_events::delete_event(window->window));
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
