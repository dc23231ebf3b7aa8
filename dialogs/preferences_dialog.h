// The preferences dialog: "OK", "Save" and "Cancel", a category tree on the
// left and a notebook of 15 pages without tabs on the right. What it does
// with the values (copies, checks, Save's keywords, Cancel) is in
// dialogs/preferences_values.h; this is the window, its pages, the handlers
// its widgets run and the small dialog-building helpers.
//
// One dialog at a time; it is not modal and most settings change the moment
// their widget changes. OK, Save (after OK's checks) and Cancel destroy it;
// the window manager's close is Cancel. A failed check reports its
// "Error: ..." text, gives the setting back its value at opening and keeps
// the dialog open.
#pragma once

#include <gtk/gtk.h>

// "/File/Preferences...": raises the dialog when it exists, else builds it.
void file_pref_cmd_callback(GtkWidget* widget, gpointer data, guint action);

void file_prefs_ok_callback(GtkWidget* widget, GtkWidget* dialog);
void file_prefs_save_callback(GtkWidget* widget, GtkWidget* dialog);
void file_prefs_cancel_callback(GtkWidget* widget, GtkWidget* dialog);
// Check buttons and the option-menu items of the image type, the
// transparency pair and the thumbnail mode; data is the setting's address.
void file_prefs_toggle_callback(GtkWidget* widget, gpointer data);

// The dialog while it is open, else none; its notebook and category tree.
GtkWidget* file_prefs_dialog();
GtkWidget* file_prefs_notebook();
GtkWidget* file_prefs_tree();

// ---- helpers

using KespDialogCallback = void (*)(GtkWidget* widget, gpointer data);
// A dialog with the class (wmclass_name, "Kesp"), title, position and resize
// policy, and buttons given as (label, callback, data, default flag, close
// flag) groups ended by a null label. The first button with the close flag
// and a callback also handles the window manager's close, which never
// destroys the window by itself. Null title or class: assertion, null.
GtkWidget* kesp_dialog_new(const char* title, const char* wmclass_name, GtkWindowPosition position,
                           gboolean allow_grow, gboolean allow_shrink, gboolean auto_shrink, ...);
gboolean kesp_dialog_delete_callback(GtkWidget* widget, GdkEvent* event, gpointer data);
// An option menu of (label, callback data, integer value) triples ended by
// a null label; the item with the initial value is shown (else the first).
GtkWidget* kesp_option_menu_new(GCallback menu_item_callback, int initial, ...);
// A vertical box of radio buttons, the same triples.
GtkWidget* kesp_radio_group_new(GCallback callback, int initial, ...);
GtkWidget* kesp_spin_button_new(GtkObject** adjustment, float value, float lower, float upper,
                                float step_increment, float page_increment, float page_size,
                                float climb_rate, guint digits);
void kesp_table_attach_aligned(GtkTable* table, int row, const char* label_text, float xalign,
                               float yalign, GtkWidget* widget, gboolean left_align);
