// The "Procedural database" group: dump, query, procedure details and the
// named data store.
#include "pdb/procs/procedural_db_cmds.h"

#include <errno.h>
#include <regex.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/file_write.h"
#include "base/intl.h"
#include "pdb/procedural_db.h"
#include "pdb/procs/procedure_record.h"

namespace {

Argument* procedural_db_dump_invoker(Argument* args);
Argument* procedural_db_query_invoker(Argument* args);
Argument* procedural_db_proc_info_invoker(Argument* args);
Argument* procedural_db_proc_arg_invoker(Argument* args);
Argument* procedural_db_proc_val_invoker(Argument* args);
Argument* procedural_db_get_data_invoker(Argument* args);
Argument* procedural_db_get_data_size_invoker(Argument* args);
Argument* procedural_db_set_data_invoker(Argument* args);

const char* const proc_type_texts[] = {"Internal KESP procedure", "KESP Plug-In", "KESP Extension",
                                       "Temporary Procedure"};

// Records that plug-ins register may carry null texts or unknown types; both
// read as empty text.
const char* text_or_empty(const char* s) { return s ? s : ""; }

const char* proc_type_text(gint32 type) {
  return (type >= INTERNAL && type <= TEMPORARY) ? proc_type_texts[type] : "";
}

const char* const author_text = "KESP developers";
const char* const copyright_text = "KESP developers";

// ---- kesp_procedural_db_dump

void append_quoted(std::string& out, const char* text) {
  out += '"';
  for (const char* p = text_or_empty(text); *p; p++) {
    switch (*p) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '{':
        out += "@{";
        break;
      case '@':
        out += "@@";
        break;
      case '}':
        out += "@}";
        break;
      default:
        out += *p;
    }
  }
  out += "\"\n";
}

void append_type_name(std::string& out, gint32 type) {
  const char* name = procedural_db_type_name(type);
  append_quoted(out, name);
  if (type < PDB_INT32 || type > PDB_STATUS) g_free(const_cast<char*>(name));
}

void append_defs(std::string& out, const ProcedureArgDef* defs, gint32 n) {
  out += "( ";
  for (gint32 i = 0; defs && i < n; i++) {
    out += "( ";
    append_quoted(out, defs[i].name);
    append_type_name(out, defs[i].arg_type);
    append_quoted(out, defs[i].description);
    out += " ) ";
  }
  out += " ) ";
}

void dump_name(const char* name, ProcedureRecord*, gpointer data) {
  std::string& out = *static_cast<std::string*>(data);
  GList* records = procedural_db_lookup_all(name);
  bool numbered = records && records->next;
  int number = 1;
  for (GList* l = records; l; l = l->next, number++) {
    auto* rec = static_cast<ProcedureRecord*>(l->data);
    out += "\n(register-procedure ";
    if (numbered) {
      char* numbered_name = g_strdup_printf("%s <%d>", name, number);
      append_quoted(out, numbered_name);
      g_free(numbered_name);
    } else {
      append_quoted(out, name);
    }
    append_quoted(out, rec->blurb);
    append_quoted(out, rec->help);
    append_quoted(out, rec->author);
    append_quoted(out, rec->copyright);
    append_quoted(out, rec->date);
    append_quoted(out, proc_type_text(rec->proc_type));
    append_defs(out, rec->args, rec->num_args);
    append_defs(out, rec->values, rec->num_values);
    out += " ) ";
  }
}

ProcedureArgDef dump_inargs[] = {{PDB_STRING, "filename", "The dump filename"}};

constinit ProcedureRecord procedural_db_dump_proc = internal_procedure(
    "kesp_procedural_db_dump",
    "Dumps the current contents of the procedural database",
    "This procedure dumps the contents of the procedural database to the specified file. The "
    "file will contain all of the information provided for each registered procedure. This file "
    "is in a format appropriate for use with the supplied \"pdb_self_doc.el\" Elisp script, which "
    "generates a texinfo document.",
    author_text,
    copyright_text,
    "1995-1996",
    dump_inargs,
    {},
    procedural_db_dump_invoker);

Argument* procedural_db_dump_invoker(Argument* args) {
  const char* filename = static_cast<const char*>(args[0].value.pdb_pointer);
  bool success = false;
  if (filename) {
    std::string text;
    procedural_db_foreach(dump_name, &text);
    // Whole or not at all: a failed dump leaves the old file as it was.
    success = kesp_file_write_contents(filename, text.data(), text.size(), 0666) == 0;
  }
  return procedural_db_return_args(&procedural_db_dump_proc, success);
}

// ---- kesp_procedural_db_query

struct QueryState {
  regex_t patterns[7];
  GPtrArray* names;
};

bool matches(const regex_t* re, const char* text) {
  return regexec(re, text_or_empty(text), 0, nullptr, 0) == 0;
}

void query_name(const char* name, ProcedureRecord* rec, gpointer data) {
  auto* q = static_cast<QueryState*>(data);
  if (matches(&q->patterns[0], name) && matches(&q->patterns[1], rec->blurb) &&
      matches(&q->patterns[2], rec->help) && matches(&q->patterns[3], rec->author) &&
      matches(&q->patterns[4], rec->copyright) && matches(&q->patterns[5], rec->date) &&
      matches(&q->patterns[6], proc_type_text(rec->proc_type)))
    g_ptr_array_add(q->names, g_strdup(name));
}

ProcedureArgDef query_inargs[] = {
    {PDB_STRING, "name", "The regex for procedure name"},
    {PDB_STRING, "blurb", "The regex for procedure blurb"},
    {PDB_STRING, "help", "The regex for procedure help"},
    {PDB_STRING, "author", "The regex for procedure author"},
    {PDB_STRING, "copyright", "The regex for procedure copyright"},
    {PDB_STRING, "date", "The regex for procedure date"},
    {PDB_STRING, "proc_type",
     "The regex for procedure type: { 'Internal KESP procedure', 'KESP Plug-in', 'KESP Extension' "
     "}"}};

ProcedureArgDef query_outargs[] = {
    {PDB_INT32, "num_matches", "The number of matching procedures"},
    {PDB_STRINGARRAY, "procedure_names", "The list of procedure names"}};

constinit ProcedureRecord procedural_db_query_proc = internal_procedure(
    "kesp_procedural_db_query",
    "Queries the procedural database for its contents using regular expression matching.",
    "This procedure queries the contents of the procedural database. It is supplied with seven "
    "arguments matching procedures on { name, blurb, help, author, copyright, date, procedure "
    "type}. This is accomplished using regular expression matching. For instance, to find all "
    "procedures with \"jpeg\" listed in the blurb, all seven arguments can be supplied as \".*\", "
    "except for the second, which can be supplied as \".*jpeg.*\". There are two return arguments "
    "for this procedure. The first is the number of procedures matching the query. The second is "
    "a concatenated list of procedure names corresponding to those matching the query. If no "
    "matching entries are found, then the returned string is NULL and the number of entries is "
    "0.",
    author_text,
    copyright_text,
    "1995-1996",
    query_inargs,
    query_outargs,
    procedural_db_query_invoker);

Argument* procedural_db_query_invoker(Argument* args) {
  for (int i = 0; i < 7; i++)
    if (!args[i].value.pdb_pointer) return procedural_db_return_args(&procedural_db_query_proc, FALSE);

  QueryState q;
  int compiled = 0;
  bool success = true;
  for (; compiled < 7; compiled++) {
    const char* pattern = static_cast<const char*>(args[compiled].value.pdb_pointer);
    int err = regcomp(&q.patterns[compiled], pattern, REG_NOSUB);
    if (err != 0) {
      char reason[256];
      regerror(err, &q.patterns[compiled], reason, sizeof reason);
      g_message(_("Invalid regular expression \"%s\" for the procedure %s: %s"), pattern,
                query_inargs[compiled].name, reason);
      success = false;
      break;
    }
  }
  Argument* result = nullptr;
  if (success) {
    q.names = g_ptr_array_new();
    procedural_db_foreach(query_name, &q);
    result = procedural_db_return_args(&procedural_db_query_proc, TRUE);
    result[1].value.pdb_int = static_cast<gint32>(q.names->len);
    result[2].value.pdb_pointer =
        q.names->len ? g_ptr_array_free(q.names, FALSE) : (g_ptr_array_free(q.names, TRUE), nullptr);
  } else {
    result = procedural_db_return_args(&procedural_db_query_proc, FALSE);
  }
  for (int i = 0; i < compiled; i++) regfree(&q.patterns[i]);
  return result;
}

// ---- kesp_procedural_db_proc_info, _proc_arg, _proc_val

ProcedureArgDef proc_info_inargs[] = {{PDB_STRING, "procedure", "The procedure name"}};

ProcedureArgDef proc_info_outargs[] = {
    {PDB_STRING, "blurb", "A short blurb"},
    {PDB_STRING, "help", "Detailed procedure help"},
    {PDB_STRING, "author", "Author(s) of the procedure"},
    {PDB_STRING, "copyright", "The copyright"},
    {PDB_STRING, "date", "Copyright date"},
    {PDB_INT32, "proc_type", "The procedure type: { INTERNAL (0), PLUGIN (1), EXTENSION (2) }"},
    {PDB_INT32, "num_args", "The number of input arguments"},
    {PDB_INT32, "num_values", "The number of return values"}};

constinit ProcedureRecord procedural_db_proc_info_proc = internal_procedure(
    "kesp_procedural_db_proc_info",
    "Queries the procedural database for information on the specified procedure.",
    "This procedure returns information on the specified procedure. A short blurb, detailed help, "
    "author(s), copyright information, procedure type, number of input, and number of return "
    "values are returned. For specific information on each input argument and return value, use "
    "the 'kesp_procedural_db_query_proc_arg' and 'kesp_procedural_db_query_proc_val' procedures.",
    author_text,
    copyright_text,
    "1997",
    proc_info_inargs,
    proc_info_outargs,
    procedural_db_proc_info_invoker);

Argument* procedural_db_proc_info_invoker(Argument* args) {
  ProcedureRecord* rec = procedural_db_lookup(static_cast<const char*>(args[0].value.pdb_pointer));
  Argument* result = procedural_db_return_args(&procedural_db_proc_info_proc, rec != nullptr);
  if (rec) {
    result[1].value.pdb_pointer = g_strdup(rec->blurb);
    result[2].value.pdb_pointer = g_strdup(rec->help);
    result[3].value.pdb_pointer = g_strdup(rec->author);
    result[4].value.pdb_pointer = g_strdup(rec->copyright);
    result[5].value.pdb_pointer = g_strdup(rec->date);
    result[6].value.pdb_int = rec->proc_type;
    result[7].value.pdb_int = rec->num_args;
    result[8].value.pdb_int = rec->num_values;
  }
  return result;
}

#define KESP_PDB_TYPE_LIST                                                                      \
  "{ PDB_INT32 (0), PDB_INT16 (1), PDB_INT8 (2), PDB_FLOAT (3), PDB_STRING (4), PDB_INT32ARRAY " \
  "(5), PDB_INT16ARRAY (6), PDB_INT8ARRAY (7), PDB_FLOATARRAY (8), PDB_STRINGARRAY (9), "        \
  "PDB_COLOR (10), PDB_REGION (11), PDB_DISPLAY (12), PDB_IMAGE (13), PDB_LAYER (14), "          \
  "PDB_CHANNEL (15), PDB_DRAWABLE (16), PDB_SELECTION (17), PDB_BOUNDARY (18), PDB_PATH (19), "  \
  "PDB_PARASITE (20), PDB_STATUS (21) }"

ProcedureArgDef proc_arg_inargs[] = {{PDB_STRING, "procedure", "The procedure name"},
                                     {PDB_INT32, "arg_num", "The argument number"}};

ProcedureArgDef proc_arg_outargs[] = {
    {PDB_INT32, "arg_type", "The type of argument " KESP_PDB_TYPE_LIST},
    {PDB_STRING, "arg_name", "The name of the argument"},
    {PDB_STRING, "arg_desc", "A description of the argument"}};

constinit ProcedureRecord procedural_db_proc_arg_proc = internal_procedure(
    "kesp_procedural_db_proc_arg",
    "Queries the procedural database for information on the specified procedure's argument.",
    "This procedure returns information on the specified procedure's argument. The argument "
    "type, name, and a description are retrieved.",
    author_text,
    copyright_text,
    "1997",
    proc_arg_inargs,
    proc_arg_outargs,
    procedural_db_proc_arg_invoker);

ProcedureArgDef proc_val_inargs[] = {{PDB_STRING, "procedure", "The procedure name"},
                                     {PDB_INT32, "val_num", "The return value number"}};

ProcedureArgDef proc_val_outargs[] = {
    {PDB_INT32, "val_type", "The type of return value " KESP_PDB_TYPE_LIST},
    {PDB_STRING, "val_name", "The name of the return value"},
    {PDB_STRING, "val_desc", "A description of the return value"}};

constinit ProcedureRecord procedural_db_proc_val_proc = internal_procedure(
    "kesp_procedural_db_proc_val",
    "Queries the procedural database for information on the specified procedure's return value.",
    "This procedure returns information on the specified procedure's return value. The return "
    "value type, name, and a description are retrieved.",
    author_text,
    copyright_text,
    "1997",
    proc_val_inargs,
    proc_val_outargs,
    procedural_db_proc_val_invoker);

// One declared argument (values = false) or return value of the named
// procedure's newest record, into the three values of `self`.
Argument* arg_details(ProcedureRecord* self, Argument* args, bool values) {
  ProcedureRecord* rec = procedural_db_lookup(static_cast<const char*>(args[0].value.pdb_pointer));
  gint32 num = args[1].value.pdb_int;
  const ProcedureArgDef* def = nullptr;
  if (rec) {
    gint32 n = values ? rec->num_values : rec->num_args;
    const ProcedureArgDef* defs = values ? rec->values : rec->args;
    if (num >= 0 && num < n && defs) def = &defs[num];
  }
  Argument* result = procedural_db_return_args(self, def != nullptr);
  if (def) {
    result[1].value.pdb_int = def->arg_type;
    result[2].value.pdb_pointer = g_strdup(def->name);
    result[3].value.pdb_pointer = g_strdup(def->description);
  }
  return result;
}

Argument* procedural_db_proc_arg_invoker(Argument* args) {
  return arg_details(&procedural_db_proc_arg_proc, args, false);
}

Argument* procedural_db_proc_val_invoker(Argument* args) {
  return arg_details(&procedural_db_proc_val_proc, args, true);
}

// ---- the named data store: entries in the order of first storage, one per
// identifier, kept for the whole run.

struct PDBData {
  char* identifier;
  gint32 bytes;
  guint8* data;
};

GList* data_list = nullptr;

PDBData* find_data(const char* identifier) {
  for (GList* l = data_list; l; l = l->next) {
    auto* d = static_cast<PDBData*>(l->data);
    if (strcmp(d->identifier, identifier) == 0) return d;
  }
  return nullptr;
}

ProcedureArgDef data_id_inargs[] = {
    {PDB_STRING, "identifier", "The identifier associated with data"}};

ProcedureArgDef get_data_outargs[] = {
    {PDB_INT32, "bytes", "The number of bytes in the data"},
    {PDB_INT8ARRAY, "data", "A byte array containing data"}};

constinit ProcedureRecord procedural_db_get_data_proc = internal_procedure(
    "kesp_procedural_db_get_data",
    "Returns data associated with the specified identifier.",
    "This procedure returns any data which may have been associated with the specified "
    "identifier. The data is a variable length array of bytes. If no data has been associated "
    "with the identifier, an error is returned.",
    author_text,
    copyright_text,
    "1997",
    data_id_inargs,
    get_data_outargs,
    procedural_db_get_data_invoker);

ProcedureArgDef get_data_size_outargs[] = {
    {PDB_INT32, "bytes", "The number of bytes in the data"}};

constinit ProcedureRecord procedural_db_get_data_size_proc = internal_procedure(
    "kesp_procedural_db_get_data_size",
    "Returns size of data associated with the specified identifier.",
    "This procedure returns the size of any data which may have been associated with the "
    "specified identifier. If no data has been associated with the identifier, an error is "
    "returned.",
    author_text,
    copyright_text,
    "1998",
    data_id_inargs,
    get_data_size_outargs,
    procedural_db_get_data_size_invoker);

ProcedureArgDef set_data_inargs[] = {
    {PDB_STRING, "identifier", "The identifier associated with data"},
    {PDB_INT32, "bytes", "The number of bytes in the data"},
    {PDB_INT8ARRAY, "data", "A byte array containing data"}};

constinit ProcedureRecord procedural_db_set_data_proc = internal_procedure(
    "kesp_procedural_db_set_data",
    "Associates the specified identifier with the supplied data.",
    "This procedure associates the supplied data with the provided identifier. The data may be "
    "subsequently retrieved by a call to 'procedural-db-get-data'.",
    author_text,
    copyright_text,
    "1997",
    set_data_inargs,
    {},
    procedural_db_set_data_invoker);

Argument* procedural_db_get_data_invoker(Argument* args) {
  const char* identifier = static_cast<const char*>(args[0].value.pdb_pointer);
  PDBData* d = identifier ? find_data(identifier) : nullptr;
  Argument* result = procedural_db_return_args(&procedural_db_get_data_proc, d != nullptr);
  if (d) {
    result[1].value.pdb_int = d->bytes;
    result[2].value.pdb_pointer = g_memdup2(d->data, static_cast<gsize>(d->bytes));
  }
  return result;
}

Argument* procedural_db_get_data_size_invoker(Argument* args) {
  const char* identifier = static_cast<const char*>(args[0].value.pdb_pointer);
  PDBData* d = identifier ? find_data(identifier) : nullptr;
  Argument* result = procedural_db_return_args(&procedural_db_get_data_size_proc, d != nullptr);
  if (d) result[1].value.pdb_int = d->bytes;
  return result;
}

Argument* procedural_db_set_data_invoker(Argument* args) {
  const char* identifier = static_cast<const char*>(args[0].value.pdb_pointer);
  gint32 bytes = args[1].value.pdb_int;
  const void* data = args[2].value.pdb_pointer;
  // Without data there is nothing to copy, whatever the count says.
  bool success = identifier && bytes > 0 && data;
  if (success) {
    PDBData* d = find_data(identifier);
    if (d) {
      g_free(d->identifier);
      g_free(d->data);
    } else {
      d = g_new0(PDBData, 1);
      data_list = g_list_append(data_list, d);
    }
    d->identifier = g_strdup(identifier);
    d->bytes = bytes;
    d->data = static_cast<guint8*>(g_memdup2(data, static_cast<gsize>(bytes)));
  }
  return procedural_db_return_args(&procedural_db_set_data_proc, success);
}

}  // namespace

void procedural_db_procedures_register() {
  procedural_db_register(&procedural_db_dump_proc);
  procedural_db_register(&procedural_db_query_proc);
  procedural_db_register(&procedural_db_proc_info_proc);
  procedural_db_register(&procedural_db_proc_arg_proc);
  procedural_db_register(&procedural_db_proc_val_proc);
  procedural_db_register(&procedural_db_get_data_proc);
  procedural_db_register(&procedural_db_get_data_size_proc);
  procedural_db_register(&procedural_db_set_data_proc);
}
