/*
 * Asks the editor about one drawable through synchronous calls by name and turns each answer into
 * plain C values. Every query checks the status and the value count, copies what it needs, then
 * frees the returned array. Single-value queries share one helper and differ in the fallback that
 * stands for failure; the others unpack several slots themselves.
 */
#include "libs/kesp116/kesp116_drawable.h"

#include "libs/kesp116/kesp116.h"

gboolean kesp_drawable_mask_bounds(gint32 id, gint* x1, gint* y1, gint* x2, gint* y2) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure("kesp_drawable_mask_bounds", &n, PDB_DRAWABLE, id, PDB_END);
  const bool ok = kesp_return_status(r, n) == PDB_SUCCESS && n >= 6;
  gint* out[] = {x1, y1, x2, y2};
  // Slot 0 is the status and slot 1 the selection flag, so bound i sits in slot i + 2: y1 (i = 1)
  // comes from slot 3.
  for (int i = 0; i < 4; i++) *out[i] = ok ? r[i + 2].data.d_int32 : 0;
  const gboolean non_empty = ok && r[1].data.d_int32;
  kesp_free_return_values(r, n);
  return non_empty;
}


namespace {
// The first value of a procedure on one drawable, or fallback when it fails.
gint32 drawable_value(const char* name, gint32 id, gint32 fallback) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure(name, &n, PDB_DRAWABLE, id, PDB_END);
  const gint32 v = kesp_return_status(r, n) == PDB_SUCCESS && n >= 2 ? r[1].data.d_int32 : fallback;
  kesp_free_return_values(r, n);
  return v;
}
}  // namespace

// The fallback is -1 because 0 is a real type, RGB.
gint32 kesp_drawable_type(gint32 id) { return drawable_value("kesp_drawable_type", id, -1); }
gboolean kesp_drawable_has_alpha(gint32 id) {
  return drawable_value("kesp_drawable_has_alpha", id, 0) != 0;
}
gboolean kesp_drawable_color(gint32 id) { return drawable_value("kesp_drawable_color", id, 0) != 0; }
gboolean kesp_drawable_gray(gint32 id) { return drawable_value("kesp_drawable_gray", id, 0) != 0; }
gboolean kesp_drawable_indexed(gint32 id) {
  return drawable_value("kesp_drawable_indexed", id, 0) != 0;
}
gboolean kesp_drawable_layer(gint32 id) { return drawable_value("kesp_drawable_layer", id, 0) != 0; }
gboolean kesp_drawable_layer_mask(gint32 id) {
  return drawable_value("kesp_drawable_layer_mask", id, 0) != 0;
}
gboolean kesp_drawable_channel(gint32 id) {
  return drawable_value("kesp_drawable_channel", id, 0) != 0;
}

gboolean kesp_drawable_offsets(gint32 id, gint* offset_x, gint* offset_y) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure("kesp_drawable_offsets", &n, PDB_DRAWABLE, id, PDB_END);
  // Returning ok tells a drawable at 0, 0 from a failed call.
  const bool ok = kesp_return_status(r, n) == PDB_SUCCESS && n >= 3;
  *offset_x = ok ? r[1].data.d_int32 : 0;
  *offset_y = ok ? r[2].data.d_int32 : 0;
  kesp_free_return_values(r, n);
  return ok;
}
