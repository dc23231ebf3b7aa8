// Synthesized toolkit events for tests of real widgets under the X server,
// and the loops that let the toolkit handle what is pending. The event
// makers return a new event marked as sent, on the window (which the event
// holds a reference to), at the current time; the caller delivers it
// (deliver() hands it to the toolkit's dispatcher and frees it) or frees it.
// Header-only; only tests and benchmarks that open a display include it.
#pragma once

#include <gtk/gtk.h>

namespace gui_events {

// Waits for the server to answer everything sent, then runs the main loop
// until nothing is pending, without blocking.
inline void run_pending() {
  gdk_display_sync(gdk_display_get_default());
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Flushes the requests, then lets the toolkit handle its pending events.
inline void pump() {
  gdk_flush();
  while (gtk_events_pending()) gtk_main_iteration();
}

// Pumps for ms milliseconds, sleeping step_ms between rounds, for a server
// without a window manager to map and expose windows.
inline void settle(int ms, int step_ms) {
  const gint64 end = g_get_monotonic_time() + gint64(ms) * 1000;
  while (g_get_monotonic_time() < end) {
    pump();
    g_usleep(gulong(step_ms) * 1000);
  }
}

inline GdkEvent* button_event(GdkEventType type, GdkWindow* window, double x, double y,
                              guint button, guint state) {
  GdkEvent* e = gdk_event_new(type);
  e->button.window = GDK_WINDOW(g_object_ref(window));
  e->button.send_event = TRUE;
  e->button.time = GDK_CURRENT_TIME;
  e->button.x = x;
  e->button.y = y;
  e->button.button = button;
  e->button.state = state;
  e->button.device = gdk_device_get_core_pointer();
  return e;
}

inline GdkEvent* motion_event(GdkWindow* window, double x, double y, guint state) {
  GdkEvent* e = gdk_event_new(GDK_MOTION_NOTIFY);
  e->motion.window = GDK_WINDOW(g_object_ref(window));
  e->motion.send_event = TRUE;
  e->motion.time = GDK_CURRENT_TIME;
  e->motion.x = x;
  e->motion.y = y;
  e->motion.state = state;
  e->motion.is_hint = FALSE;
  e->motion.device = gdk_device_get_core_pointer();
  return e;
}

// The pointer entering or leaving the window at (x, y), in normal mode.
inline GdkEvent* crossing_event(GdkEventType type, GdkWindow* window, double x, double y,
                                GdkNotifyType detail) {
  GdkEvent* e = gdk_event_new(type);
  e->crossing.window = GDK_WINDOW(g_object_ref(window));
  e->crossing.send_event = TRUE;
  e->crossing.time = GDK_CURRENT_TIME;
  e->crossing.x = x;
  e->crossing.y = y;
  e->crossing.mode = GDK_CROSSING_NORMAL;
  e->crossing.detail = detail;
  return e;
}

// A key event carrying only the keyval and modifiers.
inline GdkEvent* key_event(GdkEventType type, GdkWindow* window, guint keyval, guint state) {
  GdkEvent* e = gdk_event_new(type);
  e->key.window = GDK_WINDOW(g_object_ref(window));
  e->key.send_event = TRUE;
  e->key.time = GDK_CURRENT_TIME;
  e->key.keyval = keyval;
  e->key.state = state;
  return e;
}

// A key event as the X server would deliver it: with the hardware keycode
// and group of the keyval's first key, which accelerator lookup needs.
inline GdkEvent* keyboard_event(GdkEventType type, GdkWindow* window, guint keyval, guint state) {
  GdkEvent* e = key_event(type, window, keyval, state);
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_default(), keyval, &keys, &n) && n > 0) {
    e->key.hardware_keycode = guint16(keys[0].keycode);
    e->key.group = guint8(keys[0].group);
  }
  g_free(keys);
  return e;
}

// The window manager's close, as a click on the frame's close box sends it.
inline GdkEvent* delete_event(GdkWindow* window) {
  GdkEvent* e = gdk_event_new(GDK_DELETE);
  e->any.window = GDK_WINDOW(g_object_ref(window));
  e->any.send_event = TRUE;
  return e;
}

// Hands the event to the toolkit's dispatcher and frees it.
inline void deliver(GdkEvent* e) {
  gtk_main_do_event(e);
  gdk_event_free(e);
}

}  // namespace gui_events
