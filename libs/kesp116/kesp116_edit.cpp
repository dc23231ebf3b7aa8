/*
 * Each wrapper is one call to a host procedure: kesp_run_procedure returns an array of n values,
 * the status and any result are read from it, and the array is freed before the wrapper returns.
 * Calls with a single ID go through run_on; paste takes a flag and yields an ID, so it runs the
 * same steps itself.
 */
#include "libs/kesp116/kesp116_edit.h"

#include "libs/kesp116/kesp116.h"

namespace {
// Runs a procedure of one ID argument; its status.
bool run_on(const char* name, PDBArgType type, gint32 id) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure(name, &n, type, id, PDB_END);
  const bool ok = kesp_return_status(r, n) == PDB_SUCCESS;
  kesp_free_return_values(r, n);
  return ok;
}
}  // namespace

gboolean kesp_edit_copy(gint32 drawable_ID) {
  return run_on("kesp_edit_copy", PDB_DRAWABLE, drawable_ID);
}

gint32 kesp_edit_paste(gint32 drawable_ID, gboolean paste_into) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure("kesp_edit_paste", &n, PDB_DRAWABLE, drawable_ID, PDB_INT32,
                                      paste_into ? 1 : 0, PDB_END);
  // Slot 0 holds the status and the results start at r[1], so n >= 2 must hold before the layer ID
  // is read.
  const gint32 id = kesp_return_status(r, n) == PDB_SUCCESS && n >= 2 ? r[1].data.d_layer : -1;
  kesp_free_return_values(r, n);
  return id;
}

gboolean kesp_floating_sel_anchor(gint32 floating_sel_ID) {
  return run_on("kesp_floating_sel_anchor", PDB_LAYER, floating_sel_ID);
}

gboolean kesp_undo_push_group_start(gint32 image_ID) {
  return run_on("kesp_undo_push_group_start", PDB_IMAGE, image_ID);
}

gboolean kesp_undo_push_group_end(gint32 image_ID) {
  return run_on("kesp_undo_push_group_end", PDB_IMAGE, image_ID);
}
