// What the plug-ins' windows share: the toolkit started as the editor's
// plug-ins start it (the filters' dialogs and the extensions' windows), and
// the extensions' read-only help text area of their details.
#pragma once

#include <gtk/gtk.h>

// Starts the toolkit with the single argument program, keeps numbers in
// the "C" form and reads the editor's toolkit resource file
// (kesp_gtkrc_read); FALSE without a display.
gboolean plug_in_toolkit_start(const char* program);

// A button of the dialog's action area that can be the default, packed
// (TRUE, TRUE, 0), shown, and running callback (data) when clicked.
GtkWidget* plug_in_action_button(GtkWidget* dialog, const char* text, GCallback callback,
                                 gpointer data);

// A read-only, word-wrapped text area 60 pixels high holding the text, with
// a vertical scroll bar to its right, in a 2 x 2 table (row and column
// spacing 2); the table is new and not shown.
GtkWidget* plug_in_help_area(const char* text);
