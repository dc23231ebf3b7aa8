// procview: an extension that lists the procedures of the editor's
// database, searches them by name or by blurb and shows the declaration of
// the one selected.
#include <gtk/gtk.h>

#include "libs/kesp116/kesp116.h"
#include "libs/kesp116/kesp116_run_mode.h"
#include "plug-ins/procview/procview_utils.h"
#include "plug-ins/toolkit/plug_in_toolkit.h"

namespace {

// Has static storage because run hands its address to the caller, which reads it after run has
// returned.
PlugInParam values[1];

void query() {
  static const PlugInParamDef args[] = {{PDB_INT32, const_cast<gchar*>("run_mode"),
                                         const_cast<gchar*>("Interactive, [non-interactive]")}};
  kesp_install_procedure("extension_proc_view", "list available procedures in the PDB", "",
                         "KESP developers", "KESP developers", "23th june 1997",
                         "<Toolbox>/Xtns/Proc View", "", 2, 1, 0, args, nullptr);
}

void run(char*, int nparams, PlugInParam* params, int* nreturn_vals, PlugInParam** return_vals) {
  // The status is set before any check, so the early returns below have only to change it on
  // failure.
  values[0].type = PDB_STATUS;
  values[0].data.d_status = PDB_SUCCESS;
  *nreturn_vals = 1;
  *return_vals = values;
  const int run_mode = nparams > 0 ? params[0].data.d_int32 : -1;
  if (run_mode == RUN_NONINTERACTIVE || run_mode == RUN_WITH_LAST_VALS) {
    g_warning("procview allows only interactive invocation");
    values[0].data.d_status = PDB_CALLING_ERROR;
    return;
  }
  // A missing or unknown mode ends here with the success status and no window.
  if (run_mode != RUN_INTERACTIVE) return;

  if (!plug_in_toolkit_start("procview")) {
    values[0].data.d_status = PDB_EXECUTION_ERROR;
    return;
  }
  // Without an apply callback, closing the window quits the main loop, which lets gtk_main below
  // return.
  GtkWidget* dialog = kesp_proc_view(nullptr);
  // Ties the dialog to main loop level 1, so it is destroyed if that loop is quit some other way.
  gtk_quit_add_destroy(1, GTK_OBJECT(dialog));
  gtk_main();
  gdk_flush();
  kesp_displays_flush();
}

PLUG_IN_INFO plug_in_info = {nullptr, nullptr, query, run};

}  // namespace

int main(int argc, char** argv) {
  kesp_set_plug_in_info(&plug_in_info);
  return kesp_plug_in_main(argc, argv);
}
