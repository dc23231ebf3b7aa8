#include "app/toolbox.h"

#include <gtk/gtk.h>

#include "app/app_procs.h"
#include "app/dialog_handler.h"
#include "app/menus.h"
#include "app/session.h"
#include "base/intl.h"
#include "tools/tools.h"

namespace {
GtkWidget* toolbox = nullptr;

gboolean toolbox_delete(GtkWidget*, GdkEvent*, gpointer) {
  app_exit(FALSE);
  return TRUE;
}
void toolbox_destroy(GtkWidget*, gpointer) {
  toolbox = nullptr;
  app_exit_finish();
}
void toolbox_button_toggled(GtkWidget* button, gpointer tool_type) {
  int type = GPOINTER_TO_INT(tool_type);
  if (type != -1 && GTK_TOGGLE_BUTTON(button)->active) tools_select(type);
}

// STAND-IN: one radio button per row of the tool table in one group, none
// placed or shown yet; the menus select tools through them.
void tool_buttons_create() {
  GSList* group = nullptr;
  for (int i = 0; i < num_tools; i++) {
    GtkWidget* b = gtk_radio_button_new(group);
    group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(b));
    g_object_ref_sink(b);
    g_signal_connect(b, "toggled", G_CALLBACK(toolbox_button_toggled),
                     GINT_TO_POINTER(tool_info[i].tool_id));
    tool_info[i].tool_widget = b;
  }
}

void tool_buttons_destroy() {
  for (int i = 0; i < num_tools; i++)
    if (GtkWidget* b = tool_info[i].tool_widget) {
      tool_info[i].tool_widget = nullptr;
      g_signal_handlers_disconnect_by_func(b, (gpointer)toolbox_button_toggled,
                                           GINT_TO_POINTER(tool_info[i].tool_id));
      gtk_widget_destroy(b);
      g_object_unref(b);
    }
}
}  // namespace

// STAND-IN: the main window with its menu bar and accelerators but without
// tools, colour and indicator areas.
void toolbox_create() {
  toolbox = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_wmclass(GTK_WINDOW(toolbox), "toolbox", "Kesp");
  gtk_window_set_title(GTK_WINDOW(toolbox), _("The KESP"));
  gtk_widget_set_size_request(toolbox, 200, 100);
  g_signal_connect(toolbox, "delete_event", G_CALLBACK(toolbox_delete), nullptr);
  g_signal_connect(toolbox, "destroy", G_CALLBACK(toolbox_destroy), nullptr);

  GtkWidget* vbox = gtk_vbox_new(FALSE, 1);
  gtk_container_add(GTK_CONTAINER(toolbox), vbox);
  GtkWidget* menubar = nullptr;
  GtkAccelGroup* accel_group = nullptr;
  menus_get_toolbox_menu(&menubar, &accel_group);
  gtk_box_pack_start(GTK_BOX(vbox), menubar, FALSE, TRUE, 0);
  gtk_window_add_accel_group(GTK_WINDOW(toolbox), accel_group);
  gtk_widget_show(menubar);
  gtk_widget_show(vbox);

  tool_buttons_create();
  dialog_register_toolbox(toolbox);
  session_set_window_geometry(toolbox, &toolbox_session_info, TRUE);
  gtk_widget_show(toolbox);
}

GtkWidget* toolbox_window() { return toolbox; }

// STAND-IN: records the window's place and destroys it.
void toolbox_free() {
  tool_buttons_destroy();
  if (!toolbox) return;
  GtkWidget* w = toolbox;
  toolbox = nullptr;
  session_get_window_geometry(w, &toolbox_session_info);
  g_signal_handlers_disconnect_by_func(w, (gpointer)toolbox_destroy, nullptr);
  gtk_widget_destroy(w);
}
