// The user-facing side of the plug-in host: menu entries made from plug-in
// procedure definitions, a menu pick turned into a run on the active image,
// the entries' sensitivity for the active drawable's type, and the progress
// display of a running plug-in. Everything reaches the interface through
// pdb/pdb_ports.h. Main thread only.
#pragma once

#include <glib.h>

struct PlugIn;
struct PlugInProcDef;
struct ProcedureRecord;

// TRUE when a menu pick can build the record's arguments: a plug-in,
// extension or temporary procedure whose first argument is the run mode
// (PDB_INT32) and whose menu path takes the arguments of its location.
gboolean plug_in_menu_args_fit(const ProcedureRecord* proc_rec, const char* menu_path);

// Creates one entry per definition of the global list that has a program, a
// menu path, no file-handler texts and fitting arguments. Called once at the
// end of plug-in start-up.
void plug_in_make_menu();
// The entry of one temporary procedure with a menu path (no accelerator),
// for the installation of a temporary procedure to call; the entry goes when
// the procedure is removed (plug_in_proc_def_remove).
void plug_in_make_temp_menu(PlugInProcDef* def);

// The menu callback; proc_rec is the entry's ProcedureRecord. Runs it with
// run mode 0 (interactive) and, when it takes an image and a drawable, the
// active display's image and active drawable. A PLUGIN run becomes the last
// plug-in procedure ("Repeat last").
void plug_in_callback(gpointer widget, gpointer proc_rec);

// drawable_type: RGB 0 ... INDEXEDA 5, or -1 for no image. Entries of
// definitions with image-type bits are sensitive when the type's bit is set;
// "Repeat last" and "Re-show last" follow the last plug-in procedure's.
void plug_in_set_menu_sensitivity(int drawable_type);

// The progress display of a running plug-in. message NULL: its program path;
// gdisp_ID above 0 names the display whose status bar is used, otherwise a
// dialog is opened. A second init restarts the same display.
void plug_in_progress_init(PlugIn* plug_in, const char* message, int gdisp_ID);
// Opens the display first when the plug-in has none.
void plug_in_progress_update(PlugIn* plug_in, double fraction);
// Cancel pressed: the plug-in is ended by force (its record stays valid for
// whoever is still using it).
void plug_in_progress_cancel(gpointer widget, gpointer plug_in);
// Ends the plug-in's progress display, if any; plug_in_close calls it. A
// short timer and plug_in_progress_sweep end any display left behind.
void plug_in_progress_end(PlugIn* plug_in);
// Ends the progress displays of every plug-in that is no longer open.
void plug_in_progress_sweep();
