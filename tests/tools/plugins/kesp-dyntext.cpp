// A test plug-in standing for the dynamic-text program: its procedure
// plug_in_dynamic_text (run_mode, image, drawable) writes its three
// arguments, one line, to the file named by KESP_DYNTEXT_LOG.
#include <stdio.h>
#include <stdlib.h>

#include "libs/kesp116/kesp116.h"

namespace {

PlugInParam values[1];

void query() {
  static PlugInParamDef args[] = {{PDB_INT32, (gchar*)"run_mode", (gchar*)""},
                                  {PDB_IMAGE, (gchar*)"image", (gchar*)""},
                                  {PDB_DRAWABLE, (gchar*)"drawable", (gchar*)""}};
  kesp_install_procedure("plug_in_dynamic_text", "Writes its arguments", "Test", "kesp", "kesp",
                         "2026", nullptr, nullptr, PLUGIN, 3, 0, args, nullptr);
}

void run(char*, int nparams, PlugInParam* params, int* nreturn, PlugInParam** ret) {
  values[0].type = PDB_STATUS;
  values[0].data.d_status = PDB_SUCCESS;
  *nreturn = 1;
  *ret = values;
  const char* log = getenv("KESP_DYNTEXT_LOG");
  if (!log || nparams < 3) return;
  if (FILE* f = fopen(log, "w")) {
    fprintf(f, "%d %d %d\n", int(params[0].data.d_int32), int(params[1].data.d_image),
            int(params[2].data.d_drawable));
    fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  PLUG_IN_INFO info = {nullptr, nullptr, query, run};
  kesp_set_plug_in_info(&info);
  return kesp_plug_in_main(argc, argv);
}
