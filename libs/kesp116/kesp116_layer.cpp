/*
 * Runs the editor's procedures that resize, move and flag a layer or look up its mask. The setters
 * and the resize pass their result array to succeeded, which reads the status and frees it. The
 * two getters read a value from slot 1 first and free the array themselves, because succeeded
 * would release it before the value was taken.
 */
#include "libs/kesp116/kesp116_layer.h"

#include "libs/kesp116/kesp116.h"

namespace {
bool succeeded(PlugInParam* r, int n) {
  const bool ok = kesp_return_status(r, n) == PDB_SUCCESS;
  kesp_free_return_values(r, n);
  return ok;
}
}  // namespace

gboolean kesp_layer_resize(gint32 layer, gint width, gint height, gint offx, gint offy) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure("kesp_layer_resize", &n, PDB_LAYER, layer, PDB_INT32, width,
                                      PDB_INT32, height, PDB_INT32, offx, PDB_INT32, offy, PDB_END);
  return succeeded(r, n);
}

gboolean kesp_layer_get_preserve_trans(gint32 layer) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure("kesp_layer_get_preserve_trans", &n, PDB_LAYER, layer, PDB_END);
  // The tests run left to right, so r[1] is touched only after a success with at least two values;
  // otherwise the flag reads as FALSE.
  const bool on = kesp_return_status(r, n) == PDB_SUCCESS && n >= 2 && r[1].data.d_int32;
  kesp_free_return_values(r, n);
  return on;
}

gboolean kesp_layer_set_preserve_trans(gint32 layer, gboolean preserve_trans) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure("kesp_layer_set_preserve_trans", &n, PDB_LAYER, layer,
                                      PDB_INT32, preserve_trans ? 1 : 0, PDB_END);
  return succeeded(r, n);
}

gboolean kesp_layer_set_offsets(gint32 layer, gint offset_x, gint offset_y) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure("kesp_layer_set_offsets", &n, PDB_LAYER, layer, PDB_INT32,
                                      offset_x, PDB_INT32, offset_y, PDB_END);
  return succeeded(r, n);
}

gint32 kesp_layer_mask(gint32 layer) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure("kesp_layer_mask", &n, PDB_LAYER, layer, PDB_END);
  // A layer without a mask and a refused call both end as -1 for the caller.
  const gint32 id = kesp_return_status(r, n) == PDB_SUCCESS && n >= 2 ? r[1].data.d_channel : -1;
  kesp_free_return_values(r, n);
  return id;
}
