// The plug-in side of the procedure-browser benchmark: installs the given
// number of temporary procedures (which live while it runs), then times,
// inside the plug-in, either the bare seven-pattern query of the database
// or procview's whole window with its full search over the same database.
#include <gtk/gtk.h>
#include <string.h>

#include <string>

#include "libs/kesp116/kesp116.h"
#include "plug-ins/procview/procview_utils.h"

namespace {

PlugInParam values[3];

void serve_temp(char*, int, PlugInParam*, int* nreturn_vals, PlugInParam** return_vals) {
  values[0].type = PDB_STATUS;
  values[0].data.d_status = PDB_SUCCESS;
  *nreturn_vals = 1;
  *return_vals = values;
}

void query() {
  static const PlugInParamDef args[] = {
      {PDB_INT32, const_cast<gchar*>("run_mode"),
       const_cast<gchar*>("Interactive, non-interactive")},
      {PDB_INT32, const_cast<gchar*>("what"), const_cast<gchar*>("0 the bare query, 1 procview")},
      {PDB_INT32, const_cast<gchar*>("temporary"), const_cast<gchar*>("Temporary procedures")}};
  static const PlugInParamDef returns[] = {
      {PDB_FLOAT, const_cast<gchar*>("seconds"), const_cast<gchar*>("Time of the search")},
      {PDB_INT32, const_cast<gchar*>("found"), const_cast<gchar*>("Procedures found")}};
  kesp_install_procedure("bench_procview_search", "Times procview's search", "", "bench", "bench",
                         "2026", nullptr, nullptr, 1, 3, 2, args, returns);
}

// The bare query: the number of procedures it lists.
int count_all() {
  int found = 0;
  char** names = nullptr;
  kesp_procedural_db_query(".*", ".*", ".*", ".*", ".*", ".*", ".*", &found, &names);
  for (int i = 0; i < found; i++) g_free(names[i]);
  g_free(names);
  return found;
}

void apply_nothing(const char*, const char*, const char*, const char*, const char*, const char*,
                   const char*, int, int, int, const PlugInParamDef*, const PlugInParamDef*) {}

void run(char*, int nparams, PlugInParam* params, int* nreturn_vals, PlugInParam** return_vals) {
  *nreturn_vals = 3;
  *return_vals = values;
  values[0].type = PDB_STATUS;
  values[0].data.d_status = PDB_CALLING_ERROR;
  values[1].type = PDB_FLOAT;
  values[1].data.d_float = 0;
  values[2].type = PDB_INT32;
  values[2].data.d_int32 = 0;
  if (nparams != 3) return;
  const bool window = params[1].data.d_int32 == 1;
  if (window && !gtk_init_check(nullptr, nullptr)) return;
  static const PlugInParamDef arg = {PDB_INT32, const_cast<gchar*>("run_mode"),
                                     const_cast<gchar*>("Run mode")};
  for (int i = 0; i < params[2].data.d_int32; i++) {
    // Names in no order, as a program would make them.
    const std::string name = "bench_temp_" + std::to_string((i * 7919) % 100003);
    kesp_install_temp_proc(name.c_str(), "A temporary procedure of the benchmark", "", "bench",
                           "bench", "2026", nullptr, nullptr, 3, 1, 0, &arg, nullptr, serve_temp);
  }
  const gint64 start = g_get_monotonic_time();
  int found = 0;
  if (window) {
    gtk_widget_destroy(kesp_proc_view(apply_nothing));
  } else {
    found = count_all();
  }
  values[1].data.d_float = double(g_get_monotonic_time() - start) / 1e6;
  if (window) found = count_all();
  values[2].data.d_int32 = found;
  values[0].data.d_status = PDB_SUCCESS;
}

PLUG_IN_INFO plug_in_info = {nullptr, nullptr, query, run};

}  // namespace

int main(int argc, char** argv) {
  kesp_set_plug_in_info(&plug_in_info);
  return kesp_plug_in_main(argc, argv);
}
