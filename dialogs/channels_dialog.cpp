#include "dialogs/channels_dialog.h"

// STAND-IN: the channels page is an empty box until the page is built.
namespace {
GtkWidget* page = nullptr;
}

GtkWidget* channels_dialog_create() {
  if (!page) {
    page = gtk_vbox_new(FALSE, 1);
    g_signal_connect(page, "destroy", G_CALLBACK(gtk_widget_destroyed), &page);
    gtk_widget_show(page);
  }
  return page;
}
void channels_dialog_free() { page = nullptr; }
void channels_dialog_update(KespImage*) {}
void channels_dialog_flush() {}
void channels_dialog_clear() {}
