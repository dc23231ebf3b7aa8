#include "dialogs/paths_dialog.h"

// STAND-IN: the paths page is an empty box until the page is built.
namespace {
GtkWidget* page = nullptr;
}

GtkWidget* paths_dialog_create() {
  if (!page) {
    page = gtk_vbox_new(FALSE, 1);
    g_signal_connect(page, "destroy", G_CALLBACK(gtk_widget_destroyed), &page);
    gtk_widget_show(page);
  }
  return page;
}
void paths_dialog_free() { page = nullptr; }
void paths_dialog_update(KespImage*) {}
void paths_dialog_flush() {}
