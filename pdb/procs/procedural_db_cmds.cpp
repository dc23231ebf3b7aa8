// The "Procedural database" group: dump, query, procedure details and the
// named data store. Declared as in pdb/procs/proc_decl.h.
#include "pdb/procs/procedural_db_cmds.h"

#include <errno.h>
#include <regex.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/file_write.h"
#include "base/glib_ptr.h"
#include "base/intl.h"
#include "pdb/procedural_db.h"
#include "pdb/procs/proc_decl.h"

namespace {

// Indexed by procedure type, so the order must follow the type constants from INTERNAL to
// TEMPORARY. Both the dump and the query read these texts: rewording one changes the dump file and
// which type patterns match.
const char* const proc_type_texts[] = {"Internal KESP procedure", "KESP Plug-In", "KESP Extension",
                                       "Temporary Procedure"};

// Records that plug-ins register may carry null texts or unknown types; both
// read as empty text.
const char* text_or_empty(const char* s) { return s ? s : ""; }

// The range check comes before the table read, so a record with a type below INTERNAL or above
// TEMPORARY gives empty text instead of an index outside the four entries.
const char* proc_type_text(gint32 type) {
  return (type >= INTERNAL && type <= TEMPORARY) ? proc_type_texts[type] : "";
}

// ---- kesp_procedural_db_dump

void append_quoted(std::string& out, const char* text) {
  // The text has to survive two readers. Backslash and quote are escaped for the Lisp string,
  // while @ and braces get the @ that Texinfo uses as its escape character: x@{y becomes x@@@{y.
  // The closing quote also ends the line.
  out += '"';
  // Null reads as empty text and yields just a pair of quotes. Bytes above ASCII never equal one
  // of the cases, so UTF-8 sequences pass through whole.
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
  // For a type outside PDB_INT32 to PDB_STATUS the returned name is taken as heap memory that
  // belongs to this caller; names inside the range must not be freed. The test therefore has to
  // agree with procedural_db_type_name, and it has to come after append_quoted, which still reads
  // the name.
  if (type < PDB_INT32 || type > PDB_STATUS) g_free(const_cast<char*>(name));
}

void append_defs(std::string& out, const ProcedureArgDef* defs, gint32 n) {
  out += "( ";
  // A null array is written as an empty list even when the count is positive, so a record that is
  // only partly filled still gives balanced parentheses.
  for (gint32 i = 0; defs && i < n; i++) {
    out += "( ";
    append_quoted(out, defs[i].name);
    append_type_name(out, defs[i].arg_type);
    append_quoted(out, defs[i].description);
    out += " ) ";
  }
  out += " ) ";
}

// Writes every record stored under one name. The record handed in by the walk is ignored, and the
// full list is looked up instead, so that a name with several records is dumped completely.
void dump_name(const char* name, ProcedureRecord*, gpointer data) {
  std::string& out = *static_cast<std::string*>(data);
  GList* records = procedural_db_lookup_all(name);
  // Numbers appear only when a name has more than one record: two records of foo become foo <1>
  // and foo <2>, in list order, while a single one stays foo.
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
    // The fields carry no labels, so their order is the format: five texts, the type, then the
    // arguments and the return values. Moving one breaks whatever reads the file.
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

constexpr ProcArg procedural_db_dump_inargs[] = {
    arg::string_non_null("filename", "The dump filename")};
bool procedural_db_dump_invoker(ProcCall& c) {
  std::string text;
  procedural_db_foreach(dump_name, &text);
  // Whole or not at all: a failed dump leaves the old file as it was.
  const int err = kesp_file_write_contents(c.string(0), text.data(), text.size(), 0666);
  if (err != 0) {
    GCharPtr shown(g_filename_display_name(c.string(0)));
    g_message(_("Could not write \"%s\": %s"), shown.get(), g_strerror(err));
  }
  return err == 0;
}
constexpr ProcDecl procedural_db_dump_proc = {
    "kesp_procedural_db_dump", "Dumps the current contents of the procedural database",
    "This procedure dumps the contents of the procedural database to the specified file. The "
    "file will contain all of the information provided for each registered procedure. This file "
    "is in a format appropriate for use with the supplied \"pdb_self_doc.el\" Elisp script, which "
    "generates a texinfo document.",
    "1995-1996", procedural_db_dump_inargs, {}, procedural_db_dump_invoker};

// ---- kesp_procedural_db_query

struct QueryState {
  regex_t patterns[7];
  GPtrArray* names;
};

// The search is not anchored: jpeg finds the word anywhere in the text, just as .*jpeg.* does. A
// null text is matched as empty, so .* accepts it and a single dot does not.
bool matches(const regex_t* re, const char* text) {
  return regexec(re, text_or_empty(text), 0, nullptr, 0) == 0;
}

void query_name(const char* name, ProcedureRecord* rec, gpointer data) {
  auto* q = static_cast<QueryState*>(data);
  // All seven must match, and testing stops at the first that does not. The name is duplicated
  // because the list handed out must not depend on the database's own strings.
  if (matches(&q->patterns[0], name) && matches(&q->patterns[1], rec->blurb) &&
      matches(&q->patterns[2], rec->help) && matches(&q->patterns[3], rec->author) &&
      matches(&q->patterns[4], rec->copyright) && matches(&q->patterns[5], rec->date) &&
      matches(&q->patterns[6], proc_type_text(rec->proc_type)))
    g_ptr_array_add(q->names, g_strdup(name));
}

// The order fixes the meaning of each index: the invoker compiles argument i into patterns[i] and
// takes the name for its error message from entry i here.
constexpr ProcArg procedural_db_query_inargs[] = {
    arg::string_non_null("name", "The regex for procedure name"),
    arg::string_non_null("blurb", "The regex for procedure blurb"),
    arg::string_non_null("help", "The regex for procedure help"),
    arg::string_non_null("author", "The regex for procedure author"),
    arg::string_non_null("copyright", "The regex for procedure copyright"),
    arg::string_non_null("date", "The regex for procedure date"),
    arg::string_non_null("proc_type",
                         "The regex for procedure type: { 'Internal KESP procedure', 'KESP "
                         "Plug-in', 'KESP Extension' }")};
constexpr ProcArg procedural_db_query_outargs[] = {
    out::int32("num_matches", "The number of matching procedures"),
    out::stringarray("procedure_names", "The list of procedure names")};
bool procedural_db_query_invoker(ProcCall& c) {
  QueryState q;
  // Counts the patterns that compiled. When number 3 fails the count stays at 3, so the cleanup
  // frees 0 to 2 and leaves out the failed one, whose contents are undefined.
  int compiled = 0;
  bool success = true;
  for (; compiled < 7; compiled++) {
    const char* pattern = c.string(compiled);
    // Without REG_EXTENDED these are POSIX basic expressions, case-sensitive, where a bare + or ?
    // is an ordinary character. REG_NOSUB fits because only match or no match is asked for.
    int err = regcomp(&q.patterns[compiled], pattern, REG_NOSUB);
    if (err != 0) {
      char reason[256];
      // regerror cuts the text to the buffer and ends it with a null byte, so a long reason is
      // shortened rather than overrunning.
      regerror(err, &q.patterns[compiled], reason, sizeof reason);
      g_message(_("Invalid regular expression \"%s\" for the procedure %s: %s"), pattern,
                procedural_db_query_inargs[compiled].name, reason);
      success = false;
      break;
    }
  }
  if (success) {
    q.names = g_ptr_array_new();
    procedural_db_foreach(query_name, &q);
    // The length is read first because g_ptr_array_free destroys the GPtrArray. With matches, its
    // block of pointers and the copied names live on as the return value; with none, the block
    // goes too.
    const guint n = q.names->len;
    c.set_int32(0, gint32(n));
    // No matches: a NULL array.
    c.take_pointer(1, g_ptr_array_free(q.names, n == 0 ? TRUE : FALSE));
  }
  for (int i = 0; i < compiled; i++) regfree(&q.patterns[i]);
  return success;
}
constexpr ProcDecl procedural_db_query_proc = {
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
    "1995-1996", procedural_db_query_inargs, procedural_db_query_outargs,
    procedural_db_query_invoker};

// ---- kesp_procedural_db_proc_info, _proc_arg, _proc_val

constexpr ProcArg procedural_db_proc_info_inargs[] = {
    arg::string("procedure", "The procedure name")};
constexpr ProcArg procedural_db_proc_info_outargs[] = {
    out::string("blurb", "A short blurb"),
    out::string("help", "Detailed procedure help"),
    out::string("author", "Author(s) of the procedure"),
    out::string("copyright", "The copyright"),
    out::string("date", "Copyright date"),
    out::int32("proc_type", "The procedure type: { INTERNAL (0), PLUGIN (1), EXTENSION (2) }"),
    out::int32("num_args", "The number of input arguments"),
    out::int32("num_values", "The number of return values")};
bool procedural_db_proc_info_invoker(ProcCall& c) {
  ProcedureRecord* rec = procedural_db_lookup(c.string(0));
  if (!rec) return false;
  c.set_string(0, rec->blurb);
  c.set_string(1, rec->help);
  c.set_string(2, rec->author);
  c.set_string(3, rec->copyright);
  c.set_string(4, rec->date);
  c.set_int32(5, rec->proc_type);
  c.set_int32(6, rec->num_args);
  c.set_int32(7, rec->num_values);
  return true;
}
constexpr ProcDecl procedural_db_proc_info_proc = {
    "kesp_procedural_db_proc_info",
    "Queries the procedural database for information on the specified procedure.",
    "This procedure returns information on the specified procedure. A short blurb, detailed help, "
    "author(s), copyright information, procedure type, number of input, and number of return "
    "values are returned. For specific information on each input argument and return value, use "
    "the 'kesp_procedural_db_query_proc_arg' and 'kesp_procedural_db_query_proc_val' procedures.",
    "1997", procedural_db_proc_info_inargs, procedural_db_proc_info_outargs,
    procedural_db_proc_info_invoker};

// A macro rather than a constant, because adjacent string literals are joined at compile time and
// the two declarations below append it to their own text.
#define KESP_PDB_TYPE_LIST                                                                      \
  "{ PDB_INT32 (0), PDB_INT16 (1), PDB_INT8 (2), PDB_FLOAT (3), PDB_STRING (4), PDB_INT32ARRAY " \
  "(5), PDB_INT16ARRAY (6), PDB_INT8ARRAY (7), PDB_FLOATARRAY (8), PDB_STRINGARRAY (9), "        \
  "PDB_COLOR (10), PDB_REGION (11), PDB_DISPLAY (12), PDB_IMAGE (13), PDB_LAYER (14), "          \
  "PDB_CHANNEL (15), PDB_DRAWABLE (16), PDB_SELECTION (17), PDB_BOUNDARY (18), PDB_PATH (19), "  \
  "PDB_PARASITE (20), PDB_STATUS (21) }"

// One declared argument (values = false) or return value of the named
// procedure's newest record, into the three values.
bool arg_details(ProcCall& c, bool values) {
  ProcedureRecord* rec = procedural_db_lookup(c.string(0));
  const gint32 num = c.int32(1);
  if (!rec) return false;
  const gint32 n = values ? rec->num_values : rec->num_args;
  const ProcedureArgDef* defs = values ? rec->values : rec->args;
  // Numbers count from 0: with three arguments 0 to 2 are valid and 3 fails. A null array is
  // refused even if the count is positive. All tests come before the first value is set, so a
  // failure gives no partial result.
  if (num < 0 || num >= n || !defs) return false;
  c.set_int32(0, defs[num].arg_type);
  c.set_string(1, defs[num].name);
  c.set_string(2, defs[num].description);
  return true;
}

constexpr ProcArg procedural_db_proc_arg_inargs[] = {
    arg::string("procedure", "The procedure name"), arg::int32("arg_num", "The argument number")};
constexpr ProcArg procedural_db_proc_arg_outargs[] = {
    out::int32("arg_type", "The type of argument " KESP_PDB_TYPE_LIST),
    out::string("arg_name", "The name of the argument"),
    out::string("arg_desc", "A description of the argument")};
bool procedural_db_proc_arg_invoker(ProcCall& c) { return arg_details(c, false); }
constexpr ProcDecl procedural_db_proc_arg_proc = {
    "kesp_procedural_db_proc_arg",
    "Queries the procedural database for information on the specified procedure's argument.",
    "This procedure returns information on the specified procedure's argument. The argument "
    "type, name, and a description are retrieved.",
    "1997", procedural_db_proc_arg_inargs, procedural_db_proc_arg_outargs,
    procedural_db_proc_arg_invoker};

constexpr ProcArg procedural_db_proc_val_inargs[] = {
    arg::string("procedure", "The procedure name"),
    arg::int32("val_num", "The return value number")};
constexpr ProcArg procedural_db_proc_val_outargs[] = {
    out::int32("val_type", "The type of return value " KESP_PDB_TYPE_LIST),
    out::string("val_name", "The name of the return value"),
    out::string("val_desc", "A description of the return value")};
bool procedural_db_proc_val_invoker(ProcCall& c) { return arg_details(c, true); }
constexpr ProcDecl procedural_db_proc_val_proc = {
    "kesp_procedural_db_proc_val",
    "Queries the procedural database for information on the specified procedure's return value.",
    "This procedure returns information on the specified procedure's return value. The return "
    "value type, name, and a description are retrieved.",
    "1997", procedural_db_proc_val_inargs, procedural_db_proc_val_outargs,
    procedural_db_proc_val_invoker};

// ---- the named data store: entries in the order of first storage, one per
// identifier, kept for the whole run.

struct PDBData {
  // Each entry owns its identifier and its data; both are copies made by the set procedure and
  // freed when the same identifier is stored again.
  char* identifier;
  gint32 bytes;
  guint8* data;
};

// Head of the list shared by the get, size and set procedures; null until the first set.
GList* data_list = nullptr;

// Linear search by exact, case-sensitive comparison. The result points to the live entry, which
// lets the set procedure replace its contents in place; null means the identifier was never
// stored.
PDBData* find_data(const char* identifier) {
  for (GList* l = data_list; l; l = l->next) {
    auto* d = static_cast<PDBData*>(l->data);
    if (strcmp(d->identifier, identifier) == 0) return d;
  }
  return nullptr;
}

constexpr ProcArg data_id_inargs[] = {
    arg::string_non_null("identifier", "The identifier associated with data")};

constexpr ProcArg procedural_db_get_data_outargs[] = {
    out::int32("bytes", "The number of bytes in the data"),
    out::int8array("data", "A byte array containing data")};
bool procedural_db_get_data_invoker(ProcCall& c) {
  PDBData* d = find_data(c.string(0));
  if (!d) return false;
  c.set_int32(0, d->bytes);
  // The caller gets a copy, so a later set may free the stored block without disturbing data
  // already handed out.
  c.set_bytes(1, d->data, gsize(d->bytes));
  return true;
}
constexpr ProcDecl procedural_db_get_data_proc = {
    "kesp_procedural_db_get_data", "Returns data associated with the specified identifier.",
    "This procedure returns any data which may have been associated with the specified "
    "identifier. The data is a variable length array of bytes. If no data has been associated "
    "with the identifier, an error is returned.",
    "1997", data_id_inargs, procedural_db_get_data_outargs, procedural_db_get_data_invoker};

constexpr ProcArg procedural_db_get_data_size_outargs[] = {
    out::int32("bytes", "The number of bytes in the data")};
bool procedural_db_get_data_size_invoker(ProcCall& c) {
  PDBData* d = find_data(c.string(0));
  if (!d) return false;
  c.set_int32(0, d->bytes);
  return true;
}
constexpr ProcDecl procedural_db_get_data_size_proc = {
    "kesp_procedural_db_get_data_size",
    "Returns size of data associated with the specified identifier.",
    "This procedure returns the size of any data which may have been associated with the "
    "specified identifier. If no data has been associated with the identifier, an error is "
    "returned.",
    "1998", data_id_inargs, procedural_db_get_data_size_outargs,
    procedural_db_get_data_size_invoker};

constexpr ProcArg procedural_db_set_data_inargs[] = {
    data_id_inargs[0], arg::int32("bytes", "The number of bytes in the data"),
    arg::int8array("data", "A byte array containing data")};
bool procedural_db_set_data_invoker(ProcCall& c) {
  // Zero or negative counts are refused, so storing nothing cannot serve to delete an entry: the
  // old data stays.
  const char* identifier = c.string(0);
  const gint32 bytes = c.int32(1);
  // Without data there is nothing to copy, whatever the count says.
  if (bytes <= 0 || !c.bytes(2)) return false;
  PDBData* d = find_data(identifier);
  if (d) {
    g_free(d->identifier);
    g_free(d->data);
  } else {
    d = g_new0(PDBData, 1);
    // The entry joins the list while its identifier is still null, which strcmp in find_data could
    // not take. Nothing may search the list until the fields below are filled.
    data_list = g_list_append(data_list, d);
  }
  d->identifier = g_strdup(identifier);
  d->bytes = bytes;
  // The count alone decides how much is read from the argument, so it must not exceed the array
  // the caller passed.
  d->data = static_cast<guint8*>(g_memdup2(c.bytes(2), gsize(bytes)));
  return true;
}
constexpr ProcDecl procedural_db_set_data_proc = {
    "kesp_procedural_db_set_data", "Associates the specified identifier with the supplied data.",
    "This procedure associates the supplied data with the provided identifier. The data may be "
    "subsequently retrieved by a call to 'procedural-db-get-data'.",
    "1997", procedural_db_set_data_inargs, {}, procedural_db_set_data_invoker};

}  // namespace

// The set is spelled out by hand: a new declaration above is not registered until it is named
// here.
void procedural_db_procedures_register() {
  proc_register_group<procedural_db_dump_proc, procedural_db_query_proc,
                      procedural_db_proc_info_proc, procedural_db_proc_arg_proc,
                      procedural_db_proc_val_proc, procedural_db_get_data_proc,
                      procedural_db_get_data_size_proc, procedural_db_set_data_proc>();
}
