// Plug-in start-up: finding the plug-in programs along "plug-in-path",
// taking what they offer from the cache file "pluginrc" or asking them
// ("-query"), merging their procedures into the global definition list,
// rewriting the cache when it changed, registering the procedures, file
// handlers and menu entries, and starting the extensions. Shut-down is
// plug_in_kill (pdb/plug_in.h).
//
// The program definitions (plug_in_defs, pdb/plug_in_def.h) exist only
// inside plug_in_init; the procedure definitions stay in the global list for
// the rest of the run. Main thread only.
#pragma once

#include <glib.h>

struct PlugInDef;

// The whole start-up sequence. Called once, after the procedure database,
// the internal procedures, the rc files and the native format's handlers,
// before the modules.
void plug_in_init();

// The data-file scanner's loader: adds one program definition (query flag
// set, the file's modification time); a base name already listed prints
// "duplicate plug-in: \"%s\" (skipping)\n" and is skipped.
void plug_in_init_file(const char* filename);

// Starts the program with "-query" and handles its messages until it quits
// or ends. A program that has not finished by the deadline (monotonic
// microseconds; also in the middle of a message) is killed; what it
// installed so far stays. One that ends while a program it started still
// holds the pipe is not waited for. Procedures whose names hold quotes or
// control characters are refused with a message. A program that installed
// nothing is marked failed (cached by its time alone).
void plug_in_query_until(const char* filename, PlugInDef* plug_in_def, gint64 deadline);
// plug_in_query_until with plug_in_query_timeout_ms from now.
void plug_in_query(const char* filename, PlugInDef* plug_in_def);

// How long one querying plug-in may take in all, and how long the queries
// and extension acknowledgements of one start-up may take together, in
// milliseconds. A program left unqueried for lack of time is asked at the
// next start; an extension that does not acknowledge in time is killed and
// its program marked failed.
extern int plug_in_query_timeout_ms;
extern int plug_in_startup_timeout_ms;

// Registers the procedures of the global list that have a program (and are
// not the program's own) and hands every file handler to
// "kesp_register_save_handler" (with image types) or
// "kesp_register_magic_load_handler".
void plug_in_add_to_db();

// Tiles always travel in messages: nothing is set up.
void plug_in_init_shm();

// The cache file's name: "pluginrc-path" (absolute, or below the personal
// directory) or "pluginrc" in the personal directory. New string.
char* plug_in_rc_filename();
