// A filter plug-in for the end-to-end tests of the internal procedures,
// built on kesp116 as a filter is: "plug_in_test_invert" (run mode, image,
// drawable) inverts the colour bytes (not alpha) of the drawable within the
// selection bounds, tile by tile from the drawable into its shadow, then
// merges the shadow with undo and asks for the area to be redrawn.
#include "libs/kesp116/kesp116.h"
#include "libs/kesp116/kesp116_drawable.h"

namespace {

PlugInParam values[1];

bool has_alpha(guint bpp) { return bpp == 2 || bpp == 4; }

// Inverts the part of one tile that lies inside [x1, x2) x [y1, y2).
void invert_tile(KespPlugInDrawable* d, guint row, guint col, int x1, int y1, int x2, int y2) {
  KespTile* src = kesp_drawable_get_tile(d, FALSE, int(row), int(col));
  KespTile* dest = kesp_drawable_get_tile(d, TRUE, int(row), int(col));
  kesp_tile_ref(src);
  kesp_tile_ref(dest);
  const int tx = int(col * kesp_tile_width()), ty = int(row * kesp_tile_height());
  const guint colours = has_alpha(d->bpp) ? d->bpp - 1 : d->bpp;
  for (guint y = 0; y < src->eheight; y++)
    for (guint x = 0; x < src->ewidth; x++) {
      const gsize at = (gsize(y) * src->ewidth + x) * d->bpp;
      const bool inside = tx + int(x) >= x1 && tx + int(x) < x2 && ty + int(y) >= y1 &&
                          ty + int(y) < y2;
      for (guint b = 0; b < d->bpp; b++)
        dest->data[at + b] =
            inside && b < colours ? guchar(255 - src->data[at + b]) : src->data[at + b];
    }
  kesp_tile_unref(src, FALSE);
  kesp_tile_unref(dest, TRUE);
}

int invert(gint32 drawable_id) {
  KespPlugInDrawable* d = kesp_drawable_get(drawable_id);
  if (!d) return PDB_EXECUTION_ERROR;
  int x1, y1, x2, y2;
  kesp_drawable_mask_bounds(drawable_id, &x1, &y1, &x2, &y2);
  for (guint row = 0; row < d->ntile_rows; row++)
    for (guint col = 0; col < d->ntile_cols; col++) invert_tile(d, row, col, x1, y1, x2, y2);
  kesp_drawable_flush(d);
  kesp_drawable_merge_shadow(drawable_id, TRUE);
  kesp_drawable_update(drawable_id, x1, y1, guint(x2 - x1), guint(y2 - y1));
  kesp_drawable_detach(d);
  return PDB_SUCCESS;
}

void query() {
  static const PlugInParamDef args[] = {
      {PDB_INT32, (gchar*)"run_mode", (gchar*)"Interactive, non-interactive"},
      {PDB_IMAGE, (gchar*)"image", (gchar*)"Input image"},
      {PDB_DRAWABLE, (gchar*)"drawable", (gchar*)"Input drawable"}};
  kesp_install_procedure("plug_in_test_invert", "Inverts a drawable tile by tile",
                         "A test filter.", "kesp", "kesp", "2026", nullptr, "RGB*, GRAY*",
                         PLUGIN, 3, 0, args, nullptr);
}

void run(char*, int nparams, PlugInParam* params, int* nreturn, PlugInParam** ret) {
  values[0].type = PDB_STATUS;
  values[0].data.d_status = nparams == 3 ? invert(params[2].data.d_drawable) : PDB_CALLING_ERROR;
  *nreturn = 1;
  *ret = values;
}

}  // namespace

int main(int argc, char** argv) {
  PLUG_IN_INFO info = {nullptr, nullptr, query, run};
  kesp_set_plug_in_info(&info);
  return kesp_plug_in_main(argc, argv);
}
