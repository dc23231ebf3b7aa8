// Transform tools on real image windows: the fixture of the window tests
// and of the commit tests that run under the sanitizers on an X server of
// their own. Events are synthesized at the toolkit level and handed to the
// canvas's own dispatcher; progress during a commit handles pending events
// as the program's does; the locked paths are recorded.
#pragma once

#include <gtk/gtk.h>
#include <math.h>

#include <string>
#include <vector>

#include "bench/support/model_port.h"
#include "bench/support/tool_ports.h"
#include "dialogs/progress.h"
#include "display/qdisplay_events.h"
#include "display/qdisplay_update.h"
#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/image_mask.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/model_ports.h"
#include "model/undo.h"
#include "tests/display/window_support.h"
#include "tests/support/kesp_test.h"
#include "tests/support/pixel_access.h"
#include "tests/support/tool_window.h"
#include "tools/rotate_tool.h"
#include "tools/tools.h"
#include "pdb/pdb_ports.h"
#include "tools/tools_ports.h"
#include "tools/transform_core.h"
#include "tools/transform_tool.h"
#include "widgets/info_dialog.h"

namespace transform_test {

using namespace display_test;

// What the tools asked of the locked paths.
struct PathCalls {
  int moved = 0;       // transformed for good
  int previewed = 0;   // transformed for the previews
  int saved = 0;       // copied for undo
};
inline PathCalls path_calls;

// The locked paths recorded, and the displays' real progress indicators.
inline void install_transform_port() {
  static const ToolsTransformPort port = {
      .paths_transform_start_undo =
          [](KespImage*) -> GSList* {
            path_calls.saved++;
            return nullptr;
          },
      .paths_transform_current_path =
          [](KespImage*, const double[3][3], gboolean preview) {
            if (preview)
              path_calls.previewed++;
            else
              path_calls.moved++;
          },
  };
  tools_ports_install({.transform = port, .paths = tools_ports().paths});
  PdbPorts pdb = pdb_ports();
  pdb.progress = progress_port();
  pdb_ports_install(pdb);
}

// Saves the window as the screen shows it, for a look by eye.
inline void save_window(GtkWidget* window, const std::string& name) {
  for (int i = 0; i < 50; i++) {
    gdk_display_sync(gdk_display_get_default());
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(2000);
  }
  int w = 0, h = 0;
  gdk_drawable_get_size(window->window, &w, &h);
  GdkPixbuf* pb = gdk_pixbuf_get_from_drawable(nullptr, window->window, nullptr, 0, 0, 0, 0, w, h);
  if (!pb) return;
  const std::string file = kesp_test_binary_dir() + "/tests/tools/" + name;
  gdk_pixbuf_save(pb, file.c_str(), "png", nullptr, nullptr);
  g_object_unref(pb);
}

// The outline on the canvas (framed) differs from the canvas without it
// (before); a pause gives back before exactly and the resume framed.
inline void expect_pause_erases(QDisplay* d, const Bytes& before, const Bytes& framed) {
  EXPECT_FALSE(framed == before);
  active_tool_control(TOOL_PAUSE, d);
  run_pending();
  EXPECT_TRUE(read_canvas(d) == before);
  active_tool_control(TOOL_RESUME, d);
  run_pending();
  EXPECT_TRUE(read_canvas(d) == framed);
}

class TransformWindowTest : public tools_test::ToolWindowTest {
 protected:
  void SetUp() override {
    ToolWindowTest::SetUp();
    install_transform_port();
    path_calls = {};
    select_type(ROTATE);
  }
  void tools_released() override {
    tools_ports_install({.paths = tools_ports().paths});
    pdb_ports_install({.menus = pdb_ports().menus, .host = pdb_ports().host});
  }

  // Makes the Transform row create the type, as its radio button does.
  static void select_type(int type) {
    tools_select(ROTATE);
    TransformOptions* o = transform_options();
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->transform_type_w[type - ROTATE]), TRUE);
    if (active_tool->type != type) tools_select(type);
  }

  static QDisplay* open(KespImage* im) {
    return open_window(im);
  }
  static QDisplay* open(int w = 200, int h = 150) { return open(patterned_image(w, h)); }

  // The screen point of an image point.
  static void screen(QDisplay* d, double x, double y, int* sx, int* sy) {
    double fx, fy;
    qdisplay_transform_coords_f(d, x, y, &fx, &fy, FALSE);
    *sx = int(lround(fx));
    *sy = int(lround(fy));
  }
  static TransformCore* core() { return static_cast<TransformCore*>(active_tool->private_); }
  static double degrees(int index) { return core()->trans_info[index] * 180 / G_PI; }

  // A click on the image point: a new shape around the selection or layer.
  static void click(QDisplay* d, double x, double y, guint state = 0) {
    int sx, sy;
    screen(d, x, y, &sx, &sy);
    canvas_motion(d, sx, sy, state);
    canvas_button(d, GDK_BUTTON_PRESS, 1, sx, sy, state);
    canvas_button(d, GDK_BUTTON_RELEASE, 1, sx, sy, state | GDK_BUTTON1_MASK);
  }
  // Presses on the image point (a corner of the shown frame) and drags it
  // about the rotation centre by the angle (degrees, clockwise on screen) in
  // steps, holding mods; releases with release_mods unless hold.
  static void turn(QDisplay* d, double px, double py, double angle, guint mods,
                   guint release_mods, int steps = 12, bool hold = false) {
    TransformCore* tc = core();
    const double cx = tc->cx, cy = tc->cy;
    int sx, sy;
    screen(d, px, py, &sx, &sy);
    canvas_button(d, GDK_BUTTON_PRESS, 1, sx, sy, mods);
    for (int i = 1; i <= steps; i++) {
      double a = angle * G_PI / 180 * i / steps;
      double dx = px - cx, dy = py - cy;
      double x = cx + dx * cos(a) - dy * sin(a), y = cy + dx * sin(a) + dy * cos(a);
      screen(d, x, y, &sx, &sy);
      canvas_motion(d, sx, sy, mods | GDK_BUTTON1_MASK);
    }
    if (!hold) canvas_button(d, GDK_BUTTON_RELEASE, 1, sx, sy, release_mods | GDK_BUTTON1_MASK);
  }

  static Bytes pixels(KespDrawable* d) { return pixel_access::read_all(d->tiles); }
  static Bytes mask_pixels(KespImage* im) {
    return pixel_access::read_all(KESP_DRAWABLE(kesp_image_get_mask(im))->tiles);
  }
  static KespDrawable* layer_of(KespImage* im) {
    return KESP_DRAWABLE(kesp_image_get_active_layer(im));
  }
};

}  // namespace transform_test
