// A test plug-in that drives the edit, floating-selection and undo
// procedures:
//   plug_in_test_floats (run_mode, image, drawable, count): copies the
//     drawable, then pastes and anchors count floating selections on it;
//     returns how many were anchored.
//   plug_in_test_undo_groups (run_mode, image, how): opens two undo groups on
//     the image; how 0 returns without closing them, 1 dies without
//     answering, 2 closes both and returns.
#include <unistd.h>

#include <string>

#include "libs/kesp116/kesp116.h"
#include "libs/kesp116/kesp116_edit.h"

namespace {

PlugInParam values[2];

void query() {
  static PlugInParamDef float_args[] = {{PDB_INT32, (gchar*)"run_mode", (gchar*)""},
                                        {PDB_IMAGE, (gchar*)"image", (gchar*)""},
                                        {PDB_DRAWABLE, (gchar*)"drawable", (gchar*)""},
                                        {PDB_INT32, (gchar*)"count", (gchar*)""}};
  static PlugInParamDef int_val[] = {{PDB_INT32, (gchar*)"anchored", (gchar*)""}};
  kesp_install_procedure("plug_in_test_floats", "Pastes and anchors floating selections", "Test",
                         "kesp", "kesp", "2026", nullptr, nullptr, PLUGIN, 4, 1, float_args,
                         int_val);
  static PlugInParamDef undo_args[] = {{PDB_INT32, (gchar*)"run_mode", (gchar*)""},
                                       {PDB_IMAGE, (gchar*)"image", (gchar*)""},
                                       {PDB_INT32, (gchar*)"how", (gchar*)""}};
  kesp_install_procedure("plug_in_test_undo_groups", "Opens undo groups", "Test", "kesp", "kesp",
                         "2026", nullptr, nullptr, PLUGIN, 3, 0, undo_args, nullptr);
}

void run(char* name, int nparams, PlugInParam* params, int* nreturn, PlugInParam** ret) {
  const std::string n = name ? name : "";
  values[0].type = PDB_STATUS;
  values[0].data.d_status = PDB_SUCCESS;
  *nreturn = 1;
  *ret = values;
  if (n == "plug_in_test_floats" && nparams >= 4) {
    const gint32 drawable = params[2].data.d_drawable;
    int anchored = 0;
    if (kesp_edit_copy(drawable))
      for (int i = 0; i < params[3].data.d_int32; i++) {
        gint32 floating = kesp_edit_paste(drawable, FALSE);
        if (floating < 0 || !kesp_floating_sel_anchor(floating)) break;
        anchored++;
      }
    values[1].type = PDB_INT32;
    values[1].data.d_int32 = anchored;
    *nreturn = 2;
  } else if (n == "plug_in_test_undo_groups" && nparams >= 3) {
    const gint32 image = params[1].data.d_image;
    kesp_undo_push_group_start(image);
    kesp_undo_push_group_start(image);
    if (params[2].data.d_int32 == 1) _exit(1);
    if (params[2].data.d_int32 == 2) {
      kesp_undo_push_group_end(image);
      kesp_undo_push_group_end(image);
    }
  } else {
    values[0].data.d_status = PDB_CALLING_ERROR;
  }
}

}  // namespace

int main(int argc, char** argv) {
  PLUG_IN_INFO info = {nullptr, nullptr, query, run};
  kesp_set_plug_in_info(&info);
  return kesp_plug_in_main(argc, argv);
}
