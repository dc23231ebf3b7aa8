// Conversion between the procedure database's Argument arrays and the
// PlugInParam arrays that travel to and from plug-ins, and their freeing.
//
// Both forms match one to one by type number. An array's element count is
// the value of the PDB_INT32 element just before it; an array with no
// PDB_INT32 before it (or a negative count) counts as empty, so a copy never
// reads past what was received.
//
// Sharing or copying: without full copy the result shares the strings,
// arrays and parasites of its source (a parasite argument then points at the
// parameter's parasite fields) and must be freed without full destroy before
// the source goes; with full copy it owns everything and is freed with full
// destroy. Colours are the exception: an argument's colour is always a new
// three-byte block, freed by plug_in_args_destroy in either mode.
//
// A parasite parameter without a name becomes a NULL parasite argument.
// PDB_REGION carries nothing and gives the message
// "the \"region\" arg type is not currently supported".
// A count of 0 converts to NULL.
#pragma once

#include <glib.h>

#include "pdb/procedural_db.h"
#include "pdb/wire/wire_messages.h"

Argument* plug_in_params_to_args(PlugInParam* params, int nparams, gboolean full_copy);
PlugInParam* plug_in_args_to_params(Argument* args, int nargs, gboolean full_copy);
void plug_in_params_destroy(PlugInParam* params, int nparams, gboolean full_destroy);
void plug_in_args_destroy(Argument* args, int nargs, gboolean full_destroy);
