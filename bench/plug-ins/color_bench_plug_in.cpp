// The plug-in side of the colour-procedure benchmark: "plug_in_bench_color"
// runs the editor's "kesp_invert" (what 0) or "kesp_levels" (what 1) on the
// drawable it is given, through the procedure database over the pipes, and
// answers with that call's status.
#include "libs/kesp116/kesp116.h"

namespace {

PlugInParam values[1];

void query() {
  static const PlugInParamDef args[] = {
      {PDB_INT32, const_cast<gchar*>("run_mode"), const_cast<gchar*>("Interactive, non-interactive")},
      {PDB_IMAGE, const_cast<gchar*>("image"), const_cast<gchar*>("Input image")},
      {PDB_DRAWABLE, const_cast<gchar*>("drawable"), const_cast<gchar*>("Input drawable")},
      {PDB_INT32, const_cast<gchar*>("what"), const_cast<gchar*>("0 invert, 1 levels")}};
  kesp_install_procedure("plug_in_bench_color", "Runs a colour procedure", "Benchmark", "kesp",
                         "kesp", "2026", nullptr, "RGB*, GRAY*", PLUGIN, 4, 0,
                         const_cast<PlugInParamDef*>(args), nullptr);
}

void run(char*, int nparams, PlugInParam* params, int* nreturn, PlugInParam** ret) {
  int n = 0;
  PlugInParam* r = nullptr;
  if (nparams == 4 && params[3].data.d_int32 == 0)
    r = kesp_run_procedure("kesp_invert", &n, PDB_DRAWABLE, params[2].data.d_drawable, PDB_END);
  else if (nparams == 4)
    r = kesp_run_procedure("kesp_levels", &n, PDB_DRAWABLE, params[2].data.d_drawable, PDB_INT32, 0,
                           PDB_INT32, 10, PDB_INT32, 240, PDB_FLOAT, 1.2, PDB_INT32, 5,
                           PDB_INT32, 250, PDB_END);
  values[0].type = PDB_STATUS;
  values[0].data.d_status = kesp_return_status(r, n);
  kesp_free_return_values(r, n);
  *nreturn = 1;
  *ret = values;
}

}  // namespace

int main(int argc, char** argv) {
  PLUG_IN_INFO info = {nullptr, nullptr, query, run};
  kesp_set_plug_in_info(&info);
  return kesp_plug_in_main(argc, argv);
}
