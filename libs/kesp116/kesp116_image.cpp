#include "libs/kesp116/kesp116_image.h"

#include "libs/kesp116/kesp116.h"

namespace {

// Both free the results. Call them in a statement after the call's own:
// the count n is set only when the call returns.

// The first return value as an ID, -1 when the call failed.
gint32 id_result(PlugInParam* r, int n) {
  const gint32 id = kesp_return_status(r, n) == PDB_SUCCESS && n > 1 ? r[1].data.d_int32 : -1;
  kesp_free_return_values(r, n);
  return id;
}

gboolean status_result(PlugInParam* r, int n) {
  const gboolean ok = kesp_return_status(r, n) == PDB_SUCCESS;
  kesp_free_return_values(r, n);
  return ok;
}

}  // namespace

gint32 kesp_image_new(guint width, guint height, KespImageBaseType type) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure("kesp_image_new", &n, PDB_INT32, int(width), PDB_INT32,
                                      int(height), PDB_INT32, int(type), PDB_END);
  return id_result(r, n);
}

gboolean kesp_image_delete(gint32 image_ID) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure("kesp_image_delete", &n, PDB_IMAGE, image_ID, PDB_END);
  return status_result(r, n);
}

gint32 kesp_layer_new(gint32 image_ID, const char* name, guint width, guint height,
                      KespImageType type, double opacity, int mode) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure(
      "kesp_layer_new", &n, PDB_IMAGE, image_ID, PDB_INT32, int(width), PDB_INT32, int(height),
      PDB_INT32, int(type), PDB_STRING, name, PDB_FLOAT, opacity, PDB_INT32, mode, PDB_END);
  return id_result(r, n);
}

gboolean kesp_image_add_layer(gint32 image_ID, gint32 layer_ID, gint position) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure("kesp_image_add_layer", &n, PDB_IMAGE, image_ID, PDB_LAYER,
                                      layer_ID, PDB_INT32, position, PDB_END);
  return status_result(r, n);
}
