// InfoDialog: a small window of titled rows (labels, entries, scales, spin
// buttons, size entries), each pointing at a value that its owner keeps.
// info_dialog_update copies the values into the widgets; edits reach the
// owner through the row's callback. Closing the window only hides it; the
// owner frees the dialog with info_dialog_free (the values are the owner's).
#pragma once

#include <gtk/gtk.h>

enum InfoFieldType {
  INFO_LABEL = 0,
  INFO_ENTRY = 1,
  INFO_SCALE = 2,
  INFO_SPINBUTTON = 3,
  INFO_SIZEENTRY = 4,
};

struct InfoField {
  int field_type;     // InfoFieldType
  GtkObject* obj;     // the label or entry, the adjustment, or the size entry
  gpointer value_ptr;  // char* (label, entry), double* (scale, spin button),
                       // double[] (size entry); may be null: never refreshed
  GCallback callback;
  gpointer client_data;
};

struct InfoDialog {
  GtkWidget* shell;
  GtkWidget* vbox;
  GtkWidget* info_table;
  GSList* field_list;  // InfoField*, newest first
  int nfields;
  gpointer user_data;  // the owner's
};

// The window's place comes from the session and goes back to it through
// the widgets' ports (widgets/widgets_ports.h).
// A hidden dialog without rows.
InfoDialog* info_dialog_new(const char* title);
void info_dialog_free(InfoDialog* idialog);
void info_dialog_popup(InfoDialog* idialog);
void info_dialog_popdown(InfoDialog* idialog);
void info_dialog_update(InfoDialog* idialog);

// Every add function appends a row and returns its value widget; titles are
// shown as given. Callbacks (when given) go to the entry's "changed", the
// adjustment's "value_changed" or the size entry's "value_changed".
GtkWidget* info_dialog_add_label(InfoDialog* idialog, const char* title, char* text_ptr);
GtkWidget* info_dialog_add_entry(InfoDialog* idialog, const char* title, char* text_ptr,
                                 GCallback callback, gpointer data);
// digits < 0: the value is not drawn; otherwise at least 6 digits.
GtkWidget* info_dialog_add_scale(InfoDialog* idialog, const char* title, double* value_ptr,
                                 float lower, float upper, float step_increment,
                                 float page_increment, float page_size, int digits,
                                 GCallback callback, gpointer data);
// digits are clamped to 0..6.
GtkWidget* info_dialog_add_spinbutton(InfoDialog* idialog, const char* title, double* value_ptr,
                                      float lower, float upper, float step_increment,
                                      float page_increment, float page_size, float climb_rate,
                                      int digits, GCallback callback, gpointer data);
GtkWidget* info_dialog_add_sizeentry(InfoDialog* idialog, const char* title, double* value_ptr,
                                     int nfields, int unit, const char* unit_format,
                                     gboolean menu_show_pixels, gboolean menu_show_percent,
                                     gboolean show_refval, int update_policy,
                                     GCallback callback, gpointer data);
