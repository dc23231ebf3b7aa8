#include "files/file_ops.h"

#include <glib.h>

#include "base/intl.h"

// STAND-IN: no handlers to prepare.
void file_ops_pre_init() {}
// STAND-IN: no handlers to put into menus.
void file_ops_post_init() {}

// STAND-IN: without file handlers every open fails, and says so.
int file_open(const char* filename, const char*) {
  g_message(_("Opening \"%s\" failed: no file handlers yet."), filename);
  return 0;
}

// STAND-IN: there is no Load Image dialog yet.
GtkWidget* file_load_dialog_window() { return nullptr; }
// STAND-IN: no handler can be chosen yet.
void load_type_automatic_callback(GtkWidget*, gpointer, guint) {}
// STAND-IN: no handler can be chosen yet.
void save_type_by_extension_callback(GtkWidget*, gpointer, guint) {}
