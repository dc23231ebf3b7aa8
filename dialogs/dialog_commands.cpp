#include "dialogs/dialog_commands.h"

// STAND-IN: the dialog is not built yet.
void preferences_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: the dialog is not built yet.
void document_index_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: the dialog is not built yet.
void layers_dialog_menu_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: the dialog is not built yet.
void channels_dialog_menu_command(GtkWidget*, gpointer, guint) {}
// STAND-IN: the dialog is not built yet.
void paths_dialog_menu_command(GtkWidget*, gpointer, guint) {}
