// The commands of the dialogs and panels that menus run: the popup menu of
// the layers dialog (the action is the entry's row in its
// menu, counted from 0 with separators).
#pragma once

#include <gtk/gtk.h>

void layers_dialog_menu_command(GtkWidget* widget, gpointer data, guint action);
