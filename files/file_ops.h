// File handling: the registry of load and save handlers and opening files.
#pragma once

// Start-up hooks around the plug-ins: pre before they are read, post after
// plug-ins and modules registered their handlers.
void file_ops_pre_init();
void file_ops_post_init();
// Loads filename into a new image in a new display; raw_filename is the
// name as the user gave it, for messages. 1 on success, 0 on failure (the
// failure has been reported as a message).
int file_open(const char* filename, const char* raw_filename);

#include <gtk/gtk.h>

// The Load Image dialog's window, or nullptr while it does not exist.
GtkWidget* file_load_dialog_window();
// The fixed entries of the file-type menus: "<Load>/Automatic" and
// "<Save>/By extension" choose no particular handler.
void load_type_automatic_callback(GtkWidget* widget, gpointer data, guint action);
void save_type_by_extension_callback(GtkWidget* widget, gpointer data, guint action);
