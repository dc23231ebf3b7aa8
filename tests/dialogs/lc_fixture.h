// The fixture of the layers and channels window tests: the toolkit, the
// image set with procedure-database IDs, the renderer's tables, the display
// port's flush reaching the window (counted) and a shell port whose context
// image the test sets.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <gtk/gtk.h>

#include <string.h>

#include <string>
#include <vector>

#include "base/settings.h"
#include "dialogs/dialogs_ports.h"
#include "dialogs/layers_dialog.h"
#include "dialogs/lc_dialog.h"
#include "dialogs/resize.h"
#include "display/qdisplay.h"
#include "display/image_render.h"
#include "model/channel.h"
#include "model/drawable.h"
#include "model/floating_sel.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/undo.h"
#include "pdb/pdb_ports.h"
#include "pdb/procedural_db.h"
#include "tests/support/kesp_test.h"
#include "tests/support/pixel_access.h"
#include "tests/widgets/widget_driver.h"

namespace lc_test {

using widget_driver::pump;
using widget_driver::settle;

inline int flushes = 0;
inline std::vector<std::string> sensitive_off;  // "<Layers>" paths last set insensitive
inline std::vector<std::string> channels_off;   // "<Channels>" paths likewise

inline void displays_flushed(GtkObject*, gpointer) {
  flushes++;
  lc_dialog_flush();
}
inline void display_opened(GtkObject*, gpointer image, gpointer) {
  lc_dialog_preview_update(KESP_IMAGE(image));
}

class LcDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Pointer grabs and screen read-backs: a server no other test uses.
    ASSERT_TRUE(widget_driver::own_x_server());
    int argc = 0;
    ASSERT_TRUE(gtk_init_check(&argc, nullptr)) << "needs an X display";
    if (!image_set) image_set_init();
    procedural_db_init();
    render_setup(1, 0);
    // The dialog follows the displays as the shell connects it (once per
    // program: every suite of the fixture comes here).
    if (!g_signal_handler_find(qdisplays(), G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                               (gpointer)displays_flushed, nullptr)) {
      gtk_signal_connect(qdisplays(), "flushed", GTK_SIGNAL_FUNC(displays_flushed), nullptr);
      gtk_signal_connect(qdisplays(), "opened", GTK_SIGNAL_FUNC(display_opened), nullptr);
    }
    DialogsPorts shell{};
    shell.user_image = [] { return context_image_; };
    dialogs_ports_install(shell);
    // A "<Layers>" menu of one entry; the entries set insensitive.
    PdbPorts pdb = {};
    pdb.menus.get = [](const char* prefix, GtkWidget** menu, GtkAccelGroup** group) {
      *menu = nullptr;
      *group = nullptr;
      if (strcmp(prefix, "<Layers>") != 0) return;
      if (!layers_menu_) {
        layers_menu_ = gtk_menu_new();
        g_object_ref_sink(layers_menu_);
        GtkWidget* item = gtk_menu_item_new_with_label("New Layer");
        gtk_menu_append(GTK_MENU(layers_menu_), item);
        gtk_widget_show(item);
        layers_accels_ = gtk_accel_group_new();
      }
      *menu = layers_menu_;
      *group = layers_accels_;
    };
    pdb.menus.set_sensitive_translated = [](const char* prefix, const char* path, gboolean on) {
      std::vector<std::string>* off = strcmp(prefix, "<Layers>") == 0     ? &sensitive_off
                                      : strcmp(prefix, "<Channels>") == 0 ? &channels_off
                                                                          : nullptr;
      if (!off) return;
      std::erase(*off, path);
      if (!on) off->push_back(path);
    };
    pdb_ports_install(pdb);
  }
  void SetUp() override { preview_size = 64; }
  void TearDown() override {
    lc_dialog_free();
    for (KespImage* im : images_) qimage_delete(im);
    images_.clear();
    context_image_ = nullptr;
    pump();
    preview_size = 64;
  }

  KespImage* image(int w, int h, int type = RGB) {
    KespImage* im = qimage_new(w, h, type);
    im->ref_count++;
    images_.push_back(im);
    return im;
  }
  void close_image(KespImage* im) {
    std::erase(images_, im);
    qimage_delete(im);
    pump();
  }
  KespLayer* add_layer(KespImage* im, const char* name, int w = 0, int h = 0,
                       int type = RGBA_GIMAGE, int position = -1) {
    KespLayer* l = layer_new(im, w ? w : im->width, h ? h : im->height, type, name, 255, 0);
    kesp_image_add_layer(im, l, position);
    return l;
  }

  static std::vector<GtkWidget*> menu_items() {
    return widget_driver::children(lc_dialog->image_menu);
  }
  // The option menu shows the chosen item's contents inside itself.
  static std::string item_label(GtkWidget* item) {
    GtkWidget* box = gtk_bin_get_child(GTK_BIN(item));
    if (!box) box = gtk_bin_get_child(GTK_BIN(lc_dialog->image_chooser));
    if (GTK_IS_LABEL(box)) return gtk_label_get_text(GTK_LABEL(box));
    for (GtkWidget* w : widget_driver::children(box))
      if (GTK_IS_LABEL(w)) return gtk_label_get_text(GTK_LABEL(w));
    return "";
  }
  // The layers the rows show, in list order.
  static std::vector<KespLayer*> row_layers() {
    std::vector<KespLayer*> out;
    for (GtkWidget* item : widget_driver::children(layersD->list))
      out.push_back(static_cast<LayerRow*>(gtk_object_get_user_data(GTK_OBJECT(item)))->layer);
    return out;
  }
  static std::vector<KespLayer*> image_layers(KespImage* im) {
    std::vector<KespLayer*> out;
    for (GSList* l = im->layers; l; l = l->next) out.push_back(static_cast<KespLayer*>(l->data));
    return out;
  }
  // The colour on the screen at (x, y) of a widget's window, 0xRRGGBB.
  static guint32 pixel(GtkWidget* w, int x, int y) {
    GdkPixbuf* pb = gdk_pixbuf_get_from_drawable(nullptr, w->window, nullptr, x, y, 0, 0, 1, 1);
    if (!pb) return 0xdeadbeef;
    const guchar* p = gdk_pixbuf_get_pixels(pb);
    const guint32 v = (guint32(p[0]) << 16) | (guint32(p[1]) << 8) | p[2];
    g_object_unref(pb);
    return v;
  }
  static bool mask_shown(LayerRow* row) {
    return GTK_WIDGET_VISIBLE(gtk_widget_get_parent(row->mask_preview));
  }
  static void open(KespImage* im) {
    lc_dialog_create(im);
    settle(100);
  }

  // A button event on a drawing area, as the server would deliver it.
  static void send(GtkWidget* w, GdkEventType type, guint state = 0, guint button = 1) {
    GdkEvent* e = gdk_event_new(type);
    if (type == GDK_ENTER_NOTIFY || type == GDK_LEAVE_NOTIFY) {
      e->crossing.window = GDK_WINDOW(g_object_ref(w->window));
      e->crossing.time = GDK_CURRENT_TIME;
      e->crossing.mode = GDK_CROSSING_NORMAL;
    } else {
      e->button.window = GDK_WINDOW(g_object_ref(w->window));
      e->button.time = GDK_CURRENT_TIME;
      e->button.state = state;
      e->button.button = button;
      e->button.x = e->button.y = 5;
      e->button.device = gdk_device_get_core_pointer();
    }
    gtk_main_do_event(e);
    gdk_event_free(e);
  }
  static void click(GtkWidget* w, guint state = 0) {
    send(w, GDK_BUTTON_PRESS, state);
    send(w, GDK_BUTTON_RELEASE, state);
    pump();
  }

  static inline KespImage* context_image_ = nullptr;
  static inline GtkWidget* layers_menu_ = nullptr;
  static inline GtkAccelGroup* layers_accels_ = nullptr;
  std::vector<KespImage*> images_;
};

}  // namespace lc_test
