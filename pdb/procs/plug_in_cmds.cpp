// The "Plug-in" group: progress of the current plug-in, temporary names and
// the list of installed plug-in procedures. Declared as in
// pdb/procs/proc_decl.h.
#include "pdb/procs/plug_in_cmds.h"

#include <string.h>

#include <vector>

#include "base/flags.h"
#include "pdb/plug_in.h"
#include "pdb/plug_in_def.h"
#include "pdb/plug_in_menus.h"
#include "pdb/procs/proc_decl.h"

namespace {

// Goes up by one for each name temp_PDB_name_invoker hands out. Nothing here sets it back, so a
// number is not reused when its temporary procedure goes away.
int temp_name_counter = 0;

// Progress calls count only from a running plug-in.
PlugIn* calling_plug_in() { return current_plug_in && current_plug_in->open ? current_plug_in : nullptr; }

// Returns a pointer into path, not a copy: "<Image>/Filters/Blur" gives "Blur", and a path without
// a slash comes back whole. path must not be NULL, since strrchr reads it.
const char* last_component(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

constexpr ProcArg progress_init_inargs[] = {
    arg::string("message", "Message to use in the progress dialog"),
    arg::int32("qdisplay", "QDisplay to update progressbar in, or -1 for a seperate window")};
// Without a running plug-in the body returns false, which proc_invoke turns into
// PDB_EXECUTION_ERROR. With one, but with no_interface set, the progress call is skipped and the
// procedure still succeeds.
bool progress_init_invoker(ProcCall& c) {
  PlugIn* plug_in = calling_plug_in();
  if (plug_in && !no_interface) plug_in_progress_init(plug_in, c.string(0), c.int32(1));
  return plug_in != nullptr;
}
constexpr ProcDecl progress_init_proc = {
    "kesp_progress_init", "Initializes the progress bar for the current plug-in.",
    "Initializes the progress bar for the current plug-in. It is only valid to call this "
    "procedure from a plug-in.",
    "1995-1996", progress_init_inargs, {}, progress_init_invoker};

constexpr ProcArg progress_update_inargs[] = {
    arg::real("percentage", "Percentage of progress completed")};
// Follows the same success rule as progress_init_invoker. The percentage is known to be finite by
// now, but it has no range check and is passed on as given.
bool progress_update_invoker(ProcCall& c) {
  PlugIn* plug_in = calling_plug_in();
  if (plug_in && !no_interface) plug_in_progress_update(plug_in, c.real(0));
  return plug_in != nullptr;
}
constexpr ProcDecl progress_update_proc = {
    "kesp_progress_update", "Updates the progress bar for the current plug-in.",
    "Updates the progress bar for the current plug-in. It is only valid to call this procedure "
    "from a plug-in.",
    "1995-1996", progress_update_inargs, {}, progress_update_invoker};

constexpr ProcArg temp_PDB_name_outargs[] = {
    out::string("temp_name", "A unique temporary name for a temporary PDB entry")};
bool temp_PDB_name_invoker(ProcCall& c) {
  // The first call yields temp_plugin_number_0, the next temp_plugin_number_1. The string is
  // freshly allocated and take_pointer hands it over without a copy, so it must not be freed here.
  c.take_pointer(0, g_strdup_printf("temp_plugin_number_%d", temp_name_counter++));
  return true;
}
constexpr ProcDecl temp_PDB_name_proc = {
    "kesp_temp_PDB_name", "Generates a unique temporary PDB name.",
    "This procedure generates a temporary PDB entry name that is guaranteed to be unique. It is "
    "many used by the interactive popup dialogs to generate a PDB entry name.",
    "1998", {}, temp_PDB_name_outargs, temp_PDB_name_invoker};

constexpr ProcArg plugins_query_inargs[] = {
    arg::string("search_string", "If not an empty string then use this as a search pattern")};
// The same count stands before each of the six arrays because an array is counted by the INT32
// just before it. The invoker fills the slots by position, so the order here and there must agree.
constexpr ProcArg plugins_query_outargs[] = {
    out::int32("num_plugins", "The number of plugins"),
    out::stringarray("menu_path", "The menu path of the plugin"),
    out::int32("num_plugins", "The number of plugins"),
    out::stringarray("plugin_accelerator",
                     "String representing keyboard accelerator (could be empty string)"),
    out::int32("num_plugins", "The number of plugins"),
    out::stringarray("plugin_location", "Location of the plugin program"),
    out::int32("num_plugins", "The number of plugins"),
    out::stringarray("plugin_image_type", "Type of image that this plugin will work on"),
    out::int32("num_plugins", "The number of plugins"),
    out::int32array("plugin_install_time", "Time that the plugin was installed"),
    out::int32("num_plugins", "The number of plugins"),
    out::stringarray("plugin_real_name", "The internal name of the plugin")};
bool plugins_query_invoker(ProcCall& c) {
  const char* search = c.string(0);
  regex_t preg;
  memset(&preg, 0, sizeof preg);
  // A NULL and an empty search string both list everything; preg is then neither matched against
  // nor freed.
  bool use_pattern = search && *search;
  // A pattern that does not compile lists nothing: the caller asked for a
  // selection the editor cannot make.
  if (use_pattern && regcomp(&preg, search, REG_ICASE | REG_NOSUB) != 0) return false;

  std::vector<const PlugInProcDef*> listed;
  for (GSList* l = proc_defs; l; l = l->next) {
    auto* def = static_cast<const PlugInProcDef*>(l->data);
    // This test must come before last_component, which cannot take a NULL menu path.
    if (!def->prog || !def->menu_path) continue;
    // Matches the menu entry's own name, not its submenus: for "<Image>/Filters/Blur" the search
    // "blur" matches, as case is ignored, but "filters" does not.
    if (!use_pattern || plugins_query_match(&preg, last_component(def->menu_path)) == 0)
      listed.push_back(def);
  }
  if (use_pattern) regfree(&preg);

  // When nothing is listed, n is 0 and g_new0 returns NULL for each array; the call still
  // succeeds, with counts of 0.
  const int n = int(listed.size());
  char** menu_paths = g_new0(char*, n);
  char** accelerators = g_new0(char*, n);
  char** programs = g_new0(char*, n);
  char** image_types = g_new0(char*, n);
  gint32* times = g_new0(gint32, n);
  char** names = g_new0(char*, n);
  // The strings are duplicated because the caller frees the results while the definitions stay in
  // proc_defs. A NULL accelerator stays NULL through g_strdup.
  for (int i = 0; i < n; i++) {
    const PlugInProcDef* def = listed[size_t(i)];
    menu_paths[i] = g_strdup(def->menu_path);
    accelerators[i] = g_strdup(def->accelerator);
    programs[i] = g_strdup(def->prog);
    image_types[i] = g_strdup(def->image_types);
    times[i] = gint32(def->mtime);
    names[i] = g_strdup(def->db_info.name);
  }
  gpointer arrays[] = {menu_paths, accelerators, programs, image_types, times, names};
  // Array k goes to value 2k + 1 with its count at 2k, so the times (k = 4) land in value 9 and
  // their count in value 8.
  for (int k = 0; k < 6; k++) {
    c.set_int32(2 * k, n);
    c.take_pointer(2 * k + 1, arrays[k]);
  }
  return true;
}
constexpr ProcDecl plugins_query_proc = {
    "kesp_plugins_query", "Queries the plugin database for its contents.",
    "This procedure queries the contents of the plugin database.", "1998", plugins_query_inargs,
    plugins_query_outargs, plugins_query_invoker};

}  // namespace

// Asks regexec for no match positions, which fits a pattern compiled with REG_NOSUB.
int plugins_query_match(regex_t* preg, const char* text) {
  return regexec(preg, text, 0, nullptr, 0);
}

void plug_in_procedures_register() {
  proc_register_group<progress_init_proc, progress_update_proc, temp_PDB_name_proc,
                      plugins_query_proc>();
}
