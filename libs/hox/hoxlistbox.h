// hox116 list box: a scrolled toolkit list whose items (label, optional
// widget before it, user pointer) the library keeps a copy of, so that they
// can be found, selected and deleted by position, label or user pointer.
// Selection changes and double clicks go to one callback with the last
// button press.
//
// The list box belongs to the caller (hox_listbox_destroy frees it with its
// item copies); its widgets belong to the container. Labels are kept by
// pointer: their text must outlive the list box. A null list box, item,
// item list or container is a programming error that ends the program.
#pragma once

#include <gtk/gtk.h>

extern "C" {

struct HoxListBox;

struct HoxListBoxItem {
  char* label;
  GtkWidget* widget;  // shown before the label, or NULL
  gpointer user_data;
  HoxListBox* listbox;  // set in the library's copy
};

// (list widget, the stored last button press, data); the result is ignored.
typedef gint (*HoxListBoxCallback)(GtkWidget* list, GdkEvent* event, gpointer data);

struct HoxListBox {
  GtkWidget* widget;  // the scrolled window placed in the container
  GtkWidget* list;    // the toolkit list inside it
  HoxListBoxCallback user_callback;
  GdkEvent stored_event;      // the last button press on an item
  GList* item_list;           // HoxListBoxItem copies, in list order
  GList* current_selection;   // the selected copies
  gint32 width, height;
  gint32 count;
  gint32 disable_signals;  // 1: selection changes and clicks are not reported
};

// items: rows ended by one whose label is NULL, or NULL. NULL when memory
// runs out.
HoxListBox* hox_listbox_new(GtkWidget* container, gint expand, gint fill, gint padding,
                            gint width, gint height, GtkSelectionMode selection_mode,
                            HoxListBoxItem* items, HoxListBoxCallback event_callback);
void hox_listbox_destroy(HoxListBox* listbox);

// Positions count from 0 and are clamped to 0..count.
void hox_listbox_insert_item(HoxListBox* listbox, HoxListBoxItem* item, gint position);
void hox_listbox_prepend_item(HoxListBox* listbox, HoxListBoxItem* item);
void hox_listbox_append_item(HoxListBox* listbox, HoxListBoxItem* item);
// Lists of HoxListBoxItem pointers; inserted so that they keep their order.
void hox_listbox_insert_items(HoxListBox* listbox, GList* itemlist, gint position);
void hox_listbox_prepend_items(HoxListBox* listbox, GList* itemlist);
void hox_listbox_append_items(HoxListBox* listbox, GList* itemlist);

// The link of item_list, or NULL.
GList* hox_listbox_item_find_by_position(HoxListBox* listbox, gint position);
GList* hox_listbox_item_find_by_label(HoxListBox* listbox, const char* label, gint* position);
GList* hox_listbox_item_find_by_user_data(HoxListBox* listbox, gpointer user_data,
                                          gint* position);

GList* hox_listbox_select_item_by_position(HoxListBox* listbox, gint position);
GList* hox_listbox_select_item_by_label(HoxListBox* listbox, const char* label);
GList* hox_listbox_select_item_by_user_data(HoxListBox* listbox, gpointer user_data);
GList* hox_listbox_unselect_item_by_position(HoxListBox* listbox, gint position);
GList* hox_listbox_unselect_item_by_label(HoxListBox* listbox, const char* label);
GList* hox_listbox_unselect_item_by_user_data(HoxListBox* listbox, gpointer user_data);
void hox_listbox_select_all(HoxListBox* listbox);
void hox_listbox_unselect_all(HoxListBox* listbox);

// Deleting an item leaves the selection of the others as it was.
void hox_listbox_delete_item_by_position(HoxListBox* listbox, gint position);
void hox_listbox_delete_item_by_label(HoxListBox* listbox, const char* label);
void hox_listbox_delete_item_by_user_data(HoxListBox* listbox, gpointer user_data);
// For each item of the list, the first item with its label / user pointer.
void hox_listbox_delete_items_by_label(HoxListBox* listbox, GList* itemlist);
void hox_listbox_delete_items_by_user_data(HoxListBox* listbox, GList* itemlist);
// Removes positions from .. to - 1 (from raised to 0, to lowered to count; a
// negative to means the end).
void hox_listbox_clear_items(HoxListBox* listbox, gint from, gint to);

// A new list (the caller frees the links) of the selected copies.
GList* hox_listbox_get_current_selection(HoxListBox* listbox);
void hox_listbox_set_current_selection(HoxListBox* listbox);
// The list box owning the first item of the list.
HoxListBox* hox_listbox_get(GList* itemlist);
void hox_listbox_disable_signals(HoxListBox* listbox);
void hox_listbox_enable_signals(HoxListBox* listbox);

// The list's "selection_changed" and "button_press_event" handlers.
void _hox_listbox_signalhandler(GtkWidget* list, gpointer data);
gint _hox_listbox_eventhandler(GtkWidget* widget, GdkEvent* event, gpointer data);

}  // extern "C"
