#include "libs/kesp116/kesp116_drawable.h"

#include "libs/kesp116/kesp116.h"

gboolean kesp_drawable_mask_bounds(gint32 id, gint* x1, gint* y1, gint* x2, gint* y2) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure("kesp_drawable_mask_bounds", &n, PDB_DRAWABLE, id, PDB_END);
  const bool ok = kesp_return_status(r, n) == PDB_SUCCESS && n >= 6;
  gint* out[] = {x1, y1, x2, y2};
  for (int i = 0; i < 4; i++) *out[i] = ok ? r[i + 2].data.d_int32 : 0;
  const gboolean non_empty = ok && r[1].data.d_int32;
  kesp_free_return_values(r, n);
  return non_empty;
}

