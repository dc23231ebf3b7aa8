// STAND-INS for subsystems that are not built yet.
//
// Each function here keeps the place of a later subsystem's operation in the
// start-up and shut-down order, under the name that subsystem will give it.
// They live in namespace kesp_standin so they can never clash with the real
// ones: when a subsystem lands, its function is deleted here and its header
// included by the caller instead (an ambiguous call then points at every
// place to change). They do the least that keeps the program usable: most do
// nothing; the toolbox stand-in is a bare main window so that the editor
// started with an interface has a window to close, and the error console a
// bare window with a text area.
#pragma once

#include <glib.h>
#include <gtk/gtk.h>
#include <stdio.h>

namespace kesp_standin {

// Display.
void display_colours_setup();
void qdisplay_screen_resolution(double* xres, double* yres);  // from the X screen
gboolean qdisplays_dirty();
void qdisplays_delete();
void rgb_buffer_init();
void rgb_buffer_exit();
void render_setup(int check_type, int check_size);
void render_free();

// File handling.
void file_ops_pre_init();
void tvd_init();
void file_ops_post_init();
void file_open(const char* filename, const char* raw_filename);

// Resources.
void brushes_init(gboolean no_data);
void patterns_init(gboolean no_data);
void palettes_init(gboolean no_data);
void gradients_init(gboolean no_data);
void brushes_get_active();
void patterns_get_active();
void brushes_free();
void patterns_free();
void palettes_free();
void gradients_free();
void gradient_dialog_save_session();
void brush_dialog_free();
void pattern_dialog_free();
void palette_dialogs_free();

// Colour adjustments, widgets, tools.
void color_transfer_init();
void hue_saturation_free();
void curves_free();
void levels_free();
void color_select_register_builtin();
void tool_options_dialog_new();
void tool_options_dialog_free();
void tools_select(int tool_type);

// Application shell parts built later: modules, contexts, session, menus,
// toolbox, document index.
void module_db_init();
void module_db_free();
void context_manager_init();
void context_manager_free();
void session_init();
void session_restore();
void session_save();
void menus_quit();
void menus_set_sensitive_translated(const char* path, gboolean sensitive);
void menus_last_opened_add(const char* filename);
void toolbox_create();
void toolbox_free();
// The document index file "ideas": open at its first entry (nullptr when
// missing), then one new name per call (nullptr at the end).
FILE* document_index_read_geometry(int* x, int* y, int* width, int* height);
char* document_index_read_entry(FILE* fp);
void document_index_exit();

// Dialogs and panels.
void devices_init();
void devices_restore();
void device_status_free();
void lc_dialog_free();
void error_console_save_geometry();
// The error console: a window with a text area, created shown. The pointers
// are the window and its text view while the console exists.
void error_console_create();
extern GtkWidget* error_console;
extern GtkWidget* error_console_text;
void tips_dialog_show();

}  // namespace kesp_standin
