#include "libs/kesp116/kesp116_image.h"

#include <string.h>

#include "libs/kesp116/kesp116.h"

namespace {
bool succeeded(PlugInParam* r, int n) {
  const bool ok = kesp_return_status(r, n) == PDB_SUCCESS;
  kesp_free_return_values(r, n);
  return ok;
}

gint32 first_value(const char* name, PDBArgType type, gint32 id, gint32 fallback) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure(name, &n, type, id, PDB_END);
  const gint32 v = kesp_return_status(r, n) == PDB_SUCCESS && n >= 2 ? r[1].data.d_int32 : fallback;
  kesp_free_return_values(r, n);
  return v;
}

gint32* stack_ids(const char* name, gint32 image, gint* count) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure(name, &n, PDB_IMAGE, image, PDB_END);
  gint32* ids = nullptr;
  *count = 0;
  if (kesp_return_status(r, n) == PDB_SUCCESS && n >= 3 && r[1].data.d_int32 > 0 &&
      r[2].data.d_int32array) {
    *count = r[1].data.d_int32;
    ids = g_new(gint32, *count);
    memcpy(ids, r[2].data.d_int32array, sizeof(gint32) * size_t(*count));
  }
  kesp_free_return_values(r, n);
  return ids;
}
}  // namespace

gint32 kesp_image_width(gint32 image) { return first_value("kesp_image_width", PDB_IMAGE, image, -1); }
gint32 kesp_image_height(gint32 image) {
  return first_value("kesp_image_height", PDB_IMAGE, image, -1);
}

gboolean kesp_image_resize(gint32 image, gint width, gint height, gint offx, gint offy) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure("kesp_image_resize", &n, PDB_IMAGE, image, PDB_INT32, width,
                                      PDB_INT32, height, PDB_INT32, offx, PDB_INT32, offy, PDB_END);
  return succeeded(r, n);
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
  return succeeded(r, n);
}

gboolean kesp_selection_is_empty(gint32 image) {
  return first_value("kesp_selection_is_empty", PDB_IMAGE, image, 1) != 0;
}
gint32 kesp_selection_save(gint32 image) {
  return first_value("kesp_selection_save", PDB_IMAGE, image, -1);
}
gboolean kesp_selection_load(gint32 channel) {
  int n = 0;
  return succeeded(kesp_run_procedure("kesp_selection_load", &n, PDB_CHANNEL, channel, PDB_END), n);
}
gboolean kesp_selection_none(gint32 image) {
  int n = 0;
  return succeeded(kesp_run_procedure("kesp_selection_none", &n, PDB_IMAGE, image, PDB_END), n);
}
