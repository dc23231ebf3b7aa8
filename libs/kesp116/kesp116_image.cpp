/*
 * Runs the editor's procedures on images, layer and channel stacks and the selection, and turns
 * the returned value arrays into plain C results. A wrapper passes pairs of type tag and value
 * ended by PDB_END, then hands the array to a helper that checks the status, takes out what is
 * needed and frees the array. Nothing is cached here, so two getters in a row are two separate
 * calls to the editor. The ID arrays of the stack getters are copies that belong to the caller.
 */
#include "libs/kesp116/kesp116_image.h"

#include <string.h>

#include "libs/kesp116/kesp116.h"

namespace {

// Both free the results. Call them in a statement after the call's own:
// the count n is set only when the call returns.

// The first return value as an ID, -1 when the call failed.
gint32 id_result(PlugInParam* r, int n) {
  // The count includes the status in slot 0, so n > 1 means that a first value exists; a success
  // without a value also gives -1.
  const gint32 id = kesp_return_status(r, n) == PDB_SUCCESS && n > 1 ? r[1].data.d_int32 : -1;
  kesp_free_return_values(r, n);
  return id;
}

gboolean status_result(PlugInParam* r, int n) {
  const gboolean ok = kesp_return_status(r, n) == PDB_SUCCESS;
  kesp_free_return_values(r, n);
  return ok;
}


// Runs a getter of one ID argument. The caller picks the fallback, which stands both for a refused
// call and for a success that brought no value.
gint32 first_value(const char* name, PDBArgType type, gint32 id, gint32 fallback) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure(name, &n, type, id, PDB_END);
  const gint32 v = kesp_return_status(r, n) == PDB_SUCCESS && n >= 2 ? r[1].data.d_int32 : fallback;
  kesp_free_return_values(r, n);
  return v;
}

// Copies the ID list that a stack getter returns. Slot 1 is the count and slot 2 the array, hence
// the test for n >= 3; *count is written on both paths.
gint32* stack_ids(const char* name, gint32 image, gint* count) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure(name, &n, PDB_IMAGE, image, PDB_END);
  gint32* ids = nullptr;
  *count = 0;
  if (kesp_return_status(r, n) == PDB_SUCCESS && n >= 3 && r[1].data.d_int32 > 0 &&
      r[2].data.d_int32array) {
    *count = r[1].data.d_int32;
    // The copy must be made before the free below, which releases the array that r[2] points to.
    ids = g_new(gint32, *count);
    memcpy(ids, r[2].data.d_int32array, sizeof(gint32) * size_t(*count));
  }
  kesp_free_return_values(r, n);
  return ids;
}
}  // namespace

gint32 kesp_image_new(guint width, guint height, KespImageBaseType type) {
  int n = 0;
  // The values have to match the 32-bit type named by their tags, so the unsigned sizes and the
  // enum are cast to int.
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
  // The host procedure wants the arguments in another order than this function: the name comes
  // after both sizes and the type.
  PlugInParam* r = kesp_run_procedure(
      "kesp_layer_new", &n, PDB_IMAGE, image_ID, PDB_INT32, int(width), PDB_INT32, int(height),
      PDB_INT32, int(type), PDB_STRING, name, PDB_FLOAT, opacity, PDB_INT32, mode, PDB_END);
  return id_result(r, n);
}

gboolean kesp_layer_delete(gint32 layer_ID) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure("kesp_layer_delete", &n, PDB_LAYER, layer_ID, PDB_END);
  return status_result(r, n);
}

gboolean kesp_image_add_layer(gint32 image_ID, gint32 layer_ID, gint position) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure("kesp_image_add_layer", &n, PDB_IMAGE, image_ID, PDB_LAYER,
                                      layer_ID, PDB_INT32, position, PDB_END);
  return status_result(r, n);
}

gint32 kesp_image_width(gint32 image) { return first_value("kesp_image_width", PDB_IMAGE, image, -1); }
gint32 kesp_image_height(gint32 image) {
  return first_value("kesp_image_height", PDB_IMAGE, image, -1);
}

gboolean kesp_image_resize(gint32 image, gint width, gint height, gint offx, gint offy) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure("kesp_image_resize", &n, PDB_IMAGE, image, PDB_INT32, width,
                                      PDB_INT32, height, PDB_INT32, offx, PDB_INT32, offy, PDB_END);
  return status_result(r, n);
}

gint32* kesp_image_get_layers(gint32 image, gint* num_layers) {
  return stack_ids("kesp_image_get_layers", image, num_layers);
}
gint32* kesp_image_get_channels(gint32 image, gint* num_channels) {
  return stack_ids("kesp_image_get_channels", image, num_channels);
}

gint32 kesp_image_get_selection(gint32 image) {
  return first_value("kesp_image_get_selection", PDB_IMAGE, image, -1);
}

gboolean kesp_image_remove_channel(gint32 image, gint32 channel) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure("kesp_image_remove_channel", &n, PDB_IMAGE, image,
                                      PDB_CHANNEL, channel, PDB_END);
  return status_result(r, n);
}

gboolean kesp_selection_is_empty(gint32 image) {
  // With 1 as the fallback, a failed call reads as "nothing selected".
  return first_value("kesp_selection_is_empty", PDB_IMAGE, image, 1) != 0;
}
gint32 kesp_selection_save(gint32 image) {
  return first_value("kesp_selection_save", PDB_IMAGE, image, -1);
}
gboolean kesp_selection_load(gint32 channel) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure("kesp_selection_load", &n, PDB_CHANNEL, channel, PDB_END);
  return status_result(r, n);
}
gboolean kesp_selection_none(gint32 image) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure("kesp_selection_none", &n, PDB_IMAGE, image, PDB_END);
  return status_result(r, n);
}
