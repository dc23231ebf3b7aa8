// The error console: a window with a text area that collects messages while
// they are routed to it.
#pragma once

#include <gtk/gtk.h>

// Creates the console shown. Afterwards error_console is its window and
// error_console_text its text view, for as long as the console exists
// (both nullptr before). The console hides when closed, it is not destroyed.
void error_console_create();
extern GtkWidget* error_console;
extern GtkWidget* error_console_text;
// Records the console's geometry ("error-console"); at shut-down.
void error_console_save_geometry();
