// The plug-in library: what a plug-in program links to speak with the editor
// over its two pipes. The program hands its PLUG_IN_INFO to
// kesp_set_plug_in_info and returns what kesp_plug_in_main gives; the library
// then calls query (started with "-query") or run (once per procedure run).
//
// Everything is synchronous and single-threaded: each call into the editor
// writes a message and reads until its answer arrives. Runs of temporary
// procedures that arrive meanwhile are served at once. A broken pipe or a
// protocol error ends the plug-in (status 1): the editor has given up on it.
//
// Values returned by kesp_run_procedure belong to the caller (free them with
// kesp_free_return_values). Tiles and drawable records belong to the library
// until kesp_drawable_detach.
#pragma once

#include <glib.h>

#include "pdb/wire/pdb_types.h"
#include "pdb/wire/wire_messages.h"

using KespRunProc = void (*)(char* name, int nparams, PlugInParam* params, int* nreturn_vals,
                             PlugInParam** return_vals);

struct PLUG_IN_INFO {
  void (*init_proc)();   // unused, NULL
  void (*quit_proc)();   // unused, NULL
  void (*query_proc)();  // installs the program's procedures
  KespRunProc run_proc;  // runs one; return_vals points at the plug-in's own (static) array
};

// ---- Start ----
void kesp_set_plug_in_info(PLUG_IN_INFO* info);
// argv: program, "-kesp", read descriptor, write descriptor, then "-query" or
// the tile width and height. Returns the program's exit status.
int kesp_plug_in_main(int argc, char** argv);
// Tells the editor the plug-in ends, and exits with status 0.
[[noreturn]] void kesp_quit();
// What the program undoes when it ends in the middle of its work (its
// temporary files and working directories): the library calls cleanup
// before it ends the plug-in because the editor is gone or broke the
// protocol, or asked it to quit while a call was waiting, and on the
// termination signals HUP, INT, QUIT and TERM, for which it installs
// handlers while a cleanup is set (the signal then takes its default
// action, so the plug-in still ends by it). The cleanup may run inside a
// signal handler: it must be async-signal-safe. nullptr removes it and
// gives the signals their default actions back.
void kesp_set_cleanup(void (*cleanup)());
// The two pipes to the editor, for programs that must write messages of their
// own (tests of the editor's protocol handling).
GIOChannel* kesp_plug_in_read_channel();
GIOChannel* kesp_plug_in_write_channel();

// ---- Registration ----
void kesp_install_procedure(const char* name, const char* blurb, const char* help,
                            const char* author, const char* copyright, const char* date,
                            const char* menu_path, const char* image_types, int type,
                            int nparams, int nreturn_vals, const PlugInParamDef* params,
                            const PlugInParamDef* return_vals);
// A temporary procedure lives while the plug-in runs; run_proc serves it.
void kesp_install_temp_proc(const char* name, const char* blurb, const char* help,
                            const char* author, const char* copyright, const char* date,
                            const char* menu_path, const char* image_types, int type,
                            int nparams, int nreturn_vals, const PlugInParamDef* params,
                            const PlugInParamDef* return_vals, KespRunProc run_proc);
void kesp_uninstall_temp_proc(const char* name);
void kesp_register_load_handler(const char* name, const char* extensions, const char* prefixes);
void kesp_register_magic_load_handler(const char* name, const char* extensions,
                                      const char* prefixes, const char* magics);
void kesp_register_save_handler(const char* name, const char* extensions, const char* prefixes);

// ---- Extensions ----
// Tells the editor the extension has started.
void kesp_extension_ack();
// Waits up to timeout milliseconds (0: without limit) for one message and
// serves it (a temporary procedure's run). MSG_QUIT ends the plug-in.
void kesp_extension_process(guint timeout);

// ---- Host procedures ----
// (type, value) pairs closed by PDB_END, as the editor's call by name takes
// them. Returns the values (slot 0 the status; a first value that is not a
// status counts as PDB_EXECUTION_ERROR) and their count.
PlugInParam* kesp_run_procedure(const char* name, int* nreturn_vals, ...);
PlugInParam* kesp_run_procedure2(const char* name, int* nreturn_vals, int nparams,
                                 const PlugInParam* params);
void kesp_free_return_values(PlugInParam* return_vals, int nreturn_vals);
// The status of a return-value array (PDB_EXECUTION_ERROR when slot 0 is no status).
int kesp_return_status(const PlugInParam* return_vals, int nreturn_vals);

// A procedure's declaration, from the editor's database: TRUE when it
// exists. The strings and the two arrays are new (g_free; each definition's
// name and description too).
gboolean kesp_procedural_db_proc_info(const char* name, char** blurb, char** help, char** author,
                                      char** copyright, char** date, int* proc_type,
                                      int* nparams, int* nreturn_vals, PlugInParamDef** params,
                                      PlugInParamDef** return_vals);
// Frees n definitions (with their names and descriptions) as
// kesp_procedural_db_proc_info returns them; NULL is allowed.
void kesp_free_param_defs(PlugInParamDef* defs, int n);
// Names of the procedures matching all seven patterns (name, blurb, help,
// author, copyright, date, type): a new array of new strings and its count.
void kesp_procedural_db_query(const char* name, const char* blurb, const char* help,
                              const char* author, const char* copyright, const char* date,
                              const char* proc_type, int* num_matches, char*** names);

// Stored data: set copies bytes under the key; get copies what was last
// stored into data and leaves data untouched when nothing is stored (or, for
// kesp_procedural_db_get_data_checked, when the stored block is not exactly
// size bytes). Sizes below 0 are refused.
void kesp_procedural_db_set_data(const char* key, const void* data, guint32 bytes);
void kesp_procedural_db_get_data(const char* key, void* data);
gboolean kesp_procedural_db_get_data_checked(const char* key, void* data, guint32 size);
int kesp_procedural_db_get_data_size(const char* key);

// ---- Configuration ----
double kesp_display_gamma();
int kesp_install_colormap();
// The colour cube's four numbers; the fourth is not sent and is 24.
void kesp_color_cube(int* red, int* green, int* blue, int* gray);
int kesp_display_ID();
// "gtkrc" in the personal directory ($HOME/.kesp-1.1), a new string.
char* kesp_gtkrc_path();
// What a plug-in's toolkit start parses (gtk_rc_parse_string), the toolkit
// never reading the file by its name: the text of that gtkrc, read as the
// editor reads its own (only a regular file, links followed, of at most
// 16 MiB), as a new string. NULL when there is none, or after a message
// (g_message, "Could not read "NAME": WHY") when it could not be read (a
// FIFO, a device, a directory, a larger file): the start goes on without it.
char* kesp_gtkrc_read();

// ---- Interface ----
void kesp_message(const char* message);
void kesp_progress_init(const char* message);
void kesp_progress_update(double fraction);
void kesp_displays_flush();

// ---- Drawables and tiles ----
struct KespTile;

struct KespPlugInDrawable {
  gint32 id;
  guint width;
  guint height;
  guint bpp;
  guint ntile_rows;
  guint ntile_cols;
  KespTile* tiles;         // own tiles, fetched on first reference
  KespTile* shadow_tiles;  // shadow tiles
};

struct KespTile {
  guint ewidth;
  guint eheight;
  guint bpp;
  guint tile_num;
  guint16 ref_count;
  guint dirty : 1;
  guint shadow : 1;
  guchar* data;  // ewidth * eheight * bpp bytes while referenced
  KespPlugInDrawable* drawable;
};

// The drawable's record from its ID (its size and depth asked of the
// editor); NULL when the editor knows no such drawable.
KespPlugInDrawable* kesp_drawable_get(gint32 drawable_ID);
// Sends every dirty tile back and frees the record; the editor holds every
// tile sent when it returns.
void kesp_drawable_detach(KespPlugInDrawable* drawable);
// Sends every dirty tile back; the editor holds every tile sent when it
// returns.
void kesp_drawable_flush(KespPlugInDrawable* drawable);
KespTile* kesp_drawable_get_tile(KespPlugInDrawable* drawable, gint shadow, gint row, gint col);
KespTile* kesp_drawable_get_tile2(KespPlugInDrawable* drawable, gint shadow, gint x, gint y);
// Fetches the tile's data on the first reference. Unref with dirty marks it
// to be sent back; the last unref keeps it in the tile cache (default 0
// tiles: sent and freed at once). A tile sent back does not wait for the
// editor's answer: the next exchange with the editor reads it.
void kesp_tile_ref(KespTile* tile);
void kesp_tile_unref(KespTile* tile, gboolean dirty);
guint kesp_tile_width();
guint kesp_tile_height();
void kesp_tile_cache_set_size(gulong ntiles);

// A rectangle of a drawable; get and set copy rows between the tiles and a
// caller's buffer of width * bpp bytes per row.
struct KespPixelRgn {
  KespPlugInDrawable* drawable;
  gint bpp;
  gint x, y, w, h;
  gboolean dirty;
  gboolean shadow;
};
void kesp_pixel_rgn_init(KespPixelRgn* pr, KespPlugInDrawable* drawable, int x, int y, int width,
                         int height, int dirty, int shadow);
void kesp_pixel_rgn_get_rect(KespPixelRgn* pr, guchar* buf, int x, int y, int width, int height);
void kesp_pixel_rgn_set_rect(KespPixelRgn* pr, const guchar* buf, int x, int y, int width,
                             int height);
void kesp_pixel_rgn_get_row(KespPixelRgn* pr, guchar* buf, int x, int y, int width);
void kesp_pixel_rgn_set_row(KespPixelRgn* pr, const guchar* buf, int x, int y, int width);
void kesp_pixel_rgn_get_col(KespPixelRgn* pr, guchar* buf, int x, int y, int height);
void kesp_pixel_rgn_set_col(KespPixelRgn* pr, const guchar* buf, int x, int y, int height);

// Host procedures of the same names; -1 (or FALSE) when they fail.
gint32 kesp_drawable_width(gint32 drawable_ID);
gint32 kesp_drawable_height(gint32 drawable_ID);
gint32 kesp_drawable_bytes(gint32 drawable_ID);
void kesp_drawable_merge_shadow(gint32 drawable_ID, gint undo);
void kesp_drawable_update(gint32 drawable_ID, gint x, gint y, guint width, guint height);
