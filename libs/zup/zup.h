// zup116: small helpers for plug-in dialogs built on a GtkDialog and table
// layouts: action buttons, radio buttons bound to an int, table labels,
// horizontal scales bound to a double, update and close callbacks, and one
// library-wide tooltips object with its own colours.
//
// zup_setup_tooltips must run before the first function that takes a
// tooltip text; the tooltips object lives for the rest of the program.
#pragma once

#include <gtk/gtk.h>

extern "C" {

// Creates the tooltips object: black text on pale yellow, the colours
// allocated in the parent's colormap.
void zup_setup_tooltips(GtkWidget* parent);
// Attaches the text unless it is NULL or empty.
void zup_set_tooltip(GtkWidget* widget, const char* tip);
// "clicked" calls callback (button, dialog); packed into the action area,
// grabs the default.
void zup_add_action_button(const char* label, GCallback callback, GtkWidget* dialog,
                           const char* tip);
// A radio button in *group (updated) whose state goes into *value (1
// active, 0 not). It starts active when *value is non-zero; the first
// button of a group is always active (the toolkit forces it), and *value
// then says so.
void zup_add_radio_button(GSList** group, const char* label, GtkWidget* box, gint* value,
                          const char* tip);
void zup_add_label(const char* text, GtkWidget* table, gint left, gint right, gint top,
                   gint bottom);
// A scale over lower..upper starting at *value; every change is stored in *value.
void zup_add_hscale(GtkWidget* table, gint width, gfloat lower, gfloat upper, gdouble* value,
                    gint left, gint right, gint top, gint bottom, const char* tip);
void zup_scale_update(GtkAdjustment* adjustment, gdouble* value);
// The entry's text read as a decimal integer (leading digits; 0 without
// any; clamped to the int range).
void zup_text_update(GtkWidget* entry, gint* value);
// Signal handlers: leave the main loop / destroy the data widget.
void zup_close_callback(GtkWidget* widget, gpointer data);
void zup_cancel_callback(GtkWidget* widget, gpointer data);

}  // extern "C"
