// Finding widgets in a window the test did not build itself. Header-only;
// only tests that create widgets include it.
#pragma once

#include <gtk/gtk.h>
#include <string.h>

#include <string>
#include <vector>

namespace widget_tree {

// The widget and all it contains, depth first, parents before children.
inline std::vector<GtkWidget*> all_widgets(GtkWidget* w) {
  std::vector<GtkWidget*> out{w};
  if (GTK_IS_CONTAINER(w)) {
    GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* l = kids; l; l = l->next) {
      auto sub = all_widgets(GTK_WIDGET(l->data));
      out.insert(out.end(), sub.begin(), sub.end());
    }
    g_list_free(kids);
  }
  return out;
}

// The text a label shows, or the label a button or other bin holds; empty
// when there is none.
inline std::string label_of(GtkWidget* w) {
  if (GTK_IS_LABEL(w)) return gtk_label_get_text(GTK_LABEL(w));
  if (GTK_IS_BIN(w) && gtk_bin_get_child(GTK_BIN(w))) return label_of(gtk_bin_get_child(GTK_BIN(w)));
  return "";
}

// The last listed visible toplevel of that window-manager class; null when
// none is shown.
inline GtkWidget* window_of_class(const char* name) {
  GtkWidget* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    GtkWindow* w = GTK_WINDOW(l->data);
    if (w->wmclass_name && strcmp(w->wmclass_name, name) == 0 &&
        GTK_WIDGET_VISIBLE(GTK_WIDGET(w)))
      found = GTK_WIDGET(w);
  }
  g_list_free(all);
  return found;
}

}  // namespace widget_tree
