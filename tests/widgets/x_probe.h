// Helpers of the widget tests on the X server: running the main loop until
// everything is drawn, synthesized pointer and window events, and reading
// pixels back from windows.
#pragma once

#include "bench/support/gui_events.h"
#include "tests/support/own_x_server.h"
#include "tests/support/screen_pixels.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

namespace x_probe {

using Rgb = std::array<int, 3>;

// Pixels are read from the screen, so no other program's windows may cover
// ours: the test programs share one X server when CTest runs them in
// parallel. A program that probes pixels runs its own Xvfb (on a free
// display number, 1024 x 768 at depth 24) for its lifetime, and falls back
// to DISPLAY when there is no Xvfb.
class PrivateXServer {
 public:
  static bool start() { return test_support::own_x_server() || g_getenv("DISPLAY") != nullptr; }
};

// The toolkit on the program's own X server; once.
inline bool init_toolkit() {
  if (!PrivateXServer::start()) return false;
  int argc = 0;
  return gtk_init_check(&argc, nullptr);
}

// Handles every pending event and update, and waits for the server.
inline void pump() {
  for (int round = 0; round < 3; round++) {
    gdk_window_process_all_updates();
    gdk_display_sync(gdk_display_get_default());
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  }
}

// Shows the toplevel and waits until its window is on the screen, so that
// grabs and reads work.
inline void show_and_wait(GtkWidget* toplevel) {
  gtk_widget_show(toplevel);
  for (int i = 0; i < 200; i++) {
    pump();
    if (toplevel->window && gdk_window_is_viewable(toplevel->window)) break;
    g_usleep(5000);
  }
  pump();
}

inline GdkEvent* button_event(GdkEventType type, GtkWidget* widget, double x, double y,
                              guint button = 1) {
  const guint state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
  return gui_events::button_event(type, widget->window, x, y, button, state);
}

// A press, release or motion at (x, y) of the widget's window, through the
// toolkit's dispatch as the X server's would come.
inline void send(GdkEvent* e) {
  gui_events::deliver(e);
  pump();
}

inline void press(GtkWidget* w, double x, double y, guint button = 1) {
  send(button_event(GDK_BUTTON_PRESS, w, x, y, button));
}
inline void release(GtkWidget* w, double x, double y, guint button = 1) {
  send(button_event(GDK_BUTTON_RELEASE, w, x, y, button));
}
// Motion with button 1 held; with hint, the pointer really moves there and
// the event only says that it moved.
inline void motion(GtkWidget* w, double x, double y, bool hint = false) {
  if (hint) {
    int ox, oy;
    gdk_window_get_origin(w->window, &ox, &oy);
    gdk_display_warp_pointer(gdk_display_get_default(), gdk_screen_get_default(), ox + int(x),
                             oy + int(y));
    gdk_display_sync(gdk_display_get_default());
  }
  GdkEvent* e = gui_events::motion_event(w->window, hint ? 0 : x, hint ? 0 : y, GDK_BUTTON1_MASK);
  e->motion.is_hint = hint;
  send(e);
}

// The window manager's close.
inline void close_window(GtkWidget* toplevel) {
  send(gui_events::delete_event(toplevel->window));
}

// The w × h pixels at (x, y) of the window as RGB bytes, read from the
// server (a 24-bit TrueColor screen shows them undithered). The window must
// be on the screen and not covered.
inline std::vector<guchar> read_rgb(GdkWindow* window, int x, int y, int w, int h) {
  pump();
  return screen_pixels::read_rgb(window, x, y, w, h);
}

inline Rgb pixel(GdkWindow* window, int x, int y) {
  auto px = read_rgb(window, x, y, 1, 1);
  return {px[0], px[1], px[2]};
}

// Whether two RGB buffers of one size are equal; on failure names the
// first difference and the count of differing pixels.
inline ::testing::AssertionResult same_rgb(const std::vector<guchar>& got,
                                           const std::vector<guchar>& want, int w) {
  if (got.size() != want.size()) return ::testing::AssertionFailure() << "sizes differ";
  long differing = 0;
  std::string first;
  for (size_t i = 0; i < got.size(); i += 3) {
    if (memcmp(&got[i], &want[i], 3) == 0) continue;
    if (differing++ == 0) {
      const size_t n = i / 3;
      first = "first at (" + std::to_string(n % w) + ", " + std::to_string(n / w) + "): " +
              std::to_string(got[i]) + "," + std::to_string(got[i + 1]) + "," +
              std::to_string(got[i + 2]) + " instead of " + std::to_string(want[i]) + "," +
              std::to_string(want[i + 1]) + "," + std::to_string(want[i + 2]);
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " pixels differ, " << first;
}

// The children of a container, in order.
inline std::vector<GtkWidget*> children(GtkWidget* container) {
  std::vector<GtkWidget*> out;
  GList* l = gtk_container_get_children(GTK_CONTAINER(container));
  for (GList* i = l; i; i = i->next) out.push_back(GTK_WIDGET(i->data));
  g_list_free(l);
  return out;
}

// The buttons of a dialog's action area, in order.
inline std::vector<GtkWidget*> action_buttons(GtkWidget* dialog) {
  auto boxes = children(GTK_DIALOG(dialog)->action_area);
  return boxes.empty() ? std::vector<GtkWidget*>{} : children(boxes[0]);
}

inline std::string button_label(GtkWidget* button) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(button));
  return child && GTK_IS_LABEL(child) ? gtk_label_get_text(GTK_LABEL(child)) : "";
}

// With KESP_SCREENSHOT_DIR set, saves the whole screen there as name.png
// (through ImageMagick's import), for a person to look at.
inline void screenshot(const std::string& name) {
  const char* dir = g_getenv("KESP_SCREENSHOT_DIR");
  if (!dir) return;
  pump();
  const std::string path = std::string(dir) + "/" + name + ".png";
  const char* argv[] = {"import", "-window", "root", path.c_str(), nullptr};
  g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
               nullptr, nullptr, nullptr, nullptr);
}

}  // namespace x_probe
