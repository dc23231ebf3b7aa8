// Helpers of the shell's window tests: the toolkit opened once per program,
// event pumping, key events synthesized as the X server would deliver them
// (with the hardware keycode, which accelerator lookup needs), and
// screenshots of the whole screen.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "tests/support/kesp_test.h"

namespace gui_test {

inline void pump() {
  gdk_flush();
  while (gtk_events_pending()) gtk_main_iteration();
}

// Pumps for a while so that the window manager-less server maps and exposes.
inline void settle(int ms = 150) {
  gint64 end = g_get_monotonic_time() + gint64(ms) * 1000;
  while (g_get_monotonic_time() < end) {
    pump();
    g_usleep(10000);
  }
}

inline GdkEvent* key_event(GtkWidget* target, guint keyval, guint state, GdkEventType type) {
  GdkEvent* e = gdk_event_new(type);
  GdkWindow* window = target->window;
  e->key.window = GDK_WINDOW(g_object_ref(window));
  e->key.send_event = TRUE;
  e->key.time = GDK_CURRENT_TIME;
  e->key.keyval = keyval;
  e->key.state = state;
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_default(), keyval, &keys, &n) && n > 0) {
    e->key.hardware_keycode = guint16(keys[0].keycode);
    e->key.group = guint8(keys[0].group);
  }
  g_free(keys);
  return e;
}

// Delivers a key press (and its release) to the widget's toplevel now.
inline void key_press(GtkWidget* target, guint keyval, guint state) {
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* e = key_event(target, keyval, state, type);
    gtk_main_do_event(e);
    gdk_event_free(e);
  }
}

// Puts a key press into the event queue, to be handled by a later main-loop
// iteration.
inline void queue_key_press(GtkWidget* target, guint keyval, guint state) {
  GdkEvent* e = key_event(target, keyval, state, GDK_KEY_PRESS);
  gdk_event_put(e);
  gdk_event_free(e);
}

// Writes a PNG of the whole screen; TRUE on success.
inline bool screenshot(const std::string& path) {
  gdk_flush();
  const char* argv[] = {"import", "-window", "root", path.c_str(), nullptr};
  int status = -1;
  gboolean ran = g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH,
                              nullptr, nullptr, nullptr, nullptr, &status, nullptr);
  return ran && status == 0 && g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR);
}

// The directory screenshots go to: $KESP_SCREENSHOT_DIR, else the build
// tree's "screenshots".
inline std::string screenshot_dir() {
  const char* dir = g_getenv("KESP_SCREENSHOT_DIR");
  std::string d = dir && dir[0] ? dir : kesp_test_binary_dir() + "/screenshots";
  g_mkdir_with_parents(d.c_str(), 0755);
  return d;
}

class GuiTest : public KespTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
};

}  // namespace gui_test
