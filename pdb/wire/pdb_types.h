// The procedure-database types that the editor and plug-in programs share:
// the argument and return-value type numbers, the run status and the kinds
// of procedure. They travel on the wire as plain numbers, so a plug-in needs
// these and nothing of the editor's database itself.
#pragma once

#include <glib.h>

// Argument and return-value types. PDB_END is no type: it closes a
// (type, value) list of a call by name. Values outside 0..21 can appear in
// records that plug-ins declare; they are carried as they are.
enum PDBArgType : gint32 {
  PDB_INT32 = 0,
  PDB_INT16 = 1,
  PDB_INT8 = 2,
  PDB_FLOAT = 3,
  PDB_STRING = 4,
  PDB_INT32ARRAY = 5,
  PDB_INT16ARRAY = 6,
  PDB_INT8ARRAY = 7,
  PDB_FLOATARRAY = 8,
  PDB_STRINGARRAY = 9,
  PDB_COLOR = 10,
  PDB_REGION = 11,
  PDB_DISPLAY = 12,
  PDB_IMAGE = 13,
  PDB_LAYER = 14,
  PDB_CHANNEL = 15,
  PDB_DRAWABLE = 16,
  PDB_SELECTION = 17,
  PDB_BOUNDARY = 18,
  PDB_PATH = 19,
  PDB_PARASITE = 20,
  PDB_STATUS = 21,
  PDB_END = 22
};

// The value of the PDB_STATUS element that opens every return-value array.
enum PDBStatusType : gint32 {
  PDB_EXECUTION_ERROR = 0,
  PDB_CALLING_ERROR = 1,  // wrong arguments, or a name that is not registered
  PDB_PASS_THROUGH = 2,   // hand the call on to the next older record of the name
  PDB_SUCCESS = 3
};

// What runs a procedure: the editor itself, a plug-in program run once per
// call, a plug-in program that stays running, or a procedure a running
// plug-in installed for as long as it runs.
enum ProcType : gint32 { INTERNAL = 0, PLUGIN = 1, EXTENSION = 2, TEMPORARY = 3 };
