/*
 * Keeps the linked list of registered colour selectors and runs a dialog with a page for each
 * active one. The current colour lives in the notebook's values and the old one in orig_values: a
 * page reports a change through color_notebook_update_callback, which stores it and may pass it
 * on, and a tab switch pushes the stored colour into the page that comes up. The buttons only hand
 * one of the two colours to the client. Entries and pages are tied by refs, so an entry in use
 * outlives its unregistration until color_notebook_free drops its last page.
 */
#include "widgets/color_notebook.h"

#include "base/check.h"
#include "base/intl.h"
#include "widgets/kesp_ui.h"

ColorSelectorInfo* color_selectors = nullptr;

namespace {

// Object-data key that ties a page's widget to its ColorSelectorInstance, so a tab switch can find
// the record from the widget alone.
const char page_key[] = "kesp_color_notebook";

// Walks with a pointer to the link itself, so removing the head needs no special case. The entry
// leaves the list before the death callback runs, so the callback can already register the same
// name again; name and entry are freed after it.
void selector_death(ColorSelectorInfo* info) {
  ColorSelectorInfo** link = &color_selectors;
  while (*link && *link != info) link = &(*link)->next;
  if (!*link) {
    g_warning("color selector %p not found, can't happen!", (void*)info);
    return;
  }
  *link = info->next;
  if (info->death_callback) info->death_callback(info->death_data);
  g_free(info->name);
  g_free(info);
}

void color_notebook_ok_callback(GtkWidget*, gpointer data) {
  auto* cnp = static_cast<ColorNotebook*>(data);
  if (cnp->callback)
    cnp->callback(cnp->values[0], cnp->values[1], cnp->values[2], NOTEBOOK_STATE_OK,
                  cnp->client_data);
}

void color_notebook_cancel_callback(GtkWidget*, gpointer data) {
  auto* cnp = static_cast<ColorNotebook*>(data);
  if (cnp->callback)
    cnp->callback(cnp->orig_values[0], cnp->orig_values[1], cnp->orig_values[2],
                  NOTEBOOK_STATE_CANCEL, cnp->client_data);
}

gboolean color_notebook_delete_callback(GtkWidget* w, GdkEvent*, gpointer data) {
  color_notebook_cancel_callback(w, data);
  return TRUE;  // the client decides whether the window goes
}

}  // namespace

gpointer kesp_color_selector_register(const char* name, ColorSelectorMethods* methods) {
  kesp_return_val_if_fail(name != NULL, NULL);
  kesp_return_val_if_fail(methods != NULL, NULL);
  // Inactive entries count too, so a name stays taken until the last page of its old selector is
  // freed.
  for (ColorSelectorInfo* info = color_selectors; info; info = info->next)
    if (g_strcmp0(info->name, name) == 0) return nullptr;

  auto* info = g_new0(ColorSelectorInfo, 1);
  info->name = g_strdup(name);
  info->new_ = methods->new_;
  info->free = methods->free;
  info->setcolor = methods->setcolor;
  info->refs = 0;
  info->active = TRUE;
  info->next = color_selectors;
  color_selectors = info;
  return info;
}

gboolean kesp_color_selector_unregister(gpointer id, void (*callback)(gpointer data),
                                        gpointer data) {
  // id is only compared with listed addresses and not read through, so an unknown pointer ends in
  // the warning.
  ColorSelectorInfo* info = color_selectors;
  while (info && info != id) info = info->next;
  if (!info) {
    g_warning("unknown color selector id %p", id);
    return FALSE;
  }
  // Stored before the refs test because selector_death reads the callback. With refs at 2 the
  // entry stays listed, and freeing the second of those pages removes it.
  info->active = FALSE;
  info->death_callback = callback;
  info->death_data = data;
  if (info->refs == 0) selector_death(info);
  return TRUE;
}

ColorNotebook* color_notebook_new(int r, int g, int b, ColorNotebookCallback callback,
                                  gpointer client_data, int wants_updates) {
  ColorSelectorInfo* selector_info = color_selectors;
  kesp_return_val_if_fail(selector_info != NULL, NULL);

  auto* cnp = g_new0(ColorNotebook, 1);
  cnp->callback = callback;
  cnp->client_data = client_data;
  cnp->wants_updates = wants_updates;
  // The pages get the colour the notebook holds, not the one given: a
  // component above 255 would show a colour OK never reports.
  r &= 0xff, g &= 0xff, b &= 0xff;
  cnp->values[0] = cnp->orig_values[0] = r;
  cnp->values[1] = cnp->orig_values[1] = g;
  cnp->values[2] = cnp->orig_values[2] = b;

  cnp->shell = gtk_dialog_new();
  gtk_window_set_wmclass(GTK_WINDOW(cnp->shell), "color_selection", "Kesp");
  gtk_window_set_title(GTK_WINDOW(cnp->shell), _("Color Selection"));
  gtk_window_set_policy(GTK_WINDOW(cnp->shell), FALSE, FALSE, FALSE);
  gtk_signal_connect(GTK_OBJECT(cnp->shell), "delete_event",
                     GTK_SIGNAL_FUNC(color_notebook_delete_callback), cnp);
  GtkWidget* content = GTK_DIALOG(cnp->shell)->vbox;

  // Counts listed entries, not active ones: one active and one inactive selector still give a
  // tabbed notebook, with a single tab.
  if (selector_info->next) {
    cnp->notebook = gtk_notebook_new();
    gtk_box_pack_start(GTK_BOX(content), cnp->notebook, TRUE, TRUE, 1);
    gtk_widget_show(cnp->notebook);
  }

  for (ColorSelectorInfo* info = selector_info; info; info = info->next) {
    if (!info->active) continue;
    auto* csel = g_new0(ColorSelectorInstance, 1);
    // The record is filled in before new_ gets it, since color_notebook_update_callback follows
    // color_notebook as soon as the selector reports a colour.
    csel->color_notebook = cnp;
    csel->info = info;
    info->refs++;
    csel->widget = info->new_(r, g, b, color_notebook_update_callback, csel, &csel->selector_data);
    gtk_object_set_data(GTK_OBJECT(csel->widget), page_key, csel);
    if (cnp->notebook) {
      GtkWidget* label = gtk_label_new(info->name);
      gtk_widget_show(label);
      gtk_widget_hide(csel->widget);
      gtk_notebook_append_page(GTK_NOTEBOOK(cnp->notebook), csel->widget, label);
    } else {
      gtk_box_pack_start(GTK_BOX(content), csel->widget, TRUE, TRUE, 1);
    }
    gtk_widget_show(csel->widget);
    // The first page built belongs to the newest active selector and is also the first tab, while
    // the selectors list ends up in the opposite order.
    if (!cnp->cur_page) cnp->cur_page = csel;
    csel->next = cnp->selectors;
    cnp->selectors = csel;
  }

  ActionAreaButton buttons[2] = {
      {wants_updates ? N_("Close") : N_("OK"), color_notebook_ok_callback, cnp, nullptr},
      {wants_updates ? N_("Revert to Old Color") : N_("Cancel"), color_notebook_cancel_callback,
       cnp, nullptr},
  };
  action_area_build(GTK_DIALOG(cnp->shell), buttons, 2, 0);

  gtk_widget_show(cnp->shell);
  // Connected after all pages are in, so switches emitted while the tabs are appended do not reach
  // the handler, which needs the user data set here.
  if (cnp->notebook) {
    gtk_object_set_user_data(GTK_OBJECT(cnp->notebook), cnp);
    gtk_signal_connect(GTK_OBJECT(cnp->notebook), "switch_page",
                       GTK_SIGNAL_FUNC(color_notebook_page_switch), nullptr);
  }
  return cnp;
}

void color_notebook_show(ColorNotebook* cnp) {
  kesp_return_if_fail(cnp != NULL);
  gtk_widget_show(cnp->shell);
}

void color_notebook_hide(ColorNotebook* cnp) {
  kesp_return_if_fail(cnp != NULL);
  gtk_widget_hide(cnp->shell);
}

void color_notebook_free(ColorNotebook* cnp) {
  kesp_return_if_fail(cnp != NULL);
  // Removing the pages while the window goes switches tabs; the selectors
  // must not hear of it.
  if (cnp->notebook)
    gtk_signal_disconnect_by_func(GTK_OBJECT(cnp->notebook),
                                  GTK_SIGNAL_FUNC(color_notebook_page_switch), nullptr);
  gtk_widget_destroy(cnp->shell);

  ColorSelectorInstance* csel = cnp->selectors;
  while (csel) {
    ColorSelectorInstance* next = csel->next;
    ColorSelectorInfo* info = csel->info;
    info->free(csel->selector_data);
    info->refs--;
    // Tested only after free has returned, as selector_death releases the entry that info points
    // to.
    if (info->refs == 0 && !info->active) selector_death(info);
    g_free(csel);
    csel = next;
  }
  g_free(cnp);
}

void color_notebook_set_color(ColorNotebook* cnp, int r, int g, int b, int set_current) {
  kesp_return_if_fail(cnp != NULL);
  // The mask wraps rather than clamps: 256 becomes 0 and 300 becomes 44.
  r &= 0xff, g &= 0xff, b &= 0xff;
  cnp->orig_values[0] = r;
  cnp->orig_values[1] = g;
  cnp->orig_values[2] = b;
  // Stored before setcolor is called: a selector may answer by reporting its new colour, which
  // comes back through color_notebook_update_callback while this call still runs.
  if (set_current) {
    cnp->values[0] = r;
    cnp->values[1] = g;
    cnp->values[2] = b;
  }
  // A notebook made while every listed selector was inactive has no page.
  if (ColorSelectorInstance* csel = cnp->cur_page)
    csel->info->setcolor(csel->selector_data, r, g, b, set_current);
}

void color_notebook_update_callback(gpointer data, int r, int g, int b) {
  kesp_return_if_fail(data != NULL);
  auto* csel = static_cast<ColorSelectorInstance*>(data);
  ColorNotebook* cnp = csel->color_notebook;
  r &= 0xff, g &= 0xff, b &= 0xff;
  cnp->values[0] = r;
  cnp->values[1] = g;
  cnp->values[2] = b;
  if (cnp->wants_updates && cnp->callback)
    cnp->callback(r, g, b, NOTEBOOK_STATE_UPDATE, cnp->client_data);
}

void color_notebook_page_switch(GtkWidget* widget, gpointer, guint page_num, gpointer) {
  auto* cnp = static_cast<ColorNotebook*>(gtk_object_get_user_data(GTK_OBJECT(widget)));
  GtkWidget* child = gtk_notebook_get_nth_page(GTK_NOTEBOOK(widget), (gint)page_num);
  auto* csel = child ? static_cast<ColorSelectorInstance*>(
                           gtk_object_get_data(GTK_OBJECT(child), page_key))
                     : nullptr;
  kesp_return_if_fail(cnp != NULL && csel != NULL);
  cnp->cur_page = csel;
  // Passes values, not orig_values, so the choice made on the previous tab carries over; what
  // Cancel reports stays unchanged.
  csel->info->setcolor(csel->selector_data, cnp->values[0], cnp->values[1], cnp->values[2], TRUE);
}
