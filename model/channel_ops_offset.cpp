/*
 * Shifts a drawable's pixels by building a second tile manager of the same size and swapping it
 * in, so no source pixel is overwritten before it is read. The offset is first reduced to the
 * drawable's size; then the part that stays inside is copied, and the remaining border, up to
 * three rectangles, is wrapped from the opposite edges or filled. Together these rectangles cover
 * the whole of the new tiles. The old tiles go to the undo record before the swap, and the redraw
 * comes last.
 */
#include "model/channel_ops_offset.h"

#include <stdlib.h>

#include "base/check.h"
#include "base/intl.h"
#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/image_projection.h"
#include "model/kesp_image.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"

// Empty rectangles are skipped, so the caller may pass sizes such as W - ax when the shift is a
// full width.
static void copy_rect(TileManager* src, TileManager* dest, int sx, int sy, int w, int h, int dx,
                      int dy) {
  if (w <= 0 || h <= 0) return;
  PixelRegion srcPR, destPR;
  pixel_region_init(&srcPR, src, sx, sy, w, h, false);
  pixel_region_init(&destPR, dest, dx, dy, w, h, true);
  copy_region(&srcPR, &destPR);
}

static void fill_rect(TileManager* dest, int x, int y, int w, int h, const guchar* fill) {
  if (w <= 0 || h <= 0) return;
  PixelRegion destPR;
  pixel_region_init(&destPR, dest, x, y, w, h, true);
  color_region(&destPR, fill);
}

void channel_ops_offset(KespImage* image, KespDrawable* drawable, gboolean wrap_around,
                        int fill_type, int offset_x, int offset_y) {
  if (!drawable) return;
  const int W = kesp_drawable_width(drawable), H = kesp_drawable_height(drawable);
  const int bytes = kesp_drawable_bytes(drawable);
  if (W <= 0 || H <= 0) return;

  // Reducing before abs() below keeps even the most negative int within its range. With W = 100,
  // an offset of 250 wraps as 50 but clamps to 100, which leaves nothing to copy.
  if (wrap_around) {
    offset_x %= W;  // C++ keeps the dividend's sign
    offset_y %= H;
  } else {
    offset_x = CLAMP(offset_x, -W, W);
    offset_y = CLAMP(offset_y, -H, H);
  }
  if (offset_x == 0 && offset_y == 0) return;

  TileManager* old_tiles = kesp_drawable_data(drawable);
  TileManager* new_tiles = tile_manager_new(W, H, bytes);
  const int ax = abs(offset_x), ay = abs(offset_y);

  // The part that stays inside the drawable.
  {
    const int sx = offset_x >= 0 ? 0 : -offset_x, dx = offset_x >= 0 ? offset_x : 0;
    const int sy = offset_y >= 0 ? 0 : -offset_y, dy = offset_y >= 0 ? offset_y : 0;
    copy_rect(old_tiles, new_tiles, sx, sy, MAX(W - ax, 0), MAX(H - ay, 0), dx, dy);
  }

  if (wrap_around) {
    // The three pieces that left the drawable come back in at the opposite edges.
    const int cx = offset_x >= 0 ? W - offset_x : 0;
    const int cy = offset_y >= 0 ? H - offset_y : 0;
    // With W = 100 and offset_x = 30, cx is 70 and dx is 0: columns 70 to 99 land on 0 to 29. With
    // -30, cx is 0 and dx is 70, because adding W turns the negative remainder into a valid
    // column.
    const int dx = (((cx + offset_x) % W) + W) % W;
    const int dy = (((cy + offset_y) % H) + H) % H;
    if (offset_x != 0 && offset_y != 0) copy_rect(old_tiles, new_tiles, cx, cy, ax, ay, dx, dy);
    if (offset_x != 0) {
      if (offset_y >= 0)
        copy_rect(old_tiles, new_tiles, cx, 0, ax, H - ay, dx, dy + offset_y);
      else
        copy_rect(old_tiles, new_tiles, cx, cy + ay, ax, H - ay, dx, 0);
    }
    if (offset_y != 0) {
      if (offset_x >= 0)
        copy_rect(old_tiles, new_tiles, 0, cy, W - ax, ay, dx + offset_x, dy);
      else
        copy_rect(old_tiles, new_tiles, cx + ax, cy, W - ax, ay, 0, dy);
    }
  } else {
    guchar fill[4] = {0, 0, 0, 0};
    if (fill_type == OFFSET_BACKGROUND) {
      kesp_image_get_background(image, drawable, fill);
      if (kesp_drawable_has_alpha(drawable)) fill[bytes - 1] = 255;
    }
    // fx, fy is the top left of the vacated corner; the two strips below start from it.
    const int fx = offset_x >= 0 ? 0 : W + offset_x;
    const int fy = offset_y >= 0 ? 0 : H + offset_y;
    if (offset_x != 0 && offset_y != 0) fill_rect(new_tiles, fx, fy, ax, ay, fill);
    if (offset_x != 0) {
      if (offset_y >= 0)
        fill_rect(new_tiles, fx, fy + offset_y, ax, H - ay, fill);
      else
        fill_rect(new_tiles, fx, 0, ax, H - ay, fill);
    }
    if (offset_y != 0) {
      if (offset_x >= 0)
        fill_rect(new_tiles, fx + offset_x, fy, W - ax, ay, fill);
      else
        fill_rect(new_tiles, 0, fy, W - ax, ay, fill);
    }
  }

  // The undo record takes over the old tiles themselves (destroying them when
  // nothing may be recorded).
  drawable_push_undo(drawable, 0, 0, W, H, old_tiles, FALSE);
  // From here on old_tiles belongs to the undo record and must not be used.
  drawable->tiles = new_tiles;
  // The mask caches cannot follow a pixel move.
  if (KESP_IS_CHANNEL(drawable)) channel_pixels_changed(KESP_CHANNEL(drawable));
  drawable_update(drawable, 0, 0, W, H);
}
