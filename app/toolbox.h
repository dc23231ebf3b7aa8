// The toolbox: the program's main window.
#pragma once

// Creates and shows the toolbox; closing it asks to quit (app_exit), and its
// destruction finishes the shut-down. toolbox_free destroys it without that.
void toolbox_create();
void toolbox_free();

#include <gtk/gtk.h>

// The toolbox window, or nullptr when there is none.
GtkWidget* toolbox_window();
