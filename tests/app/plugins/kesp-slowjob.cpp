// A plug-in program for the progress test of the whole editor: installs
// plug_in_slow_job (<Image>/Filters/Test/Slow job, "RGB*", run mode, image,
// drawable), which writes its process ID into the file KESP_SLOWJOB_PID
// names, starts its progress and reports it every 20 ms for a minute.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "libs/kesp116/kesp116.h"

namespace {

#define S(x) const_cast<gchar*>(x)

PlugInParam values[1];

void query() {
  static PlugInParamDef args[] = {{PDB_INT32, S("run_mode"), S("")},
                                  {PDB_IMAGE, S("image"), S("")},
                                  {PDB_DRAWABLE, S("drawable"), S("")}};
  kesp_install_procedure("plug_in_slow_job", "Slow job", "Reports progress for a minute", "kesp",
                         "kesp", "2026", "<Image>/Filters/Test/Slow job", "RGB*", PLUGIN, 3, 0,
                         args, nullptr);
}

void run(char*, int, PlugInParam*, int* nreturn, PlugInParam** ret) {
  if (const char* path = getenv("KESP_SLOWJOB_PID")) {
    if (FILE* f = fopen(path, "w")) {
      fprintf(f, "%d\n", int(getpid()));
      fclose(f);
    }
  }
  kesp_progress_init("Slow job");
  for (int i = 0; i < 3000; i++) {
    kesp_progress_update((i % 100) / 100.0);
    usleep(20000);
  }
  values[0].type = PDB_STATUS;
  values[0].data.d_status = PDB_SUCCESS;
  *nreturn = 1;
  *ret = values;
}

}  // namespace

int main(int argc, char** argv) {
  PLUG_IN_INFO info = {nullptr, nullptr, query, run};
  kesp_set_plug_in_info(&info);
  return kesp_plug_in_main(argc, argv);
}
