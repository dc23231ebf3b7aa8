/*
 * Maintains an image's projection, the tiles holding the blended result of its visible layers and
 * channels, and writes edited pixels into drawables. Projection tiles are invalidated and later
 * rebuilt, either by the validate callback or by the invalidation walk; both paths meet in
 * construct_into, which clears the area if needed and draws layers, then channels, from bottom to
 * top. During a build construct_flag is 0 until the first visible item has been handled, which
 * selects initial drawing over blending. Edits pass through edit_area, which picks the combine
 * operation and clips to drawable and selection. The rest converts colours between pixel formats
 * and caches a small composite preview on the image.
 */
#include "model/image_projection.h"

#include <string.h>

#include <vector>

#include "base/check.h"
#include "base/intl.h"
#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/model_ports.h"
#include "pixel/paint_funcs.h"
#include "pixel/tile_manager.h"
#include "pixel/pixel_region.h"
#include "model/image_size.h"
#include "model/guides.h"
#include "model/floating_sel.h"
#include "model/undo_types.h"
#include "model/undo.h"

// Indexed by the type of the drawable written to and the bytes per pixel of the incoming region;
// -1 marks a refused pair. A 4-byte source on an RGBA drawable finds row 1, column 4, while a
// 2-byte source on the same drawable is refused. The rows must stay in the order of the type
// constants.
const int valid_combinations[6][5] = {
    /* RGB */ {-1, -1, -1, COMBINE_COLOR_WITH_COLOR, COMBINE_COLOR_WITH_COLOR_ALPHA},
    /* RGBA */
    {-1, -1, -1, COMBINE_COLOR_ALPHA_WITH_COLOR, COMBINE_COLOR_ALPHA_WITH_COLOR_ALPHA},
    /* GRAY */ {-1, COMBINE_COLOR_WITH_COLOR, COMBINE_COLOR_WITH_COLOR_ALPHA, -1, -1},
    /* GRAYA */
    {-1, COMBINE_COLOR_ALPHA_WITH_COLOR, COMBINE_COLOR_ALPHA_WITH_COLOR_ALPHA, -1, -1},
    /* INDEXED */
    {-1, COMBINE_INDEXED_WITH_INDEXED, COMBINE_INDEXED_WITH_INDEXED_ALPHA, -1, -1},
    /* INDEXEDA */ {-1, -1, COMBINE_INDEXED_ALPHA_WITH_INDEXED_ALPHA, -1, -1},
};

// For drawing that ignores which components are shown: channel overlays and the composite preview.
static const int all_active[4] = {1, 1, 1, 1};

// ---- Projection ----

// Projection type and bytes by the image's base type.
static void projection_format(KespImage* image, int* type, int* bytes) {
  // Projections have an alpha byte for every base type, so uncovered areas can stay transparent.
  // Indexed images are projected in colour because blending needs real colours, not indices.
  switch (image->base_type) {
    case RGB:
    case INDEXED:
      *type = RGBA_GIMAGE;
      *bytes = 4;
      break;
    case GRAY:
      *type = GRAYA_GIMAGE;
      *bytes = 2;
      break;
    default: kesp_assert_not_reached();
  }
}

// Replaces any existing projection. The new tiles hold no picture yet; the validate procedure
// fills them, and the user data is how it finds the image again.
void kesp_image_allocate_projection(KespImage* image) {
  kesp_return_if_fail(image != NULL);
  kesp_image_free_projection(image);
  projection_format(image, &image->proj_type, &image->proj_bytes);
  image->projection = tile_manager_new(image->width, image->height, image->proj_bytes);
  tile_manager_set_user_data(image->projection, image);
  tile_manager_set_validate_proc(image->projection, kesp_image_validate);
}

void kesp_image_free_projection(KespImage* image) {
  kesp_return_if_fail(image != NULL);
  if (image->projection) tile_manager_destroy(image->projection);
  image->projection = nullptr;
}

void kesp_image_projection_realloc(KespImage* image) { kesp_image_allocate_projection(image); }

// Remakes the projection when the image size has changed, so a pointer kept from an earlier call
// may refer to a destroyed manager. Only the size is compared; after a change of base type the
// projection has to be reallocated explicitly.
TileManager* kesp_image_projection(KespImage* image) {
  kesp_return_val_if_fail(image != NULL, nullptr);
  if (!image->projection || tile_manager_width(image->projection) != image->width ||
      tile_manager_height(image->projection) != image->height)
    kesp_image_allocate_projection(image);
  return image->projection;
}

// Also before the projection is first made, and after a change of base type.
int kesp_image_projection_type(KespImage* image) {
  kesp_return_val_if_fail(image != NULL, -1);
  int type, bytes;
  projection_format(image, &type, &bytes);
  return type;
}

int kesp_image_projection_bytes(KespImage* image) {
  kesp_return_val_if_fail(image != NULL, 0);
  int type, bytes;
  projection_format(image, &type, &bytes);
  return bytes;
}

int kesp_image_projection_opacity(KespImage*) { return 255; }
TileManager* kesp_image_composite(KespImage* image) { return kesp_image_projection(image); }
int kesp_image_composite_type(KespImage* image) { return kesp_image_projection_type(image); }
int kesp_image_composite_bytes(KespImage* image) { return kesp_image_projection_bytes(image); }

// Clearing may be skipped only where one layer overwrites the whole area:
// opaque, full strength, Normal and without an applied mask; anything less
// would blend over what the last build left. Above the bottom layer a hidden
// component keeps the old bytes, and an indexed layer is left out.
static bool area_overwritten(KespImage* image, int x, int y, int w, int h) {
  KespLayer* bottom = nullptr;
  // The list runs from top to bottom, so the last match is the lowest visible layer, the one that
  // will be drawn first.
  for (GSList* l = image->layers; l; l = l->next) {
    KespLayer* layer = KESP_LAYER(l->data);
    if (KESP_DRAWABLE(layer)->visible && !layer_is_floating_sel(layer)) bottom = layer;
  }
  bool all_visible = true;
  for (int i = 0; i < kesp_image_projection_bytes(image); i++)
    if (!image->visible[i]) all_visible = false;
  for (GSList* l = image->layers; l; l = l->next) {
    KespLayer* layer = KESP_LAYER(l->data);
    KespDrawable* d = KESP_DRAWABLE(layer);
    if (!d->visible || d->has_alpha || layer_is_floating_sel(layer)) continue;
    if (layer != bottom && (d->type == INDEXED_GIMAGE || !all_visible)) continue;
    // One layer must cover the area alone. For an area from 64 to 128 its left edge may be at most
    // 64 and its right edge at least 128, and likewise vertically.
    if (d->offset_x <= x && d->offset_y <= y && d->offset_x + d->width >= x + w &&
        d->offset_y + d->height >= y + h && layer->opacity == 255 &&
        layer->mode == NORMAL_MODE && !(layer->mask && layer->apply_mask))
      return true;
  }
  return false;
}

static void construct_layers(KespImage* image, TileManager* proj, int x, int y, int w, int h) {
  // The floating selection is first composited into the drawable it belongs to, so it appears with
  // that drawable; the loop then skips the floating layer itself.
  if (image->floating_sel) floating_sel_composite(image->floating_sel, x, y, w, h, FALSE);
  // A reversed copy gives bottom-to-top order without disturbing the image's own list.
  GSList* reversed = g_slist_reverse(g_slist_copy(image->layers));
  for (GSList* l = reversed; l; l = l->next) {
    KespLayer* layer = KESP_LAYER(l->data);
    KespDrawable* d = KESP_DRAWABLE(layer);
    if (!d->visible || layer_is_floating_sel(layer)) continue;
    // Both edges are clamped to the area: a layer from 30 to 80 in an area from 64 to 128 leaves
    // 64 to 80. A layer outside it collapses to an empty range and is not drawn.
    const int x1 = CLAMP(d->offset_x, x, x + w), y1 = CLAMP(d->offset_y, y, y + h);
    const int x2 = CLAMP(d->offset_x + d->width, x, x + w);
    const int y2 = CLAMP(d->offset_y + d->height, y, y + h);
    if (x2 > x1 && y2 > y1) {
      PixelRegion src1PR, src2PR, destPR, maskPR;
      // The projection is both the backdrop and the destination, while the layer and its mask are
      // addressed relative to the layer's own corner.
      pixel_region_init(&src1PR, proj, x1, y1, x2 - x1, y2 - y1, false);
      pixel_region_init(&destPR, proj, x1, y1, x2 - x1, y2 - y1, true);
      pixel_region_init(&src2PR, d->tiles, x1 - d->offset_x, y1 - d->offset_y, x2 - x1,
                        y2 - y1, false);
      PixelRegion* mask = nullptr;
      // The mask region is prepared even when the mask is not applied, because showing the mask as
      // a gray picture needs it as well.
      if (layer->mask) {
        pixel_region_init(&maskPR, KESP_DRAWABLE(layer->mask)->tiles, x1 - d->offset_x,
                          y1 - d->offset_y, x2 - x1, y2 - y1, false);
        if (layer->apply_mask) mask = &maskPR;
      }
      if (layer->mask && layer->show_mask) {
        gray_to_region(&maskPR, &destPR);
      } else {
        const bool first = image->construct_flag == 0;
        const int* affect = image->visible;
        switch (d->type) {
          case RGB_GIMAGE:
          case GRAY_GIMAGE:
            if (first)
              initial_region(&src2PR, &destPR, mask, nullptr, layer->opacity, layer->mode,
                             affect, INITIAL_FROM_COLOR);
            else
              combine_regions(&src1PR, &src2PR, &destPR, mask, nullptr, layer->opacity,
                              layer->mode, affect, COMBINE_COLOR_ALPHA_WITH_COLOR);
            break;
          case RGBA_GIMAGE:
          case GRAYA_GIMAGE:
            if (first)
              initial_region(&src2PR, &destPR, mask, nullptr, layer->opacity, layer->mode,
                             affect, INITIAL_FROM_COLOR_ALPHA);
            else
              combine_regions(&src1PR, &src2PR, &destPR, mask, nullptr, layer->opacity,
                              layer->mode, affect, COMBINE_COLOR_ALPHA_WITH_COLOR_ALPHA);
            break;
          case INDEXED_GIMAGE:
            // An opaque indexed layer is drawn only as the first item. Higher up nothing is
            // written, which is why area_overwritten does not count such a layer as covering the
            // area.
            if (first)
              initial_region(&src2PR, &destPR, nullptr, image->cmap, layer->opacity,
                             layer->mode, affect, INITIAL_FROM_INDEXED);
            else
              g_message("%s", _("Unable to project indexed image."));
            break;
          // The colour map goes along so that the indices become colours while being blended.
          case INDEXEDA_GIMAGE:
            if (first)
              initial_region(&src2PR, &destPR, mask, image->cmap, layer->opacity, layer->mode,
                             affect, INITIAL_FROM_INDEXED_ALPHA);
            else
              combine_regions(&src1PR, &src2PR, &destPR, mask, image->cmap, layer->opacity,
                              layer->mode, affect, COMBINE_COLOR_ALPHA_WITH_INDEXED_ALPHA);
            break;
          default: break;
        }
      }
    }
    // Set for a visible layer even when it misses the area, so the next layer blends over what is
    // there instead of starting afresh.
    image->construct_flag = 1;
  }
  g_slist_free(reversed);
}

static void construct_channels(KespImage* image, TileManager* proj, int x, int y, int w, int h) {
  GSList* reversed = g_slist_reverse(g_slist_copy(image->channels));
  for (GSList* l = reversed; l; l = l->next) {
    KespChannel* channel = KESP_CHANNEL(l->data);
    KespDrawable* d = KESP_DRAWABLE(channel);
    if (!d->visible) continue;
    // A channel smaller than the image only shows over its own extent.
    const int cw = MIN(x + w, d->width) - x, ch = MIN(y + h, d->height) - y;
    if (cw > 0 && ch > 0) {
      PixelRegion src1PR, src2PR, destPR;
      pixel_region_init(&src1PR, proj, x, y, cw, ch, false);
      pixel_region_init(&destPR, proj, x, y, cw, ch, true);
      pixel_region_init(&src2PR, d->tiles, x, y, cw, ch, false);
      // Still 0 here only if no visible layer or lower channel came before. The channel's colour
      // and opacity make the overlay, and show_masked chooses which of the two channel operations
      // is used.
      if (image->construct_flag == 0)
        initial_region(&src2PR, &destPR, nullptr, channel->col, channel->opacity, NORMAL_MODE,
                       all_active,
                       channel->show_masked ? INITIAL_FROM_CHANNEL_MASK
                                            : INITIAL_FROM_CHANNEL_SELECTION);
      else
        combine_regions(&src1PR, &src2PR, &destPR, nullptr, channel->col, channel->opacity,
                        NORMAL_MODE, all_active,
                        channel->show_masked ? COMBINE_COLOR_ALPHA_WITH_CHANNEL_MASK
                                             : COMBINE_COLOR_ALPHA_WITH_CHANNEL_SELECTION);
    }
    image->construct_flag = 1;
  }
  g_slist_free(reversed);
}

// Builds the area of proj; the area is clipped to both the image and proj.
static void construct_into(KespImage* image, TileManager* proj, int x, int y, int w, int h) {
  const int pw = MIN(image->width, tile_manager_width(proj));
  const int ph = MIN(image->height, tile_manager_height(proj));
  // The far edges are computed before x and y are clamped. With x = -10 and w = 30 the right edge
  // is 20, leaving 0 to 20; clamping x first would move that edge to 30.
  const int x2 = CLAMP(x + w, 0, pw), y2 = CLAMP(y + h, 0, ph);
  x = CLAMP(x, 0, pw);
  y = CLAMP(y, 0, ph);
  w = x2 - x;
  h = y2 - y;
  if (w <= 0 || h <= 0) return;
  image->construct_flag = 0;
  // Clears to fully transparent, since blending would otherwise mix with pixels of an earlier
  // build.
  if (!area_overwritten(image, x, y, w, h)) {
    PixelRegion pr;
    pixel_region_init(&pr, proj, x, y, w, h, true);
    const guchar zero[4] = {0, 0, 0, 0};
    color_region(&pr, zero);
  }
  construct_layers(image, proj, x, y, w, h);
  construct_channels(image, proj, x, y, w, h);
}

void kesp_image_construct(KespImage* image, int x, int y, int w, int h) {
  kesp_return_if_fail(image != NULL);
  construct_into(image, kesp_image_projection(image), x, y, w, h);
}

// Walks the tiles of the area x, y, w, h against the inner rectangle x1, y1, x2, y2. Tiles outside
// the inner rectangle are invalidated and left until someone reads them; with render, invalid
// tiles that touch it are built at once. startx to endy shrink past the invalidated tiles and grow
// over the tiles to build.
static void invalidate_walk(KespImage* image, int x, int y, int w, int h, int x1, int y1,
                            int x2, int y2, bool render) {
  kesp_return_if_fail(image != NULL);
  TileManager* proj = kesp_image_projection(image);
  int startx = x, starty = y, endx = x + w, endy = y + h;
  // Steps to the next tile border, so a start inside a tile is handled: with 64-pixel tiles, 10 is
  // followed by 64, then 128.
  for (int j = y; j < y + h; j += TILE_HEIGHT - (j % TILE_HEIGHT)) {
    for (int i = x; i < x + w; i += TILE_WIDTH - (i % TILE_WIDTH)) {
      // Asked for with both access flags off, since the walk needs only the tile's size and
      // validity.
      Tile* tile = tile_manager_get_tile(proj, i, j, false, false);
      if (!tile) continue;
      const int tw = tile_ewidth(tile), th = tile_eheight(tile);
      // An overlap of zero or less means the tile lies outside. A 64-pixel tile at 128 against an
      // inner range of 0 to 100 gives 100 - 128 = -28, so it is invalidated and endx drops to 128.
      if (MIN(i + tw, x2) - MAX(i, x1) <= 0) {
        tile_manager_invalidate_tile(proj, i, j);
        if (i < x1) startx = MAX(startx, i + tw);
        else endx = MIN(endx, i);
      } else if (MIN(j + th, y2) - MAX(j, y1) <= 0) {
        tile_manager_invalidate_tile(proj, i, j);
        if (j < y1) starty = MAX(starty, j + th);
        else endy = MIN(endy, j);
      } else if (render && !tile_is_valid(tile)) {
        // The build is widened to the whole tile because the whole tile is about to count as
        // valid; a partial build would leave old pixels in it.
        const int ox = i - i % TILE_WIDTH, oy = j - j % TILE_HEIGHT;
        startx = MIN(startx, ox);
        endx = MAX(endx, ox + tw);
        starty = MIN(starty, oy);
        endy = MAX(endy, oy + th);
        // Marked before the build, so that touching the tile while drawing does not call
        // kesp_image_validate for it again.
        tile_mark_valid(tile);
      }
    }
  }
  // One build covers the bounding rectangle of what remains, rather than one build per tile.
  if (render && endx - startx > 0 && endy - starty > 0)
    kesp_image_construct(image, startx, starty, endx - startx, endy - starty);
}

void kesp_image_invalidate(KespImage* image, int x, int y, int w, int h, int x1, int y1, int x2,
                           int y2) {
  invalidate_walk(image, x, y, w, h, x1, y1, x2, y2, true);
}

// Tiles touching the inner rectangle keep their state here, so invalid ones wait for their next
// reader.
void kesp_image_invalidate_without_render(KespImage* image, int x, int y, int w, int h, int x1,
                                          int y1, int x2, int y2) {
  invalidate_walk(image, x, y, w, h, x1, y1, x2, y2, false);
}

// Installed as the projection's validate procedure and builds exactly one tile. The tile's
// effective size is used because tiles at the right and bottom edges may be smaller than the rest.
// A manager without an image is left alone.
void kesp_image_validate(TileManager* tm, Tile* tile) {
  KespImage* image = static_cast<KespImage*>(tile_manager_get_user_data(tm));
  if (!image) return;
  model_ports().display.add_busy_cursors_until_idle();
  int x = 0, y = 0;
  tile_manager_get_tile_coordinates(tm, tile, &x, &y);
  // Into the manager being read, which must not be remade under its reader.
  construct_into(image, tm, x, y, tile_ewidth(tile), tile_eheight(tile));
}

// ---- Editing ----

void kesp_image_get_active_channels(KespImage* image, KespDrawable* drawable, int* active) {
  for (int i = 0; i < 4; i++) active[i] = image->active[i];
  // A channel has no alpha of its own, so the second component, the alpha place of a gray pair, is
  // switched off. For a layer that preserves transparency the last byte is protected: index 3 for
  // RGBA, 1 for gray with alpha.
  if (KESP_IS_CHANNEL(drawable)) {
    active[1] = 0;
  } else if (KESP_IS_LAYER(drawable)) {
    if (drawable->has_alpha && KESP_LAYER(drawable)->preserve_trans)
      active[drawable->bytes - 1] = 0;
  }
}

// Steps shared by applying and replacing: the operation and the clipped
// rectangle in drawable coordinates. FALSE for an illegal combination.
static bool edit_area(KespImage* image, KespDrawable* d, PixelRegion* src2PR, int x, int y,
                      KespChannel** mask, int* operation, int* x1, int* y1, int* x2, int* y2) {
  *mask = qimage_mask_is_empty(image) ? nullptr : image->selection_mask;
  const int bytes = src2PR->bytes;
  *operation = (d->type >= RGB_GIMAGE && d->type <= INDEXEDA_GIMAGE && bytes >= 0 && bytes <= 4)
                   ? valid_combinations[d->type][bytes]
                   : -1;
  if (*operation == -1) {
    g_message("%s", _("kesp_image_apply_image sent illegal parameters"));
    return false;
  }
  // The clipping below turns a 20 wide source placed at x = -5 into 0 to 15.
  const int ox = d->offset_x, oy = d->offset_y;
  *x1 = CLAMP(x, 0, d->width);
  *y1 = CLAMP(y, 0, d->height);
  *x2 = CLAMP(x + src2PR->w, 0, d->width);
  *y2 = CLAMP(y + src2PR->h, 0, d->height);
  // The mask is in image coordinates, so its extent is shifted by the drawable's offset: a mask
  // 100 wide over a drawable at 20 allows -20 to 80. Without a selection mask is null and the
  // whole drawable may be edited.
  if (*mask) {
    const int mw = KESP_DRAWABLE(*mask)->width, mh = KESP_DRAWABLE(*mask)->height;
    *x1 = CLAMP(*x1, -ox, mw - ox);
    *x2 = CLAMP(*x2, -ox, mw - ox);
    *y1 = CLAMP(*y1, -oy, mh - oy);
    *y2 = CLAMP(*y2, -oy, mh - oy);
  }
  return true;
}

// A write into a channel's pixels leaves its caches stale.
static void drawable_pixels_changed(KespDrawable* d) {
  if (KESP_IS_CHANNEL(d)) channel_pixels_changed(KESP_CHANNEL(d));
}

// Blends a region into a drawable, limited by the selection and the active components. The
// caller's src2PR is altered by the clipping, so it must be set up again before another use.
void kesp_image_apply_image(KespImage* image, KespDrawable* d, PixelRegion* src2PR,
                            gboolean undo, int opacity, int mode, TileManager* src1_tiles, int x,
                            int y) {
  kesp_return_if_fail(image != NULL && d != NULL && src2PR != NULL);
  KespChannel* mask;
  int operation, x1, y1, x2, y2;
  if (!edit_area(image, d, src2PR, x, y, &mask, &operation, &x1, &y1, &x2, &y2)) return;
  int active[4];
  kesp_image_get_active_channels(image, d, active);
  // Taken before any pixel is written, while the drawable still holds the old contents.
  if (undo) undo_push_image(image, d, x1, y1, x2, y2);
  const int w = x2 - x1, h = y2 - y1;
  if (w <= 0 || h <= 0) return;
  PixelRegion src1PR, destPR, maskPR;
  // With src1_tiles the blend starts from those pixels instead of the current ones, though the
  // result still goes into the drawable. Repeated writes over one spot then need not build up.
  pixel_region_init(&src1PR, src1_tiles ? src1_tiles : d->tiles, x1, y1, w, h, false);
  pixel_region_init(&destPR, d->tiles, x1, y1, w, h, true);
  // Skips the part of the source that was clipped off: placed at -5 and clipped to 0, it starts 5
  // pixels further in.
  pixel_region_resize(src2PR, src2PR->x + (x1 - x), src2PR->y + (y1 - y), w, h);
  if (mask)
    pixel_region_init(&maskPR, KESP_DRAWABLE(mask)->tiles, x1 + d->offset_x, y1 + d->offset_y,
                      w, h, false);
  combine_regions(&src1PR, src2PR, &destPR, mask ? &maskPR : nullptr, nullptr, opacity, mode,
                  active, operation);
  drawable_pixels_changed(d);
}

// Replaces pixels in proportion to a weighting mask instead of blending by a mode. Both src2PR and
// maskPR are altered by the clipping.
void kesp_image_replace_image(KespImage* image, KespDrawable* d, PixelRegion* src2PR,
                              gboolean undo, int opacity, PixelRegion* maskPR, int x, int y) {
  kesp_return_if_fail(image != NULL && d != NULL && src2PR != NULL && maskPR != NULL);
  KespChannel* mask;
  int operation, x1, y1, x2, y2;
  if (!edit_area(image, d, src2PR, x, y, &mask, &operation, &x1, &y1, &x2, &y2)) return;
  int active[4];
  kesp_image_get_active_channels(image, d, active);
  if (undo) drawable_push_undo(d, x1, y1, x2, y2, nullptr, FALSE);
  const int w = x2 - x1, h = y2 - y1;
  if (w <= 0 || h <= 0) return;
  PixelRegion src1PR, destPR;
  pixel_region_init(&src1PR, d->tiles, x1, y1, w, h, false);
  pixel_region_init(&destPR, d->tiles, x1, y1, w, h, true);
  pixel_region_resize(src2PR, src2PR->x + (x1 - x), src2PR->y + (y1 - y), w, h);
  // The weighting mask covers what src2 covers, so it is clipped alike.
  pixel_region_resize(maskPR, maskPR->x + (x1 - x), maskPR->y + (y1 - y), w, h);
  if (!mask) {
    combine_regions_replace(&src1PR, src2PR, &destPR, maskPR, nullptr, opacity, active,
                            operation);
  } else {
    // The combine routine takes one mask, so the selection is copied to a buffer and multiplied by
    // the weighting mask. Half-selected pixels under a half-strength mask end up at about a
    // quarter. Working in the buffer leaves the selection unchanged.
    std::vector<guchar> buf(static_cast<size_t>(w) * h);
    // The descriptor is rebuilt before each pass because processing a region moves its data
    // pointer and changes its size. The row stride equals w at one byte per pixel.
    auto buffer_region = [&](PixelRegion* pr) {
      *pr = PixelRegion{};
      pr->data = buf.data();
      pr->rowstride = w;
      pr->bytes = 1;
      pr->w = w;
      pr->h = h;
      pr->dirty = true;
    };
    PixelRegion selPR, bufPR;
    pixel_region_init(&selPR, KESP_DRAWABLE(mask)->tiles, x1 + d->offset_x, y1 + d->offset_y, w,
                      h, false);
    buffer_region(&bufPR);
    copy_region(&selPR, &bufPR);
    buffer_region(&bufPR);
    apply_mask_to_region(&bufPR, maskPR, 255);
    buffer_region(&bufPR);
    combine_regions_replace(&src1PR, src2PR, &destPR, &bufPR, nullptr, opacity, active,
                            operation);
  }
  drawable_pixels_changed(d);
}

// ---- Colour ----

void kesp_image_get_foreground(KespImage* image, KespDrawable* drawable, guchar* fg) {
  // The context supplies RGB, which is converted to the drawable's format. An alpha byte in fg is
  // not written, so a caller that needs one sets it afterwards, as the stroke dab does.
  guchar rgb[3];
  model_ports().context.foreground(&rgb[0], &rgb[1], &rgb[2]);
  kesp_image_transform_color(image, drawable, rgb, fg, 0);
}

void kesp_image_get_background(KespImage* image, KespDrawable* drawable, guchar* bg) {
  guchar rgb[3];
  model_ports().context.background(&rgb[0], &rgb[1], &rgb[2]);
  kesp_image_transform_color(image, drawable, rgb, bg, 0);
}

// Source type 0 is three RGB bytes and 1 is a single gray byte; for other values dest is left
// unchanged. Only colour bytes are written. The drawable decides the target format, and without
// one the image's base type does.
void kesp_image_transform_color(KespImage* image, KespDrawable* drawable, const guchar* src,
                                guchar* dest, int source_type) {
  kesp_return_if_fail(image != NULL || drawable != NULL);
  const int type = drawable ? drawable->type : kesp_image_base_type_with_alpha(image);
  if (source_type != 0 && source_type != 1) return;
  guchar rgb[3];
  if (source_type == 0) memcpy(rgb, src, 3);
  else rgb[0] = rgb[1] = rgb[2] = src[0];
  switch (type) {
    case RGB_GIMAGE:
    case RGBA_GIMAGE: memcpy(dest, rgb, 3); break;
    case GRAY_GIMAGE:
    case GRAYA_GIMAGE:
      // The cast truncates, so 0.001 is added to keep rounding errors from lowering a whole
      // result: white sums to 255 and must not become 254. For 100, 50, 200 the sum is 81.501 and
      // the result 81.
      dest[0] = source_type == 1
                    ? src[0]
                    : static_cast<guchar>(0.30 * rgb[0] + 0.59 * rgb[1] + 0.11 * rgb[2] + 0.001);
      break;
    case INDEXED_GIMAGE:
    case INDEXEDA_GIMAGE: {
      // With no image given, the drawable's own image provides the colour map. If there is none,
      // dest keeps its old contents.
      KespImage* owner = image ? image : drawable->qimage;
      if (!owner || !owner->cmap) return;
      dest[0] = static_cast<guchar>(
          map_rgb_to_indexed(owner->cmap, owner->num_cols, owner, rgb[0], rgb[1], rgb[2]));
      break;
    }
    default: break;
  }
}

// Writes three colour bytes and ignores alpha. An indexed pixel without a colour map, or an
// unknown type, leaves rgb as it was, so callers should initialise it.
void kesp_image_get_color(KespImage* image, int type, guchar* rgb, const guchar* pixel) {
  switch (type) {
    case RGB_GIMAGE:
    case RGBA_GIMAGE: map_to_rgb(RGB, nullptr, pixel, rgb); break;
    case GRAY_GIMAGE:
    case GRAYA_GIMAGE: map_to_rgb(GRAY, nullptr, pixel, rgb); break;
    case INDEXED_GIMAGE:
    case INDEXEDA_GIMAGE:
      if (image && image->cmap) map_to_rgb(INDEXED, image->cmap, pixel, rgb);
      break;
    default: break;
  }
}

// Converts pixel by pixel to the drawable's colour format. destPR must end each pixel with an
// alpha byte, since that byte is written for every pixel.
void kesp_image_convert_region(KespImage* image, KespDrawable* drawable, PixelRegion* srcPR,
                               int src_type, PixelRegion* destPR) {
  kesp_return_if_fail(drawable != NULL && srcPR != NULL && destPR != NULL);
  // Types come in pairs, plain then with alpha, so halving gives the base kind and an odd number
  // means alpha. Gray with alpha is 3: kind 1, with alpha.
  const int src_kind = src_type / 2, dest_kind = drawable->type / 2;
  const bool src_alpha = src_type % 2 == 1;
  // The regions are handed out in matching pieces, so pointers, strides and sizes are read anew
  // for each piece.
  for (auto* it = pixel_regions_register(2, srcPR, destPR); it; it = pixel_regions_process(it)) {
    const int sbytes = srcPR->bytes, dbytes = destPR->bytes;
    for (int row = 0; row < srcPR->h; row++) {
      const guchar* s = srcPR->data + row * srcPR->rowstride;
      guchar* d = destPR->data + row * destPR->rowstride;
      for (int i = 0; i < srcPR->w; i++, s += sbytes, d += dbytes) {
        // Indices are copied as they are, which keeps the colours only if both sides use the same
        // colour map.
        if (src_kind == INDEXED && dest_kind == INDEXED) {
          d[0] = s[0];
        } else if (src_kind == INDEXED) {
          // Starts as black, the result when the image has no colour map.
          guchar rgb[3] = {0, 0, 0};
          kesp_image_get_color(image, src_type, rgb, s);
          kesp_image_transform_color(image, drawable, rgb, d, 0);
        } else {
          kesp_image_transform_color(image, drawable, s, d, src_kind == GRAY ? 1 : 0);
        }
        // Written after the colour; a source without alpha becomes fully opaque.
        d[dbytes - 1] = src_alpha ? s[sbytes - 1] : 255;
      }
    }
  }
}

// Returns five bytes that the caller must release with g_free: red, green, blue, alpha and a zero.
// Positions outside the image give null.
guchar* kesp_image_get_color_at(KespImage* image, int x, int y) {
  kesp_return_val_if_fail(image != NULL, nullptr);
  if (x < 0 || x >= image->width || y < 0 || y >= image->height) return nullptr;
  TileManager* proj = kesp_image_composite(image);
  // The lock keeps the tile available while its bytes are read and is released when the function
  // returns.
  TileLock tile = tile_manager_lock_tile(proj, x, y, false);
  if (!tile) return nullptr;
  const int bytes = tile_bpp(tile.get());
  const guchar* src = tile_data_pointer(tile.get(), x % TILE_WIDTH, y % TILE_HEIGHT);
  guchar* dest = g_new0(guchar, 5);
  kesp_image_get_color(image, kesp_image_composite_type(image), dest, src);
  const int type = kesp_image_composite_type(image);
  const bool alpha = type == RGBA_GIMAGE || type == GRAYA_GIMAGE || type == INDEXEDA_GIMAGE;
  dest[3] = alpha ? src[bytes - 1] : 255;
  dest[4] = 0;
  return dest;
}

// ---- Composite preview ----

static void buffer_region(PixelRegion* pr, TempBuf* buf, int x, int y, int w, int h) {
  *pr = PixelRegion{};
  pr->bytes = buf->bytes;
  // Rows in the buffer have no padding. In a 10 wide buffer of 4 bytes per pixel the stride is 40,
  // so x = 3, y = 2 starts at byte 92.
  pr->rowstride = buf->width * buf->bytes;
  pr->data = temp_buf_data(buf) + y * pr->rowstride + x * buf->bytes;
  pr->x = x;
  pr->y = y;
  pr->w = w;
  pr->h = h;
  pr->dirty = true;
}

// Blends scaled layer previews from bottom to top into a new buffer that the caller owns. Channels
// and the choice of shown components play no part, and the projection and construct_flag stay
// untouched.
TempBuf* kesp_image_construct_composite_preview(KespImage* image, int width, int height) {
  kesp_return_val_if_fail(image != NULL, nullptr);
  // One factor, taken from the width, scales both axes, so the requested height should follow the
  // image's proportions. At 100 for a 400 wide image it is 0.25, and an offset of 50 becomes 12.5,
  // rounded to 13.
  const double ratio = static_cast<double>(width) / image->width;
  const int bytes = image->base_type == GRAY ? 2 : 4;
  std::vector<guchar> zero(bytes, 0);
  TempBuf* comp = temp_buf_new(width, height, bytes, 0, 0, zero.data());
  GSList* reversed = g_slist_reverse(g_slist_copy(image->layers));
  bool first = true;
  for (GSList* l = reversed; l; l = l->next) {
    KespLayer* layer = KESP_LAYER(l->data);
    KespDrawable* d = KESP_DRAWABLE(layer);
    if (!d->visible || layer_is_floating_sel(layer)) continue;
    const int x = static_cast<int>(d->offset_x * ratio + 0.5);
    const int y = static_cast<int>(d->offset_y * ratio + 0.5);
    const int w = static_cast<int>(d->width * ratio + 0.5);
    const int h = static_cast<int>(d->height * ratio + 0.5);
    const int x1 = CLAMP(x, 0, width), y1 = CLAMP(y, 0, height);
    const int x2 = CLAMP(x + w, 0, width), y2 = CLAMP(y + h, 0, height);
    if (x2 <= x1 || y2 <= y1) continue;
    // The preview covers the whole scaled layer, so the visible part is read from x1 - x, y1 - y
    // within it. Clipping first avoids making previews of layers that do not show.
    TempBuf* lp = layer_preview(layer, w, h);
    if (!lp) continue;
    PixelRegion src1PR, src2PR, destPR, maskPR;
    buffer_region(&src1PR, comp, x1, y1, x2 - x1, y2 - y1);
    buffer_region(&destPR, comp, x1, y1, x2 - x1, y2 - y1);
    buffer_region(&src2PR, lp, x1 - x, y1 - y, x2 - x1, y2 - y1);
    PixelRegion* mask = nullptr;
    if (layer->mask && layer->apply_mask) {
      // If no mask preview can be made, the layer is drawn without its mask.
      if (TempBuf* mp = layer_mask_preview(layer, w, h)) {
        buffer_region(&maskPR, mp, x1 - x, y1 - y, x2 - x1, y2 - y1);
        mask = &maskPR;
      }
    }
    // Indexed previews are already colours.
    const bool alpha = lp->bytes == 2 || lp->bytes == 4;
    if (first)
      initial_region(&src2PR, &destPR, mask, nullptr, layer->opacity, layer->mode, all_active,
                     alpha ? INITIAL_FROM_COLOR_ALPHA : INITIAL_FROM_COLOR);
    else
      combine_regions(&src1PR, &src2PR, &destPR, mask, nullptr, layer->opacity, layer->mode,
                      all_active,
                      alpha ? COMBINE_COLOR_ALPHA_WITH_COLOR_ALPHA : COMBINE_COLOR_ALPHA_WITH_COLOR);
    // Reached only after a layer was drawn; layers skipped above leave the next one to start the
    // picture.
    first = false;
  }
  g_slist_free(reversed);
  return comp;
}

// Red, gray and indexed share slot 0, as do components not named here.
static int preview_slot(int component) {
  return component == GREEN_CHANNEL ? 1 : component == BLUE_CHANNEL ? 2 : 0;
}

// One cached buffer serves all components, with a validity flag per slot. The image keeps
// ownership, and a later call may free the buffer, so callers should neither free it nor hold on
// to it.
TempBuf* kesp_image_composite_preview(KespImage* image, int component, int width, int height) {
  kesp_return_val_if_fail(image != NULL, nullptr);
  if (component > 4 || component < 0) return nullptr;
  const int slot = preview_slot(component);
  // The size is checked too, since a valid preview of other dimensions cannot be used.
  if (image->comp_preview_valid[slot] && image->comp_preview &&
      image->comp_preview->width == width && image->comp_preview->height == height)
    return image->comp_preview;
  if (image->comp_preview) temp_buf_free(image->comp_preview);
  image->comp_preview = kesp_image_construct_composite_preview(image, width, height);
  image->comp_preview_valid[slot] = TRUE;
  return image->comp_preview;
}

// Groups the components into the same slots as preview_slot, but reports an unknown component as
// valid.
gboolean kesp_image_preview_valid(KespImage* image, int component) {
  switch (component) {
    case RED_CHANNEL:
    case GRAY_CHANNEL:
    case INDEXED_CHANNEL: return image->comp_preview_valid[0];
    case GREEN_CHANNEL: return image->comp_preview_valid[1];
    case BLUE_CHANNEL: return image->comp_preview_valid[2];
    default: return TRUE;
  }
}

void kesp_image_invalidate_preview(KespImage* image) {
  kesp_return_if_fail(image != NULL);
  // The floating selection is told as well. The preview buffer itself stays allocated until the
  // next request replaces it.
  if (image->floating_sel) floating_sel_invalidate(image->floating_sel);
  for (int i = 0; i < 3; i++) image->comp_preview_valid[i] = FALSE;
}
