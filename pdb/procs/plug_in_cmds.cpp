// The "Plug-in" group: progress of the current plug-in, temporary names and
// the list of installed plug-in procedures.
#include "pdb/procs/plug_in_cmds.h"

#include <string.h>

#include <vector>

#include "base/flags.h"
#include "pdb/plug_in.h"
#include "pdb/plug_in_def.h"
#include "pdb/plug_in_menus.h"
#include "pdb/procs/procedure_record.h"

namespace {

const char* const author_text = "KESP developers";
const char* const copyright_text = "KESP developers";

int temp_name_counter = 0;

ProcedureArgDef progress_init_args[] = {
    {PDB_STRING, "message", "Message to use in the progress dialog"},
    {PDB_INT32, "qdisplay", "QDisplay to update progressbar in, or -1 for a seperate window"}};

constinit ProcedureRecord progress_init_proc = internal_procedure(
    "kesp_progress_init",
    "Initializes the progress bar for the current plug-in.",
    "Initializes the progress bar for the current plug-in. It is only valid to call this "
    "procedure from a plug-in.",
    author_text,
    copyright_text,
    "1995-1996",
    progress_init_args,
    {},
    kesp_progress_init_marshal);

ProcedureArgDef progress_update_args[] = {
    {PDB_FLOAT, "percentage", "Percentage of progress completed"}};

constinit ProcedureRecord progress_update_proc = internal_procedure(
    "kesp_progress_update",
    "Updates the progress bar for the current plug-in.",
    "Updates the progress bar for the current plug-in. It is only valid to call this procedure "
    "from a plug-in.",
    author_text,
    copyright_text,
    "1995-1996",
    progress_update_args,
    {},
    kesp_progress_update_marshal);

ProcedureArgDef temp_name_values[] = {
    {PDB_STRING, "temp_name", "A unique temporary name for a temporary PDB entry"}};

constinit ProcedureRecord temp_name_proc = internal_procedure(
    "kesp_temp_PDB_name",
    "Generates a unique temporary PDB name.",
    "This procedure generates a temporary PDB entry name that is guaranteed to be unique. It is "
    "many used by the interactive popup dialogs to generate a PDB entry name.",
    author_text,
    copyright_text,
    "1998",
    {},
    temp_name_values,
    kesp_temp_PDB_name_marshal);

ProcedureArgDef plugins_query_args[] = {
    {PDB_STRING, "search_string", "If not an empty string then use this as a search pattern"}};

ProcedureArgDef plugins_query_values[] = {
    {PDB_INT32, "num_plugins", "The number of plugins"},
    {PDB_STRINGARRAY, "menu_path", "The menu path of the plugin"},
    {PDB_INT32, "num_plugins", "The number of plugins"},
    {PDB_STRINGARRAY, "plugin_accelerator",
     "String representing keyboard accelerator (could be empty string)"},
    {PDB_INT32, "num_plugins", "The number of plugins"},
    {PDB_STRINGARRAY, "plugin_location", "Location of the plugin program"},
    {PDB_INT32, "num_plugins", "The number of plugins"},
    {PDB_STRINGARRAY, "plugin_image_type", "Type of image that this plugin will work on"},
    {PDB_INT32, "num_plugins", "The number of plugins"},
    {PDB_INT32ARRAY, "plugin_install_time", "Time that the plugin was installed"},
    {PDB_INT32, "num_plugins", "The number of plugins"},
    {PDB_STRINGARRAY, "plugin_real_name", "The internal name of the plugin"}};

constinit ProcedureRecord plugins_query_proc = internal_procedure(
    "kesp_plugins_query",
    "Queries the plugin database for its contents.",
    "This procedure queries the contents of the plugin database.",
    author_text,
    copyright_text,
    "1998",
    plugins_query_args,
    plugins_query_values,
    kesp_plugins_query_marshal);

// Progress calls count only from a running plug-in.
PlugIn* calling_plug_in() { return current_plug_in && current_plug_in->open ? current_plug_in : nullptr; }

const char* last_component(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

}  // namespace

Argument* kesp_progress_init_marshal(Argument* args) {
  PlugIn* plug_in = calling_plug_in();
  if (plug_in && !no_interface)
    plug_in_progress_init(plug_in, static_cast<const char*>(args[0].value.pdb_pointer),
                          args[1].value.pdb_int);
  return procedural_db_return_args(&progress_init_proc, plug_in != nullptr);
}

Argument* kesp_progress_update_marshal(Argument* args) {
  PlugIn* plug_in = calling_plug_in();
  if (plug_in && !no_interface) plug_in_progress_update(plug_in, args[0].value.pdb_float);
  return procedural_db_return_args(&progress_update_proc, plug_in != nullptr);
}

Argument* kesp_temp_PDB_name_marshal(Argument*) {
  Argument* r = procedural_db_return_args(&temp_name_proc, TRUE);
  r[1].value.pdb_pointer = g_strdup_printf("temp_plugin_number_%d", temp_name_counter++);
  return r;
}

int plugins_query_match(regex_t* preg, const char* text) {
  return regexec(preg, text, 0, nullptr, 0);
}

Argument* kesp_plugins_query_marshal(Argument* args) {
  const char* search = static_cast<const char*>(args[0].value.pdb_pointer);
  regex_t preg;
  memset(&preg, 0, sizeof preg);
  bool use_pattern = search && *search;
  // A pattern that does not compile lists nothing: the caller asked for a
  // selection the editor cannot make.
  if (use_pattern && regcomp(&preg, search, REG_ICASE | REG_NOSUB) != 0)
    return procedural_db_return_args(&plugins_query_proc, FALSE);

  std::vector<const PlugInProcDef*> listed;
  for (GSList* l = proc_defs; l; l = l->next) {
    auto* def = static_cast<const PlugInProcDef*>(l->data);
    if (!def->prog || !def->menu_path) continue;
    if (!use_pattern || plugins_query_match(&preg, last_component(def->menu_path)) == 0)
      listed.push_back(def);
  }
  if (use_pattern) regfree(&preg);

  const int n = int(listed.size());
  char** menu_paths = g_new0(char*, n);
  char** accelerators = g_new0(char*, n);
  char** programs = g_new0(char*, n);
  char** image_types = g_new0(char*, n);
  gint32* times = g_new0(gint32, n);
  char** names = g_new0(char*, n);
  for (int i = 0; i < n; i++) {
    const PlugInProcDef* def = listed[size_t(i)];
    menu_paths[i] = g_strdup(def->menu_path);
    accelerators[i] = g_strdup(def->accelerator);
    programs[i] = g_strdup(def->prog);
    image_types[i] = g_strdup(def->image_types);
    times[i] = gint32(def->mtime);
    names[i] = g_strdup(def->db_info.name);
  }

  Argument* r = procedural_db_return_args(&plugins_query_proc, TRUE);
  gpointer arrays[] = {menu_paths, accelerators, programs, image_types, times, names};
  for (int k = 0; k < 6; k++) {
    r[1 + 2 * k].value.pdb_int = n;
    r[2 + 2 * k].value.pdb_pointer = arrays[k];
  }
  return r;
}

void plug_in_procedures_register() {
  procedural_db_register(&progress_init_proc);
  procedural_db_register(&progress_update_proc);
  procedural_db_register(&temp_name_proc);
  procedural_db_register(&plugins_query_proc);
}
