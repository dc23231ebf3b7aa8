/*
 * Keeps a layer composited onto the drawable it floats over while the covered pixels wait in the
 * layer's backing store. Attaching makes the store and saves into it; a composite first puts the
 * saved pixels back, unless fs.initial says the drawable is still bare, and then paints the layer.
 * Relaxing bares the drawable again, which is how anchoring and removing begin. Saved pixels are
 * placed relative to the layer's offset, so relaxing has to come before a change of offset and
 * rigor after it.
 */
#include "model/floating_sel.h"

#include "base/check.h"
#include "base/intl.h"
#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/guides.h"
#include "model/image_projection.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/undo.h"
#include "model/undo_types.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"

static KespDrawable* under(KespLayer* layer) { return layer ? layer->fs.drawable : nullptr; }

// The part of (x, y, w, h) where the layer and the drawable under it
// overlap; false when less than a pixel is left.
static bool affected_area(KespLayer* layer, int x, int y, int w, int h, int* x1, int* y1, int* x2,
                          int* y2) {
  // The two extents give the overlap, then the request is clamped into it. With the layer at 10 to
  // 30, the drawable at 0 to 25 and a request for 0 to 12, the overlap is 10 to 25 and the result
  // 10 to 12. A request for 30 to 35 clamps to 25 at both ends and fails the last test.
  KespDrawable* l = KESP_DRAWABLE(layer);
  KespDrawable* d = under(layer);
  if (!d) return false;
  int ox1 = MAX(l->offset_x, d->offset_x);
  int oy1 = MAX(l->offset_y, d->offset_y);
  int ox2 = MIN(l->offset_x + l->width, d->offset_x + d->width);
  int oy2 = MIN(l->offset_y + l->height, d->offset_y + d->height);
  // Tested before the clamping, which needs its lower limit not to exceed the upper one.
  if (ox2 - ox1 < 1 || oy2 - oy1 < 1) return false;
  *x1 = CLAMP(x, ox1, ox2);
  *y1 = CLAMP(y, oy1, oy2);
  *x2 = CLAMP(x + w, *x1, ox2);
  *y2 = CLAMP(y + h, *y1, oy2);
  return *x2 - *x1 >= 1 && *y2 - *y1 >= 1;
}

gboolean floating_sel_suits(KespLayer* layer, KespDrawable* drawable) {
  KespImage* image = drawable ? drawable->qimage : nullptr;
  if (!layer || !image) return FALSE;
  const int type = KESP_DRAWABLE(layer)->type;
  // A type and its form with alpha give the same half, so either form passes.
  if (type / 2 == image->base_type) return TRUE;
  return type == GRAYA_GIMAGE && KESP_IS_CHANNEL(drawable);
}

gboolean floating_sel_attach(KespLayer* layer, KespDrawable* drawable) {
  kesp_return_val_if_fail(layer != NULL && drawable != NULL, FALSE);
  KespImage* image = drawable->qimage;
  if (!image) return FALSE;
  auto refuse = [] {
    g_message("%s", _("This layer cannot float there: a floating selection has the image's type,\n"
                      "or is gray with alpha over a channel or a layer mask."));
    return FALSE;
  };
  if (!floating_sel_suits(layer, drawable)) return refuse();
  // The earlier float goes first, as image->floating_sel holds just one. Anchoring takes it out of
  // the image, so a request to float on it turns to the drawable active afterwards, which may be
  // of another kind and is tested again.
  if (KespLayer* old = image->floating_sel) {
    floating_sel_anchor(old);
    if (drawable == KESP_DRAWABLE(old)) drawable = kesp_image_active_drawable(image);
    if (!drawable) return FALSE;
    if (!floating_sel_suits(layer, drawable)) return refuse();
  }
  KespDrawable* l = KESP_DRAWABLE(layer);
  layer->preserve_trans = TRUE;
  layer->fs.drawable = drawable;
  if (layer->fs.backing_store) tile_manager_destroy(layer->fs.backing_store);
  // As large as the layer, but with the pixel size of the drawable, whose pixels it holds: over a
  // channel of 1 byte, a layer of 4 bytes gets a store of 1.
  layer->fs.backing_store = tile_manager_new(l->width, l->height, drawable->bytes);
  image->floating_sel = layer;
  if (!kesp_image_add_layer(image, layer, 0)) {
    // Refused (a layer of another image, or one already in it): it does
    // not float after all.
    image->floating_sel = nullptr;
    layer->fs.drawable = nullptr;
    tile_manager_destroy(layer->fs.backing_store);
    layer->fs.backing_store = nullptr;
    return FALSE;
  }
  // Saves the drawable while it is still bare, so the first composite can paint without restoring.
  floating_sel_rigor(layer, TRUE);
  return TRUE;
}

void floating_sel_remove(KespLayer* layer) {
  kesp_return_if_fail(layer != NULL);
  KespDrawable* d = under(layer);
  if (!d || !d->qimage) return;
  KespImage* image = d->qimage;
  // Comes before the removal because the restore needs fs.drawable and the layer's present offset.
  floating_sel_relax(layer, TRUE);
  kesp_drawable_invalidate_preview(KESP_DRAWABLE(layer));
  kesp_image_remove_layer(image, layer);
}

void floating_sel_anchor(KespLayer* layer) {
  kesp_return_if_fail(layer != NULL);
  KespDrawable* l = KESP_DRAWABLE(layer);
  KespImage* image = l->qimage;
  if (!image) return;
  if (!layer_is_floating_sel(layer)) {
    g_message("%s", _("Cannot anchor this layer because\nit is not a floating selection."));
    return;
  }
  gboolean group = undo_push_group_start(image, UNDO_GROUP_FS_ANCHOR);
  // Leaves the drawable bare and fs.initial set, so the composite paints once on the drawable's
  // own pixels and records that for undo. A hidden layer paints nothing here and is just removed.
  floating_sel_relax(layer, TRUE);
  floating_sel_composite(layer, l->offset_x, l->offset_y, l->width, l->height, TRUE);
  kesp_image_remove_layer(image, layer);
  if (group) undo_push_group_end(image);
  qimage_mask_invalidate(image);
}

void floating_sel_activate_drawable(KespLayer* layer) {
  kesp_return_if_fail(layer != NULL);
  KespImage* image = KESP_DRAWABLE(layer)->qimage;
  KespDrawable* d = under(layer);
  if (!image || !d) return;
  // Asked before the channel test, which a layer mask passes too; a mask leads to its layer
  // instead.
  if (KESP_IS_LAYER_MASK(d)) {
    if (KESP_LAYER_MASK(d)->layer) kesp_image_set_active_layer(image, KESP_LAYER_MASK(d)->layer);
  } else if (KESP_IS_CHANNEL(d)) {
    kesp_image_set_active_channel(image, KESP_CHANNEL(d));
    image->active_layer =
        image->layer_stack ? static_cast<KespLayer*>(image->layer_stack->data) : nullptr;
  } else if (KESP_IS_LAYER(d)) {
    kesp_image_set_active_layer(image, KESP_LAYER(d));
  }
}

void floating_sel_to_layer(KespLayer* layer) {
  kesp_return_if_fail(layer != NULL);
  KespDrawable* l = KESP_DRAWABLE(layer);
  KespImage* image = l->qimage;
  KespDrawable* d = under(layer);
  if (!image || !d) return;
  if (KESP_IS_CHANNEL(d)) {
    g_message("%s", _("Cannot create a new layer from the floating\nselection because it belongs "
                      "to a\nlayer mask or channel."));
    return;
  }
  // Must run while fs.drawable is set: without it the restore returns at once and the composited
  // pixels would stay in the drawable.
  floating_sel_restore(layer, l->offset_x, l->offset_y, l->width, l->height);
  kesp_drawable_invalidate_preview(l);
  auto* data = g_new0(FsToLayerUndoData, 1);
  data->layer = layer;
  data->drawable = d;
  // On refusal the backing store goes too: nothing can float the layer again.
  undo_push_floating_sel_to_layer(image, data);
  layer_invalidate_boundary(layer);
  // From here store, restore and composite do nothing for this layer. It keeps its place in the
  // stack and is shown as an ordinary layer.
  layer->fs.drawable = nullptr;
  image->floating_sel = nullptr;
  l->visible = TRUE;
  drawable_update(l, 0, 0, l->width, l->height);
}

void floating_sel_store(KespLayer* layer, int x, int y, int w, int h) {
  kesp_return_if_fail(layer != NULL);
  KespDrawable* l = KESP_DRAWABLE(layer);
  KespDrawable* d = under(layer);
  if (!d) return;
  TileManager*& bs = layer->fs.backing_store;
  // A store of another size or pixel size cannot take the drawable's pixels and is replaced, even
  // when the overlap below turns out empty.
  if (!bs || tile_manager_width(bs) != l->width || tile_manager_height(bs) != l->height ||
      tile_manager_bpp(bs) != d->bytes) {
    if (bs) tile_manager_destroy(bs);
    bs = tile_manager_new(l->width, l->height, d->bytes);
  }
  int x1, y1, x2, y2;
  if (!affected_area(layer, x, y, w, h, &x1, &y1, &x2, &y2)) return;
  PixelRegion srcPR, destPR;
  // One image point has a different place in each buffer: with the drawable at 0 and the layer at
  // 10, image column 12 is column 12 of the drawable and column 2 of the store.
  pixel_region_init(&srcPR, d->tiles, x1 - d->offset_x, y1 - d->offset_y, x2 - x1, y2 - y1, false);
  pixel_region_init(&destPR, bs, x1 - l->offset_x, y1 - l->offset_y, x2 - x1, y2 - y1, true);
  copy_region(&srcPR, &destPR);
}

void floating_sel_restore(KespLayer* layer, int x, int y, int w, int h) {
  kesp_return_if_fail(layer != NULL);
  KespDrawable* l = KESP_DRAWABLE(layer);
  KespDrawable* d = under(layer);
  TileManager* bs = layer->fs.backing_store;
  if (!d || !bs || tile_manager_bpp(bs) != d->bytes) return;
  int x1, y1, x2, y2;
  if (!affected_area(layer, x, y, w, h, &x1, &y1, &x2, &y2)) return;
  // The layer may have changed size since the store: only what the backing
  // store holds is written back.
  x2 = MIN(x2, l->offset_x + tile_manager_width(bs));
  // A store 20 high under a layer at 10 that has grown to 30 ends at 30, so rows 30 to 39 are not
  // written.
  y2 = MIN(y2, l->offset_y + tile_manager_height(bs));
  if (x2 <= x1 || y2 <= y1) return;
  PixelRegion srcPR, destPR;
  pixel_region_init(&srcPR, bs, x1 - l->offset_x, y1 - l->offset_y, x2 - x1, y2 - y1, false);
  pixel_region_init(&destPR, d->tiles, x1 - d->offset_x, y1 - d->offset_y, x2 - x1, y2 - y1, true);
  copy_region(&srcPR, &destPR);
  if (KESP_IS_CHANNEL(d)) channel_pixels_changed(KESP_CHANNEL(d));
}

// Call it only while the drawable is bare; otherwise the composite would be saved as the
// drawable's own pixels.
void floating_sel_rigor(KespLayer* layer, gboolean undo) {
  kesp_return_if_fail(layer != NULL);
  KespDrawable* l = KESP_DRAWABLE(layer);
  floating_sel_store(layer, l->offset_x, l->offset_y, l->width, l->height);
  layer->fs.initial = TRUE;
  if (undo) undo_push_floating_sel_rigor(l->qimage, l->ID);
}

void floating_sel_relax(KespLayer* layer, gboolean undo) {
  kesp_return_if_fail(layer != NULL);
  KespDrawable* l = KESP_DRAWABLE(layer);
  // With fs.initial set nothing was painted since the last store, so a second relax in a row
  // restores nothing.
  if (!layer->fs.initial) floating_sel_restore(layer, l->offset_x, l->offset_y, l->width, l->height);
  layer->fs.initial = TRUE;
  if (undo) undo_push_floating_sel_relax(l->qimage, l->ID);
}

void floating_sel_composite(KespLayer* layer, int x, int y, int w, int h, gboolean undo) {
  kesp_return_if_fail(layer != NULL);
  KespDrawable* l = KESP_DRAWABLE(layer);
  KespImage* image = l->qimage;
  KespDrawable* d = under(layer);
  if (!image || !d) return;
  // Restoring first keeps repeated composites from piling up on each other. The flag drops only
  // when the layer is visible, since a hidden one leaves the drawable bare.
  if (!layer->fs.initial)
    floating_sel_restore(layer, x, y, w, h);
  else if (l->visible)
    layer->fs.initial = FALSE;
  if (!l->visible) return;
  int x1, y1, x2, y2;
  if (!affected_area(layer, x, y, w, h, &x1, &y1, &x2, &y2)) return;
  int preserve = FALSE;
  // The layer's preserve_trans and the image's active channels are set aside so that they do not
  // limit the composite. Both are put back at the end, so no return may come in between.
  if (KESP_IS_LAYER(d)) {
    preserve = KESP_LAYER(d)->preserve_trans;
    KESP_LAYER(d)->preserve_trans = FALSE;
  }
  int active[4];
  for (int i = 0; i < 4; i++) {
    active[i] = image->active[i];
    image->active[i] = TRUE;
  }
  PixelRegion fsPR;
  pixel_region_init(&fsPR, l->tiles, x1 - l->offset_x, y1 - l->offset_y, x2 - x1, y2 - y1, false);
  // Pixels of another kind than the drawable's (a colour float on a
  // channel), or without the alpha the combination needs (an indexed float
  // on an indexed layer with alpha), go on as the drawable's type with alpha.
  TileManager* converted = nullptr;
  // The converted pixels lie at 0, 0 of their own buffer, so fsPR is set up anew on it. The buffer
  // has to outlive the apply call, which reads through fsPR.
  if (l->type / 2 != d->type / 2 || valid_combinations[d->type][l->bytes] == -1) {
    const int type = kesp_drawable_type_with_alpha(d);
    converted = tile_manager_new(x2 - x1, y2 - y1, type == RGBA_GIMAGE ? 4 : 2);
    PixelRegion convertedPR;
    pixel_region_init(&convertedPR, converted, 0, 0, x2 - x1, y2 - y1, true);
    kesp_image_convert_region(image, d, &fsPR, l->type, &convertedPR);
    pixel_region_init(&fsPR, converted, 0, 0, x2 - x1, y2 - y1, false);
  }
  kesp_image_apply_image(image, d, &fsPR, undo, layer->opacity, layer->mode, nullptr,
                         x1 - d->offset_x, y1 - d->offset_y);
  if (converted) tile_manager_destroy(converted);
  if (KESP_IS_LAYER(d)) KESP_LAYER(d)->preserve_trans = preserve;
  for (int i = 0; i < 4; i++) image->active[i] = active[i];
}

BoundarySegment* floating_sel_boundary(KespLayer* layer, int* n_segs) {
  kesp_return_val_if_fail(layer != NULL && n_segs != NULL, nullptr);
  KespDrawable* l = KESP_DRAWABLE(layer);
  // The segments are kept until boundary_known is cleared. The next rebuild frees the old array,
  // so callers must not hold the pointer across an invalidation. A layer without tiles gives null
  // and a count of 0.
  if (!layer->fs.boundary_known) {
    g_free(layer->fs.segs);
    layer->fs.segs = nullptr;
    layer->fs.num_segs = 0;
    if (l->tiles) {
      PixelRegion pr;
      pixel_region_init(&pr, l->tiles, 0, 0, l->width, l->height, false);
      layer->fs.segs = find_mask_boundary(&pr, &layer->fs.num_segs, BOUNDARY_INSIDE_RECT, 0, 0,
                                          l->width, l->height);
      for (int i = 0; i < layer->fs.num_segs; i++) {
        // From layer to image coordinates: with the layer at 30, an x1 of 5 becomes 35. The offset
        // is thus part of the kept result, and a moved layer needs its boundary invalidated.
        BoundarySegment& s = layer->fs.segs[i];
        s.x1 += l->offset_x;
        s.x2 += l->offset_x;
        s.y1 += l->offset_y;
        s.y2 += l->offset_y;
      }
    }
    layer->fs.boundary_known = TRUE;
  }
  *n_segs = layer->fs.num_segs;
  return layer->fs.segs;
}

void floating_sel_invalidate(KespLayer* layer) {
  kesp_return_if_fail(layer != NULL);
  if (KespDrawable* d = under(layer)) kesp_drawable_invalidate_preview(d);
  layer->fs.boundary_known = FALSE;
}
