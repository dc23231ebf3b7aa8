// Desaturate, equalize and invert.
#include "color/ops/corrections.h"

#include <algorithm>

#include "base/intl.h"
#include "color/histogram.h"
#include "color/lut_funcs.h"
#include "color/ops/drawable_histogram.h"
#include "model/drawable.h"
#include "model/kesp_image.h"
#include "pdb/procedural_db.h"
#include "pixel/pixel_region.h"

namespace {


// The two regions may differ in row stride, so row starts are computed for each on its own, while
// the pixel step is the source's for both.
void desaturate_portion(void*, PixelRegion* src, PixelRegion* dest) {
  const int bytes = src->bytes;
  const bool alpha = bytes == 4;
  for (int row = 0; row < src->h; row++) {
    const guchar* s = src->data + row * src->rowstride;
    guchar* d = dest->data + row * dest->rowstride;
    for (int x = 0; x < src->w; x++, s += bytes, d += bytes) {
      // Held as int because the sum can pass 255. For (200, 100, 40) the result is (200 + 40) / 2
      // = 120; an odd sum rounds down.
      const int max = std::max({s[0], s[1], s[2]}), min = std::min({s[0], s[1], s[2]});
      const guchar m = guchar((max + min) / 2);
      d[0] = d[1] = d[2] = m;
      // The destination is a separate buffer, so alpha has to be written even though it does not
      // change.
      if (alpha) d[3] = s[3];
    }
  }
}

}  // namespace

void drawable_map_erased(KespDrawable* drawable, void (*map)(void*, PixelRegion*, PixelRegion*),
                         void* data) {
  // Starts from the whole drawable; the mask bounds call then puts the selection's bounds in the
  // same variables.
  int x1 = 0, y1 = 0, x2 = kesp_drawable_width(drawable), y2 = kesp_drawable_height(drawable);
  kesp_drawable_mask_bounds(drawable, &x1, &y1, &x2, &y2);
  TileManager* shadow = kesp_drawable_shadow(drawable);
  // Without a shadow there is nowhere to map into, and the drawable stays as it was.
  if (!shadow) return;
  PixelRegion src, dest;
  pixel_region_init(&src, kesp_drawable_data(drawable), x1, y1, x2 - x1, y2 - y1, false);
  pixel_region_init(&dest, shadow, x1, y1, x2 - x1, y2 - y1, true);
  // All portions get the same data pointer through a parallel walk, so a map function should keep
  // its working state in locals, as desaturate_portion does.
  pixel_regions_process_parallel(map, data, 2, &src, &dest);
  // The merge has to follow the whole mapping, and the redraw request has to follow the merge, or
  // old pixels would be shown.
  kesp_drawable_merge_shadow(drawable, TRUE);
  drawable_update(drawable, x1, y1, x2 - x1, y2 - y1);
}

void drawable_apply_lut(KespDrawable* drawable, KespLut* lut) {
  drawable_map(drawable, kesp_lut_process, lut);
  // The table belongs to this function from the call on, which lets callers pass a new one
  // straight in; they must not use it afterwards.
  kesp_lut_free(lut);
}

void image_desaturate(KespImage* image) {
  KespDrawable* drawable = image ? kesp_image_active_drawable(image) : nullptr;
  if (!kesp_drawable_color(drawable)) {
    g_message("%s", _("Desaturate operates only on RGB color drawables."));
    return;
  }
  desaturate_drawable(drawable);
}

void desaturate_drawable(KespDrawable* drawable) {
  if (!drawable) return;
  const int bytes = kesp_drawable_bytes(drawable);
  if (bytes != 3 && bytes != 4) return;  // the portion function reads three colour bytes
  drawable_map<void>(drawable, desaturate_portion, nullptr);
}

void image_equalize(KespImage* image) {
  KespDrawable* drawable = image ? kesp_image_active_drawable(image) : nullptr;
  if (!drawable) return;
  // Indexed bytes are colormap positions, so spreading them would pick unrelated colours.
  if (kesp_drawable_indexed(drawable)) {
    g_message("%s", _("Equalize does not operate on indexed drawables."));
    return;
  }
  equalize_drawable(image, drawable, TRUE);
}

void equalize_drawable(KespImage*, KespDrawable* drawable, int) {
  if (!drawable) return;
  Histogram* histogram = histogram_new();
  histogram_calculate_drawable(histogram, drawable);
  // The histogram must be filled before the table is built from it, and can be freed once the
  // table exists.
  drawable_apply_lut(drawable, equalize_lut_new(histogram, kesp_drawable_bytes(drawable)));
  histogram_free(histogram);
}

void image_invert(KespImage* image) {
  KespDrawable* drawable = image ? kesp_image_active_drawable(image) : nullptr;
  if (!drawable) return;
  if (kesp_drawable_indexed(drawable)) {
    g_message("%s", _("Invert does not operate on indexed drawables."));
    return;
  }
  int nvalues = 0;
  Argument* values =
      procedural_db_run_proc("kesp_invert", &nvalues, PDB_DRAWABLE, drawable_ID(drawable), PDB_END);
  if (!values || values[0].value.pdb_int != PDB_SUCCESS)
    g_message("%s", _("Invert operation failed."));
  // The status sits in values[0] ahead of the nvalues results, hence one more to destroy.
  procedural_db_destroy_args(values, nvalues + 1);
}

void invert_drawable(KespDrawable* drawable) {
  if (!drawable) return;
  drawable_apply_lut(drawable, invert_lut_new(kesp_drawable_bytes(drawable)));
}
