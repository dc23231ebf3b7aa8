// Plug-in definitions: what the plug-in host knows of every installed plug-in
// program and procedure, the global list of procedure definitions with its
// ordering and replacement rules, and the plug-in cache file "pluginrc".
//
// Ownership: every string of a definition is its own g_malloc'd copy, freed
// by plug_in_proc_def_destroy; so are the record's texts and its argument
// arrays (the ProcedureRecord's const fields hold such copies). Definitions
// handed to plug_in_add_internal are the program's own (static) and are never
// freed or replaced: a plug-in procedure of the same name is refused.
//
// Host-wide state, main thread only: the global definition list, the list of
// "plug-in" statement definitions, the list of program definitions (only
// during plug-in start-up) and the cache's rewrite flag.
#pragma once

#include <glib.h>
#include <stdio.h>
#include <time.h>

#include <string>

#include "pdb/procedural_db.h"

struct KesprcPlugInDef;

struct PlugInProcDef {
  char* prog;         // program path; "none" for temporary procedures
  char* menu_path;    // "<Toolbox>/...", "<Image>/...", "<Load>/..." or "<Save>/..."
  char* accelerator;
  char* extensions;   // file-handler texts: words split at commas, blanks, tabs
  char* prefixes;
  char* magics;
  char* image_types;  // e.g. "RGB*, GRAY*"
  int image_types_val;  // plug_in_image_types_parse of image_types
  ProcedureRecord db_info;
  GSList* extensions_list;  // of char*, owned
  GSList* prefixes_list;
  GSList* magics_list;
  time_t mtime;
  gboolean internal;  // the program's own definition (plug_in_add_internal)
};

struct PlugInDef {
  char* prog;
  GSList* proc_defs;  // of PlugInProcDef*
  time_t mtime;
  int query;  // 1: start it with "-query"; 0: its cached definition is current
  // Its query gave no procedure (it hung, died or installed none) or its
  // extension never acknowledged: cached with its time alone, so that it is
  // not started again until the program changes.
  gboolean failed;
};

// Image-type bits of plug-in procedures.
enum {
  PLUG_IN_RGB_IMAGE = 1,
  PLUG_IN_GRAY_IMAGE = 2,
  PLUG_IN_INDEXED_IMAGE = 4,
  PLUG_IN_RGBA_IMAGE = 8,
  PLUG_IN_GRAYA_IMAGE = 16,
  PLUG_IN_INDEXEDA_IMAGE = 32,
};

// The global definition list (of PlugInProcDef*): plug-in procedures in
// menu-path order, temporary procedures appended, the program's own file
// handlers in front.
extern GSList* proc_defs;
// Definitions of "plug-in" statements, newest first (name, menu path,
// accelerator only).
extern GSList* plug_in_statement_defs;
// The program definitions found on disk (of PlugInDef*), during start-up.
extern GSList* plug_in_defs;
// Set when the cache must be rewritten (a program was queried or a cached
// one is missing).
extern gboolean write_pluginrc;

// The program definition of the plug-in being queried, or NULL; the host
// installs the function that answers it (none installed: always NULL).
using PlugInCurrentDefFunc = PlugInDef* (*)();
void plug_in_def_set_current_func(PlugInCurrentDefFunc func);
// Removes the menu entry of a (translated) menu path; installed by the host
// once menus exist. None installed: nothing to remove.
using PlugInMenuDestroyFunc = void (*)(const char* path);
void plug_in_def_set_menu_destroy_func(PlugInMenuDestroyFunc func);

// Enters d into the global list: an entry of the same name met before d's
// place is replaced in place (d takes over its menu path and accelerator,
// superseded is called with the old entry, which is then freed); otherwise d
// goes before the first entry whose menu path sorts after its own (at the
// front when d has none), or at the end. When the same-named entry is one of
// the program's own, d itself is superseded instead and freed.
using PlugInSupersededFunc = void (*)(PlugInProcDef* old_def);
void plug_in_proc_def_insert(PlugInProcDef* def, PlugInSupersededFunc superseded);
// The start-up superseded callback: warning "removing duplicate PDB
// procedure \"%s\"", and out of every program definition's list.
void plug_in_proc_def_dead(PlugInProcDef* def);
// Removes the menu entry, the database record and the global list entry, then
// frees the contents (the record itself stays the caller's).
void plug_in_proc_def_remove(PlugInProcDef* def);
// The definition in list (of PlugInProcDef) whose procedure is named name,
// or NULL; a NULL name matches nothing.
PlugInProcDef* plug_in_proc_def_find(GSList* list, const char* name);
// Frees every text, the record's texts and argument arrays and the word
// lists; without data_only also the definition itself.
void plug_in_proc_def_destroy(PlugInProcDef* def, gboolean data_only);

// A "plug-in" statement: takes over the three strings (accelerator may be
// NULL); a name without the "plug_in_" prefix gets it; a second statement of
// a name replaces the first.
void plug_in_add(char* name, char* menu_path, char* accelerator);
// Puts one of the program's own definitions at the front of the global list.
void plug_in_add_internal(PlugInProcDef* def);
// Stores a procedure's file-handler texts (copies) and their word lists; the
// procedure is looked up among the queried plug-in's definitions, or the
// global list when none is queried. NULL for an unknown name.
PlugInProcDef* plug_in_set_file_handler(const char* name, const char* extensions,
                                        const char* prefixes, const char* magics);
// A "<Load>" or "<Save>" procedure with none of the three texts still counts
// as a file handler: it gets the empty extension text. Applied to cached
// definitions; the host applies it to queried ones too, so both start-ups
// agree.
void plug_in_proc_def_default_file_handler(PlugInProcDef* def);

// New list of new strings: the words of text split at commas, blanks and
// tabs (NULL gives an empty list). Free with g_slist_free_full(l, g_free).
GSList* plug_in_extensions_parse(const char* text);
// Image-type bits of a text; NULL gives RGB | GRAY | INDEXED (7).
int plug_in_image_types_parse(const char* text);

// Outcome of checking a procedure's menu location and arguments.
enum PlugInProcCheck {
  PLUG_IN_PROC_OK = 0,
  PLUG_IN_PROC_BAD_LOCATION,   // menu path under none of the four locations
  PLUG_IN_PROC_NO_STANDARD_ARGS,  // lacks the location's first arguments
  PLUG_IN_PROC_ARRAY_STANDARD,  // an array not directly after a PDB_INT32
};
// Checks a declaration as installation does; *bad_arg gets the position of
// the first array argument that breaks the array standard.
PlugInProcCheck plug_in_proc_check(const char* menu_path, const ProcedureArgDef* args,
                                   int nargs, int* bad_arg);

// The program in plug_in_defs with the base name of path, or NULL. Base
// names compare exactly: "Blur" and "blur" are two programs.
PlugInDef* plug_in_def_find_program(const char* path);
// Takes over a program definition read from the cache and matches it with
// the programs found: a program under the same base name with an equal path
// and time takes it (query flag 0); otherwise it is dropped. A cached program
// no longer found prints "\"%s\" executable not found\n" and sets the
// rewrite flag.
void plug_in_def_add(PlugInDef* def);
// Frees a program definition, its path and list, and with free_procs also
// every procedure definition in it.
void plug_in_def_free(PlugInDef* def, gboolean free_procs);
// The rc reader's hook for "plug-in-def": builds the definition from what was
// read and checks it as installation would (procedure types 1 and 2 only,
// menu location, standard and array arguments). A damaged entry gives the
// message "error parsing pluginrc" and is dropped, so its program is queried
// again; a sound one goes to plug_in_def_add.
void plug_in_def_add_from_rc(const KesprcPlugInDef& read);
// Installs plug_in_add and plug_in_def_add_from_rc as the rc reader's hooks.
void plug_in_def_install_rc_hooks();

// Writes the cache file for the program definitions (those with at least one
// procedure, and the failed ones with their time alone) through the shared
// whole-file writer (base/file_write.h): on any failure, also of a write or
// the close, the old file stays byte-identical and FALSE is returned (not
// reported).
[[nodiscard]] gboolean plug_in_write_rc(const char* filename);
// Appends one quoted text: newline, carriage return, Ctrl-Z, quote and
// backslash escaped; NULL and "" as two quotes.
void plug_in_write_rc_string(std::string* out, const char* text);

// Lookups by procedure name (the definition's own strings, or NULL):
// image types among the queried plug-in's definitions (or, with none, the
// global list); the menu path among every program definition's procedures,
// then the global list.
const char* plug_in_image_types(const char* name);
const char* plug_in_menu_path(const char* name);
