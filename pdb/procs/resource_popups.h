// What the brush, pattern and gradient popup procedures share: a popup is a
// selection dialog record of a plug-in's, found by the exact name of its
// callback procedure (the first opened counting).
#pragma once

#include <gtk/gtk.h>
#include <string.h>

#include "base/flags.h"
#include "pdb/procedural_db.h"

// A popup may open for a callback procedure that exists, and only with an
// interface: without one there is no display for the dialog.
inline bool popup_may_open(const char* callback) {
  return !no_interface && procedural_db_lookup(callback) != nullptr;
}

// The first popup of the list whose callback is the procedure `callback`,
// which must still exist; null otherwise.
template <typename Select>
Select* popup_find(GList* popups, const char* callback) {
  if (!procedural_db_lookup(callback)) return nullptr;
  for (GList* l = popups; l; l = l->next) {
    auto* select = static_cast<Select*>(l->data);
    if (select->callback_name && strcmp(select->callback_name, callback) == 0) return select;
  }
  return nullptr;
}

inline void popup_hide(GtkWidget* shell) {
  if (shell && GTK_WIDGET_VISIBLE(shell)) gtk_widget_hide(shell);
}

// Closes the popup of that callback without a final report (the plug-in
// asked for the close itself): it leaves the list and is hidden; unless it
// is the main dialog it is freed and its window destroyed. FALSE when there
// is no such popup.
template <typename Select>
bool popup_close_quietly(GList** popups, const char* callback, Select* main_dialog,
                         void (*free_select)(Select*)) {
  Select* select = popup_find<Select>(*popups, callback);
  if (!select) return false;
  *popups = g_list_remove(*popups, select);
  popup_hide(select->shell);
  if (select == main_dialog) return true;
  GtkWidget* shell = select->shell;
  free_select(select);
  gtk_widget_destroy(shell);
  return true;
}
