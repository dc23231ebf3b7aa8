// The module loader: shared libraries found along "module-path" that extend
// the running program (today they add colour selectors).
//
// A module is a file whose name ends in "." G_MODULE_SUFFIX ("x.so"; the
// suffix alone is no module). It exports
//   int module_init(ModuleDescription** description)   required; 1 = refuse
//   void module_unload(gpointer shutdown_data,
//                      void (*completed)(gpointer), gpointer completed_data)
//                                                      optional
//   gpointer kesp_main_funcs                          optional; set to the
//                                                      host's function table
//                                                      before module_init
// and must call completed(completed_data) once it has released everything,
// at once or later from the main loop.
//
// One ModuleInfo record exists per module file found; the set `modules`
// holds them (no references taken: the loader owns the records). A record
// holds one reference on its library while the module is loaded, and
// mod_unload holds another while the module's unload function runs, so a
// module that completes at once is never closed under its own feet. The
// library is closed with its last reference.
//
// "modulerc" in the personal directory keeps "module-load-inhibit", the
// full paths of modules not to load at start-up, separated by ";" and
// compared entry by entry, exactly. It is written at shut-down only after
// the browser changed a module's autoload switch.
//
// Main thread only. Failures never stop the start-up: a record keeps the
// state and the error text, which the browser shows.
#pragma once

#include <gmodule.h>
#include <gtk/gtk.h>

#include "model/kesp_set.h"

enum ModuleState {
  ST_MODULE_ERROR = 0,  // no library; last_module_error says why
  ST_LOADED_OK = 1,
  ST_LOAD_FAILED = 2,  // module_init refused
  ST_UNLOAD_REQUESTED = 3,  // waiting for the module's completion call
  ST_UNLOADED_OK = 4,  // not loaded (inhibited or unloaded)
};
// The state names, which the browser shows as they are.
extern const char* const module_state_name[5];

// Filled in and owned by the module.
struct ModuleDescription {
  gpointer shutdown_data;  // handed back to module_unload
  const char* purpose;
  const char* author;
  const char* version;
  const char* copyright;
  const char* date;
};

using ModuleInitFunc = int (*)(ModuleDescription** description);
using ModuleCompletedCB = void (*)(gpointer completed_data);
using ModuleUnloadFunc = void (*)(gpointer shutdown_data, ModuleCompletedCB completed,
                                  gpointer completed_data);

// The toolkit object type "module_info". Signal "modified" (no arguments):
// something the browser shows about the module changed.
struct ModuleInfo {
  GtkObject object;
  char* fullpath;  // owned; the module's identity
  ModuleState state;
  gboolean ondisk;  // the file existed at the last look
  gboolean load_inhibit;
  int refs;  // holders of the open library
  ModuleDescription* info;  // the module's, while loaded
  GModule* module;  // the open library, or null
  char* last_module_error;  // owned, or null
  ModuleInitFunc init;
  ModuleUnloadFunc unload;  // null when the module exports none
};

struct ModuleInfoClass {
  GtkObjectClass parent_class;
  void (*modified)(ModuleInfo* mod);
};

#define MODULE_INFO(obj) (GTK_CHECK_CAST((obj), module_info_get_type(), ModuleInfo))

GtkType module_info_get_type();

// The modules found, newest first. Made by module_db_init.
extern KespSet* modules;
// Set when a module's load-inhibit flag was changed; "modulerc" is then
// written at shut-down.
extern gboolean modulerc_needs_write;

// Start-up, after the plug-ins: reads "modulerc", makes the set and loads
// every module along "module-path" that is not inhibited.
void module_db_init();
// Shut-down, first step: writes "modulerc" when needed, then unloads every
// loaded module that has an unload function.
void module_db_free();

// One file of the module directories: a new record for a module not seen
// yet, loaded unless inhibited. With verbose output ("--verbose" or
// "--no-splash") "skipping module" and "load module" lines are printed.
void module_initialize(const char* filename);

// Loads the library and runs module_init. verbose: failures are warned of
// too (start-up); without, they show only in the state and error text.
void mod_load(ModuleInfo* mod, gboolean verbose);
// Asks a loaded module with an unload function to unload.
void mod_unload(ModuleInfo* mod, gboolean verbose);
// The completion handed to module_unload; data is the ModuleInfo.
void mod_unload_completed_callback(gpointer data);

// Count holders of the open library; the last unref closes it.
void kesp_module_ref(ModuleInfo* mod);
void kesp_module_unref(ModuleInfo* mod);

ModuleInfo* module_find_by_path(const char* fullpath);
// TRUE for a last path component longer than the suffix that ends in
// "." G_MODULE_SUFFIX, compared exactly.
gboolean module_name_valid(const char* filename);
// TRUE when some ";"-separated entry of list is exactly path.
gboolean module_inhibit_listed(const char* path, const char* list);
// Writes "modulerc" (whole, through a temporary file) when
// modulerc_needs_write is set, and clears the flag on success; a failure
// is a message and the flag stays set.
void module_db_write_modulerc();

// Rescans the module directories: forgets records whose file is gone and
// whose library is not open, marks the rest on or off disk, and adds new
// files. The browser's Refresh.
void module_db_refresh();

// For test fixtures: releases every record without an open library (and
// the set when it is empty) and clears the write flag.
void module_db_forget();

// The "Module DB" window (app/module_browser.cpp); each call opens a new
// one. The window is returned for the caller that wants to follow it.
GtkWidget* module_db_browser_new();
