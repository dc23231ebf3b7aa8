// A test plug-in that paints through the tool procedures:
//   plug_in_test_paintbrush (run_mode, image, drawable, count): strokes the
//     drawable once with "kesp_paintbrush" through count points of the
//     benchmark's figure (bench/support/stroke_points.h); returns the stroke's
//     status.
#include <string>
#include <vector>

#include "bench/support/stroke_points.h"
#include "libs/kesp116/kesp116.h"

namespace {

// Static storage, because run only hands out a pointer to this array and the values are read after
// it has returned.
PlugInParam values[2];

void query() {
  static PlugInParamDef args[] = {{PDB_INT32, (gchar*)"run_mode", (gchar*)""},
                                  {PDB_IMAGE, (gchar*)"image", (gchar*)""},
                                  {PDB_DRAWABLE, (gchar*)"drawable", (gchar*)""},
                                  {PDB_INT32, (gchar*)"count", (gchar*)""}};
  static PlugInParamDef vals[] = {{PDB_INT32, (gchar*)"stroke_status", (gchar*)""}};
  kesp_install_procedure("plug_in_test_paintbrush", "Strokes with the paintbrush procedure",
                         "Test", "kesp", "kesp", "2026", nullptr, nullptr, PLUGIN, 4, 1, args,
                         vals);
}

void run(char* name, int nparams, PlugInParam* params, int* nreturn, PlugInParam** ret) {
  values[0].type = PDB_STATUS;
  values[0].data.d_status = PDB_SUCCESS;
  *nreturn = 1;
  *ret = values;
  // A wrong name or too few arguments leaves *nreturn at 1, so the caller gets the error status
  // alone and values[1] is not sent.
  if (std::string(name ? name : "") != "plug_in_test_paintbrush" || nparams < 4) {
    values[0].data.d_status = PDB_CALLING_ERROR;
    return;
  }
  // This vector must stay alive and unresized until the call below has returned, since p[3] points
  // straight into its storage.
  std::vector<double> points = benchsupport::stroke_points(params[3].data.d_int32);
  PlugInParam p[6];
  p[0].type = PDB_DRAWABLE;
  p[0].data.d_drawable = params[2].data.d_drawable;
  p[1].type = PDB_FLOAT;
  p[1].data.d_float = 0;
  p[2].type = PDB_INT32;
  // The length counts doubles, not points, and comes from the vector itself, so it matches the
  // array that follows.
  p[2].data.d_int32 = int(points.size());
  p[3].type = PDB_FLOATARRAY;
  p[3].data.d_floatarray = points.data();
  p[4].type = PDB_INT32;
  p[4].data.d_int32 = 0;
  p[5].type = PDB_FLOAT;
  p[5].data.d_float = 0;
  int n = 0;
  PlugInParam* r = kesp_run_procedure2("kesp_paintbrush", &n, 6, p);
  values[1].type = PDB_INT32;
  // A failed stroke is reported here while values[0] stays PDB_SUCCESS, which lets the caller tell
  // it from a failed plug-in call. The status has to be read before r is freed.
  values[1].data.d_int32 = kesp_return_status(r, n);
  kesp_free_return_values(r, n);
  *nreturn = 2;
}

}  // namespace

int main(int argc, char** argv) {
  PLUG_IN_INFO info = {nullptr, nullptr, query, run};
  kesp_set_plug_in_info(&info);
  return kesp_plug_in_main(argc, argv);
}
