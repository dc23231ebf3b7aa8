// Helpers of the shell's window tests: the toolkit opened once per program,
// event pumping, key events synthesized as the X server would deliver them
// (with the hardware keycode, which accelerator lookup needs), and
// screenshots of the whole screen.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "bench/support/gui_events.h"
#include "tests/support/kesp_test.h"
#include "tests/support/screenshot.h"

namespace gui_test {

using gui_events::pump;

// Pumps for a while so that the window manager-less server maps and exposes.
inline void settle(int ms = 150) { gui_events::settle(ms, 10); }

inline GdkEvent* key_event(GtkWidget* target, guint keyval, guint state, GdkEventType type) {
  return gui_events::keyboard_event(type, target->window, keyval, state);
}

// Delivers a key press (and its release) to the widget's toplevel now.
inline void key_press(GtkWidget* target, guint keyval, guint state) {
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE})
    gui_events::deliver(key_event(target, keyval, state, type));
}

// Puts a key press into the event queue, to be handled by a later main-loop
// iteration.
inline void queue_key_press(GtkWidget* target, guint keyval, guint state) {
  GdkEvent* e = key_event(target, keyval, state, GDK_KEY_PRESS);
  gdk_event_put(e);
  gdk_event_free(e);
}

// Writes a PNG of the whole screen; TRUE on success.
inline bool screenshot(const std::string& path) { return screenshots::take(path); }

// The directory screenshots go to: $KESP_SCREENSHOT_DIR, else the build
// tree's "screenshots".
inline std::string screenshot_dir() { return screenshots::dir(); }

class GuiTest : public KespTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
};

}  // namespace gui_test
