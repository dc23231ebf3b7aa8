// The commands of the dialogs and panels that menus run: the document index, and the popup menus of the
// layers, channels and paths dialogs (the action is the entry's row in its
// menu, counted from 0 with separators).
#pragma once

#include <gtk/gtk.h>

void document_index_command(GtkWidget* widget, gpointer data, guint action);
void layers_dialog_menu_command(GtkWidget* widget, gpointer data, guint action);
void paths_dialog_menu_command(GtkWidget* widget, gpointer data, guint action);
