// Image windows driven as the tool tests and benchmarks drive them: the
// program's display set-up, waiting until a window is drawn, and events
// synthesized at the toolkit level and handed straight to the canvas's
// dispatcher (in the canvas window's coordinates). Needs no test
// framework, so benchmarks include it too.
#pragma once

#include <gtk/gtk.h>

#include "bench/support/gui_events.h"
#include "display/display_colours.h"
#include "display/image_render.h"
#include "display/qdisplay.h"
#include "display/qdisplay_events.h"
#include "display/qdisplay_update.h"
#include "display/rgb_buffer.h"
#include "display/selection_outline.h"

namespace display_test {

// What the window tests run between events.
using gui_events::run_pending;

// The program's display set-up: visual and colours, staging buffer, tables.
inline void display_setup() {
  static bool done = false;
  if (done) return;
  done = true;
  display_colours_setup();
  rgb_buffer_init();
}

// Runs the main loop until the display's selection outline, when a start
// has been asked for, is drawn. Its first drawing waits on a short timer, so
// a canvas read back at once would show the outline or not by chance (by
// how busy the machine is). The time limit is only a safety net.
inline void settle_outline(QDisplay* d) {
  const gint64 give_up = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
  while (d->select && d->select->paused == 0 && d->select->state == OUTLINE_STARTING &&
         g_get_monotonic_time() < give_up) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (d->select->state == OUTLINE_STARTING) g_usleep(1000);
  }
  gdk_display_sync(gdk_display_get_default());
}

void settle_display(QDisplay* d);

// Hides the display's selection outline and the layer's box (View/Toggle
// Selection) and redraws where they were, for tests that read the image's
// own pixels back from the canvas: the outline is drawn over them and
// redrawn after every flush.
inline void hide_outline(QDisplay* d) {
  if (!d->select || d->select->hidden) return;
  selection_outline_toggle(d->select);
  qdisplay_flush(d);
  settle_display(d);
}

// Runs the main loop until the display is complete, nothing is pending and
// its selection outline is drawn.
inline void settle_display(QDisplay* d) {
  // The canvas is completed by its first event from the server.
  const gint64 give_up = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;  // a safety net
  for (;;) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if ((d->select && !d->idle.active) || g_get_monotonic_time() >= give_up) break;
    g_usleep(1000);
  }
  qdisplays_finish_idle_render();
  gdk_display_sync(gdk_display_get_default());
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  settle_outline(d);
}

// Hands the event to the canvas's dispatcher on its window, frees it, and
// returns what the dispatcher returned.
inline gboolean canvas_send(QDisplay* d, GdkEvent* e) {
  if (e->any.window != d->canvas->window) {
    if (e->any.window) g_object_unref(e->any.window);
    e->any.window = GDK_WINDOW(g_object_ref(d->canvas->window));
  }
  e->any.send_event = TRUE;
  const gboolean handled = qdisplay_canvas_event(d->canvas, e);
  gdk_event_free(e);
  return handled;
}

inline gboolean canvas_button(QDisplay* d, GdkEventType type, guint b, double x, double y,
                              guint state) {
  return canvas_send(d, gui_events::button_event(type, d->canvas->window, x, y, b, state));
}

inline gboolean canvas_motion(QDisplay* d, double x, double y, guint state) {
  return canvas_send(d, gui_events::motion_event(d->canvas->window, x, y, state));
}

// A key press on the canvas window (not yet delivered).
inline GdkEvent* canvas_key_event(QDisplay* d, guint keyval, guint state) {
  return gui_events::key_event(GDK_KEY_PRESS, d->canvas->window, keyval, state);
}

inline gboolean canvas_key(QDisplay* d, guint keyval, guint state) {
  return canvas_send(d, canvas_key_event(d, keyval, state));
}

}  // namespace display_test
