/*
 * Prepares what a procedure browser sends and shows, and manages the memory of the declaration it
 * displays. A search text becomes seven query patterns, the returned names are placed one by one
 * in sorted order, and the chosen procedure is loaded into the record, whose counts and help text
 * then decide the rows of the details table. The record owns its strings and arrays, so loading or
 * clearing it frees the previous ones.
 */
#include "plug-ins/procview/core/procview_model.h"

#include <string.h>

#include "libs/kesp116/kesp116.h"

namespace {

void release_declaration(ProcBrowserWindow* r) {
  for (char** s : {&r->blurb, &r->help, &r->author, &r->copyright, &r->date}) {
    g_free(*s);
    *s = nullptr;
  }
  // The arrays are freed with their counts, so the counts may be zeroed only afterwards.
  kesp_free_param_defs(r->args, r->num_args);
  kesp_free_param_defs(r->values, r->num_values);
  r->args = r->values = nullptr;
  r->num_args = r->num_values = 0;
  r->proc_type = 0;
}

}  // namespace

// The name must not be the record's own selected_name or display_name, as both are freed before it
// is copied.
void procview_record_show(ProcBrowserWindow* r, const char* name, ProcInfoFunction proc_info) {
  g_free(r->selected_name);
  g_free(r->display_name);
  r->selected_name = g_strdup(name);
  r->display_name = g_strdup(procview_display_name(name).c_str());
  release_declaration(r);
  int type = 0, nargs = 0, nvalues = 0;
  proc_info(name, &r->blurb, &r->help, &r->author, &r->copyright, &r->date, &type, &nargs, &nvalues,
            &r->args, &r->values);
  r->proc_type = type;
  // Counts without their arrays would be read past.
  r->num_args = r->args ? MAX(nargs, 0) : 0;
  r->num_values = r->values ? MAX(nvalues, 0) : 0;
}

void procview_record_clear(ProcBrowserWindow* r) {
  release_declaration(r);
  g_free(r->selected_name);
  g_free(r->display_name);
  r->selected_name = r->display_name = nullptr;
}

std::vector<std::string> procview_query_patterns(ProcviewSearch kind, const char* text) {
  // A pattern left at ".*" matches anything, so a search of kind all ignores the text.
  std::vector<std::string> p(7, ".*");
  if (!text) text = "";
  if (kind == ProcviewSearch::by_name) {
    std::string name;
    for (const char* c = text; *c; c++) {
      // Either spelling finds the procedure: "a_b" and "a-b" both become "a[-_]b".
      if (*c == '_' || *c == '-')
        name += "[-_]";
      else
        name += *c;
    }
    p[0] = name;
  } else if (kind == ProcviewSearch::by_blurb) {
    p[1] = text;
  }
  return p;
}

std::string procview_display_name(const char* name) {
  std::string s = name ? name : "";
  for (char& c : s)
    if (c == '_') c = '-';
  return s;
}

int procview_insert_position(const std::vector<const char*>& rows, const char* name) {
  int row = 0;
  for (const char* there : rows) {
    // An equal name also stops the scan, so a duplicate goes before the one already listed.
    if (strcmp(there, name) >= 0) return row;
    row++;
  }
  return row;
}

const char* procview_type_name(int type) {
  static const char* const names[] = {
      "INT32",      "INT16",     "INT8",       "FLOAT",       "STRING",   "INT32ARRAY",
      "INT16ARRAY", "INT8ARRAY", "FLOATARRAY", "STRINGARRAY", "COLOR",    "REGION",
      "DISPLAY",    "IMAGE",     "LAYER",      "CHANNEL",     "DRAWABLE", "SELECTION",
      "BOUNDARY",   "PATH",      "PARASITE",   "STATUS",      "END"};
  return type >= 0 && type < int(G_N_ELEMENTS(names)) ? names[type] : "UNKNOWN?";
}

std::vector<ProcviewDetailRow> procview_detail_rows(int num_args, int num_values,
                                                    const char* help) {
  std::vector<ProcviewDetailRow> rows = {
      {ProcviewRow::name, 0}, {ProcviewRow::blurb, 0}, {ProcviewRow::separator, 0}};
  for (int i = 0; i < num_args; i++) rows.push_back({ProcviewRow::in, i});
  // Two arguments, one return value and a help text give 3 + 2 + 1 + 1 + 1 + 2 + 3 = 13 rows, just
  // what procview_table_rows allows with its 10 extra. A row kind added here needs that number
  // raised.
  if (num_args > 0 && num_values > 0) rows.push_back({ProcviewRow::separator, 0});
  for (int i = 0; i < num_values; i++) rows.push_back({ProcviewRow::out, i});
  if (num_args > 0 || num_values > 0) rows.push_back({ProcviewRow::separator, 0});
  if (help && strlen(help) > 1) {
    rows.push_back({ProcviewRow::help, 0});
    rows.push_back({ProcviewRow::separator, 0});
  }
  for (ProcviewRow k : {ProcviewRow::author, ProcviewRow::date, ProcviewRow::copyright})
    rows.push_back({k, 0});
  return rows;
}
