#include "app/toolbox.h"

#include <gtk/gtk.h>

#include "app/app_procs.h"
#include "base/intl.h"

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
}  // namespace

// STAND-IN: a bare main window without tools or menus, so that the editor
// started with an interface has a window to close.
void toolbox_create() {
  toolbox = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_wmclass(GTK_WINDOW(toolbox), "toolbox", "Kesp");
  gtk_window_set_title(GTK_WINDOW(toolbox), _("The KESP"));
  gtk_widget_set_size_request(toolbox, 200, 100);
  g_signal_connect(toolbox, "delete_event", G_CALLBACK(toolbox_delete), nullptr);
  g_signal_connect(toolbox, "destroy", G_CALLBACK(toolbox_destroy), nullptr);
  gtk_widget_show(toolbox);
}

// STAND-IN: destroys the bare window.
void toolbox_free() {
  if (!toolbox) return;
  GtkWidget* w = toolbox;
  toolbox = nullptr;
  g_signal_handlers_disconnect_by_func(w, (gpointer)toolbox_destroy, nullptr);
  gtk_widget_destroy(w);
}
