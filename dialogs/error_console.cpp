#include "dialogs/error_console.h"

#include "base/intl.h"

GtkWidget* error_console = nullptr;
GtkWidget* error_console_text = nullptr;

namespace {
gboolean error_console_hide(GtkWidget* w, GdkEvent*, gpointer) {
  gtk_widget_hide(w);
  return TRUE;
}
}  // namespace

// STAND-IN: a bare window with a read-only text view, without the console's
// menu and geometry.
void error_console_create() {
  error_console = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_wmclass(GTK_WINDOW(error_console), "error_console", "Kesp");
  gtk_window_set_title(GTK_WINDOW(error_console), _("KESP Error Console"));
  gtk_window_set_default_size(GTK_WINDOW(error_console), 400, 200);
  g_signal_connect(error_console, "delete_event", G_CALLBACK(error_console_hide), nullptr);
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_container_add(GTK_CONTAINER(error_console), scrolled);
  error_console_text = gtk_text_view_new();
  gtk_text_view_set_editable(GTK_TEXT_VIEW(error_console_text), FALSE);
  gtk_container_add(GTK_CONTAINER(scrolled), error_console_text);
  gtk_widget_show_all(error_console);
}

// STAND-IN: geometry is not recorded yet.
void error_console_save_geometry() {}
