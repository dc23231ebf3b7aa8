// The procedure database: the registry of named procedures with typed
// arguments and return values, through which plug-ins, scripts and a few
// dialogs drive the editor, and the table of image IDs by which images are
// named across the procedure interface and the wire.
//
// Ownership: the database refers to procedure records and never copies or
// frees them. Internal records are static tables of their groups; plug-in
// records belong to the plug-in host. Argument arrays passed in stay the
// caller's; every return-value array handed out is new and the caller's, to
// be released with procedural_db_destroy_args (count = the record's
// num_values, or the count stored by procedural_db_run_proc).
//
// Single-threaded: everything runs on the main loop. Executing a plug-in
// procedure waits in a nested main loop, during which the database may be
// re-entered and temporary procedures registered or unregistered.
#pragma once

#include <glib.h>

#include "pdb/wire/pdb_types.h"

struct KespImage;
struct PlugIn;

// One value at run time. Which member a type uses:
//   pdb_int     INT32, INT16, INT8, DISPLAY, IMAGE, LAYER, CHANNEL, DRAWABLE,
//               SELECTION, BOUNDARY, PATH, STATUS
//   pdb_float   FLOAT (a double)
//   pdb_pointer STRING, the five arrays, COLOR (three bytes r, g, b),
//               PARASITE (a KespParasite*)
// REGION carries no value. Every array is preceded by a PDB_INT32 holding
// its element count.
union ArgumentValue {
  gint32 pdb_int;
  gdouble pdb_float;
  gpointer pdb_pointer;
};

struct Argument {
  PDBArgType arg_type;
  ArgumentValue value;
};

// A declared argument or return value.
struct ProcedureArgDef {
  PDBArgType arg_type;
  const char* name;
  const char* description;
};

// The marshal of an INTERNAL record: takes the argument array (as many
// elements as the record declares, each of its declared type, checked by the
// database before the call) and returns a new return-value array made with
// procedural_db_return_args. It never returns NULL.
using MarshalFunc = Argument* (*)(Argument* args);

// What runs a record, by proc_type: INTERNAL the marshal; PLUGIN and
// EXTENSION the file name of the plug-in program (owned by the host);
// TEMPORARY the running plug-in that installed it.
union ProcedureExec {
  MarshalFunc marshal;
  char* filename;
  PlugIn* plug_in;
};

struct ProcedureRecord {
  const char* name;  // the key in the database
  const char* blurb;
  const char* help;
  const char* author;
  const char* copyright;
  const char* date;
  ProcType proc_type;
  gint32 num_args;
  ProcedureArgDef* args;    // in call order
  gint32 num_values;        // the status is not counted
  ProcedureArgDef* values;  // in order
  ProcedureExec exec;
};

// Start-up: shows "Procedural Database" in the start-up window, creates the
// name table if it does not exist, creates the image ID table and watches
// the image set (when image_set_init has made it) so that every image
// entering it gets the next image ID.
void procedural_db_init();

// Shut-down (after the plug-ins are killed): forgets every registration; the
// records and their owners are untouched.
void procedural_db_free();

// Puts the record at the head of its name's list (creating the database if
// needed). Nothing is validated or copied; the record must outlive its
// registration. A record without a name is refused with a critical message.
void procedural_db_register(ProcedureRecord* procedure);

// Removes the newest record of the name; unknown (or NULL) names are ignored.
void procedural_db_unregister(const char* name);

// Removes exactly this record, wherever it stands in its name's list (the
// plug-in host uses it so that one plug-in's temporary procedure never
// removes another's of the same name). Unknown records are ignored.
void procedural_db_unregister_record(ProcedureRecord* procedure);

// The newest record of the name, or NULL (also for a NULL name).
ProcedureRecord* procedural_db_lookup(const char* name);

// Runs the newest record of the name with the argument array, which must hold
// at least num_args elements and stays the caller's. Returns a new array of
// num_values + 1 elements (element 0 the status), or NULL when the name is
// not registered. Wrong argument types give PDB_CALLING_ERROR without running
// anything; whenever the status is not PDB_SUCCESS the value elements are
// PDB_INT32 0. PDB_PASS_THROUGH hands the same arguments to the next older
// record of the name.
[[nodiscard]] Argument* procedural_db_execute(const char* name, Argument* args);

// As procedural_db_execute, for callers that know how many arguments they
// hold (the plug-in host, from a wire message): fewer than the record
// declares is a calling error, and nothing runs.
[[nodiscard]] Argument* procedural_db_execute_n(const char* name, Argument* args, int nargs);

// Runs by name with a variable list of (PDBArgType, value) pairs closed by
// PDB_END: an int for the integer and ID types and PDB_STATUS, a double for
// PDB_FLOAT, a pointer for STRING, the arrays, COLOR and PARASITE, nothing
// for PDB_REGION. Stores the record's num_values through nreturn_vals.
// Unknown name: a one-element PDB_CALLING_ERROR array, count 0. A type that
// differs from the declaration (including PDB_END when too few pairs are
// given): a message, and NULL. The values passed stay the caller's.
[[nodiscard]] Argument* procedural_db_run_proc(const char* name, int* nreturn_vals, ...);

// A new array of num_values + 1 elements: element 0 PDB_STATUS with
// PDB_SUCCESS when success is non-zero, else PDB_EXECUTION_ERROR; the others
// typed after the declared return values and zero until the marshal fills
// them.
[[nodiscard]] Argument* procedural_db_return_args(ProcedureRecord* procedure, int success);

// Frees what elements 0..nargs-1 hold (strings, arrays, colours and
// parasites, which marshals always return as copies; a string array's
// strings as many as the nearest PDB_INT32 before it says, none without
// one), then the array. NULL is ignored.
void procedural_db_destroy_args(Argument* args, int nargs);

// "PDB_INT32" ... "PDB_STATUS" for 0..21 (static texts). For any other number
// a new string "(PDB type %d unknown)" that the caller frees with g_free.
const char* procedural_db_type_name(gint32 type);

// Image IDs. pdb_image_to_id gives the image's ID, or -1 when it has none;
// pdb_id_to_image the image of an ID, or NULL (IDs of removed images are
// never given again and find nothing).
gint32 pdb_image_to_id(KespImage* image);
KespImage* pdb_id_to_image(gint32 id);

// The image set's "add" and "remove" handlers: give the image the next ID,
// and forget it again. procedural_db_init connects them to the image set.
void pdb_image_added(KespImage* image);
void pdb_image_removed(KespImage* image);

// Every registered name once, in the table's order, with its newest record;
// the function must not register or unregister.
using ProcedureFunc = void (*)(const char* name, ProcedureRecord* newest, gpointer data);
void procedural_db_foreach(ProcedureFunc func, gpointer data);

// All records of a name, newest first (a list owned by the database, valid
// until the next registration change), or NULL.
GList* procedural_db_lookup_all(const char* name);

// Port: the plug-in host runs PLUGIN, EXTENSION and TEMPORARY records. The
// host installs its run function when it starts (plug_in_host_init); a
// program without a host installs none. The database calls it as
// run(record, args, record's num_args, TRUE, FALSE, -1): a synchronous run
// that keeps its values, for no display. It returns a new array of
// num_values + 1 elements (the database zeroes and walks all of them), or
// NULL when the program could not run. Without a run function, or with a
// NULL result, the call is an execution error. NULL removes the function.
using PlugInRunFunc = Argument* (*)(ProcedureRecord* proc_rec, Argument* args, int argc,
                                    int synchronous, int destroy_values, int gdisp_ID);
void procedural_db_set_plug_in_runner(PlugInRunFunc run);
