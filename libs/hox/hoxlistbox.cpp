// The list box over GtkList, with the library's copies of the items.
#include "libs/hox/hoxlistbox.h"

#include <stdlib.h>
#include <string.h>

#include "libs/hox/hox_check.h"
#include "libs/hox/hoxui.h"

namespace {

// Keeps a GtkList and a parallel list of item copies in step, so that rows can be found, selected
// and deleted by position, label or user data. Each toolkit row carries a pointer to its copy, and
// the toolkit list carries one to the record, which is how the signal handlers get back to them.
// Changes go to both lists, and current_selection is then rebuilt from the toolkit's selection. A
// button press is stored first, and the selection change that follows passes it to the user
// callback.
constexpr const char* kModule = "hoxlistbox";

// Null for a row without a copy attached, as after hox_listbox_destroy.
HoxListBoxItem* copy_of(GtkWidget* list_item) {
  return static_cast<HoxListBoxItem*>(g_object_get_data(G_OBJECT(list_item), "_HoxListBoxItem"));
}

// Relies on the toolkit's children having the same order as item_list. Just the temporary list is
// freed; the child still belongs to the container. Past the end the result is null.
GtkWidget* list_item_at(HoxListBox* listbox, gint position) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(listbox->list));
  GtkWidget* child = static_cast<GtkWidget*>(g_list_nth_data(children, guint(position)));
  g_list_free(children);
  return child;
}

// Toolkit list changes made by the library itself report nothing: the
// caller asked for them.
struct QuietList {
  // Saves the earlier value instead of assuming 0, so signals the caller had disabled stay
  // disabled afterwards.
  explicit QuietList(HoxListBox* lb) : listbox(lb), saved(lb->disable_signals) {
    listbox->disable_signals = 1;
  }
  ~QuietList() { listbox->disable_signals = saved; }
  HoxListBox* listbox;
  gint32 saved;
};

// Shared end of the select and unselect functions; a null link means nothing was found, and
// position is then not used. No QuietList is held, so the user callback can run during the toolkit
// call.
GList* select_link(HoxListBox* listbox, GList* link, gint position, bool select) {
  if (!link) return nullptr;
  if (select)
    gtk_list_select_item(GTK_LIST(listbox->list), position);
  else
    gtk_list_unselect_item(GTK_LIST(listbox->list), position);
  // Needed even though the signal handler does the same, because that handler returns early while
  // signals are disabled.
  hox_listbox_set_current_selection(listbox);
  return link;
}

// The row leaves the toolkit before its copy is freed, since the widget points to the copy.
// current_selection may hold the freed pointer until the rebuild at the end, so that step has to
// stay last.
void delete_link(HoxListBox* listbox, GList* link, gint position) {
  if (!link) return;
  GtkWidget* list_item = list_item_at(listbox, position);
  {
    QuietList quiet(listbox);
    GList* items = g_list_append(nullptr, list_item);
    gtk_list_remove_items(GTK_LIST(listbox->list), items);
    g_list_free(items);
  }
  free(link->data);
  listbox->item_list = g_list_delete_link(listbox->item_list, link);
  listbox->count--;
  hox_listbox_set_current_selection(listbox);
}

}  // namespace

extern "C" {

// Builds a scrolled window around the list and fills it from items, an array ended by an entry
// with a null label. Returns null when the record cannot be allocated.
HoxListBox* hox_listbox_new(GtkWidget* container, gint expand, gint fill, gint padding,
                            gint width, gint height, GtkSelectionMode selection_mode,
                            HoxListBoxItem* items, HoxListBoxCallback event_callback) {
  HOX_CHECK(kModule, container!=NULL);
  // Zeroed memory matters: it gives an empty item_list, count 0, enabled signals and a blank
  // stored_event.
  HoxListBox* listbox = static_cast<HoxListBox*>(calloc(1, sizeof(HoxListBox)));
  if (!listbox) return nullptr;
  listbox->width = width;
  listbox->height = height;
  listbox->user_callback = event_callback;
  listbox->widget = gtk_scrolled_window_new(nullptr, nullptr);
  hox_ui_take_style(listbox->widget);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(listbox->widget), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_AUTOMATIC);
  gtk_widget_set_size_request(listbox->widget, width, height);
  // Compares the exact type, so a class derived from the boxes takes the other branch, where
  // expand, fill and padding have no effect.
  const GType t = G_OBJECT_TYPE(container);
  if (t == GTK_TYPE_VBOX || t == GTK_TYPE_HBOX)
    gtk_box_pack_start(GTK_BOX(container), listbox->widget, expand, fill, padding);
  else
    gtk_container_add(GTK_CONTAINER(container), listbox->widget);
  listbox->list = gtk_list_new();
  hox_ui_take_style(listbox->list);
  gtk_list_set_selection_mode(GTK_LIST(listbox->list), selection_mode);
  gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(listbox->widget), listbox->list);
  g_object_set_data(G_OBJECT(listbox->list), "_HoxListBox", listbox);
  gtk_widget_show(listbox->list);
  if (items) {
    for (HoxListBoxItem* row = items; row->label; row++) hox_listbox_append_item(listbox, row);
    hox_listbox_unselect_all(listbox);
  }
  if (_HoxAutoShowFlag) gtk_widget_show(listbox->widget);
  // Connected after the initial rows are in and unselected, so filling the list does not reach the
  // user callback.
  g_signal_connect(listbox->list, "button_press_event", G_CALLBACK(_hox_listbox_eventhandler),
                   listbox->list);
  g_signal_connect(listbox->list, "selection_changed", G_CALLBACK(_hox_listbox_signalhandler),
                   listbox->list);
  return listbox;
}

// Frees the record and the item copies but leaves the widgets in place. listbox->list must still
// be alive, because it is used here to disconnect the handlers and clear the pointers.
void hox_listbox_destroy(HoxListBox* listbox) {
  HOX_CHECK(kModule, listbox!=NULL);
  // The widgets may outlive the record: they must not reach it any more.
  g_signal_handlers_disconnect_by_func(listbox->list, (gpointer)_hox_listbox_eventhandler,
                                       listbox->list);
  g_signal_handlers_disconnect_by_func(listbox->list, (gpointer)_hox_listbox_signalhandler,
                                       listbox->list);
  g_object_set_data(G_OBJECT(listbox->list), "_HoxListBox", nullptr);
  for (GList* l = listbox->item_list; l; l = l->next) {
    HoxListBoxItem* copy = static_cast<HoxListBoxItem*>(l->data);
    if (GtkWidget* li = list_item_at(listbox, g_list_position(listbox->item_list, l)))
      g_object_set_data(G_OBJECT(li), "_HoxListBoxItem", nullptr);
    free(copy);
  }
  g_list_free(listbox->item_list);
  g_list_free(listbox->current_selection);
  free(listbox);
}

// Stores a shallow copy, so the caller's item can go away, but the label string it points to must
// stay valid: later searches by label read it. Positions outside 0 to count are clamped, and when
// the copy cannot be allocated nothing is changed.
void hox_listbox_insert_item(HoxListBox* listbox, HoxListBoxItem* item, gint position) {
  HOX_CHECK(kModule, listbox!=NULL);
  HOX_CHECK(kModule, item!=NULL);
  position = CLAMP(position, 0, listbox->count);
  HoxListBoxItem* copy = static_cast<HoxListBoxItem*>(malloc(sizeof(HoxListBoxItem)));
  if (!copy) return;
  *copy = *item;
  // This back pointer is what hox_listbox_get returns; the caller's own item does not receive it.
  copy->listbox = listbox;
  listbox->item_list = g_list_insert(listbox->item_list, copy, position);
  GtkWidget* list_item;
  if (item->widget) {
    list_item = gtk_list_item_new();
    hox_ui_take_style(list_item);
    GtkWidget* box = hox_hbox_new(list_item, FALSE, FALSE, FALSE, 0, 0, 0);
    // The widget must not have a parent yet, since packing makes the box its parent.
    gtk_box_pack_start(GTK_BOX(box), item->widget, FALSE, FALSE, 0);
    GtkWidget* align = gtk_alignment_new(0.0, 0.5, 0.0, 0.0);
    hox_label_new(item->label, align);
    gtk_box_pack_start(GTK_BOX(box), align, FALSE, FALSE, 0);
    gtk_widget_show(item->widget);
    gtk_widget_show(align);
  } else {
    list_item = gtk_list_item_new_with_label(item->label);
    hox_ui_take_style(list_item);
  }
  // Has to precede the insertion: if the toolkit selects the new row at once, the signal handler
  // looks for the copy here.
  g_object_set_data(G_OBJECT(list_item), "_HoxListBoxItem", copy);
  gtk_widget_show(list_item);
  GList* items = g_list_append(nullptr, list_item);
  gtk_list_insert_items(GTK_LIST(listbox->list), items, position);  // takes the list
  listbox->count++;
}

void hox_listbox_prepend_item(HoxListBox* listbox, HoxListBoxItem* item) {
  hox_listbox_insert_item(listbox, item, 0);
}

void hox_listbox_append_item(HoxListBox* listbox, HoxListBoxItem* item) {
  HOX_CHECK(kModule, listbox!=NULL);
  hox_listbox_insert_item(listbox, item, listbox->count);
}

// Runs backwards and inserts at the same position, which keeps the order for positions up to
// count: with A, B at 2, B goes to 2 and A then pushes it to 3.
void hox_listbox_insert_items(HoxListBox* listbox, GList* itemlist, gint position) {
  HOX_CHECK(kModule, listbox!=NULL);
  HOX_CHECK(kModule, itemlist!=NULL);
  for (GList* l = g_list_last(itemlist); l; l = l->prev)
    hox_listbox_insert_item(listbox, static_cast<HoxListBoxItem*>(l->data), position);
}

void hox_listbox_prepend_items(HoxListBox* listbox, GList* itemlist) {
  hox_listbox_insert_items(listbox, itemlist, 0);
}

void hox_listbox_append_items(HoxListBox* listbox, GList* itemlist) {
  HOX_CHECK(kModule, listbox!=NULL);
  HOX_CHECK(kModule, itemlist!=NULL);
  for (GList* l = itemlist; l; l = l->next)
    hox_listbox_append_item(listbox, static_cast<HoxListBoxItem*>(l->data));
}

// Returns the link inside item_list, not the item; it stays owned by the list box and must not be
// freed. listbox must not be null here, so the callers check it first.
GList* hox_listbox_item_find_by_position(HoxListBox* listbox, gint position) {
  if (position < 0 || position >= listbox->count) return nullptr;
  return g_list_nth(listbox->item_list, guint(position));
}

// Finds the first row whose label matches exactly, including case. A null label matches nothing,
// and *position is written just on success.
GList* hox_listbox_item_find_by_label(HoxListBox* listbox, const char* label, gint* position) {
  HOX_CHECK(kModule, listbox!=NULL);
  gint pos = 0;
  for (GList* l = listbox->item_list; l; l = l->next, pos++) {
    const char* own = static_cast<HoxListBoxItem*>(l->data)->label;
    if (own && label && strcmp(own, label) == 0) {
      if (position) *position = pos;
      return l;
    }
  }
  return nullptr;
}

// Compares the pointers themselves, not what they point to; null finds the first row whose
// user_data is null.
GList* hox_listbox_item_find_by_user_data(HoxListBox* listbox, gpointer user_data,
                                          gint* position) {
  HOX_CHECK(kModule, listbox!=NULL);
  gint pos = 0;
  for (GList* l = listbox->item_list; l; l = l->next, pos++)
    if (static_cast<HoxListBoxItem*>(l->data)->user_data == user_data) {
      if (position) *position = pos;
      return l;
    }
  return nullptr;
}

GList* hox_listbox_select_item_by_position(HoxListBox* listbox, gint position) {
  HOX_CHECK(kModule, listbox!=NULL);
  return select_link(listbox, hox_listbox_item_find_by_position(listbox, position), position,
                     true);
}

GList* hox_listbox_select_item_by_label(HoxListBox* listbox, const char* label) {
  gint pos = 0;
  GList* link = hox_listbox_item_find_by_label(listbox, label, &pos);
  return select_link(listbox, link, pos, true);
}

GList* hox_listbox_select_item_by_user_data(HoxListBox* listbox, gpointer user_data) {
  gint pos = 0;
  GList* link = hox_listbox_item_find_by_user_data(listbox, user_data, &pos);
  return select_link(listbox, link, pos, true);
}

GList* hox_listbox_unselect_item_by_position(HoxListBox* listbox, gint position) {
  HOX_CHECK(kModule, listbox!=NULL);
  return select_link(listbox, hox_listbox_item_find_by_position(listbox, position), position,
                     false);
}

GList* hox_listbox_unselect_item_by_label(HoxListBox* listbox, const char* label) {
  gint pos = 0;
  GList* link = hox_listbox_item_find_by_label(listbox, label, &pos);
  return select_link(listbox, link, pos, false);
}

GList* hox_listbox_unselect_item_by_user_data(HoxListBox* listbox, gpointer user_data) {
  gint pos = 0;
  GList* link = hox_listbox_item_find_by_user_data(listbox, user_data, &pos);
  return select_link(listbox, link, pos, false);
}

// The rows are selected one by one, so the callback may run repeatedly unless signals are disabled
// around the call.
void hox_listbox_select_all(HoxListBox* listbox) {
  HOX_CHECK(kModule, listbox!=NULL);
  hox_listbox_unselect_all(listbox);
  for (gint i = 0; i < listbox->count; i++) gtk_list_select_item(GTK_LIST(listbox->list), i);
  hox_listbox_set_current_selection(listbox);
}

void hox_listbox_unselect_all(HoxListBox* listbox) {
  HOX_CHECK(kModule, listbox!=NULL);
  // Unselecting changes the toolkit's selection list, so each pass reads its head again instead of
  // following next pointers.
  while (GList* sel = GTK_LIST(listbox->list)->selection)
    gtk_list_unselect_child(GTK_LIST(listbox->list), static_cast<GtkWidget*>(sel->data));
  hox_listbox_set_current_selection(listbox);
}

void hox_listbox_delete_item_by_position(HoxListBox* listbox, gint position) {
  HOX_CHECK(kModule, listbox!=NULL);
  delete_link(listbox, hox_listbox_item_find_by_position(listbox, position), position);
}

void hox_listbox_delete_item_by_label(HoxListBox* listbox, const char* label) {
  gint pos = 0;
  GList* link = hox_listbox_item_find_by_label(listbox, label, &pos);
  delete_link(listbox, link, pos);
}

void hox_listbox_delete_item_by_user_data(HoxListBox* listbox, gpointer user_data) {
  gint pos = 0;
  GList* link = hox_listbox_item_find_by_user_data(listbox, user_data, &pos);
  delete_link(listbox, link, pos);
}

// Uses just the label of each entry and removes the first row that bears it; a label without a row
// is passed over.
void hox_listbox_delete_items_by_label(HoxListBox* listbox, GList* itemlist) {
  HOX_CHECK(kModule, listbox!=NULL);
  HOX_CHECK(kModule, itemlist!=NULL);
  for (GList* l = itemlist; l; l = l->next) {
    HOX_CHECK(kModule, itemlist->data!=NULL);
    hox_listbox_delete_item_by_label(listbox, static_cast<HoxListBoxItem*>(l->data)->label);
  }
}

void hox_listbox_delete_items_by_user_data(HoxListBox* listbox, GList* itemlist) {
  HOX_CHECK(kModule, listbox!=NULL);
  HOX_CHECK(kModule, itemlist!=NULL);
  for (GList* l = itemlist; l; l = l->next) {
    HOX_CHECK(kModule, itemlist->data!=NULL);
    hox_listbox_delete_item_by_user_data(listbox,
                                         static_cast<HoxListBoxItem*>(l->data)->user_data);
  }
}

// Removes the rows from up to but not including to; a negative or too large to means the end. With
// 5 rows, from 1 and to -1 remove four and leave count at 1.
void hox_listbox_clear_items(HoxListBox* listbox, gint from, gint to) {
  HOX_CHECK(kModule, listbox!=NULL);
  if (from < 0) from = 0;
  if (to < 0 || to > listbox->count) to = listbox->count;
  if (from >= to) return;
  {
    // The toolkit rows go first, while their copies still exist, and silently, so the callback
    // does not see the two lists out of step.
    QuietList quiet(listbox);
    gtk_list_clear_items(GTK_LIST(listbox->list), from, to);
  }
  GList* link = g_list_nth(listbox->item_list, guint(from));
  for (gint i = from; i < to && link; i++) {
    // Read before the link is deleted, as the link's memory is gone afterwards.
    GList* next = link->next;
    free(link->data);
    listbox->item_list = g_list_delete_link(listbox->item_list, link);
    link = next;
  }
  listbox->count -= to - from;
  hox_listbox_set_current_selection(listbox);
}

// The caller frees the returned list with g_list_free but not the items in it, which are the list
// box's copies and last until their rows are deleted.
GList* hox_listbox_get_current_selection(HoxListBox* listbox) {
  HOX_CHECK(kModule, listbox!=NULL);
  return g_list_copy(listbox->current_selection);
}

// Selects nothing itself: it rebuilds the stored list from what the toolkit has selected. Freeing
// the old list frees its links, not the copies, which item_list owns.
void hox_listbox_set_current_selection(HoxListBox* listbox) {
  HOX_CHECK(kModule, listbox!=NULL);
  g_list_free(listbox->current_selection);
  listbox->current_selection = nullptr;
  for (GList* l = GTK_LIST(listbox->list)->selection; l; l = l->next)
    if (HoxListBoxItem* copy = copy_of(static_cast<GtkWidget*>(l->data)))
      listbox->current_selection = g_list_append(listbox->current_selection, copy);
}

// Needs a list of the list box's own copies, such as the current selection or a link from a find
// function, because the back pointer is set in those.
HoxListBox* hox_listbox_get(GList* itemlist) {
  HOX_CHECK(kModule, itemlist!=NULL);
  HOX_CHECK(kModule, itemlist->data!=NULL);
  return static_cast<HoxListBoxItem*>(itemlist->data)->listbox;
}

// A plain flag, not a counter: one enable undoes several disables. While it is set the signal
// handler also skips rebuilding current_selection, and enabling does not catch up on that.
void hox_listbox_disable_signals(HoxListBox* listbox) {
  HOX_CHECK(kModule, listbox!=NULL);
  listbox->disable_signals = 1;
}

void hox_listbox_enable_signals(HoxListBox* listbox) {
  HOX_CHECK(kModule, listbox!=NULL);
  listbox->disable_signals = 0;
}

void _hox_listbox_signalhandler(GtkWidget* list, gpointer data) {
  HoxListBox* listbox =
      static_cast<HoxListBox*>(g_object_get_data(G_OBJECT(list), "_HoxListBox"));
  // The record is missing once hox_listbox_destroy has cleared the pointer.
  if (!listbox || listbox->disable_signals == 1) return;
  hox_listbox_set_current_selection(listbox);
  // stored_event is the last button press on a row, so a selection made by the program passes an
  // older event, or a zeroed one if there was none.
  if (listbox->user_callback) listbox->user_callback(list, &listbox->stored_event, list);
}

gint _hox_listbox_eventhandler(GtkWidget* widget, GdkEvent* event, gpointer data) {
  GtkWidget* list = static_cast<GtkWidget*>(data);
  HoxListBox* listbox =
      static_cast<HoxListBox*>(g_object_get_data(G_OBJECT(list), "_HoxListBox"));
  GtkWidget* target = gtk_get_event_widget(event);
  if (!listbox || !target || !GTK_IS_LIST_ITEM(target)) return FALSE;
  if (event->type != GDK_BUTTON_PRESS && event->type != GDK_2BUTTON_PRESS) return FALSE;
  // Stored before the flag is tested, so the last press is known even if it came while signals
  // were disabled.
  listbox->stored_event = *event;
  if (listbox->disable_signals == 1) return FALSE;
  // A double click is reported directly from here, while a single press reaches the callback
  // through the selection change it causes.
  if (event->type == GDK_2BUTTON_PRESS && listbox->user_callback)
    listbox->user_callback(list, &listbox->stored_event, list);
  // FALSE lets the toolkit go on to handle the press; TRUE would stop it, and the click would not
  // change the selection.
  return FALSE;
}

}  // extern "C"
