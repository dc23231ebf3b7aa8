// The image map: idle passes of a colour function over the selection, with
// the saved copy that abort restores and commit hands to the undo history.
#include "color/ops/image_map.h"

#include "base/check.h"
#include "base/intl.h"
#include "model/drawable.h"
#include "model/image_projection.h"
#include "model/kesp_image.h"
#include "pixel/paint_funcs.h"

namespace {

// GLib keeps calling an idle function while it returns TRUE, so the result of image_map_do decides
// whether the pass goes on.
gboolean idle_step(gpointer data) { return image_map_do(static_cast<ImageMap*>(data)); }

// Ends the running pass where it is: no idle step, no tiles held.
void stop_pass(ImageMap* map) {
  // GLib source ids are above zero, so 0 can mean that no idle step is installed.
  if (map->idle) {
    g_source_remove(map->idle);
    map->idle = 0;
  }
  if (map->pr) {
    pixel_regions_process_stop(map->pr);
    map->pr = nullptr;
  }
  map->state = 0;
}

// Brings the saved copy to the drawable's current depth: unchanged when the
// depth is the same, remade with alpha 255 when the drawable gained an
// alpha channel. FALSE (the copy left as it is) for any other change.
bool saved_to_current_depth(ImageMap* map) {
  TileManager* saved = map->saved;
  const int bytes = kesp_drawable_bytes(map->drawable);
  if (saved->bpp == bytes) return true;
  // Accepts exactly one added byte that is alpha, such as 3 to 4 or 1 to 2.
  if (saved->bpp + 1 != bytes || !kesp_drawable_has_alpha(map->drawable)) return false;
  TileManager* with_alpha = tile_manager_new(saved->width, saved->height, bytes);
  // The position in the drawable must move to the new copy, because restoring and the undo record
  // both place the pixels by it.
  with_alpha->x = saved->x;
  with_alpha->y = saved->y;
  PixelRegion src, dest;
  pixel_region_init(&src, saved, 0, 0, saved->width, saved->height, false);
  pixel_region_init(&dest, with_alpha, 0, 0, saved->width, saved->height, true);
  add_alpha_region(&src, &dest);
  tile_manager_destroy(saved);
  map->saved = with_alpha;
  return true;
}

// Copies the saved copy back into the drawable's own tiles; FALSE when its
// depth no longer fits the drawable.
bool restore_saved(ImageMap* map) {
  if (!saved_to_current_depth(map)) return false;
  TileManager* saved = map->saved;
  PixelRegion src, dest;
  pixel_region_init(&src, saved, 0, 0, saved->width, saved->height, false);
  // Writes straight into the drawable without an undo step or a redraw request; a caller that
  // wants the result shown must ask for it, as image_map_abort does.
  pixel_region_init(&dest, kesp_drawable_data(map->drawable), saved->x, saved->y, saved->width,
                    saved->height, true);
  copy_region(&src, &dest);
  return true;
}

void destroy_saved(ImageMap* map) {
  if (map->saved) tile_manager_destroy(map->saved);
  map->saved = nullptr;
}

}  // namespace

ImageMap* image_map_create(QDisplay* display, KespDrawable* drawable) {
  // Zeroed memory is the resting state: no saved copy, no pass and no idle step.
  ImageMap* map = g_new0(ImageMap, 1);
  map->display = display;
  map->drawable = drawable;
  return map;
}

namespace image_map_detail {
void apply_typed(ImageMap* map, Erased func,
                 void (*call)(Erased func, PixelRegion*, PixelRegion*, void*), void* user_data) {
  kesp_return_if_fail(map != NULL);
  // Has to come first, since it clears the typed fields. The pass it installs starts from the idle
  // loop, so no portion is mapped before they are set.
  image_map_apply(map, nullptr, user_data);
  map->typed_func = func;
  map->typed_call = call;
}
}  // namespace image_map_detail

void image_map_apply(ImageMap* map, ImageMapApplyFunc func, void* user_data) {
  kesp_return_if_fail(map != NULL);
  map->apply_func = func;
  map->typed_func = nullptr;
  map->typed_call = nullptr;
  map->user_data = user_data;
  // The old pass must end before its regions are set up again and before the saved copy may be
  // replaced.
  stop_pass(map);

  KespDrawable* drawable = map->drawable;
  if (!kesp_drawable_qimage(drawable)) return;

  int x1 = 0, y1 = 0, x2 = kesp_drawable_width(drawable), y2 = kesp_drawable_height(drawable);
  kesp_drawable_mask_bounds(drawable, &x1, &y1, &x2, &y2);
  const int w = x2 - x1, h = y2 - y1;
  const int bytes = kesp_drawable_bytes(drawable);

  TileManager* saved = map->saved;
  if (!saved || saved->x != x1 || saved->y != y1 || saved->width != w || saved->height != h ||
      saved->bpp != bytes) {
    // Whole again before anything is saved anew; a copy of a depth that
    // cannot be restored is only dropped.
    if (saved) restore_saved(map);
    // Read again because restoring may have replaced the copy with one that has alpha.
    saved = map->saved;
    // A copy that still fits in size and depth is kept as a buffer when just the position changed;
    // its pixels are taken anew below.
    if (!saved || saved->width != w || saved->height != h || saved->bpp != bytes) {
      destroy_saved(map);
      // A selection that misses the drawable leaves nothing to map.
      if (w <= 0 || h <= 0) return;
      saved = map->saved = tile_manager_new(w, h, bytes);
    }
    PixelRegion src, dest;
    pixel_region_init(&src, kesp_drawable_data(drawable), x1, y1, w, h, false);
    pixel_region_init(&dest, saved, 0, 0, w, h, true);
    copy_region(&src, &dest);
    // The copy's own tiles count from 0, 0; x and y record where in the drawable they came from.
    saved->x = x1;
    saved->y = y1;
  }

  map->shadow = kesp_drawable_shadow(drawable);
  // The source is the saved copy, not the drawable, so a second apply with new settings starts
  // from the original pixels instead of adding to the first result.
  pixel_region_init(&map->srcPR, saved, 0, 0, w, h, false);
  pixel_region_init(&map->destPR, map->shadow, x1, y1, w, h, true);
  // Registered together so that both regions move through matching portions.
  map->pr = pixel_regions_register(2, &map->srcPR, &map->destPR);
  if (!map->pr) return;
  map->state = 1;
  map->idle = g_idle_add(idle_step, map);
}

gboolean image_map_do(ImageMap* map) {
  // Covers a finished or stopped pass, and ends the loop in image_map_commit as well as the idle
  // source.
  if (!map || map->state != 1 || !map->pr) return FALSE;
  KespDrawable* drawable = map->drawable;
  KespImage* image = kesp_drawable_qimage(drawable);
  if (!image) {
    stop_pass(map);
    return FALSE;
  }

  if (map->typed_call)
    map->typed_call(map->typed_func, &map->srcPR, &map->destPR, map->user_data);
  else if (map->apply_func)
    map->apply_func(&map->srcPR, &map->destPR, map->user_data);

  // Taken before pixel_regions_process moves destPR on to the next portion.
  const int x = map->destPR.x, y = map->destPR.y, w = map->destPR.w, h = map->destPR.h;
  PixelRegion shadowPR;
  pixel_region_init(&shadowPR, map->shadow, x, y, w, h, false);
  kesp_image_apply_image(image, drawable, &shadowPR, FALSE, 255, REPLACE_MODE, nullptr, x, y);

  // Without a display the portions are not redrawn one by one.
  if (map->display) {
    drawable_update(drawable, x, y, w, h);
    image_set_flush();
  }

  map->pr = pixel_regions_process(map->pr);
  if (map->pr) return TRUE;
  stop_pass(map);
  image_set_flush();
  return FALSE;
}

void image_map_commit(ImageMap* map) {
  kesp_return_if_fail(map != NULL);
  if (map->state == 1) {
    // The rest of the pass runs here at once. The idle step goes first, as it would otherwise be
    // left pointing at a map that is freed below, and clearing the id keeps stop_pass from
    // removing it twice.
    if (map->idle) g_source_remove(map->idle);
    map->idle = 0;
    while (image_map_do(map)) {
    }
  }
  stop_pass(map);
  KespDrawable* drawable = map->drawable;
  if (kesp_drawable_qimage(drawable) && map->saved && saved_to_current_depth(map)) {
    TileManager* saved = map->saved;
    map->saved = nullptr;  // the undo record's now
    // Undo takes corner coordinates, so a copy at x = 10 of width 50 is passed as 10 to 60. The
    // pixels handed over are those from before the map.
    drawable_push_undo(drawable, saved->x, saved->y, saved->x + saved->width,
                       saved->y + saved->height, saved, FALSE);
  }
  // Frees a copy that was not handed over, because the image is gone or the depth no longer fits.
  destroy_saved(map);
  // Commit and abort both free the map, so a map ends with one of them and the pointer is dead
  // afterwards.
  g_free(map);
}

void image_map_abort(ImageMap* map) {
  kesp_return_if_fail(map != NULL);
  // The pass must be stopped before restoring, or a later step would write mapped pixels over the
  // originals.
  stop_pass(map);
  KespDrawable* drawable = map->drawable;
  if (kesp_drawable_qimage(drawable) && map->saved) {
    if (restore_saved(map))
      drawable_update(drawable, map->saved->x, map->saved->y, map->saved->width,
                      map->saved->height);
    else
      g_message("%s", _("image depth change, unable to restore original image"));
  }
  destroy_saved(map);
  g_free(map);
}

guchar* image_map_get_color_at(ImageMap* map, int x, int y) {
  if (!map) return nullptr;
  KespDrawable* drawable = map->drawable;
  TileManager* saved = map->saved;
  // Once a copy exists, colours come from it, so the caller sees the pixel before mapping, and a
  // point outside the copied area gives null.
  if (!saved) return kesp_drawable_get_color_at(drawable, x, y);

  KespImage* image = kesp_drawable_qimage(drawable);
  // An indexed pixel needs the image's colormap to become a colour.
  if (!image && kesp_drawable_indexed(drawable)) return nullptr;
  x -= saved->x;
  y -= saved->y;
  if (x < 0 || y < 0 || x >= saved->width || y >= saved->height) return nullptr;

  TileLock tile = tile_manager_lock_tile(saved, x, y, false);
  if (!tile) return nullptr;
  guchar* color = g_new0(guchar, 5);
  // The lock takes coordinates in the whole copy; the pointer needs the position inside the tile.
  const guchar* src = tile_data_pointer(tile.get(), x % TILE_WIDTH, y % TILE_HEIGHT);
  const int type = kesp_drawable_type(drawable);
  kesp_image_get_color(image, type, color, src);
  const bool alpha = type == RGBA_GIMAGE || type == GRAYA_GIMAGE || type == INDEXEDA_GIMAGE;
  // Alpha is the last byte of a pixel, src[1] for gray with alpha and src[3] for RGBA; types
  // without it report opaque.
  color[3] = alpha ? src[saved->bpp - 1] : 255;
  color[4] = kesp_drawable_indexed(drawable) ? src[0] : 0;
  return color;
}
