/*
 * Moves pixels between drawables and one cut buffer, and paints the selected area with the
 * background colour. Cut and copy share one path that extracts, trims when there is no selection,
 * and replaces the buffer only on success. Paste turns a buffer into a layer and hands it to the
 * floating selection. The display commands find the image and its active drawable and pass nulls
 * on, which the functions below them answer with null.
 */
#include "model/global_edit.h"

#include <vector>

#include "base/check.h"
#include "base/intl.h"
#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/image_mask.h"
#include "model/image_projection.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/floating_sel.h"
#include "model/image_stacks.h"
#include "model/undo.h"
#include "model/undo_types.h"
#include "model/model_ports.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"
#include "pixel/tile_manager.h"

// Owned here. Callers of cut, copy and global_edit_buffer get this very pointer, which the next
// successful cut or copy destroys.
static TileManager* global_buf = nullptr;

TileManager* global_edit_buffer() { return global_buf; }

static void zero_rect(TileManager* tm, int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return;
  static const guchar zero[4] = {0, 0, 0, 0};
  PixelRegion pr;
  pixel_region_init(&pr, tm, x, y, w, h, true);
  color_region(&pr, zero);
}

TileManager* crop_buffer(TileManager* tiles, int border) {
  kesp_return_val_if_fail(tiles != NULL, nullptr);
  const int w = tiles->width, h = tiles->height, bytes = tiles->bpp;
  // The extent starts inside out, so the first visible pixel sets it and an untouched one marks an
  // empty buffer. With visible pixels at (2,3) and (5,6) in 8 by 8, the two row searches give
  // columns 2 to 5 and rows 3 to 6; rows 4 and 5 are then read only in columns 0, 1, 6 and 7. The
  // result is 4 by 4 with x 2 and y 3.
  int x1 = w, y1 = h, x2 = 0, y2 = 0;

  // The extremes are found from the outside in: the first and last rows with
  // a visible pixel, then per row only the columns outside the extent found
  // so far. An opaque buffer costs two rows, not every pixel.
  PixelRegion pr;
  pixel_region_init(&pr, tiles, 0, 0, w, h, false);
  std::vector<guchar> row(size_t(w) * bytes);
  auto visible = [&](int x) { return row[size_t(x) * bytes + bytes - 1] != 0; };
  auto scan_row = [&](int y, int from, int to) {  // columns from .. to-1, into row[0..]
    pixel_region_get_row(&pr, from, y, to - from, row.data(), 1);
  };
  for (int y = 0; y < h && y1 == h; y++) {
    scan_row(y, 0, w);
    for (int x = 0; x < w; x++)
      if (visible(x)) {
        y1 = y;
        x1 = MIN(x1, x);
        x2 = MAX(x2, x);
      }
  }
  for (int y = h - 1; y > y1 && y2 == 0; y--) {
    scan_row(y, 0, w);
    for (int x = 0; x < w; x++)
      if (visible(x)) {
        y2 = y;
        x1 = MIN(x1, x);
        x2 = MAX(x2, x);
      }
  }
  // When no row below y1 is visible, the second search finds nothing and the part is one row high.
  if (y1 < h) y2 = MAX(y2, y1);
  for (int y = y1 + 1; y < y2 && (x1 > 0 || x2 < w - 1); y++) {
    if (x1 > 0) {
      scan_row(y, 0, x1);
      for (int x = 0; x < x1; x++)
        if (visible(x)) {
          x1 = x;
          break;
        }
    }
    if (x2 < w - 1) {
      scan_row(y, x2 + 1, w);
      // The row was read from column x2 + 1 on, so column x sits at x - x2 - 1. Going from the
      // right, the first hit is the new extreme and the rest can be skipped.
      for (int x = w - 1; x > x2; x--)
        if (visible(x - x2 - 1)) {
          x2 = x;
          break;
        }
    }
  }
  // From the last visible column and row to the ends just past them.
  x2 = CLAMP(x2 + 1, 0, w);
  y2 = CLAMP(y2 + 1, 0, h);

  if (x1 == w && y1 == h) return nullptr;
  if (x1 == 0 && y1 == 0 && x2 == w && y2 == h && border == 0) return tiles;

  const int nw = x2 - x1 + 2 * border, nh = y2 - y1 + 2 * border;
  TileManager* cropped = tile_manager_new(nw, nh, bytes);
  if (border > 0) {
    zero_rect(cropped, 0, 0, nw, border);
    zero_rect(cropped, 0, nh - border, nw, border);
    // The side strips leave out the corners, which the top and bottom strips have covered; the
    // copy below fills the middle.
    zero_rect(cropped, 0, border, border, nh - 2 * border);
    zero_rect(cropped, nw - border, border, border, nh - 2 * border);
  }
  PixelRegion srcPR, destPR;
  pixel_region_init(&srcPR, tiles, x1, y1, x2 - x1, y2 - y1, false);
  pixel_region_init(&destPR, cropped, border, border, x2 - x1, y2 - y1, true);
  copy_region(&srcPR, &destPR);
  cropped->x = x1;
  cropped->y = y1;
  return cropped;
}

static TileManager* cut_or_copy(KespImage* image, KespDrawable* drawable, gboolean cut) {
  if (!image || !drawable) return nullptr;
  // One undo step for the whole cut. No return may come before the group is ended.
  if (cut) undo_push_group_start(image, UNDO_GROUP_CUT);

  const gboolean empty = qimage_mask_is_empty(image);
  TileManager* buf = qimage_mask_extract(image, drawable, cut, FALSE);
  const gboolean extracted = buf != nullptr;
  // Only a buffer taken without a selection is trimmed; one taken through a selection keeps its
  // size.
  if (buf && empty) {
    TileManager* cropped = crop_buffer(buf, 0);
    // The same pointer comes back when nothing was trimmed, and must then survive. A null result
    // means nothing was visible: the extracted buffer is destroyed and the global one stays.
    if (cropped != buf) tile_manager_destroy(buf);
    buf = cropped;
  }
  if (extracted) model_ports().dialogs.image_new_use_cut_buffer_size();

  if (cut) undo_push_group_end(image);

  if (buf) {
    if (global_buf) tile_manager_destroy(global_buf);
    global_buf = buf;
  }
  return buf;
}

TileManager* edit_cut(KespImage* image, KespDrawable* drawable) {
  return cut_or_copy(image, drawable, TRUE);
}

TileManager* edit_copy(KespImage* image, KespDrawable* drawable) {
  return cut_or_copy(image, drawable, FALSE);
}

KespLayer* edit_paste(KespImage* image, KespDrawable* drawable, TileManager* paste,
                      gboolean paste_into) {
  if (!image || !drawable || !paste) return nullptr;
  // Made before the undo group opens, so a failure leaves no empty group behind.
  KespLayer* layer = layer_from_tiles(image, drawable, paste, _("Pasted Layer"), 255, 0);
  if (!layer) return nullptr;

  undo_push_group_start(image, UNDO_GROUP_PASTE);

  int off_x, off_y, x1, y1, x2, y2;
  kesp_drawable_offsets(drawable, &off_x, &off_y);
  // The bounds are read before the selection is cleared below, or the centre would be lost.
  if (!kesp_drawable_mask_bounds(drawable, &x1, &y1, &x2, &y2)) {
    x1 = y1 = 0;
    x2 = kesp_drawable_width(drawable);
    y2 = kesp_drawable_height(drawable);
  }
  // With the drawable at 10 and bounds 0 to 100 the centre is 60; a layer 31 wide then starts at
  // 60 - 15 = 45.
  const int cx = off_x + ((x1 + x2) >> 1);
  const int cy = off_y + ((y1 + y2) >> 1);
  KespDrawable* ld = KESP_DRAWABLE(layer);
  ld->offset_x = cx - (ld->width >> 1);
  ld->offset_y = cy - (ld->height >> 1);

  if (!qimage_mask_is_empty(image) && !paste_into) channel_clear(kesp_image_get_mask(image));

  floating_sel_attach(layer, drawable);

  undo_push_group_end(image);
  return layer;
}

static gboolean paint_selection(KespImage* image, KespDrawable* drawable, int mode) {
  if (!image || !drawable) return FALSE;
  guchar col[4] = {0, 0, 0, 0};
  kesp_image_get_background(image, drawable, col);
  const int bytes = kesp_drawable_bytes(drawable);
  // The last byte is alpha and is set to full, whatever the background colour left there.
  if (kesp_drawable_has_alpha(drawable)) col[bytes - 1] = 255;

  int x1, y1, x2, y2;
  if (!kesp_drawable_mask_bounds(drawable, &x1, &y1, &x2, &y2)) {
    x1 = y1 = 0;
    x2 = kesp_drawable_width(drawable);
    y2 = kesp_drawable_height(drawable);
  }
  if (x1 == x2 || y1 == y2) return FALSE;

  const int w = x2 - x1, h = y2 - y1;
  TileManager* buf = tile_manager_new(w, h, bytes);
  PixelRegion bufPR;
  pixel_region_init(&bufPR, buf, 0, 0, w, h, true);
  color_region(&bufPR, col);
  // The same buffer is set up again for reading, now as the source of the apply.
  pixel_region_init(&bufPR, buf, 0, 0, w, h, false);
  kesp_image_apply_image(image, drawable, &bufPR, TRUE, 255, mode, nullptr, x1, y1);
  drawable_update(drawable, x1, y1, w, h);
  tile_manager_destroy(buf);
  return TRUE;
}

gboolean edit_clear(KespImage* image, KespDrawable* drawable) {
  return paint_selection(image, drawable, 16);  // "Erase"
}

gboolean edit_fill(KespImage* image, KespDrawable* drawable) {
  return paint_selection(image, drawable, 0);  // "Normal"
}

gboolean global_edit_cut(QDisplay* gdisp) {
  kesp_return_val_if_fail(gdisp != NULL, FALSE);
  model_ports().tools.halt_tool(gdisp);
  KespImage* image = kesp_display_image(gdisp);
  // Without an image both arguments are null and the cut returns null, so the display is flushed
  // only after a successful cut.
  if (!edit_cut(image, image ? kesp_image_active_drawable(image) : nullptr)) return FALSE;
  image_set_flush();
  return TRUE;
}

gboolean global_edit_copy(QDisplay* gdisp) {
  kesp_return_val_if_fail(gdisp != NULL, FALSE);
  KespImage* image = kesp_display_image(gdisp);
  return edit_copy(image, image ? kesp_image_active_drawable(image) : nullptr) != nullptr;
}

gboolean global_edit_paste(QDisplay* gdisp, gboolean paste_into) {
  kesp_return_val_if_fail(gdisp != NULL, FALSE);
  model_ports().tools.halt_tool(gdisp);
  KespImage* image = kesp_display_image(gdisp);
  if (!edit_paste(image, image ? kesp_image_active_drawable(image) : nullptr, global_buf,
                  paste_into))
    return FALSE;
  image_set_flush();
  return TRUE;
}

void global_edit_free() {
  if (global_buf) tile_manager_destroy(global_buf);
  // Cleared so that a later call, or a reader of the buffer, finds null and not a freed manager.
  global_buf = nullptr;
}
