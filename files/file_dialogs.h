// The user's road to files: the Load Image and Save Image dialogs with their
// file-type menus, the overwrite question, Revert, and the two operations
// behind them, loading a file through a handler into a new image and saving
// an image through a handler. file_open (file_ops.h) is the way into a new
// window for the dialog, the command line and the recent-files list alike.
//
// Process-wide state, made on first use and kept for the life of the
// program: the two dialogs (only hidden and shown again), the handler
// chosen in each dialog's type menu (none: "Automatic" / "By extension"),
// which stays in force for every later load or save until changed, and the
// image the Save dialog was opened for, which is checked against the image
// set before every use, as it may have closed meanwhile.
//
// Main thread only. The dialogs need GTK; the load and save operations do
// not.
#pragma once

#include <glib.h>
#include <gtk/gtk.h>

struct KespImage;
struct PlugInProcDef;
struct QDisplay;

// Run modes passed to handlers.
enum { RUN_INTERACTIVE = 0, RUN_NONINTERACTIVE = 1, RUN_WITH_LAST_VALS = 2 };

// Loads filename through the chosen load handler, or the one found for it
// (magic read from filename, prefix and extension from raw_filename). The
// new image, not yet held by anything, or null.
KespImage* file_load_image(const char* filename, const char* raw_filename, int run_mode);
// Saves the image through its remembered save handler or the one found for
// raw_filename. On success the image is clean, named filename and recorded,
// and its thumbnail written when "thumbnail-mode" asks for it; on failure
// image and file are as they were. TRUE on success.
gboolean file_save_image(KespImage* image, const char* filename, const char* raw_filename,
                         int run_mode);

// The File menu commands.
void file_open_callback(GtkWidget* widget, gpointer data, guint action);
void file_save_callback(GtkWidget* widget, gpointer data, guint action);
void file_save_as_callback(GtkWidget* widget, gpointer data, guint action);
void file_revert_callback(GtkWidget* widget, gpointer data, guint action);

// The dialogs' OK buttons.
void file_open_ok_callback(GtkWidget* widget, gpointer data);
void file_save_ok_callback(GtkWidget* widget, gpointer data);

// Shows a dialog with the File menu entries that would open it again made
// insensitive; dismissing hides it and makes them sensitive. TRUE, so that
// a window-manager close only hides.
gboolean file_dialog_present(GtkWidget* dialog);
gboolean file_dialog_dismiss(GtkWidget* dialog);

// The Save dialog's window, or null while it does not exist (the Load
// dialog's is in file_ops.h).
GtkWidget* file_save_dialog_window();
// The dialogs' file-type option menus (null before the dialog exists).
GtkWidget* file_load_type_option_menu();
GtkWidget* file_save_type_option_menu();

// The type menus' handler entries: the dialog's name takes the handler's
// first extension, then the handler is the chosen one.
void load_type_menu_callback(PlugInProcDef* handler);
void save_type_menu_callback(PlugInProcDef* handler);
// The dialog's name entry takes the handler's first extension in place of
// its own (nothing for a handler without one, an empty name, or a name
// whose only "." leads it).
void file_name_set_extension(PlugInProcDef* handler, GtkWidget* dialog);

// The chosen handlers (null: by magic and name).
PlugInProcDef* file_chosen_load_handler();
PlugInProcDef* file_chosen_save_handler();

// Destroys the dialogs and forgets every choice. For test fixtures only.
void file_dialogs_reset();
