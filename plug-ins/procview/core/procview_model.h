// The procedure-database browser's logic without the toolkit: the query
// patterns of a search, the sorted place of a listed name, the names shown,
// the rows of the details table, and the browser record's declaration of
// the procedure shown. The window code (procview_utils) calls these; tests
// call them alone.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

#include "pdb/wire/wire_messages.h"

typedef struct _GtkWidget GtkWidget;

using ProcBrowserApplyCallback = void (*)(const char* selected_name, const char* display_name,
                                          const char* blurb, const char* help, const char* author,
                                          const char* copyright, const char* date, int proc_type,
                                          int num_args, int num_values, const PlugInParamDef* args,
                                          const PlugInParamDef* values);

// One per window, allocated by kesp_proc_view and never freed. The strings
// and the two arrays (with each definition's name and description) are
// owned; all but the callback are null or 0 until a procedure is shown.
struct ProcBrowserWindow {
  GtkWidget* dialog;
  GtkWidget* search_entry;
  GtkWidget* name_button;
  GtkWidget* blurb_button;
  GtkWidget* details_pane;
  GtkWidget* details_table;
  GtkWidget* proc_list;
  GtkWidget* list_scroller;
  char* selected_name;
  char* display_name;
  char *blurb, *help, *author, *copyright, *date;
  gint32 proc_type;
  gint32 num_args, num_values;
  PlugInParamDef* args;
  PlugInParamDef* values;
  ProcBrowserApplyCallback apply_callback;
};

// The plug-in library's kesp_procedural_db_proc_info, or a test's.
using ProcInfoFunction = gboolean (*)(const char* name, char** blurb, char** help, char** author,
                                      char** copyright, char** date, int* proc_type, int* nparams,
                                      int* nreturn_vals, PlugInParamDef** params,
                                      PlugInParamDef** return_vals);

// Makes the record hold the declaration of the named procedure: fresh
// names, the previous declaration released, then proc_info asked. What the
// call does not fill stays null or 0 (a procedure gone since the search
// shows empty fields, never freed ones).
void procview_record_show(ProcBrowserWindow* record, const char* name, ProcInfoFunction proc_info);
// Releases everything the record owns and clears it (the callback stays).
void procview_record_clear(ProcBrowserWindow* record);

enum class ProcviewSearch { all, by_name, by_blurb };
// The seven patterns (name, blurb, help, author, copyright, date, type) of a
// search for the text. By name, "_" and "-" each become "[-_]"; the rest of
// the text is a regular expression as it is.
std::vector<std::string> procview_query_patterns(ProcviewSearch kind, const char* text);
// The name with every "_" written as "-".
std::string procview_display_name(const char* name);
// The row a returned name goes to among the names already listed (in byte
// order): the first that is not less than it, else the end. The names are
// the caller's copy of the rows' names, so the scan does not walk the
// toolkit's row list once per row.
int procview_insert_position(const std::vector<const char*>& rows, const char* name);
// The parameter type name of a type number; "UNKNOWN?" outside 0 to 22.
const char* procview_type_name(int type);

// The rows of the details table, top down.
enum class ProcviewRow { name, blurb, separator, in, out, help, author, date, copyright };
struct ProcviewDetailRow {
  ProcviewRow kind;
  int index;  // the argument's or return value's number, else 0
};
std::vector<ProcviewDetailRow> procview_detail_rows(int num_args, int num_values, const char* help);
// The rows the details table is made with (at least as many as it fills).
inline int procview_table_rows(int num_args, int num_values) { return num_args + num_values + 10; }
