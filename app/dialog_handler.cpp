/*
 * Keeps an entry for each registered window and uses the entries to hide and show the windows in
 * steps and to set cursors on them. Dialogs live in a list and the toolbox in a slot of its own,
 * since the toggle cycle brings it back one step before the dialogs. A "destroy" handler ties each
 * entry's life to its window, and the state stored in an entry carries what one toggle step hid
 * over to the later steps.
 */
#include "app/dialog_handler.h"

#include "base/check.h"
#include "display/cursor_util.h"
#include "files/file_ops.h"

namespace {

enum { MARK_NOT_VISIBLE = 0, MARK_HIDDEN = 1, MARK_NEVER_TOGGLED = 2 };

struct DialogEntry {
  GtkWidget* widget;
  int state;
  gulong destroy_handler;
};

GSList* active_dialogs = nullptr;  // DialogEntry*, most recent first
DialogEntry* toolbox_entry = nullptr;
int toggle_state = 0;
gboolean toggling = FALSE;

const int watch_cursor = 150;

DialogEntry* find_entry(GtkWidget* dialog) {
  for (GSList* l = active_dialogs; l; l = l->next) {
    auto* entry = static_cast<DialogEntry*>(l->data);
    if (entry->widget == dialog) return entry;
  }
  return nullptr;
}

// Takes the entry out of its slot or list and frees it. `disconnect` is FALSE when the destroy
// handler itself calls; on the other paths the handler must go first, or the window's later
// destruction would call it with a freed entry.
void forget(DialogEntry* entry, gboolean disconnect) {
  if (disconnect) g_signal_handler_disconnect(entry->widget, entry->destroy_handler);
  if (entry == toolbox_entry)
    toolbox_entry = nullptr;
  else
    active_dialogs = g_slist_remove(active_dialogs, entry);
  g_free(entry);
}

// A window destroyed while registered leaves the registry with it.
void registered_window_destroyed(GtkWidget*, gpointer data) {
  forget(static_cast<DialogEntry*>(data), FALSE);
}

DialogEntry* new_entry(GtkWidget* window) {
  auto* entry = g_new0(DialogEntry, 1);
  entry->widget = window;
  entry->state = MARK_NEVER_TOGGLED;
  entry->destroy_handler =
      g_signal_connect(window, "destroy", G_CALLBACK(registered_window_destroyed), entry);
  return entry;
}

gboolean visible(GtkWidget* w) { return GTK_WIDGET_VISIBLE(w); }

void set_cursor_if_visible(GtkWidget* w, gboolean busy) {
  // A widget that is not yet realized has no GDK window to carry a cursor.
  if (!w || !visible(w) || !w->window) return;
  if (busy)
    change_win_cursor(w->window, watch_cursor);
  else
    unset_win_cursor(w->window);
}

void walk_cursors(gboolean busy) {
  for (GSList* l = active_dialogs; l; l = l->next)
    set_cursor_if_visible(static_cast<DialogEntry*>(l->data)->widget, busy);
  if (toolbox_entry) set_cursor_if_visible(toolbox_entry->widget, busy);
  set_cursor_if_visible(file_load_dialog_window(), busy);
}

}  // namespace

void dialog_register(GtkWidget* dialog) {
  kesp_return_if_fail(GTK_IS_WIDGET(dialog));
  active_dialogs = g_slist_prepend(active_dialogs, new_entry(dialog));
}

void dialog_register_toolbox(GtkWidget* toolbox) {
  kesp_return_if_fail(GTK_IS_WIDGET(toolbox));
  if (toolbox_entry) forget(toolbox_entry, TRUE);
  toolbox_entry = new_entry(toolbox);
}

void dialog_unregister(GtkWidget* dialog) {
  if (toolbox_entry && toolbox_entry->widget == dialog) {
    forget(toolbox_entry, TRUE);
    return;
  }
  if (DialogEntry* entry = find_entry(dialog)) forget(entry, TRUE);
}

void dialog_toggle_all() {
  // The event loop below can deliver another toggle request; it returns here, so one step finishes
  // before the next begins.
  if (toggling) return;
  toggling = TRUE;

  switch (toggle_state) {
    case 0:
      toggle_state = 1;
      for (GSList* l = active_dialogs; l; l = l->next) {
        auto* entry = static_cast<DialogEntry*>(l->data);
        if (visible(entry->widget)) {
          entry->state = MARK_HIDDEN;
          gtk_widget_hide(entry->widget);
        } else {
          // Marked so that the last step leaves it alone: with A visible and B hidden beforehand,
          // A becomes MARK_HIDDEN and comes back, B does not.
          entry->state = MARK_NOT_VISIBLE;
        }
      }
      if (toolbox_entry && visible(toolbox_entry->widget)) {
        gtk_widget_hide(toolbox_entry->widget);
        toolbox_entry->state = MARK_HIDDEN;
      }
      break;
    case 1:
      toggle_state = 2;
      // The visibility test skips a toolbox that dialog_show_toolbox has already brought back
      // between the steps.
      if (toolbox_entry && toolbox_entry->state == MARK_HIDDEN && !visible(toolbox_entry->widget))
        gtk_widget_show(toolbox_entry->widget);
      break;
    default:
      toggle_state = 0;
      // A dialog destroyed by an event handled while showing leaves the list:
      // take the next node first.
      for (GSList* l = active_dialogs; l;) {
        auto* entry = static_cast<DialogEntry*>(l->data);
        l = l->next;
        if (entry->state == MARK_HIDDEN && !visible(entry->widget)) gtk_widget_show(entry->widget);
      }
      break;
  }

  // Sends out the hide and show requests and handles the events they cause before `toggling` is
  // cleared.
  gdk_flush();
  while (gtk_events_pending()) {
    gtk_main_iteration();
    gdk_flush();
  }
  toggling = FALSE;
}

void dialog_show_toolbox() {
  if (toolbox_entry && toolbox_entry->state == MARK_HIDDEN && !visible(toolbox_entry->widget))
    gtk_widget_show(toolbox_entry->widget);
}

void dialogs_set_busy_cursor() { walk_cursors(TRUE); }
void dialogs_unset_busy_cursor() { walk_cursors(FALSE); }

gboolean dialog_is_registered(GtkWidget* window) {
  return (toolbox_entry && toolbox_entry->widget == window) || find_entry(window) != nullptr;
}

int dialog_toggle_state() { return toggle_state; }
