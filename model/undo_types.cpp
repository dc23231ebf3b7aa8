/*
 * Implements the undo record kinds: each has a push that stores the old state, a pop that
 * exchanges it with the live state, and a free procedure for the payload. Because a pop leaves the
 * replaced state in the record, the same record serves Undo and then Redo. Pushes go through make,
 * and undo_pop_stack calls the pop with direction 0 or 1. Kinds whose push marks the image dirty
 * call follow_dirty in their pop; the selection mask, displacement, transform, paint, rigor and
 * relax kinds do neither.
 */
#include "model/undo_types.h"
#include "model/drawable_names.h"

#include <utility>

#include "base/check.h"
#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/floating_sel.h"
#include "model/guides.h"
#include "model/image_projection.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/parasite.h"
#include "model/parasite_list.h"
#include "model/model_ports.h"
#include "model/undo.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"

// ---- Shared helpers ----

// Records keep the drawables they name alive; these are their own
// references, apart from the image's reference that layer, mask and channel
// records take over while the object is out of the image.
static void hold(void* object) {
  if (object) gtk_object_ref(GTK_OBJECT(object));
}

static void drop(void* object) {
  if (object) gtk_object_unref(GTK_OBJECT(object));
}

// Either argument may be null: records of image-wide state pass no drawable.
static void dirty_image(KespImage* image, KespDrawable* drawable) {
  if (image) kesp_image_dirty(image);
  if (drawable) kesp_drawable_dirty(drawable);
}

// Undo cleans what the push dirtied; Redo dirties it again.
static void follow_dirty(KespImage* image, KespDrawable* drawable, int direction) {
  if (direction == 0) {
    kesp_image_clean(image);
    if (drawable) kesp_drawable_clean(drawable);
  } else {
    dirty_image(image, drawable);
  }
}

// Null means that undo_push kept no record, as with undo disabled or no levels allowed. The
// payload then still belongs to the push function, which must release it. On success the record
// owns the payload, and several callers fill it in only afterwards, which works because nothing
// pops in between.
static KespUndo* make(KespImage* image, int type, void* data, UndoPopFunc pop, UndoFreeFunc free) {
  KespUndo* undo = undo_push(image, type);
  if (!undo) return nullptr;
  undo->data = data;
  undo->pop_func = pop;
  undo->free_func = free;
  return undo;
}

// A drawable held by a record can outlive its place in the image, so a pop checks the owner and
// the tiles before touching pixels.
static gboolean in_image(KespImage* image, KespDrawable* d) {
  return d && d->qimage == image && d->tiles;
}

// After pixels of a channel changed behind the selection operations' back.
static void channel_pixels_touched(KespDrawable* d) {
  if (KESP_IS_CHANNEL(d)) channel_pixels_changed(KESP_CHANNEL(d));
}

// ---- Image area (1, 2) ----

static void image_tiles_exchange(TileManager* stored, TileManager* tiles, int x1, int y1, int x2,
                                 int y2) {
  // Each step goes to the next tile border, not a full tile further. If tiles were 64 wide, a
  // start at x = 70 would visit 70 and then 128, so that each tile is exchanged once; a second
  // exchange would undo the first.
  for (int y = y1; y < y2; y += TILE_HEIGHT - y % TILE_HEIGHT) {
    for (int x = x1; x < x2; x += TILE_WIDTH - x % TILE_WIDTH) {
      int n = tile_manager_tile_number(stored, x, y);
      // A sparse record holds just the tiles that were changed. Places without a valid stored tile
      // are left alone, since their live pixels are still the right ones.
      if (n < 0 || !stored->tiles || !stored->tiles[n] || !stored->tiles[n]->valid) continue;
      // Held across the exchange so that neither tile dies between the maps.
      TileLock kept = tile_manager_lock_tile(stored, x, y, false);
      TileLock live = tile_manager_lock_tile(tiles, x, y, false);
      if (!kept || !live) continue;
      tile_manager_map_tile(stored, x, y, live.get());
      tile_manager_map_tile(tiles, x, y, kept.get());
    }
  }
}

// Serves both image kinds. Sparse records exchange whole tiles, dense ones swap pixels between the
// stored block and the drawable. A FALSE outside a group makes undo_pop_stack go on to the next
// record, so all checks come before the first change.
static gboolean pop_image(KespImage* image, int direction, int, void* data) {
  auto* u = static_cast<ImageUndoData*>(data);
  KespDrawable* d = u->drawable;
  if (!in_image(image, d) || tile_manager_bpp(u->tiles) != d->bytes) return FALSE;
  int w, h;
  if (u->sparse) {
    // Tiles are matched by the same coordinates in both managers, which needs equal sizes.
    if (tile_manager_width(u->tiles) != d->width || tile_manager_height(u->tiles) != d->height)
      return FALSE;
    image_tiles_exchange(u->tiles, d->tiles, u->x1, u->y1, u->x2, u->y2);
    w = u->x2 - u->x1;
    h = u->y2 - u->y1;
  } else {
    w = tile_manager_width(u->tiles);
    h = tile_manager_height(u->tiles);
    // A dense block starts at (x1, y1) and has the size of its own tiles. At x1 = 30 with a width
    // of 20, it needs a drawable at least 50 wide.
    if (u->x1 + w > d->width || u->y1 + h > d->height) return FALSE;
    PixelRegion keptPR, livePR;
    pixel_region_init(&keptPR, u->tiles, 0, 0, w, h, true);
    pixel_region_init(&livePR, d->tiles, u->x1, u->y1, w, h, true);
    // A swap instead of a copy: the block now holds the pixels that the opposite direction needs.
    swap_region(&keptPR, &livePR);
  }
  channel_pixels_touched(d);
  drawable_update(d, u->x1, u->y1, w, h);
  follow_dirty(image, d, direction);
  return TRUE;
}

static void free_image(int, void* data) {
  auto* u = static_cast<ImageUndoData*>(data);
  if (u->tiles) tile_manager_destroy(u->tiles);
  drop(u->drawable);
  g_free(u);
}

// Copies the rectangle before the caller changes it; x2 and y2 lie just outside. The drawable is
// marked dirty even if no record results, since the change itself still follows.
gboolean undo_push_image(KespImage* image, KespDrawable* drawable, int x1, int y1, int x2,
                         int y2) {
  kesp_return_val_if_fail(drawable != NULL, FALSE);
  if (!image) return FALSE;
  dirty_image(image, drawable);
  // On a drawable 40 wide, a range from -10 to 50 becomes 0 to 40, while one from 45 to 60 becomes
  // 40 to 40, which is empty and gives no record.
  x1 = CLAMP(x1, 0, drawable->width);
  y1 = CLAMP(y1, 0, drawable->height);
  x2 = CLAMP(x2, 0, drawable->width);
  y2 = CLAMP(y2, 0, drawable->height);
  if (x2 <= x1 || y2 <= y1) return FALSE;
  auto* u = g_new0(ImageUndoData, 1);
  if (!make(image, UNDO_IMAGE, u, pop_image, free_image)) {
    g_free(u);
    return FALSE;
  }
  u->tiles = tile_manager_new(x2 - x1, y2 - y1, drawable->bytes);
  PixelRegion srcPR, destPR;
  pixel_region_init(&srcPR, drawable->tiles, x1, y1, x2 - x1, y2 - y1, false);
  pixel_region_init(&destPR, u->tiles, 0, 0, x2 - x1, y2 - y1, true);
  copy_region(&srcPR, &destPR);
  // The reference is taken only once the record exists, so the failure path above has just the
  // bare payload to free.
  u->drawable = drawable;
  hold(drawable);
  u->x1 = x1;
  u->y1 = y1;
  u->x2 = x2;
  u->y2 = y2;
  u->sparse = FALSE;
  return TRUE;
}

// Takes over tiles whatever the result: a record keeps them, and the failure paths destroy them.
// The caller must not use or free them afterwards.
gboolean undo_push_image_mod(KespImage* image, KespDrawable* drawable, int x1, int y1, int x2,
                             int y2, TileManager* tiles, gboolean sparse) {
  if (!tiles) return FALSE;
  if (!drawable || !image) {
    tile_manager_destroy(tiles);
    return FALSE;
  }
  dirty_image(image, drawable);
  auto* u = g_new0(ImageUndoData, 1);
  if (!make(image, UNDO_IMAGE_MOD, u, pop_image, free_image)) {
    g_free(u);
    tile_manager_destroy(tiles);
    return FALSE;
  }
  u->tiles = tiles;
  u->drawable = drawable;
  hold(drawable);
  // The clamped rectangle bounds the exchange of a sparse record. A dense one uses only x1 and y1,
  // with the size taken from its tiles.
  u->x1 = CLAMP(x1, 0, drawable->width);
  u->y1 = CLAMP(y1, 0, drawable->height);
  u->x2 = CLAMP(x2, 0, drawable->width);
  u->y2 = CLAMP(y2, 0, drawable->height);
  u->sparse = sparse;
  return TRUE;
}

// ---- Selection mask (3) ----

static gboolean pop_mask(KespImage* image, int, int, void* data) {
  auto* u = static_cast<MaskUndoData*>(data);
  KespChannel* mask = image->selection_mask;
  if (!mask) return FALSE;
  KespDrawable* md = KESP_DRAWABLE(mask);
  int x1, y1, x2, y2;
  TileManager* kept = nullptr;
  // Just the bounding rectangle is kept, not the full mask. Without a selection kept stays null,
  // and x1 and y1 are not read further down.
  if (channel_bounds(mask, &x1, &y1, &x2, &y2)) {
    kept = tile_manager_new(x2 - x1, y2 - y1, 1);
    PixelRegion srcPR, destPR;
    pixel_region_init(&srcPR, md->tiles, x1, y1, x2 - x1, y2 - y1, true);
    pixel_region_init(&destPR, kept, 0, 0, x2 - x1, y2 - y1, true);
    copy_region(&srcPR, &destPR);
    const guchar zero = 0;
    pixel_region_init(&srcPR, md->tiles, x1, y1, x2 - x1, y2 - y1, true);
    color_region(&srcPR, &zero);
  }
  int w = 0, h = 0;
  if (u->tiles) {
    // Cut to the mask: a record never writes outside it.
    w = MIN(tile_manager_width(u->tiles), md->width - u->x);
    // On a mask 100 high, a record 20 high at y = 90 is cut to 10 rows. A record that starts
    // outside the mask ends up with no size and counts as empty.
    h = MIN(tile_manager_height(u->tiles), md->height - u->y);
    if (u->x >= 0 && u->y >= 0 && w > 0 && h > 0) {
      PixelRegion srcPR, destPR;
      pixel_region_init(&srcPR, u->tiles, 0, 0, w, h, false);
      pixel_region_init(&destPR, md->tiles, u->x, u->y, w, h, true);
      copy_region(&srcPR, &destPR);
    } else {
      w = h = 0;
    }
    tile_manager_destroy(u->tiles);
    u->tiles = nullptr;
  }
  // The selection is invalidated first and the bounds are set afterwards, so that the values known
  // from the pasted rectangle are the ones that stand.
  qimage_mask_invalidate(image);
  if (w > 0 && h > 0) {
    mask->empty = FALSE;
    mask->x1 = u->x;
    mask->y1 = u->y;
    mask->x2 = u->x + w;
    mask->y2 = u->y + h;
  } else {
    // An empty mask carries the bounds of the full mask, not a rectangle of zero size; the empty
    // flag tells the two apart.
    mask->empty = TRUE;
    mask->x1 = mask->y1 = 0;
    mask->x2 = md->width;
    mask->y2 = md->height;
  }
  mask->bounds_known = TRUE;
  md->preview_valid = FALSE;
  u->tiles = kept;
  u->x = kept ? x1 : 0;
  u->y = kept ? y1 : 0;
  if (image->by_color_select_shown) model_ports().tools.by_color_select_set_image(image);
  return TRUE;
}

static void free_mask(int, void* data) {
  auto* u = static_cast<MaskUndoData*>(data);
  if (u->tiles) tile_manager_destroy(u->tiles);
  g_free(u);
}

// Takes over data and its tiles. Without a record they are released at once through the record's
// own free procedure.
gboolean undo_push_mask(KespImage* image, MaskUndoData* data) {
  if (!data) return FALSE;
  if (!make(image, UNDO_MASK, data, pop_mask, free_mask)) {
    free_mask(0, data);
    return FALSE;
  }
  return TRUE;
}

// ---- Layer displacement (4) ----

static gboolean pop_layer_displace(KespImage* image, int, int, void* data) {
  auto* u = static_cast<LayerDisplaceUndoData*>(data);
  KespLayer* layer = layer_get_ID(u->layer_ID);
  if (!layer || KESP_DRAWABLE(layer)->qimage != image) return FALSE;
  KespDrawable* d = KESP_DRAWABLE(layer);
  // Updated once before and once after the move, so that both the area left and the area entered
  // are redrawn.
  drawable_update(d, 0, 0, d->width, d->height);
  int old_x = d->offset_x, old_y = d->offset_y;
  d->offset_x = u->offset_x;
  d->offset_y = u->offset_y;
  drawable_update(d, 0, 0, d->width, d->height);
  // The mask carries offsets of its own and must stay on top of its layer.
  if (layer->mask) {
    KespDrawable* m = KESP_DRAWABLE(layer->mask);
    m->offset_x = u->offset_x;
    m->offset_y = u->offset_y;
    drawable_update(m, 0, 0, m->width, m->height);
  }
  layer_invalidate_boundary(layer);
  u->offset_x = old_x;
  u->offset_y = old_y;
  return TRUE;
}

// For payloads that own nothing beyond their own block of memory.
static void free_plain(int, void* data) { g_free(data); }

// Must run before the layer moves, because it reads the offsets to return to from the layer
// itself.
gboolean undo_push_layer_displace(KespImage* image, KespLayer* layer) {
  kesp_return_val_if_fail(layer != NULL, FALSE);
  auto* u = g_new0(LayerDisplaceUndoData, 1);
  if (!make(image, UNDO_LAYER_DISPLACE, u, pop_layer_displace, free_plain)) {
    g_free(u);
    return FALSE;
  }
  KespDrawable* d = KESP_DRAWABLE(layer);
  u->layer_ID = d->ID;
  u->offset_x = d->offset_x;
  u->offset_y = d->offset_y;
  return TRUE;
}

// ---- Transform (5) ----

static gboolean pop_transform(KespImage* image, int direction, int, void* data) {
  auto* u = static_cast<TransformUndoData*>(data);
  const ModelToolsPort& tools = model_ports().tools;
  KespActiveTool tool;
  if (!tools.active_tool(&tool)) return TRUE;
  // The paths are restored before the tool is compared, so they come back even when the active
  // tool is not the recorded one.
  model_ports().dialogs.paths_restore_saved_locked(image, u->path_undo);
  KespTransformState tc;
  if (tool.ID != u->tool_ID || !tools.transform_state(u->tool_ID, &tc)) return TRUE;
  for (int i = 0; i < 8; i++) std::swap(tc.trans_info[i], u->trans_info[i]);
  // Ownership changes hands with the pointers: the tool gets the stored tiles, and the record now
  // owns, and later frees, those the tool had.
  std::swap(*tc.cut_tiles, u->cut_tiles);
  // Only Redo resumes the tool, and only if it has cut tiles to work on again.
  if (direction == 1 && *tc.cut_tiles) tools.transform_resume(u->tool_ID);
  return TRUE;
}

// Frees whichever cut tiles the record holds now, which after a pop are those taken from the tool.
static void free_transform(int, void* data) {
  auto* u = static_cast<TransformUndoData*>(data);
  if (u->cut_tiles) tile_manager_destroy(u->cut_tiles);
  model_ports().dialogs.paths_free_saved_locked(u->path_undo);
  g_free(u);
}

// Takes over data with its tiles and saved paths, also on failure.
gboolean undo_push_transform(KespImage* image, TransformUndoData* data) {
  if (!data) return FALSE;
  if (!make(image, UNDO_TRANSFORM, data, pop_transform, free_transform)) {
    free_transform(0, data);
    return FALSE;
  }
  return TRUE;
}

// ---- Paint (6) ----

static gboolean pop_paint(KespImage*, int, int, void* data) {
  auto* u = static_cast<PaintUndoData*>(data);
  KespActiveTool tool;
  if (!model_ports().tools.active_tool(&tool) || tool.ID != u->tool_ID) return TRUE;
  KespPaintPoint* last = model_ports().tools.paint_last_point(u->tool_ID);
  if (!last) return TRUE;
  std::swap(last->x, u->lastx);
  std::swap(last->y, u->lasty);
  std::swap(last->pressure, u->lastpressure);
  std::swap(last->xtilt, u->lastxtilt);
  std::swap(last->ytilt, u->lastytilt);
  return TRUE;
}

// Takes over data, which is freed here when no record can be kept.
gboolean undo_push_paint(KespImage* image, PaintUndoData* data) {
  if (!data) return FALSE;
  if (!make(image, UNDO_PAINT, data, pop_paint, free_plain)) {
    g_free(data);
    return FALSE;
  }
  return TRUE;
}

// ---- Layer added or removed (7) ----

static gboolean pop_layer(KespImage* image, int direction, int, void* data) {
  auto* u = static_cast<LayerUndoData*>(data);
  KespLayer* layer = u->layer;
  KespDrawable* d = KESP_DRAWABLE(layer);
  gboolean take_out = (direction == 0) == (u->kind == UNDO_KIND_ADD);
  if (take_out) {
    int position = kesp_image_get_layer_index(image, layer);
    if (position < 0) return FALSE;
    // The index is read afresh each time the layer leaves, since that is where the opposite
    // direction inserts it again.
    u->prev_position = position;
    image->layers = g_slist_remove(image->layers, layer);
    // The drawable names have to follow the layer list: they are told of each removal here and of
    // each insertion below.
    drawable_names_removed(image, d);
    image->layer_stack = g_slist_remove(image->layer_stack, layer);
    if (image->active_layer == layer) image->active_layer = nullptr;
    // Made active once the layer is out, so that it cannot be the one
    // chosen in its place; without a stored one still present, the most
    // recently active layer follows, as on the removal itself.
    KespLayer* next = u->prev_layer;
    // prev_layer is not held by a reference and may be stale. It is compared with the list entries
    // first and used only if it is still among them.
    if (!next || !g_slist_find(image->layers, next))
      next = image->layer_stack ? KESP_LAYER(image->layer_stack->data) : nullptr;
    kesp_image_set_active_layer(image, next);
    if (image->floating_sel == layer) {
      image->floating_sel = nullptr;
      floating_sel_activate_drawable(layer);
    }
  } else {
    if (kesp_image_get_layer_index(image, layer) >= 0 || d->qimage != image) return FALSE;
    // The layer active now is remembered before it is replaced, so that taking this layer out
    // again can return to it.
    u->prev_layer = image->active_layer;
    if (u->prev_layer) layer_invalidate_boundary(u->prev_layer);
    if (layer_is_floating_sel(layer)) image->floating_sel = layer;
    // Index 0 puts the layer first; an index beyond the end of the list appends it.
    image->layers = g_slist_insert(image->layers, layer, u->prev_position);
    drawable_names_added(image, d);
    image->layer_stack = g_slist_prepend(image->layer_stack, layer);
    kesp_image_set_active_layer(image, layer);
  }
  drawable_update(d, 0, 0, d->width, d->height);
  follow_dirty(image, d, direction);
  return TRUE;
}

// An add on the redo stack and a removal on the undo stack both mean that the layer is out of the
// image, so the image's former reference is the record's to release. In the other two cases the
// image still has the layer, and only the record's own reference goes. That one is dropped last.
static void free_layer(int direction, void* data) {
  auto* u = static_cast<LayerUndoData*>(data);
  if ((direction == 1) == (u->kind == UNDO_KIND_ADD)) layer_unref(u->layer);
  drop(u->layer);
  g_free(u);
}

// On failure a removed layer has no owner left, so the image's former reference is released here.
// An added layer stays with the image and only the payload is freed.
gboolean undo_push_layer(KespImage* image, LayerUndoData* data) {
  if (!data) return FALSE;
  kesp_return_val_if_fail(data->layer != NULL, FALSE);
  dirty_image(image, KESP_DRAWABLE(data->layer));
  if (!make(image, UNDO_LAYER, data, pop_layer, free_layer)) {
    if (data->kind == UNDO_KIND_REMOVE) layer_unref(data->layer);
    g_free(data);
    return FALSE;
  }
  hold(data->layer);
  return TRUE;
}

// ---- Layer modification (8) ----

static void set_alpha_from_type(KespDrawable* d) {
  d->has_alpha = d->type == RGBA_GIMAGE || d->type == GRAYA_GIMAGE || d->type == INDEXEDA_GIMAGE;
}

// Exchanges the tiles of a layer together with the geometry and type that go with them. With
// 100x80 tiles stored for (10, 5) and the layer now 50x40 at (30, 20), the layer becomes 100x80 at
// (10, 5) and the record keeps the 50x40 tiles marked with (30, 20).
static gboolean pop_layer_mod(KespImage* image, int direction, int, void* data) {
  auto* u = static_cast<LayerModUndoData*>(data);
  KespLayer* layer = u->layer;
  KespDrawable* d = KESP_DRAWABLE(layer);
  if (d->qimage != image || !u->tiles) return FALSE;
  // Repaints the old area while the drawable still has its old offsets and size; the new area
  // follows at the end.
  kesp_image_repaint(image, d->offset_x, d->offset_y, d->width, d->height);
  TileManager* current = d->tiles;
  // The offsets travel in the tile manager, so the outgoing tiles must be marked before the
  // layer's offsets are overwritten.
  if (current) {
    current->x = d->offset_x;
    current->y = d->offset_y;
  }
  d->tiles = u->tiles;
  d->offset_x = u->tiles->x;
  d->offset_y = u->tiles->y;
  d->width = tile_manager_width(u->tiles);
  d->height = tile_manager_height(u->tiles);
  d->bytes = tile_manager_bpp(u->tiles);
  int old_type = d->type;
  d->type = u->type;
  set_alpha_from_type(d);
  if (layer->mask) {
    KESP_DRAWABLE(layer->mask)->offset_x = d->offset_x;
    KESP_DRAWABLE(layer->mask)->offset_y = d->offset_y;
  }
  if (old_type != d->type) kesp_image_title_changed(image);
  u->tiles = current;
  u->type = old_type;
  drawable_update(d, 0, 0, d->width, d->height);
  follow_dirty(image, d, direction);
  return TRUE;
}

static void free_layer_mod(int, void* data) {
  auto* u = static_cast<LayerModUndoData*>(data);
  if (u->tiles) tile_manager_destroy(u->tiles);
  drop(u->layer);
  g_free(u);
}

// Takes the layer's tiles without copying them. On success the layer still points at tiles that
// the record owns, and on failure they are destroyed and the pointer is cleared. Either way the
// caller has to install new tiles and must not write into the old ones.
gboolean undo_push_layer_mod(KespImage* image, KespLayer* layer) {
  kesp_return_val_if_fail(layer != NULL, FALSE);
  KespDrawable* d = KESP_DRAWABLE(layer);
  dirty_image(image, d);
  TileManager* tiles = d->tiles;
  auto* u = g_new0(LayerModUndoData, 1);
  if (!tiles || !make(image, UNDO_LAYER_MOD, u, pop_layer_mod, free_layer_mod)) {
    g_free(u);
    if (tiles) tile_manager_destroy(tiles);
    d->tiles = nullptr;
    return FALSE;
  }
  tiles->x = d->offset_x;
  tiles->y = d->offset_y;
  u->layer = layer;
  hold(layer);
  u->tiles = tiles;
  u->type = d->type;
  return TRUE;
}

// ---- Layer mask added or removed (9) ----

static gboolean pop_layer_mask(KespImage* image, int direction, int, void* data) {
  auto* u = static_cast<LayerMaskUndoData*>(data);
  KespLayer* layer = u->layer;
  KespDrawable* d = KESP_DRAWABLE(layer);
  if (d->qimage != image) return FALSE;
  gboolean detach = (direction == 0) == (u->kind == UNDO_KIND_ADD);
  gboolean redraw;
  if (detach) {
    // Detaches just the recorded mask. If the layer has another mask or none, the record does not
    // fit and nothing changes.
    if (layer->mask != u->mask) return FALSE;
    layer->mask = nullptr;
    layer->apply_mask = layer->edit_mask = layer->show_mask = FALSE;
    // Taken with the test in the other branch, this redraws for an added mask in both directions,
    // and for a removed one only if it was discarded.
    redraw = direction == 0 || u->mode == DISCARD;
  } else {
    if (layer->mask) return FALSE;
    layer->mask = u->mask;
    u->mask->layer = layer;
    // Detaching clears these flags on the layer, so they come from the record.
    layer->apply_mask = u->apply_mask;
    layer->show_mask = u->show_mask;
    qimage_set_layer_mask_edit(image, layer, u->edit_mask);
    redraw = direction == 1 || u->mode == DISCARD;
  }
  if (redraw) drawable_update(d, 0, 0, d->width, d->height);
  follow_dirty(image, d, direction);
  return TRUE;
}

// Deletes the mask when it is off the layer: an add that was undone, or a removal still in effect.
// The record's own references to mask and layer are dropped in all cases.
static void free_layer_mask(int direction, void* data) {
  auto* u = static_cast<LayerMaskUndoData*>(data);
  if ((direction == 1) == (u->kind == UNDO_KIND_ADD)) layer_mask_delete(u->mask);
  drop(u->mask);
  drop(u->layer);
  g_free(u);
}

// Takes over data. If a removal cannot be recorded, the mask can no longer come back and is
// deleted here.
gboolean undo_push_layer_mask(KespImage* image, LayerMaskUndoData* data) {
  if (!data) return FALSE;
  kesp_return_val_if_fail(data->layer != NULL && data->mask != NULL, FALSE);
  dirty_image(image, KESP_DRAWABLE(data->layer));
  if (!make(image, UNDO_LAYER_MASK, data, pop_layer_mask, free_layer_mask)) {
    if (data->kind == UNDO_KIND_REMOVE) layer_mask_delete(data->mask);
    g_free(data);
    return FALSE;
  }
  hold(data->mask);
  hold(data->layer);
  return TRUE;
}

// ---- Channel added or removed (12) ----

static gboolean pop_channel(KespImage* image, int direction, int, void* data) {
  auto* u = static_cast<ChannelUndoData*>(data);
  KespChannel* channel = u->channel;
  KespDrawable* d = KESP_DRAWABLE(channel);
  gboolean take_out = (direction == 0) == (u->kind == UNDO_KIND_ADD);
  if (take_out) {
    int position = kesp_image_get_channel_index(image, channel);
    if (position < 0) return FALSE;
    u->prev_position = position;
    image->channels = g_slist_remove(image->channels, channel);
    drawable_names_removed(image, d);
    if (image->active_channel == channel) image->active_channel = nullptr;
    // prev_channel is not held either, so its index is looked up before it is made active. If it
    // is gone or was null, the image is left with no active channel.
    if (u->prev_channel && kesp_image_get_channel_index(image, u->prev_channel) >= 0)
      kesp_image_set_active_channel(image, u->prev_channel);
    else
      kesp_image_unset_active_channel(image);
  } else {
    if (kesp_image_get_channel_index(image, channel) >= 0 || d->qimage != image) return FALSE;
    u->prev_channel = image->active_channel;
    image->channels = g_slist_insert(image->channels, channel, u->prev_position);
    drawable_names_added(image, d);
    kesp_image_set_active_channel(image, channel);
  }
  drawable_update(d, 0, 0, d->width, d->height);
  follow_dirty(image, d, direction);
  return TRUE;
}

// The image's former reference is released only while the channel is out of the image, by the same
// test as in free_layer.
static void free_channel(int direction, void* data) {
  auto* u = static_cast<ChannelUndoData*>(data);
  if ((direction == 1) == (u->kind == UNDO_KIND_ADD)) channel_delete(u->channel);
  drop(u->channel);
  g_free(u);
}

// Takes over data; a removed channel that gets no record is deleted at once.
gboolean undo_push_channel(KespImage* image, ChannelUndoData* data) {
  if (!data) return FALSE;
  kesp_return_val_if_fail(data->channel != NULL, FALSE);
  dirty_image(image, KESP_DRAWABLE(data->channel));
  if (!make(image, UNDO_CHANNEL, data, pop_channel, free_channel)) {
    if (data->kind == UNDO_KIND_REMOVE) channel_delete(data->channel);
    g_free(data);
    return FALSE;
  }
  hold(data->channel);
  return TRUE;
}

// ---- Channel modification (13) ----

static gboolean pop_channel_mod(KespImage* image, int direction, int, void* data) {
  auto* u = static_cast<ChannelModUndoData*>(data);
  KespDrawable* d = KESP_DRAWABLE(u->channel);
  if (d->qimage != image || !u->tiles) return FALSE;
  drawable_update(d, 0, 0, d->width, d->height);
  TileManager* current = d->tiles;
  d->tiles = u->tiles;
  d->width = tile_manager_width(u->tiles);
  d->height = tile_manager_height(u->tiles);
  u->tiles = current;
  channel_pixels_changed(u->channel);
  drawable_update(d, 0, 0, d->width, d->height);
  follow_dirty(image, d, direction);
  return TRUE;
}

static void free_channel_mod(int, void* data) {
  auto* u = static_cast<ChannelModUndoData*>(data);
  if (u->tiles) tile_manager_destroy(u->tiles);
  drop(u->channel);
  g_free(u);
}

// A caller that has already replaced the pixels passes the old tiles. With null, the channel's
// present tiles are taken over without a copy, so the caller must then give the channel new ones.
gboolean undo_push_channel_mod(KespImage* image, KespChannel* channel, TileManager* tiles) {
  kesp_return_val_if_fail(channel != NULL, FALSE);
  KespDrawable* d = KESP_DRAWABLE(channel);
  if (!tiles) tiles = d->tiles;
  dirty_image(image, d);
  auto* u = g_new0(ChannelModUndoData, 1);
  if (!tiles || !make(image, UNDO_CHANNEL_MOD, u, pop_channel_mod, free_channel_mod)) {
    g_free(u);
    if (tiles) tile_manager_destroy(tiles);
    // Reached with equal pointers when the channel's own tiles were taken; the pointer is cleared
    // so that the channel does not keep destroyed tiles.
    if (d->tiles == tiles) d->tiles = nullptr;
    return FALSE;
  }
  u->channel = channel;
  hold(channel);
  u->tiles = tiles;
  return TRUE;
}

// ---- Floating selection to layer (13) ----

static gboolean pop_fs_to_layer(KespImage* image, int direction, int, void* data) {
  auto* u = static_cast<FsToLayerUndoData*>(data);
  KespLayer* layer = u->layer;
  KespDrawable* d = KESP_DRAWABLE(layer);
  if (d->qimage != image || kesp_image_get_layer_index(image, layer) < 0) return FALSE;
  if (direction == 0) {
    // An image has one floating_sel slot, so Undo is refused while another layer occupies it.
    if (image->floating_sel && image->floating_sel != layer) return FALSE;
    kesp_drawable_invalidate_preview(d);
    layer->fs.drawable = u->drawable;
    kesp_image_set_active_layer(image, layer);
    image->floating_sel = layer;
    floating_sel_store(layer, d->offset_x, d->offset_y, d->width, d->height);
    layer->fs.initial = TRUE;
    layer_invalidate_boundary(layer);
  } else {
    // The restore runs while fs.drawable still names the drawable the selection floats on; the
    // link is cut only afterwards.
    floating_sel_restore(layer, d->offset_x, d->offset_y, d->width, d->height);
    layer_invalidate_boundary(layer);
    layer->fs.drawable = nullptr;
    image->floating_sel = nullptr;
  }
  kesp_drawable_invalidate_preview(d);
  follow_dirty(image, d, direction);
  return TRUE;
}

static void free_fs_to_layer(int direction, void* data) {
  auto* u = static_cast<FsToLayerUndoData*>(data);
  // The record's own references keep the layer reachable here, whatever
  // was freed before it.
  KespLayer* layer = u->layer;
  // On the undo stack with no fs.drawable, the layer is still a normal one, and its backing store
  // was kept just for this Undo. On the redo stack it floats again and needs the store. Clearing
  // the pointer keeps the store from being freed twice.
  if (direction == 0 && !layer->fs.drawable && layer->fs.backing_store) {
    tile_manager_destroy(layer->fs.backing_store);
    layer->fs.backing_store = nullptr;
  }
  drop(u->drawable);
  drop(layer);
  g_free(u);
}

gboolean undo_push_floating_sel_to_layer(KespImage* image, FsToLayerUndoData* data) {
  if (!data) return FALSE;
  kesp_return_val_if_fail(data->layer != NULL, FALSE);
  dirty_image(image, KESP_DRAWABLE(data->layer));
  // Shares its type number with the channel modification; the pop and free functions tell the two
  // kinds apart.
  if (!make(image, UNDO_CHANNEL_MOD, data, pop_fs_to_layer, free_fs_to_layer)) {
    KespLayer* layer = data->layer;
    // Without a record the layer cannot float again, so the backing store has no further use.
    if (layer->fs.backing_store) tile_manager_destroy(layer->fs.backing_store);
    layer->fs.backing_store = nullptr;
    g_free(data);
    return FALSE;
  }
  hold(data->layer);
  hold(data->drawable);
  return TRUE;
}

// ---- Image size and base type (15) ----

static gboolean pop_qimage_mod(KespImage* image, int direction, int, void* data) {
  auto* u = static_cast<ImageSizeUndoData*>(data);
  int w = image->width, h = image->height, t = image->base_type;
  image->width = u->width;
  image->height = u->height;
  image->base_type = u->base_type;
  u->width = w;
  u->height = h;
  u->base_type = t;
  kesp_image_projection_realloc(image);
  qimage_mask_invalidate(image);
  channel_invalidate_previews(image);
  layer_invalidate_previews(image);
  kesp_image_invalidate_preview(image);
  kesp_image_repaint_all(image);
  kesp_image_title_changed(image);
  kesp_image_colormap_changed(image, -1);
  // w and h hold the size before the exchange. A change of base type alone does not refit the
  // displays, and undo_pop_stack does the fitting once for the whole level.
  if (w != image->width || h != image->height) undo_shrink_wrap_pending = TRUE;
  follow_dirty(image, nullptr, direction);
  return TRUE;
}

// Has to be called before the size or type changes, because it reads the values to return to from
// the image.
gboolean undo_push_qimage_mod(KespImage* image) {
  kesp_return_val_if_fail(image != NULL, FALSE);
  dirty_image(image, nullptr);
  auto* u = g_new0(ImageSizeUndoData, 1);
  if (!make(image, UNDO_MISC, u, pop_qimage_mod, free_plain)) {
    g_free(u);
    return FALSE;
  }
  u->width = image->width;
  u->height = image->height;
  u->base_type = image->base_type;
  return TRUE;
}

// ---- Guide (15) ----

static gboolean pop_guide(KespImage* image, int direction, int, void* data) {
  auto* u = static_cast<GuideUndoData*>(data);
  KespGuide* g = u->guide;
  model_ports().display.expose_guide(image, g);
  // A temporary guide with the stored values lets the place it returns to be exposed before the
  // real guide is altered. The guide's ref_count is not exchanged below, since it counts the
  // records that point to it.
  KespGuide saved = {u->ref_count, u->position, u->orientation, u->guide_ID};
  model_ports().display.expose_guide(image, &saved);
  std::swap(g->position, u->position);
  std::swap(g->orientation, u->orientation);
  std::swap(g->guide_ID, u->guide_ID);
  follow_dirty(image, nullptr, direction);
  return TRUE;
}

// A guide with a negative position is deleted when the last record that counts it goes; one with a
// valid position stays with the image.
static void free_guide(int, void* data) {
  auto* u = static_cast<GuideUndoData*>(data);
  KespGuide* g = u->guide;
  g->ref_count--;
  if (g->position < 0 && g->ref_count <= 0) kesp_image_delete_guide(u->image, g);
  g_free(u);
}

// The count goes up only once a record exists, and free_guide takes it down again. A null image
// ends in FALSE, because undo_push refuses it.
gboolean undo_push_guide(KespImage* image, KespGuide* guide) {
  kesp_return_val_if_fail(guide != NULL, FALSE);
  if (image) dirty_image(image, nullptr);
  auto* u = g_new0(GuideUndoData, 1);
  if (!make(image, UNDO_MISC, u, pop_guide, free_guide)) {
    g_free(u);
    return FALSE;
  }
  guide->ref_count++;
  u->image = image;
  u->guide = guide;
  u->ref_count = guide->ref_count;
  u->position = guide->position;
  u->orientation = guide->orientation;
  u->guide_ID = guide->guide_ID;
  return TRUE;
}

// ---- Parasites (15) ----

static ParasiteList* parasites_of(ParasiteUndoData* u) {
  return u->drawable ? u->drawable->parasites : u->image ? u->image->parasites : nullptr;
}

static gboolean pop_parasite(KespImage* image, int direction, int, void* data) {
  auto* u = static_cast<ParasiteUndoData*>(data);
  if (u->drawable && u->drawable->qimage != image) return FALSE;
  ParasiteList* list = parasites_of(u);
  if (!list) return FALSE;
  KespParasite* saved = u->parasite;
  // The present parasite is copied before the list changes, because the opposite direction needs
  // it. A null saved means that none of this name existed then, so the name is removed instead.
  u->parasite = parasite_copy(parasite_list_find(list, u->name));
  if (saved) {
    parasite_list_add(list, saved);
    parasite_free(saved);
  } else {
    parasite_list_remove(list, u->name);
  }
  follow_dirty(image, nullptr, direction);
  return TRUE;
}

static void free_parasite(int, void* data) {
  auto* u = static_cast<ParasiteUndoData*>(data);
  parasite_free(u->parasite);
  g_free(u->name);
  drop(u->drawable);
  g_free(u);
}

// Saves what is stored under the name before the caller attaches or removes it; a null drawable
// selects the image's list. The name is duplicated, so the caller's string need not outlive the
// call.
static gboolean push_parasite(KespImage* image, KespDrawable* drawable, const char* name) {
  if (!image || !name) return FALSE;
  dirty_image(image, nullptr);
  auto* u = g_new0(ParasiteUndoData, 1);
  if (!make(image, UNDO_MISC, u, pop_parasite, free_parasite)) {
    g_free(u);
    return FALSE;
  }
  u->image = image;
  u->drawable = drawable;
  hold(drawable);
  u->name = g_strdup(name);
  ParasiteList* list = drawable ? drawable->parasites : image->parasites;
  u->parasite = parasite_copy(parasite_list_find(list, name));
  return TRUE;
}

// Only the name of the new parasite is used: the record keeps what it is about to replace.
gboolean undo_push_image_parasite(KespImage* image, KespParasite* parasite) {
  return parasite && push_parasite(image, nullptr, parasite_name(parasite));
}

gboolean undo_push_image_parasite_remove(KespImage* image, const char* name) {
  return push_parasite(image, nullptr, name);
}

gboolean undo_push_drawable_parasite(KespImage* image, KespDrawable* drawable,
                                     KespParasite* parasite) {
  return drawable && parasite && push_parasite(image, drawable, parasite_name(parasite));
}

gboolean undo_push_drawable_parasite_remove(KespImage* image, KespDrawable* drawable,
                                            const char* name) {
  return drawable && push_parasite(image, drawable, name);
}

// ---- Floating selection rigor (16) and relax (17) ----

struct FsUndoData {
  int layer_ID;
};

// Undo of a rigor and Redo of a relax restore the pixels beneath the floating selection; Redo of a
// rigor and Undo of a relax store them. A layer that has gone, or no longer floats, gives FALSE.
static gboolean pop_fs_rigor_relax(KespImage* image, int direction, int type, void* data,
                                   gboolean rigor) {
  auto* u = static_cast<FsUndoData*>(data);
  KespLayer* layer = layer_get_ID(u->layer_ID);
  if (!layer || KESP_DRAWABLE(layer)->qimage != image || !layer_is_floating_sel(layer))
    return FALSE;
  KespDrawable* d = KESP_DRAWABLE(layer);
  gboolean restore = rigor == (direction == 0);
  if (restore) {
    // While fs.initial is set the restore is skipped; both branches leave the flag set.
    if (!layer->fs.initial) floating_sel_restore(layer, d->offset_x, d->offset_y, d->width, d->height);
  } else {
    floating_sel_store(layer, d->offset_x, d->offset_y, d->width, d->height);
  }
  layer->fs.initial = TRUE;
  return TRUE;
}

static gboolean pop_fs_rigor(KespImage* image, int direction, int type, void* data) {
  return pop_fs_rigor_relax(image, direction, type, data, TRUE);
}

static gboolean pop_fs_relax(KespImage* image, int direction, int type, void* data) {
  return pop_fs_rigor_relax(image, direction, type, data, FALSE);
}

// Takes the layer's ID unchecked; whether it still names a floating selection of this image is
// decided when the record is popped.
gboolean undo_push_floating_sel_rigor(KespImage* image, int layer_ID) {
  auto* u = g_new0(FsUndoData, 1);
  u->layer_ID = layer_ID;
  if (!make(image, UNDO_FS_RIGOR, u, pop_fs_rigor, free_plain)) {
    g_free(u);
    return FALSE;
  }
  return TRUE;
}

gboolean undo_push_floating_sel_relax(KespImage* image, int layer_ID) {
  auto* u = g_new0(FsUndoData, 1);
  u->layer_ID = layer_ID;
  if (!make(image, UNDO_FS_RELAX, u, pop_fs_relax, free_plain)) {
    g_free(u);
    return FALSE;
  }
  return TRUE;
}
