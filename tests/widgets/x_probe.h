// Helpers of the widget tests on the X server: running the main loop until
// everything is drawn, synthesized pointer and window events, and reading
// pixels back from windows.
#pragma once

#include "tests/support/own_xvfb.h"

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
  static bool start() {
    static OwnXvfb server(1024, 768, 24);  // for the program's whole run
    if (server.display().empty()) return g_getenv("DISPLAY") != nullptr;
    g_setenv("DISPLAY", server.display().c_str(), TRUE);
    return true;
  }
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
  GdkEvent* e = gdk_event_new(type);
  e->button.window = GDK_WINDOW(g_object_ref(widget->window));
  e->button.send_event = TRUE;
  e->button.time = GDK_CURRENT_TIME;
  e->button.x = x;
  e->button.y = y;
  e->button.button = button;
  e->button.device = gdk_device_get_core_pointer();
  if (type == GDK_BUTTON_RELEASE) e->button.state = GDK_BUTTON1_MASK;
  return e;
}

// A press, release or motion at (x, y) of the widget's window, through the
// toolkit's dispatch as the X server's would come.
inline void send(GdkEvent* e) {
  gtk_main_do_event(e);
  gdk_event_free(e);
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
  GdkEvent* e = gdk_event_new(GDK_MOTION_NOTIFY);
  e->motion.window = GDK_WINDOW(g_object_ref(w->window));
  e->motion.send_event = TRUE;
  e->motion.time = GDK_CURRENT_TIME;
  e->motion.x = hint ? 0 : x;
  e->motion.y = hint ? 0 : y;
  e->motion.is_hint = hint;
  e->motion.state = GDK_BUTTON1_MASK;
  e->motion.device = gdk_device_get_core_pointer();
  send(e);
}

// The window manager's close.
inline void close_window(GtkWidget* toplevel) {
  GdkEvent* e = gdk_event_new(GDK_DELETE);
  e->any.window = GDK_WINDOW(g_object_ref(toplevel->window));
  e->any.send_event = TRUE;
  send(e);
}

// The w × h pixels at (x, y) of the window as RGB bytes, read from the
// server (a 24-bit TrueColor screen shows them undithered). The window must
// be on the screen and not covered.
inline std::vector<guchar> read_rgb(GdkWindow* window, int x, int y, int w, int h) {
  pump();
  // Child windows are the toolkit's own (not the server's) since GTK 2.18:
  // read the screen itself at the window's place.
  int ox, oy;
  gdk_window_get_origin(window, &ox, &oy);
  GdkImage* image = gdk_drawable_get_image(gdk_get_default_root_window(), ox + x, oy + y, w, h);
  std::vector<guchar> out(size_t(w) * h * 3);
  if (!image) return out;
  GdkVisual* v = gdk_image_get_visual(image);
  if (!v) v = gdk_drawable_get_visual(gdk_get_default_root_window());
  guint32 masks[3] = {v->red_mask, v->green_mask, v->blue_mask};
  for (int j = 0; j < h; j++)
    for (int i = 0; i < w; i++) {
      const guint32 pixel = gdk_image_get_pixel(image, i, j);
      for (int c = 0; c < 3; c++) {
        guint32 m = masks[c], value = pixel & m;
        while (m && !(m & 1)) m >>= 1, value >>= 1;
        out[(size_t(j) * w + i) * 3 + c] = guchar(m == 255 ? value : value * 255 / (m ? m : 1));
      }
    }
  g_object_unref(image);
  return out;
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
