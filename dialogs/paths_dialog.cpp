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
void paths_dialog_forget_list(PathImageList*) {}
void paths_dialog_path_added(KespImage*, Path*, int) {}
void paths_dialog_path_changed(KespImage*, int) {}
gboolean paths_dialog_select_index(KespImage*, int) { return FALSE; }
void paths_dialog_redraw_preview(KespImage*, int, Path*) {}
void paths_dialog_paths_restored(KespImage*) {}
void paths_dialog_curve_changed(KespImage*, BezierSelect*) {}
void paths_new_bezier_select_tool() {}
