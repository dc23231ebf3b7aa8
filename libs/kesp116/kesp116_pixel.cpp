/*
 * Asks the editor for one pixel and returns its bytes as a copy the caller owns.
 */
#include "libs/kesp116/kesp116_pixel.h"

#include <string.h>

#include "libs/kesp116/kesp116.h"

guchar* kesp_drawable_get_pixel(gint32 drawable_ID, gint x, gint y, gint* num_channels) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure("kesp_drawable_get_pixel", &n, PDB_DRAWABLE, drawable_ID,
                                      PDB_INT32, x, PDB_INT32, y, PDB_END);
  guchar* pixel = nullptr;
  *num_channels = 0;
  // Slot 1 is the byte count and slot 2 the bytes, so three values are needed.
  if (kesp_return_status(r, n) == PDB_SUCCESS && n > 2 && r[1].data.d_int32 > 0 &&
      r[2].data.d_int8array) {
    *num_channels = r[1].data.d_int32;
    // Copied because the free below releases the array behind r[2].
    pixel = static_cast<guchar*>(g_memdup2(r[2].data.d_int8array, gsize(*num_channels)));
  }
  kesp_free_return_values(r, n);
  return pixel;
}
