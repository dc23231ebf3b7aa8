// File handling: the registry of load and save handlers and the choice of
// the handler for a file.
//
// A file handler is a procedure of the procedure database that loads a file
// into a new image or saves an image into a file, described by the plug-in
// host's PlugInProcDef (pdb/plug_in_def.h), which owns it: these lists only
// point at definitions. Handlers are registered at start-up (the native
// format's, then those of the plug-ins) and never removed.
//
// Main thread only.
#pragma once

#include <glib.h>
#include <stdio.h>

struct PlugInProcDef;

// The registered handlers, of PlugInProcDef*. A registration prepends;
// file_ops_post_init turns both lists round once, so that they hold the
// start-up registrations in the order made and a later one is tried first.
extern GSList* load_handlers;
extern GSList* save_handlers;

// Start-up hooks: pre before the plug-ins are read (nothing to do), post
// after plug-ins and modules registered their handlers (and puts them into
// the file-type menus of the Open and Save dialogs, with an interface).
void file_ops_pre_init();
void file_ops_post_init();

// Registering handlers: the bodies of "kesp_register_magic_load_handler"
// (and, with no magics, "kesp_register_load_handler") and of
// "kesp_register_save_handler". A procedure of that name already in the
// database must take the standard handler arguments; the host must know a
// definition of the name. FALSE, after a message, when either fails; the
// lists are then unchanged.
gboolean file_register_magic_load_handler(const char* name, const char* extensions,
                                          const char* prefixes, const char* magics);
gboolean file_register_save_handler(const char* name, const char* extensions,
                                    const char* prefixes);

// The handler for a file, or null: first by the magic tests of the
// handlers, which read the file at path (the full name), then by a prefix of
// name (the name as typed), then by name's extension (the text after its
// last ".", compared ignoring case).
PlugInProcDef* file_handler_find(GSList* handlers, const char* name, const char* path);

// A handler's magics list (groups of offset, type, value): 0 no match, 1 a
// match, 2 a match decided by a "size" test. head holds the first head_size
// bytes of the open file.
int file_magic_list_check(GSList* magics, int head_size, const guchar* head, FILE* file);
// One test of such a list.
int file_magic_test(const char* offset, const char* type, const char* value, int head_size,
                    const guchar* head, FILE* file);
// Expands the escapes of a "string" test's value into buffer (at most
// capacity bytes); returns the bytes written.
int file_magic_unescape(const char* text, guchar* buffer, int capacity);

// Forgets every registration. For test fixtures only.
void file_ops_reset();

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
