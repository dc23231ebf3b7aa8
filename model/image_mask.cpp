/*
 * Turns selection requests on an image into operations on its single selection mask channel, or
 * moves pixels between the selected area and a drawable. Most functions check the image and
 * forward to a channel operation; extracting, floating and stroking do real work here. Extracting
 * lifts pixels into a new tile manager, and floating wraps that step in an undo group and makes a
 * floating layer of the result. Stroking takes the outline from qimage_mask_boundary, sorts it
 * into connected paths and feeds them to the paint port, which is handed a callback for the dabs.
 */
#include "model/image_mask.h"

#include <string.h>

#include "base/check.h"
#include "base/glib_ptr.h"
#include "base/intl.h"
#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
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
#include "pixel/temp_buf.h"
#include "pixel/tile_manager.h"

gboolean qimage_mask_boundary(KespImage* image, BoundarySegment** segs_in,
                              BoundarySegment** segs_out, int* num_segs_in, int* num_segs_out) {
  kesp_return_val_if_fail(image != NULL, FALSE);
  KespChannel* mask = image->selection_mask;
  if (KespLayer* fs = image->floating_sel) {
    // This call must come first: it fills the outputs from the mask, after which the inner pair is
    // replaced by the floating layer's own outline.
    channel_boundary(mask, segs_in, segs_out, num_segs_in, num_segs_out, 0, 0, 0, 0);
    *segs_in = floating_sel_boundary(fs, num_segs_in);
    return TRUE;
  }
  KespDrawable* d = kesp_image_active_drawable(image);
  if (d && KESP_IS_CHANNEL(d)) {
    // With a channel active the limits are the whole image instead of the active layer's
    // rectangle.
    return channel_boundary(mask, segs_in, segs_out, num_segs_in, num_segs_out, 0, 0,
                            image->width, image->height);
  }
  if (KespLayer* layer = image->active_layer) {
    KespDrawable* ld = KESP_DRAWABLE(layer);
    // The layer's rectangle is cut to the image. A layer at offset -10 and 50 wide in a 100 wide
    // image gives 0 to 40; one lying wholly to the right gives 100 to 100, an empty range.
    const int x1 = CLAMP(ld->offset_x, 0, image->width);
    const int y1 = CLAMP(ld->offset_y, 0, image->height);
    const int x2 = CLAMP(ld->offset_x + ld->width, 0, image->width);
    const int y2 = CLAMP(ld->offset_y + ld->height, 0, image->height);
    return channel_boundary(mask, segs_in, segs_out, num_segs_in, num_segs_out, x1, y1, x2, y2);
  }
  *segs_in = *segs_out = nullptr;
  *num_segs_in = *num_segs_out = 0;
  // The outputs are zeroed on this path too, so callers may read them whatever the result.
  return FALSE;
}

void qimage_mask_translate(KespImage* image, int off_x, int off_y) {
  kesp_return_if_fail(image != NULL);
  channel_translate(image->selection_mask, off_x, off_y);
}

TileManager* qimage_mask_extract(KespImage* image, KespDrawable* drawable, gboolean cut,
                                 gboolean keep_indexed) {
  if (!drawable || !image) return nullptr;
  int x1, y1, x2, y2;
  const gboolean selected = kesp_drawable_mask_bounds(drawable, &x1, &y1, &x2, &y2);
  // Only the top-left corner is reset; x2 and y2 keep what the bounds call stored, so without a
  // selection they must be the drawable's far corner.
  if (!selected) x1 = y1 = 0;  // the whole drawable
  if (selected && (x1 == x2 || y1 == y2)) {
    g_message("%s", _("Unable to cut/copy because the selected\nregion is empty."));
    return nullptr;
  }

  int bytes, kind;
  // bytes includes an alpha byte for the six known types. With keep_indexed the indices are
  // handled as gray values, so they pass through without a colour map lookup and come out as index
  // plus alpha.
  switch (kesp_drawable_type(drawable)) {
    case RGB_GIMAGE:
    case RGBA_GIMAGE:
      bytes = 4, kind = RGB;
      break;
    case GRAY_GIMAGE:
    case GRAYA_GIMAGE:
      bytes = 2, kind = GRAY;
      break;
    case INDEXED_GIMAGE:
    case INDEXEDA_GIMAGE:
      if (keep_indexed)
        bytes = 2, kind = GRAY;
      else
        bytes = 4, kind = INDEXED;
      break;
    default:
      bytes = 3, kind = RGB;
      break;
  }

  guchar bg[4] = {0, 0, 0, 0};
  kesp_image_get_background(image, drawable, bg);
  // The undo copy has to be taken before extract_from_region, which alters the source when
  // cutting. Without a selection no pixels are altered; the drawable itself is removed further
  // down.
  if (cut && selected) drawable_push_undo(drawable, x1, y1, x2, y2, nullptr, FALSE);

  int off_x, off_y;
  kesp_drawable_offsets(drawable, &off_x, &off_y);
  const int w = x2 - x1, h = y2 - y1;
  TileManager* tiles = tile_manager_new(w, h, bytes);
  // The bounds are in drawable coordinates and the result carries image coordinates: x1 = 5 in a
  // drawable at offset 20 gives 25. The same values address the selection mask below.
  tiles->x = x1 + off_x;
  tiles->y = y1 + off_y;

  PixelRegion srcPR, destPR;
  pixel_region_init(&srcPR, kesp_drawable_data(drawable), x1, y1, w, h, cut && selected);
  pixel_region_init(&destPR, tiles, 0, 0, w, h, true);
  guchar* cmap = kesp_drawable_cmap(drawable);
  const int has_alpha = kesp_drawable_has_alpha(drawable);

  if (selected) {
    PixelRegion maskPR;
    pixel_region_init(&maskPR, KESP_DRAWABLE(image->selection_mask)->tiles, tiles->x, tiles->y, w,
                      h, false);
    extract_from_region(&srcPR, &destPR, &maskPR, cmap, bg, kind, has_alpha, cut);
    if (cut) {
      // The selection is cleared only after it has served as the mask for the extraction.
      // Returning from this branch keeps the drawable itself in the image.
      channel_clear(image->selection_mask);
      kesp_image_repaint(image, tiles->x, tiles->y, w, h);
      kesp_drawable_invalidate_preview(drawable);
    }
    return tiles;
  }

  // Without a selection, indexed colours still need the colour map, so they use the extraction
  // routine with no mask and no cut. Otherwise the byte counts decide: RGB with 3 bytes gains an
  // alpha byte to fill 4, while RGBA already has 4 and is copied as it is.
  if (kind == INDEXED)
    extract_from_region(&srcPR, &destPR, nullptr, cmap, bg, kind, has_alpha, FALSE);
  else if (bytes > kesp_drawable_bytes(drawable))
    add_alpha_region(&srcPR, &destPR);
  else
    copy_region(&srcPR, &destPR);

  // The pixels are already in tiles, so the drawable can go. A floating layer takes its own
  // removal path because it is tied to another drawable.
  if (cut) {
    if (KESP_IS_LAYER(drawable)) {
      KespLayer* layer = KESP_LAYER(drawable);
      if (layer_is_floating_sel(layer))
        floating_sel_remove(layer);
      else
        kesp_image_remove_layer(image, layer);
    } else if (KESP_IS_LAYER_MASK(drawable)) {
      kesp_image_remove_layer_mask(image, KESP_LAYER_MASK(drawable)->layer, DISCARD);
    } else if (KESP_IS_CHANNEL(drawable)) {
      kesp_image_remove_channel(image, KESP_CHANNEL(drawable));
    }
  }
  return tiles;
}

KespLayer* qimage_mask_float(KespImage* image, KespDrawable* drawable, int off_x, int off_y) {
  kesp_return_val_if_fail(image != NULL, nullptr);
  int x1, y1, x2, y2;
  // The same tests as in qimage_mask_extract are made first, so that no undo group is opened when
  // there is nothing to float.
  if (!drawable || !kesp_drawable_mask_bounds(drawable, &x1, &y1, &x2, &y2) || x1 == x2 ||
      y1 == y2) {
    g_message("%s", _("Float Selection: No selection to float."));
    return nullptr;
  }

  // The group joins the cut and the attachment into one step for the user to undo.
  undo_push_group_start(image, UNDO_GROUP_FLOAT);
  KespLayer* layer = nullptr;
  if (TileManager* tiles = qimage_mask_extract(image, drawable, TRUE, FALSE)) {
    layer = layer_from_tiles(image, drawable, tiles, _("Floated Layer"), 255, 0);
    if (layer) {
      // The layer's position comes from the tiles, so it is read before they are destroyed: tiles
      // at 25 moved by 10 put the layer at 35. It must also be set before the layer is attached.
      KESP_DRAWABLE(layer)->offset_x = tiles->x + off_x;
      KESP_DRAWABLE(layer)->offset_y = tiles->y + off_y;
    }
    tile_manager_destroy(tiles);
    if (layer) floating_sel_attach(layer, drawable);
  }
  undo_push_group_end(image);

  image->selection_mask->boundary_known = FALSE;
  return layer;
}

void qimage_mask_clear(KespImage* image) {
  kesp_return_if_fail(image != NULL);
  channel_clear(image->selection_mask);
}

void qimage_mask_none(KespImage* image) { qimage_mask_clear(image); }

void qimage_mask_undo(KespImage* image) {
  kesp_return_if_fail(image != NULL);
  channel_push_undo(image->selection_mask);
}

void qimage_mask_invert(KespImage* image) {
  kesp_return_if_fail(image != NULL);
  channel_invert(image->selection_mask);
}

void qimage_mask_sharpen(KespImage* image) {
  kesp_return_if_fail(image != NULL);
  channel_sharpen(image->selection_mask);
}

void qimage_mask_all(KespImage* image) {
  kesp_return_if_fail(image != NULL);
  channel_all(image->selection_mask);
}

// Pushes its undo step here, before channel_feather reads and rewrites the same mask; the
// neighbouring wrappers leave that to the channel operation.
void qimage_mask_feather(KespImage* image, double feather_radius_x, double feather_radius_y) {
  kesp_return_if_fail(image != NULL);
  KespChannel* mask = image->selection_mask;
  channel_push_undo(mask);
  channel_feather(mask, mask, feather_radius_x, feather_radius_y, REPLACE, 0, 0);
}

// A radius beyond the image changes nothing more than one of the image's size,
// and keeps the mask operations from narrowing huge values.
static int clamp_radius(int r, int size) { return CLAMP(r, -size, size); }

// Each radius is limited by its own axis and keeps its sign: in an image 100 wide, 5000 becomes
// 100 and -7 stays -7.
void qimage_mask_border(KespImage* image, int border_radius_x, int border_radius_y) {
  kesp_return_if_fail(image != NULL);
  channel_border(image->selection_mask, clamp_radius(border_radius_x, image->width),
                 clamp_radius(border_radius_y, image->height));
}

void qimage_mask_grow(KespImage* image, int grow_pixels_x, int grow_pixels_y) {
  kesp_return_if_fail(image != NULL);
  channel_grow(image->selection_mask, clamp_radius(grow_pixels_x, image->width),
               clamp_radius(grow_pixels_y, image->height));
}

void qimage_mask_shrink(KespImage* image, int shrink_pixels_x, int shrink_pixels_y,
                        gboolean edge_lock) {
  kesp_return_if_fail(image != NULL);
  channel_shrink(image->selection_mask, clamp_radius(shrink_pixels_x, image->width),
                 clamp_radius(shrink_pixels_y, image->height), edge_lock);
}

void qimage_mask_layer_alpha(KespImage* image, KespLayer* layer) {
  kesp_return_if_fail(image != NULL);
  if (layer && layer_has_alpha(layer))
    channel_layer_alpha(image->selection_mask, layer);
  else
    g_message("%s", _("The active layer has no alpha channel\nto convert to a selection."));
}

void qimage_mask_layer_mask(KespImage* image, KespLayer* layer) {
  kesp_return_if_fail(image != NULL);
  if (layer && layer_get_mask(layer))
    channel_layer_mask(image->selection_mask, layer);
  else
    g_message("%s", _("The active layer has no mask\nto convert to a selection."));
}

void qimage_mask_load(KespImage* image, KespChannel* channel) {
  kesp_return_if_fail(image != NULL && channel != NULL);
  channel_load(image->selection_mask, channel);
}

KespChannel* qimage_mask_save(KespImage* image) {
  kesp_return_val_if_fail(image != NULL, nullptr);
  KespChannel* copy = channel_copy(image->selection_mask);
  if (!copy) return nullptr;
  // Hidden before it joins the image, since the projection draws visible channels over the layers.
  KESP_DRAWABLE(copy)->visible = FALSE;
  kesp_image_add_channel(image, copy, -1);
  return copy;
}

// Callback given to stroke_begin: fills the paint area with the foreground colour and pastes it
// onto the drawable. It gives up quietly when the drawable has no image or there is no area to
// paint.
static void qimage_mask_stroke_dab(KespDrawable* drawable) {
  const ModelPaintPort& paint = model_ports().paint;
  KespImage* image = kesp_drawable_qimage(drawable);
  if (!image) return;
  TempBuf* area = paint.paint_area(drawable);
  if (!area) return;
  guchar col[4] = {0, 0, 0, 0};
  kesp_image_get_foreground(image, drawable, col);
  // The last byte is alpha and is set after the colour. A foreground of 10, 20, 30 in a 4-byte
  // area repeats 10, 20, 30, 255.
  col[area->bytes - 1] = 255;
  guchar* data = temp_buf_data(area);
  const size_t n = size_t(area->width) * area->height;
  for (size_t i = 0; i < n; i++) memcpy(data + i * area->bytes, col, area->bytes);
  const ModelContextPort& context = model_ports().context;
  paint.paste_canvas(drawable, 255, static_cast<int>(context.global_opacity() * 255),
                     context.global_paint_mode(), SOFT, CONTINUOUS);
}

gboolean qimage_mask_stroke(KespImage* image, KespDrawable* drawable) {
  kesp_return_val_if_fail(image != NULL && drawable != NULL, FALSE);
  BoundarySegment *bs_in, *bs_out;
  int num_in, num_out;
  if (!qimage_mask_boundary(image, &bs_in, &bs_out, &num_in, &num_out)) {
    g_message("%s", _("No selection to stroke!"));
    return FALSE;
  }
  int num_groups = 0;
  GPtr<BoundarySegment[]> stroke_segs(sort_boundary(bs_in, num_in, &num_groups));
  // An outline without segments counts as done, not as a failure.
  if (!stroke_segs || num_groups == 0) return TRUE;

  int off_x, off_y;
  kesp_drawable_offsets(drawable, &off_x, &off_y);
  const ModelPaintPort& paint = model_ports().paint;
  if (!paint.stroke_begin(drawable, stroke_segs[0].x1 - off_x, stroke_segs[0].y1 - off_y,
                          qimage_mask_stroke_dab))
    return FALSE;
  // Raised only once the paint port has accepted the stroke, so the refusal above never leaves it
  // set.
  qimage_mask_stroking = TRUE;

  paint.stroke_move_to(stroke_segs[0].x1 - off_x, stroke_segs[0].y1 - off_y);
  // Sorting adds one end marker, with x2 of -1, per group. Two squares of four segments give 8 + 2
  // = 10 entries, with markers at 4 and 9.
  const int total = num_in + num_groups;
  int seg = 0;
  for (int g = 0; g < num_groups && seg < total; g++) {
    while (seg < total && stroke_segs[seg].x2 != -1) {
      paint.stroke_line_to(drawable, stroke_segs[seg].x2 - off_x, stroke_segs[seg].y2 - off_y);
      seg++;
    }
    seg++;  // the group's end marker
    // Moves to the next path without painting, so separate outlines are not joined by a line.
    if (seg < total && g + 1 < num_groups)
      paint.stroke_move_to(stroke_segs[seg].x1 - off_x, stroke_segs[seg].y1 - off_y);
  }

  paint.stroke_finish(drawable);
  qimage_mask_stroking = FALSE;
  paint.stroke_cleanup();
  return TRUE;
}
