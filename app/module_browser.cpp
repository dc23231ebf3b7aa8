// The "Module DB" window: the module list on the left, the shown module's
// description, location and state on the right, with its load/unload
// button, its autoload switch and Refresh. Each window follows the module
// set through handlers of its own, all disconnected when it closes.
#include <string.h>

#include "app/module_db.h"
#include "base/check.h"
#include "base/intl.h"
#include "widgets/kesp_ui.h"

namespace {

// The first five follow the order of the description texts in browser_info_update, and all seven
// the order of the captions in module_db_browser_new, so a new row needs its place in both.
// N_LABELS is also the table row of the autoload switch.
enum { PURPOSE, AUTHOR, VERSION, COPYRIGHT, DATE, LOCATION, STATE, N_LABELS };

// Allocated with the window, freed when it is destroyed.
struct BrowserState {
  GtkWidget* table;
  GtkWidget* label[N_LABELS];
  GtkWidget* button_label;
  ModuleInfo* last_update;  // the module shown, or null
  GtkWidget* button;
  GtkWidget* list;
  // Shows the opposite of load_inhibit: checked means the module is loaded at startup.
  GtkWidget* load_inhibit_check;
  KespSetHandlerId modified_handler;
  gulong add_handler;
  gulong remove_handler;
};

void browser_info_update(ModuleInfo* mod, BrowserState* st);

void on_modified(GtkObject* object, gpointer data) {
  browser_info_update(MODULE_INFO(object), static_cast<BrowserState*>(data));
}

void browser_info_update(ModuleInfo* mod, BrowserState* st) {
  // "modified" arrives for whichever module emitted it, and one that is not shown leaves the
  // window alone. Null gets through when last_update is null as well, which draws the empty
  // window.
  if (mod != st->last_update) return;
  if (!mod) {
    for (GtkWidget* l : st->label) gtk_label_set_text(GTK_LABEL(l), "");
    gtk_label_set_text(GTK_LABEL(st->button_label), _("<No modules>"));
    gtk_widget_set_sensitive(st->button, FALSE);
    // The switch is greyed but not reset: changing it would emit "toggled" and run
    // browser_load_inhibit_callback with no module to apply it to.
    gtk_widget_set_sensitive(st->load_inhibit_check, FALSE);
    return;
  }
  const ModuleDescription* d = mod->info;
  // "--" stands for a missing description, a blank for a field the description leaves null. A
  // module without info shows "--" five times; one with info but a null author shows a blank in
  // that row alone.
  const char* texts[5] = {"--", "--", "--", "--", "--"};
  if (d) {
    const char* given[5] = {d->purpose, d->author, d->version, d->copyright, d->date};
    for (int i = 0; i < 5; i++) texts[i] = given[i] ? given[i] : "";
  }
  for (int i = 0; i < 5; i++) gtk_label_set_text(GTK_LABEL(st->label[i]), texts[i]);
  // The file counts first, so a loaded module whose file is still there reads "on disk"; "only in
  // memory" is for one that has a description but no file.
  const char* where = mod->ondisk ? _("on disk")
                      : mod->info ? _("only in memory")
                                  : _("nowhere (click 'refresh')");
  gtk_label_set_text(GTK_LABEL(st->label[LOCATION]), where);
  if (mod->state == ST_MODULE_ERROR && mod->last_module_error) {
    char* text = g_strdup_printf("%s (%s)", module_state_name[mod->state], mod->last_module_error);
    gtk_label_set_text(GTK_LABEL(st->label[STATE]), text);
    g_free(text);
  } else {
    gtk_label_set_text(GTK_LABEL(st->label[STATE]), module_state_name[mod->state]);
  }
  // This may emit "toggled" and enter browser_load_inhibit_callback. With load_inhibit TRUE the
  // switch goes off, the callback computes inhibit TRUE, finds it equal and returns, so merely
  // showing a module does not mark "modulerc" for writing.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(st->load_inhibit_check), !mod->load_inhibit);
  gtk_widget_set_sensitive(st->load_inhibit_check, TRUE);
  switch (mod->state) {
    case ST_LOADED_OK:
      gtk_label_set_text(GTK_LABEL(st->button_label), _("Unload"));
      // mod_unload requires the module's unload function, so a loaded module without one gets an
      // insensitive button.
      gtk_widget_set_sensitive(st->button, mod->unload != nullptr);
      break;
    case ST_UNLOAD_REQUESTED: gtk_widget_set_sensitive(st->button, FALSE); break;
    default:
      gtk_label_set_text(GTK_LABEL(st->button_label), _("Load"));
      gtk_widget_set_sensitive(st->button, mod->ondisk);
      break;
  }
}

// last_update has to change first, because browser_info_update ignores any module but the one
// stored there.
void show_module(BrowserState* st, ModuleInfo* mod) {
  st->last_update = mod;
  browser_info_update(mod, st);
}

ModuleInfo* item_module(GtkWidget* item) {
  return static_cast<ModuleInfo*>(gtk_object_get_user_data(GTK_OBJECT(item)));
}

void browser_select_callback(GtkWidget* list, gpointer data) {
  auto* st = static_cast<BrowserState*>(data);
  GList* sel = GTK_LIST(list)->selection;
  if (!sel) return;
  ModuleInfo* mod = item_module(GTK_WIDGET(sel->data));
  if (mod == st->last_update) return;
  show_module(st, mod);
}

// Emits "modified" itself because mod_load does not, and mod_unload leaves that to the completion
// callback, which may come later. With verbose FALSE a load error gives no warning; it appears in
// the State row.
void browser_load_unload_callback(GtkWidget*, gpointer data) {
  auto* st = static_cast<BrowserState*>(data);
  ModuleInfo* mod = st->last_update;
  if (!mod) return;
  if (mod->state == ST_LOADED_OK)
    mod_unload(mod, FALSE);
  else
    mod_load(mod, FALSE);
  gtk_signal_emit_by_name(GTK_OBJECT(mod), "modified");
}

void browser_load_inhibit_callback(GtkWidget* widget, gpointer data) {
  auto* st = static_cast<BrowserState*>(data);
  kesp_return_if_fail(st->last_update != NULL);
  const gboolean inhibit = !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget));
  if (inhibit == st->last_update->load_inhibit) return;
  // Stored before the emission: browser_info_update then finds this switch already in agreement,
  // and other windows showing the module set theirs to match.
  st->last_update->load_inhibit = inhibit;
  gtk_signal_emit_by_name(GTK_OBJECT(st->last_update), "modified");
  modulerc_needs_write = TRUE;
}

// Touches no list itself: modules that come or go reach the window through the set's "add" and
// "remove" handlers.
void browser_refresh_callback(GtkWidget*, gpointer) { module_db_refresh(); }

// The item carries the bare record pointer, which item_module reads back. It is shown here because
// items added later miss the gtk_widget_show_all of the window's creation.
GtkWidget* new_item(ModuleInfo* mod) {
  GtkWidget* item = gtk_list_item_new_with_label(mod->fullpath);
  gtk_object_set_user_data(GTK_OBJECT(item), mod);
  gtk_widget_show(item);
  return item;
}

void browser_info_add(GtkObject*, gpointer object, gpointer data) {
  auto* st = static_cast<BrowserState*>(data);
  ModuleInfo* mod = MODULE_INFO(object);
  gtk_container_add(GTK_CONTAINER(st->list), new_item(mod));
  if (!st->last_update) show_module(st, mod);
}

void browser_info_remove(GtkObject*, gpointer object, gpointer data) {
  auto* st = static_cast<BrowserState*>(data);
  ModuleInfo* mod = MODULE_INFO(object);
  GList* children = gtk_container_get_children(GTK_CONTAINER(st->list));
  GtkWidget* found = nullptr;
  for (GList* l = children; l && !found; l = l->next) {
    ModuleInfo* i = item_module(GTK_WIDGET(l->data));
    if (!i) {
      g_list_free(children);
      kesp_return_if_fail(i != NULL);
    }
    if (i == mod) found = GTK_WIDGET(l->data);
  }
  g_list_free(children);
  if (!found) {
    g_warning("tried to remove module that wasn't in brower's list");
    return;
  }
  gtk_container_remove(GTK_CONTAINER(st->list), found);
  // The record is about to go: the window must not keep showing it.
  if (st->last_update == mod) {
    // Read after the removal, so the first child is a remaining module; with none left, null
    // brings up "<No modules>".
    children = gtk_container_get_children(GTK_CONTAINER(st->list));
    ModuleInfo* next = children ? item_module(GTK_WIDGET(children->data)) : nullptr;
    g_list_free(children);
    show_module(st, next);
    if (next) {
      children = gtk_container_get_children(GTK_CONTAINER(st->list));
      // Marks the row to match the module shown. browser_select_callback finds it already in
      // last_update and returns.
      gtk_list_select_child(GTK_LIST(st->list), GTK_WIDGET(children->data));
      g_list_free(children);
    }
  }
}

// The set's handlers carry st, so they are disconnected before it is freed. modules can be null by
// now, as module_db_forget drops an emptied set.
void browser_destroy_callback(GtkWidget*, gpointer data) {
  auto* st = static_cast<BrowserState*>(data);
  if (modules) {
    kesp_set_remove_handler(modules, st->modified_handler);
    gtk_signal_disconnect(GTK_OBJECT(modules), st->add_handler);
    gtk_signal_disconnect(GTK_OBJECT(modules), st->remove_handler);
  }
  g_free(st);
}

void ok_callback(GtkWidget*, gpointer data) { gtk_widget_destroy(GTK_WIDGET(data)); }

// Runs while the window is being built, before the labels exist, so it just notes the first module
// as the shown one; module_db_browser_new draws it later.
void list_add_module(gpointer object, gpointer data) {
  auto* st = static_cast<BrowserState*>(data);
  gtk_container_add(GTK_CONTAINER(st->list), new_item(MODULE_INFO(object)));
  if (!st->last_update) st->last_update = MODULE_INFO(object);
}

}  // namespace

GtkWidget* module_db_browser_new() {
  // The window can open before module_db_init has run; ensure_set then finds this set and keeps
  // it.
  if (!modules) modules = kesp_set_new(module_info_get_type(), FALSE);
  auto* st = g_new0(BrowserState, 1);

  GtkWidget* shell = gtk_dialog_new();
  gtk_window_set_wmclass(GTK_WINDOW(shell), "module_db_dialog", "Kesp");
  gtk_window_set_title(GTK_WINDOW(shell), _("Module DB"));
  ActionAreaButton buttons[] = {{N_("OK"), ok_callback, shell, nullptr}};
  action_area_build(GTK_DIALOG(shell), buttons, 1, 0);

  GtkWidget* hbox = gtk_hbox_new(FALSE, 5);
  gtk_container_set_border_width(GTK_CONTAINER(hbox), 5);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(shell)->vbox), hbox, TRUE, TRUE, 0);

  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_AUTOMATIC);
  gtk_widget_set_size_request(scrolled, 125, 100);
  gtk_box_pack_start(GTK_BOX(hbox), scrolled, TRUE, TRUE, 0);
  st->list = gtk_list_new();
  gtk_list_set_selection_mode(GTK_LIST(st->list), GTK_SELECTION_BROWSE);
  gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(scrolled), st->list);
  kesp_set_foreach(modules, list_add_module, st);

  GtkWidget* vbox = gtk_vbox_new(FALSE, 5);
  gtk_box_pack_start(GTK_BOX(hbox), vbox, FALSE, FALSE, 0);
  // Seven label rows, 0 to 6, and row 7 for the autoload switch across both columns.
  st->table = gtk_table_new(N_LABELS + 1, 2, FALSE);
  gtk_table_set_col_spacings(GTK_TABLE(st->table), 4);
  gtk_box_pack_start(GTK_BOX(vbox), st->table, FALSE, FALSE, 0);
  const char* names[N_LABELS] = {N_("Purpose: "), N_("Author: "),   N_("Version: "), N_("Copyright: "),
                                 N_("Date: "),    N_("Location: "), N_("State: ")};
  for (int i = 0; i < N_LABELS; i++) {
    GtkWidget* name = gtk_label_new(_(names[i]));
    gtk_misc_set_alignment(GTK_MISC(name), 1.0, 0.5);
    gtk_table_attach(GTK_TABLE(st->table), name, 0, 1, i, i + 1, GTK_FILL, GTK_FILL, 0, 2);
    st->label[i] = gtk_label_new("");
    gtk_misc_set_alignment(GTK_MISC(st->label[i]), 0.0, 0.5);
    gtk_table_attach(GTK_TABLE(st->table), st->label[i], 1, 2, i, i + 1,
                     GtkAttachOptions(GTK_FILL | GTK_EXPAND), GTK_FILL, 0, 2);
  }
  st->load_inhibit_check = gtk_check_button_new_with_label(_("Autoload during startup"));
  gtk_table_attach(GTK_TABLE(st->table), st->load_inhibit_check, 0, 2, N_LABELS, N_LABELS + 1,
                   GTK_FILL, GTK_FILL, 0, 2);

  GtkWidget* buttons_box = gtk_hbox_new(TRUE, 5);
  gtk_box_pack_start(GTK_BOX(vbox), buttons_box, FALSE, FALSE, 0);
  GtkWidget* refresh = gtk_button_new_with_label(_("Refresh"));
  gtk_signal_connect(GTK_OBJECT(refresh), "clicked", GTK_SIGNAL_FUNC(browser_refresh_callback), st);
  gtk_box_pack_start(GTK_BOX(buttons_box), refresh, TRUE, TRUE, 0);
  st->button = gtk_button_new();
  st->button_label = gtk_label_new("");
  gtk_container_add(GTK_CONTAINER(st->button), st->button_label);
  gtk_signal_connect(GTK_OBJECT(st->button), "clicked",
                     GTK_SIGNAL_FUNC(browser_load_unload_callback), st);
  gtk_box_pack_start(GTK_BOX(buttons_box), st->button, TRUE, TRUE, 0);

  // Drawn before the "toggled" handler is connected, so setting the switch for the first time
  // calls nothing. An empty set is covered too, as null equals last_update.
  browser_info_update(st->last_update, st);
  gtk_signal_connect(GTK_OBJECT(st->list), "selection_changed",
                     GTK_SIGNAL_FUNC(browser_select_callback), st);
  st->modified_handler =
      kesp_set_add_handler(modules, "modified", GTK_SIGNAL_FUNC(on_modified), st);
  st->add_handler =
      gtk_signal_connect(GTK_OBJECT(modules), "add", GTK_SIGNAL_FUNC(browser_info_add), st);
  st->remove_handler =
      gtk_signal_connect(GTK_OBJECT(modules), "remove", GTK_SIGNAL_FUNC(browser_info_remove), st);
  gtk_signal_connect(GTK_OBJECT(st->load_inhibit_check), "toggled",
                     GTK_SIGNAL_FUNC(browser_load_inhibit_callback), st);
  gtk_signal_connect(GTK_OBJECT(shell), "destroy", GTK_SIGNAL_FUNC(browser_destroy_callback), st);

  gtk_widget_show_all(shell);
  return shell;
}
