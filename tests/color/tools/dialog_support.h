// The colour-tool dialogs on a real X server: images on real image windows,
// the tools started as the Image/Colors menu starts them, and synthesized
// key and pointer events handed to the dialogs' widgets.
#pragma once

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "bench/support/model_port.h"
#include "app/tool_rows.h"
#include "bench/support/gui_events.h"
#include "bench/support/tool_ports.h"
#include "color/color_transfer.h"
#include "color/ops/image_map.h"
#include "model/model_ports.h"
#include "model/undo.h"
#include "pixel/kesp_lut.h"
#include "tests/display/window_support.h"
#include "tests/support/tool_window.h"
#include "tests/support/widget_tree.h"
#include "tools/tool_options.h"
#include "tools/tools.h"

namespace color_tools_test {

using display_test::Bytes;

class DialogTest : public tools_test::ToolWindowTest {
 protected:
  static void SetUpTestSuite() {
    ToolWindowTest::SetUpTestSuite();
    if (HasFatalFailure()) return;
    static bool once = false;
    if (!once) {
      once = true;
      tool_rows_install();
      color_transfer_init();
    }
  }
  void SetUp() override {
    ToolWindowTest::SetUp();
    replace_model_port(&ModelPorts::display, qdisplays_model_port());
    qdisplays_follow_images();
    final_tool_ = RECT_SELECT;  // ends what a colour tool left open
  }
  void tools_released() override { pump(); }

  // An image of one layer of the drawable type with pixels made by fill
  // (byte c of pixel (x, y)), on a window at 1:1.
  QDisplay* open(int w, int h, int type, guchar (*fill)(int x, int y, int c)) {
    const int base = type >= INDEXED_GIMAGE ? INDEXED : type >= GRAY_GIMAGE ? GRAY : RGB;
    KespImage* im = qimage_new(w, h, base);
    KespLayer* layer = layer_new(im, w, h, type, "L", 255, 0);
    drawable_ = KESP_DRAWABLE(layer);
    const int bpp = drawable_->bytes;
    Bytes row(size_t(w) * bpp);
    PixelRegion pr;
    pixel_region_init(&pr, drawable_->tiles, 0, 0, w, h, true);
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++)
        for (int c = 0; c < bpp; c++) row[size_t(x) * bpp + c] = fill(x, y, c);
      pixel_region_set_row(&pr, 0, y, w, row.data());
    }
    kesp_image_add_layer(im, layer, -1);
    undo_free(im);
    image_ = im;
    QDisplay* d = display_test::open_window(im);
    original_ = pixels();
    return d;
  }
  Bytes pixels() {
    return pixel_access::read_rect(drawable_->tiles, 0, 0, drawable_->width, drawable_->height);
  }
  int undo_depth() const { return int(g_slist_length(image_->undo_stack)); }

  // Runs the main loop until the map's pass has ended (and everything else
  // pending is done).
  static void finish(ImageMap* map) {
    for (int i = 0; map && map->state == 1 && i < 100000; i++) g_main_context_iteration(nullptr, TRUE);
    pump();
  }
  static void pump() { gui_events::run_pending(); }

  // Keys as the server would send them to the entry's window: Control-A
  // to select what it holds, then the characters.
  static void key(GtkWidget* toplevel, guint keyval, guint state) {
    GdkEvent* e = gui_events::keyboard_event(GDK_KEY_PRESS, toplevel->window, keyval, state);
    const gunichar ch = gdk_keyval_to_unicode(keyval);
    char buf[8] = {};
    if (ch && !(state & GDK_CONTROL_MASK)) g_unichar_to_utf8(ch, buf);
    e->key.string = g_strdup(buf);
    e->key.length = int(strlen(buf));
    gtk_main_do_event(e);
    e->type = GDK_KEY_RELEASE;
    gtk_main_do_event(e);
    gdk_event_free(e);
  }
  static void type_into(GtkWidget* entry, const char* text) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(entry);
    gtk_widget_grab_focus(entry);
    key(toplevel, GDK_KEY_a, GDK_CONTROL_MASK);
    for (const char* p = text; *p; p++) key(toplevel, gdk_unicode_to_keyval(guchar(*p)), 0);
    pump();
  }

  static void send(GdkEvent* e) {
    gui_events::deliver(e);
    pump();
  }
  // A drag with the button from (x0, y0) over the points to the last one,
  // in the window's coordinates.
  static void drag(GdkWindow* window, std::initializer_list<std::pair<int, int>> path,
                   guint button = 1) {
    const guint mask = button == 1 ? GDK_BUTTON1_MASK : GDK_BUTTON2_MASK;
    auto p = path.begin();
    send(gui_events::button_event(GDK_BUTTON_PRESS, window, p->first, p->second, button, 0));
    int x = p->first, y = p->second;
    for (++p; p != path.end(); ++p) {
      x = p->first;
      y = p->second;
      send(gui_events::motion_event(window, x, y, mask));
    }
    send(gui_events::button_event(GDK_BUTTON_RELEASE, window, x, y, button, mask));
  }
  // A scale dragged with the middle button (which puts the slider under
  // the pointer) from fraction f0 to f1 of its width.
  static void drag_scale(GtkWidget* scale, double f0, double f1) {
    GtkRange* range = GTK_RANGE(scale);
    const int w = scale->allocation.width, y = scale->allocation.height * 3 / 4;
    drag(range->event_window, {{int(w * f0), y}, {int(w * (f0 + f1) / 2), y}, {int(w * f1), y}}, 2);
  }
  static void click(GtkWidget* button) {
    gtk_button_clicked(GTK_BUTTON(button));
    pump();
  }
  // The last widget at or below root, depth first, that match takes.
  static GtkWidget* find_widget(GtkWidget* root, const std::function<bool(GtkWidget*)>& match) {
    GtkWidget* found = nullptr;
    for (GtkWidget* w : widget_tree::all_widgets(root))
      if (match(w)) found = w;
    return found;
  }
  // The action-area button with that label.
  static GtkWidget* action_button(GtkWidget* shell, const char* label) {
    GtkWidget* found = find_widget(GTK_DIALOG(shell)->action_area, [label](GtkWidget* w) {
      return GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) &&
             std::string(gtk_button_get_label(GTK_BUTTON(w))) == label;
    });
    EXPECT_NE(found, nullptr) << label;
    return found;
  }
  // The scale of the dialog over that adjustment.
  static GtkWidget* scale_of(GtkWidget* shell, GtkAdjustment* adjustment) {
    GtkWidget* found = find_widget(shell, [adjustment](GtkWidget* w) {
      return GTK_IS_SCALE(w) && gtk_range_get_adjustment(GTK_RANGE(w)) == adjustment;
    });
    EXPECT_NE(found, nullptr);
    return found;
  }
  static const char* text(GtkWidget* entry_or_label) {
    return GTK_IS_ENTRY(entry_or_label) ? gtk_entry_get_text(GTK_ENTRY(entry_or_label))
                                        : gtk_label_get_text(GTK_LABEL(entry_or_label));
  }

  KespImage* image_ = nullptr;
  KespDrawable* drawable_ = nullptr;
  Bytes original_;
};

// Pixels mapped byte by byte through a table of `bytes` channels.
inline Bytes through(const KespLut* lut, const Bytes& in, int bytes) {
  Bytes out = in;
  for (size_t i = 0; i < in.size(); i++) out[i] = lut->luts[i % bytes][in[i]];
  return out;
}

}  // namespace color_tools_test
