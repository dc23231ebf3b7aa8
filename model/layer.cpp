/*
 * Implements layers and layer masks on top of drawables and channels: creation, copying, geometry
 * changes, picking, previews and teardown. Operations that change a layer's size or format fill a
 * new tile manager from the old one, push an undo step while the drawable still has its old state,
 * and then swap in the new tiles and fields. A layer holds a counted reference on its mask, the
 * mask points back uncounted, and moves and size changes are repeated on the mask so the two stay
 * aligned. Previews are scaled on demand and cached in the drawable for as long as preview_valid
 * holds.
 */
#include "model/layer.h"

#include <math.h>
#include <string.h>

#include <vector>

#include "base/check.h"
#include "base/glib_ptr.h"
#include "base/intl.h"
#include "model/channel_ops.h"
#include "model/drawable_names.h"
#include "model/image_projection.h"
#include "model/kesp_image.h"
#include "model/kesp_signal.h"
#include "model/model_ports.h"
#include "pixel/paint_funcs.h"
#include "pixel/preview_cache.h"
#include "pixel/region_filters.h"
#include "pixel/tile_manager.h"
#include "pixel/pixel_region.h"
#include "model/guides.h"
#include "model/floating_sel.h"
#include "model/undo_types.h"
#include "model/undo.h"

enum { REMOVED, LAST_SIGNAL };
// Signal ids, filled by kesp_layer_class_init and used by layer_removed.
static guint layer_signals[LAST_SIGNAL];
// The parent classes are kept so that the destroy handlers at the end can chain up.
static KespDrawableClass* layer_parent_class = nullptr;
static KespChannelClass* layer_mask_parent_class = nullptr;

static void kesp_layer_class_init(KespLayerClass* klass) {
  layer_parent_class = static_cast<KespDrawableClass*>(gtk_type_class(KESP_TYPE_DRAWABLE));
  // No class handler; the toolkit needs a run flag, and run-first is the
  // same without one.
  layer_signals[REMOVED] =
      kesp_signal_new("removed", GTK_RUN_FIRST, G_TYPE_FROM_CLASS(klass), 0, kesp_sigtype_void);
  GTK_OBJECT_CLASS(klass)->destroy = kesp_layer_destroy;
  // The cast relies on the layer class struct beginning with the drawable class struct.
  reinterpret_cast<KespDrawableClass*>(klass)->invalidate_preview = layer_invalidate_preview;
}

static void kesp_layer_init(KespLayer*) {}

GtkType kesp_layer_get_type() {
  static GtkType type = 0;
  if (!type) {
    // Zeroing first leaves the members not set below null.
    GtkTypeInfo info = {};
    info.type_name = const_cast<char*>("KespLayer");
    info.object_size = sizeof(KespLayer);
    info.class_size = sizeof(KespLayerClass);
    info.class_init_func = reinterpret_cast<GtkClassInitFunc>(kesp_layer_class_init);
    info.object_init_func = reinterpret_cast<GtkObjectInitFunc>(kesp_layer_init);
    // Registration happens on the first call; later calls return the stored id, since a type name
    // may be registered just once.
    type = gtk_type_unique(KESP_TYPE_DRAWABLE, &info);
  }
  return type;
}

static void kesp_layer_mask_class_init(KespLayerMaskClass* klass) {
  layer_mask_parent_class = static_cast<KespChannelClass*>(gtk_type_class(KESP_TYPE_CHANNEL));
  GTK_OBJECT_CLASS(klass)->destroy = kesp_layer_mask_destroy;
}

static void kesp_layer_mask_init(KespLayerMask*) {}

GtkType kesp_layer_mask_get_type() {
  static GtkType type = 0;
  if (!type) {
    GtkTypeInfo info = {};
    info.type_name = const_cast<char*>("KespLayerMask");
    info.object_size = sizeof(KespLayerMask);
    info.class_size = sizeof(KespLayerMaskClass);
    info.class_init_func = reinterpret_cast<GtkClassInitFunc>(kesp_layer_mask_class_init);
    info.object_init_func = reinterpret_cast<GtkObjectInitFunc>(kesp_layer_mask_init);
    type = gtk_type_unique(KESP_TYPE_CHANNEL, &info);
  }
  return type;
}

static inline KespDrawable* D(KespLayer* layer) { return KESP_DRAWABLE(layer); }

KespLayer* layer_new(KespImage* image, int width, int height, int type, const char* name,
                     int opacity, int mode) {
  // The size check comes before the object is made, so the failure path has nothing to release.
  if (width <= 0 || height <= 0) {
    g_message("%s", _("Zero width or height layers not allowed."));
    return nullptr;
  }
  KespLayer* layer = KESP_LAYER(gtk_type_new(kesp_layer_get_type()));
  kesp_drawable_configure(D(layer), image, width, height, type, name);
  layer->linked = FALSE;
  layer->preserve_trans = FALSE;
  layer->mask = nullptr;
  layer->apply_mask = layer->edit_mask = layer->show_mask = FALSE;
  layer->opacity = opacity;
  layer->mode = mode;
  // Clears the floating selection state. With fs.drawable null the new layer is an ordinary one;
  // see layer_is_floating_sel.
  layer->fs = FloatingSel{};
  layer->fs.initial = TRUE;
  return layer;
}

KespLayer* layer_ref(KespLayer* layer) {
  kesp_return_val_if_fail(layer != NULL, nullptr);
  // Ref must come before sink. A fresh floating layer goes from 1 to 2 and back to 1, now owned by
  // the caller; a later call finds nothing to sink and adds one. Sinking first would destroy a
  // fresh layer.
  gtk_object_ref(GTK_OBJECT(layer));
  gtk_object_sink(GTK_OBJECT(layer));
  return layer;
}

void layer_unref(KespLayer* layer) {
  kesp_return_if_fail(layer != NULL);
  kesp_object_release(GTK_OBJECT(layer));
}

void layer_delete(KespLayer* layer) { layer_unref(layer); }

// The naming rule of copies: "copy" at the end, or "#<n>" with n >= 1
// written with exactly its digits, keeps a name; else " copy" is added.
static char* copy_name(const char* name) {
  const char* word = _("copy");
  const size_t len = strlen(name), wlen = strlen(word);
  // Compares the tail with the translated word, so which names match depends on the locale. The
  // result is newly allocated on each path, and the caller frees it.
  if (len >= wlen && strcmp(name + len - wlen, word) == 0) return g_strdup(name);
  if (const char* hash = strrchr(name, '#')) {
    const char* digits = hash + 1;
    char* end = nullptr;
    const long n = strtol(digits, &end, 10);
    // strtol accepts signs, blanks and leading zeros, so the first character is tested too.
    // "Layer#12" is kept; "Layer#012", "Layer#1a" and "Layer#" get the suffix.
    if (*digits && end && !*end && n >= 1 && digits[0] != '0' && digits[0] != '+' &&
        digits[0] != '-' && digits[0] != ' ')
      return g_strdup(name);
  }
  return g_strdup_printf(_("%s copy"), name);
}

static int type_with_alpha(int type) {
  switch (type) {
    case RGB_GIMAGE: return RGBA_GIMAGE;
    case GRAY_GIMAGE: return GRAYA_GIMAGE;
    case INDEXED_GIMAGE: return INDEXEDA_GIMAGE;
    // Types that already have alpha come back unchanged, so layer_copy can compare types to see
    // whether a channel is being added.
    default: return type;
  }
}

// Copies pixels, placement, flags, mask and parasites, but not the floating selection state, which
// stays as layer_new set it. The copy is not inserted into the image's layer list here.
KespLayer* layer_copy(KespLayer* layer, gboolean add_alpha) {
  kesp_return_val_if_fail(layer != NULL, nullptr);
  KespDrawable* src = D(layer);
  GCharPtr name(copy_name(src->name ? src->name : ""));
  const int type = add_alpha ? type_with_alpha(src->type) : src->type;
  KespLayer* copy = layer_new(src->qimage, src->width, src->height, type, name.get(),
                              layer->opacity, layer->mode);
  if (!copy) {
    g_message("%s", _("layer_copy: could not allocate new layer"));
    return nullptr;
  }
  KespDrawable* dst = D(copy);
  dst->offset_x = src->offset_x;
  dst->offset_y = src->offset_y;
  dst->visible = src->visible;
  copy->linked = layer->linked;
  copy->preserve_trans = layer->preserve_trans;
  PixelRegion srcPR, destPR;
  pixel_region_init(&srcPR, src->tiles, 0, 0, src->width, src->height, false);
  pixel_region_init(&destPR, dst->tiles, 0, 0, src->width, src->height, true);
  // When the type changed, destination pixels are one byte wider than source pixels, so a plain
  // copy would not line up.
  if (type != src->type) add_alpha_region(&srcPR, &destPR);
  else copy_region(&srcPR, &destPR);
  if (layer->mask) {
    KespLayerMask* mask = layer_mask_copy(layer->mask);
    // The copy takes its own reference on the duplicated mask, while the back pointer set next is
    // uncounted.
    copy->mask = layer_mask_ref(mask);
    mask->layer = copy;
    copy->apply_mask = layer->apply_mask;
    copy->edit_mask = layer->edit_mask;
    copy->show_mask = layer->show_mask;
  }
  // Releases the list the new drawable already had before its pointer is overwritten, which would
  // leak it.
  gtk_object_unref(GTK_OBJECT(dst->parasites));
  dst->parasites = parasite_list_copy(src->parasites);
  return copy;
}

KespLayer* layer_from_tiles(KespImage* image, KespDrawable* drawable, TileManager* tiles,
                            const char* name, int opacity, int mode) {
  if (!tiles || !drawable) return nullptr;
  // The drawable decides the layer's type, while the buffer's own format is judged from its bytes
  // per pixel below.
  const int type = kesp_drawable_type_with_alpha(drawable);
  const int w = tile_manager_width(tiles), h = tile_manager_height(tiles);
  // The layer is made without an image; the image argument serves the colour conversion alone. The
  // tiles are read, not taken over.
  KespLayer* layer = layer_new(nullptr, w, h, type, name, opacity, mode);
  if (!layer) {
    g_message("%s", _("layer_from_tiles: could not allocate new layer"));
    return nullptr;
  }
  const int bpp = tile_manager_bpp(tiles);
  PixelRegion srcPR, destPR;
  pixel_region_init(&srcPR, tiles, 0, 0, w, h, false);
  pixel_region_init(&destPR, D(layer)->tiles, 0, 0, w, h, true);
  // The buffer already has the layer's format here. A 4-byte buffer for a gray drawable, for
  // example, fails both tests and is converted.
  if ((bpp == 4 && type == RGBA_GIMAGE) || (bpp == 2 && type == GRAYA_GIMAGE)) {
    copy_region(&srcPR, &destPR);
    return layer;
  }
  // Each pixel's colour goes through the image's colour conversion; the
  // buffer is colour or gray with alpha.
  kesp_image_convert_region(image, drawable, &srcPR, bpp == 4 ? RGBA_GIMAGE : GRAYA_GIMAGE,
                            &destPR);
  return layer;
}

// Builds a mask of the layer's size and position without attaching it; layer_add_mask does that.
KespLayerMask* layer_create_mask(KespLayer* layer, int add_mask_type) {
  kesp_return_val_if_fail(layer != NULL, nullptr);
  KespDrawable* d = D(layer);
  char* name = g_strdup_printf(_("%s mask"), d->name ? d->name : "");
  const guchar black[3] = {0, 0, 0};
  KespLayerMask* mask = layer_mask_new(d->qimage, d->width, d->height, name, 255, black);
  g_free(name);
  KespDrawable* md = KESP_DRAWABLE(mask);
  md->offset_x = d->offset_x;
  md->offset_y = d->offset_y;
  PixelRegion maskPR;
  pixel_region_init(&maskPR, md->tiles, 0, 0, d->width, d->height, true);
  // 255 lets the layer show fully and 0 hides it.
  guchar value = 255;
  switch (add_mask_type) {
    case WHITE_MASK: color_region(&maskPR, &value); break;
    case BLACK_MASK:
      value = 0;
      color_region(&maskPR, &value);
      break;
    case ALPHA_MASK:
      if (d->has_alpha) {
        PixelRegion srcPR;
        pixel_region_init(&srcPR, d->tiles, 0, 0, d->width, d->height, false);
        // The layer's alpha bytes become the mask values.
        extract_alpha_region(&srcPR, nullptr, &maskPR);
      } else {
        // A layer without alpha is opaque everywhere.
        color_region(&maskPR, &value);
      }
      break;
    default: break;
  }
  // The mask's pixels were written directly, so any bounds worked out earlier no longer count.
  KESP_CHANNEL(mask)->bounds_known = FALSE;
  return mask;
}

KespLayerMask* layer_add_mask(KespLayer* layer, KespLayerMask* mask) {
  kesp_return_val_if_fail(layer != NULL && mask != NULL, nullptr);
  // A layer holds at most one mask. On this path no reference is taken, so the caller still has to
  // deal with the mask it passed.
  if (layer->mask) return nullptr;
  layer->mask = layer_mask_ref(mask);
  mask->layer = layer;
  KESP_DRAWABLE(mask)->offset_x = D(layer)->offset_x;
  KESP_DRAWABLE(mask)->offset_y = D(layer)->offset_y;
  layer->apply_mask = TRUE;
  layer->edit_mask = TRUE;
  layer->show_mask = FALSE;
  // The mask now affects how the whole layer looks, so all of it is redrawn.
  drawable_update(D(layer), 0, 0, D(layer)->width, D(layer)->height);
  return mask;
}

void layer_apply_mask(KespLayer* layer, int mode) {
  kesp_return_if_fail(layer != NULL);
  // The mask is merged into the alpha channel, so a layer without one is left alone and keeps its
  // mask, even for DISCARD.
  if (!layer->mask || !D(layer)->has_alpha) return;
  if (mode != APPLY && mode != DISCARD) return;
  KespDrawable* d = D(layer);
  if (mode == APPLY) {
    // Must come before the region is opened for writing: the pixels are changed in place, and the
    // old ones would be gone.
    drawable_push_undo(d, 0, 0, d->width, d->height, nullptr, FALSE);
    PixelRegion srcPR, maskPR;
    pixel_region_init(&srcPR, d->tiles, 0, 0, d->width, d->height, true);
    pixel_region_init(&maskPR, KESP_DRAWABLE(layer->mask)->tiles, 0, 0, d->width, d->height,
                      false);
    apply_mask_to_region(&srcPR, &maskPR, 255);
    d->preview_valid = FALSE;
  }
  // The reference passes to the caller (its undo record).
  layer->mask->layer = nullptr;
  // A caller that is to own the mask has to read layer->mask before calling, because the pointer
  // is cleared here.
  layer->mask = nullptr;
  layer->apply_mask = layer->edit_mask = layer->show_mask = FALSE;
}

static void translate(KespLayer* layer, int dx, int dy, bool undo) {
  kesp_return_if_fail(layer != NULL);
  KespDrawable* d = D(layer);
  // Pushed first, while the layer still has its old offsets.
  if (undo) undo_push_layer_displace(d->qimage, layer);
  // Updates the area being left; the second update, after the offsets change, covers the new
  // position. Without this one the old image of the layer would stay on screen.
  drawable_update(d, 0, 0, d->width, d->height);
  if (undo) layer_invalidate_boundary(layer);
  d->offset_x += dx;
  d->offset_y += dy;
  drawable_update(d, 0, 0, d->width, d->height);
  // The mask's offsets are changed by the same amounts, because picking reads layer and mask at
  // the same local coordinates.
  if (layer->mask) {
    KESP_DRAWABLE(layer->mask)->offset_x += dx;
    KESP_DRAWABLE(layer->mask)->offset_y += dy;
    if (undo) KESP_DRAWABLE(layer->mask)->preview_valid = FALSE;
  }
}

void layer_translate(KespLayer* layer, int dx, int dy) { translate(layer, dx, dy, true); }

void layer_translate_without_undo(KespLayer* layer, int dx, int dy) {
  translate(layer, dx, dy, false);
}

void layer_add_alpha(KespLayer* layer) {
  kesp_return_if_fail(layer != NULL);
  KespDrawable* d = D(layer);
  if (d->has_alpha) return;
  const int type = type_with_alpha(d->type);
  TileManager* tiles = tile_manager_new(d->width, d->height, d->bytes + 1);
  PixelRegion srcPR, destPR;
  pixel_region_init(&srcPR, d->tiles, 0, 0, d->width, d->height, false);
  pixel_region_init(&destPR, tiles, 0, 0, d->width, d->height, true);
  add_alpha_region(&srcPR, &destPR);
  // Called while d still describes the old pixels. The old tile manager is not freed in this
  // function.
  undo_push_layer_mod(d->qimage, layer);
  // Tiles, type, bytes and has_alpha must change together, since code here finds alpha at the last
  // of d->bytes bytes.
  d->tiles = tiles;
  d->type = type;
  d->bytes = d->bytes + 1;
  d->has_alpha = TRUE;
  if (d->qimage) gtk_signal_emit_by_name(GTK_OBJECT(d->qimage), "restructure");
}

void layer_scale(KespLayer* layer, int new_width, int new_height, gboolean local_origin) {
  kesp_return_if_fail(layer != NULL);
  if (new_width <= 0 || new_height <= 0) return;
  KespDrawable* d = D(layer);
  drawable_update(d, 0, 0, d->width, d->height);
  TileManager* tiles = tile_manager_new(new_width, new_height, d->bytes);
  PixelRegion srcPR, destPR;
  pixel_region_init(&srcPR, d->tiles, 0, 0, d->width, d->height, false);
  pixel_region_init(&destPR, tiles, 0, 0, new_width, new_height, true);
  // Indexed pixels are palette positions; averaging 2 and 8 would give 5, an unrelated colour, so
  // the nearest pixel is taken instead.
  if (d->type == INDEXED_GIMAGE || d->type == INDEXEDA_GIMAGE)
    scale_region_nearest(&srcPR, &destPR);
  else
    scale_region(&srcPR, &destPR);
  undo_push_layer_mod(d->qimage, layer);
  if (local_origin) {
    // Keeps the centre in place. With offset 10 and width 100 scaled to 50, cx is 60 and the new
    // offset is 60 - 25 = 35.
    const int cx = d->offset_x + d->width / 2, cy = d->offset_y + d->height / 2;
    d->offset_x = cx - new_width / 2;
    d->offset_y = cy - new_height / 2;
  } else {
    // Scales about the image origin: offset 10 with width 100 scaled to 50 becomes 5, truncated
    // toward zero. It needs the old width and height, so these are assigned afterwards.
    d->offset_x = static_cast<int>(d->offset_x * (static_cast<double>(new_width) / d->width));
    d->offset_y = static_cast<int>(d->offset_y * (static_cast<double>(new_height) / d->height));
  }
  d->tiles = tiles;
  d->width = new_width;
  d->height = new_height;
  if (layer->mask) {
    KESP_DRAWABLE(layer->mask)->offset_x = d->offset_x;
    KESP_DRAWABLE(layer->mask)->offset_y = d->offset_y;
    channel_scale(KESP_CHANNEL(layer->mask), new_width, new_height);
  }
  drawable_update(d, 0, 0, d->width, d->height);
}

// offx and offy say where the old top left corner lands in the new area. Old width 100, new width
// 80 and offx -30 copy 70 columns, from source column 30 to column 0.
void layer_resize(KespLayer* layer, int new_width, int new_height, int offx, int offy) {
  kesp_return_if_fail(layer != NULL);
  if (new_width <= 0 || new_height <= 0) return;
  KespDrawable* d = D(layer);
  const int x1 = CLAMP(offx, 0, new_width), y1 = CLAMP(offy, 0, new_height);
  // The sum is taken in 64 bits because a large offset plus the width could overflow an int. After
  // clamping the value fits again.
  const int x2 = int(CLAMP(gint64(offx) + d->width, gint64(0), gint64(new_width)));
  const int y2 = int(CLAMP(gint64(offy) + d->height, gint64(0), gint64(new_height)));
  const int w = x2 - x1, h = y2 - y1;
  const int sx = offx > 0 ? 0 : -offx, sy = offy > 0 ? 0 : -offy;
  const int dx = offx > 0 ? offx : 0, dy = offy > 0 ? offy : 0;
  drawable_update(d, 0, 0, d->width, d->height);
  TileManager* tiles = tile_manager_new(new_width, new_height, d->bytes);
  PixelRegion destPR;
  pixel_region_init(&destPR, tiles, 0, 0, new_width, new_height, true);
  // Zero means transparent when there is alpha. An opaque layer that has an image takes the
  // image's background instead.
  guchar fill[4] = {0, 0, 0, 0};
  if (!d->has_alpha && d->qimage) kesp_image_get_background(d->qimage, d, fill);
  color_region(&destPR, fill);
  // When the old content falls wholly outside, as with offx 200 and new width 80, w is 0 and the
  // layer holds the fill alone.
  if (w > 0 && h > 0) {
    PixelRegion srcPR;
    pixel_region_init(&srcPR, d->tiles, sx, sy, w, h, false);
    pixel_region_init(&destPR, tiles, dx, dy, w, h, true);
    copy_region(&srcPR, &destPR);
  }
  undo_push_layer_mod(d->qimage, layer);
  d->tiles = tiles;
  // Shifts the layer the opposite way so that kept pixels stay where they were in the image: offx
  // -30 moves the offset right by 30.
  d->offset_x -= offx;
  d->offset_y -= offy;
  d->width = new_width;
  d->height = new_height;
  if (layer->mask) {
    KESP_DRAWABLE(layer->mask)->offset_x = d->offset_x;
    KESP_DRAWABLE(layer->mask)->offset_y = d->offset_y;
    channel_resize(KESP_CHANNEL(layer->mask), new_width, new_height, offx, offy);
  }
  drawable_update(d, 0, 0, d->width, d->height);
}

BoundarySegment* layer_boundary(KespLayer* layer, int* num_segs) {
  kesp_return_val_if_fail(layer != NULL && num_segs != NULL, nullptr);
  KespDrawable* d = D(layer);
  if (layer_is_floating_sel(layer)) {
    KespDrawable* under = layer->fs.drawable;
    // A floating selection takes the outline of the drawable beneath it; over a channel there is
    // none, reported as null with a count of 0.
    if (KESP_IS_CHANNEL(under)) {
      *num_segs = 0;
      return nullptr;
    }
    d = under;
  }
  const int ox = d->offset_x, oy = d->offset_y, w = d->width, h = d->height;
  // The caller frees this array. Right and bottom edges lie one past the last pixel: offset 10 and
  // width 100 put the right edge at 110.
  BoundarySegment* s = g_new0(BoundarySegment, 4);
  s[0] = {ox, oy, ox, oy + h, 1, 0};
  s[1] = {ox, oy, ox + w, oy, 1, 0};
  s[2] = {ox + w, oy, ox + w, oy + h, 0, 0};
  s[3] = {ox, oy + h, ox + w, oy + h, 0, 0};
  *num_segs = 4;
  return s;
}

void layer_invalidate_boundary(KespLayer* layer) {
  kesp_return_if_fail(layer != NULL);
  KespImage* image = D(layer)->qimage;
  if (!image) return;
  model_ports().display.selection_visibility(image, 0);
  model_ports().display.selection_visibility(image, 1);
  KespChannel* mask = image->selection_mask;
  if (mask && !channel_is_empty(mask)) {
    // Both flags are dropped so that the selection's bounds and outline are worked out again.
    mask->bounds_known = FALSE;
    mask->boundary_known = FALSE;
  }
  if (layer_is_floating_sel(layer)) floating_sel_invalidate(layer);
}

static int tile_byte(TileManager* tm, int x, int y, int byte) {
  TileLock tile = tile_manager_lock_tile(tm, x, y, false);
  if (!tile) return 0;
  // The remainders turn drawable coordinates into tile coordinates, so x and y must not be
  // negative. A tile that can't be locked reads as 0.
  return tile_data_pointer(tile.get(), x % TILE_WIDTH, y % TILE_HEIGHT)[byte];
}

gboolean layer_pick_correlate(KespLayer* layer, int x, int y) {
  kesp_return_val_if_fail(layer != NULL, FALSE);
  KespDrawable* d = D(layer);
  x -= d->offset_x;
  y -= d->offset_y;
  // Coordinates are local to the layer by now. Points outside it, and hidden layers, never match.
  if (x < 0 || y < 0 || x >= d->width || y >= d->height || !d->visible) return FALSE;
  if (!d->has_alpha) return TRUE;
  int value = tile_byte(d->tiles, x, y, d->bytes - 1);
  // The mask scales the alpha: 200 under a mask value of 100 gives 78, which is picked, while a
  // mask value of 80 gives 62, which is not.
  if (layer->mask) value = value * tile_byte(KESP_DRAWABLE(layer->mask)->tiles, x, y, 0) / 255;
  return value > 63;
}

KespLayer* layer_get_ID(int ID) {
  KespDrawable* d = kesp_drawable_get_by_ID(ID);
  // A known ID that belongs to some other kind of drawable also gives null.
  return d && KESP_IS_LAYER(d) ? KESP_LAYER(d) : nullptr;
}

void layer_set_name(KespLayer* layer, const char* name) { kesp_drawable_set_name(D(layer), name); }
const char* layer_get_name(KespLayer* layer) { return kesp_drawable_get_name(D(layer)); }
int layer_get_tattoo(KespLayer* layer) { return kesp_drawable_get_tattoo(D(layer)); }
KespLayerMask* layer_get_mask(KespLayer* layer) { return layer ? layer->mask : nullptr; }
int layer_get_linked(KespLayer* layer) { return layer ? layer->linked : FALSE; }
void layer_set_linked(KespLayer* layer, int linked) {
  kesp_return_if_fail(layer != NULL);
  layer->linked = linked;
  drawable_names_linked_changed(D(layer)->qimage, layer);
}
gboolean layer_has_alpha(KespLayer* layer) { return layer && D(layer)->has_alpha; }
// A non-null fs.drawable, the drawable underneath, is what marks a layer as a floating selection.
gboolean layer_is_floating_sel(KespLayer* layer) { return layer && layer->fs.drawable != nullptr; }

// Scales by area averaging: each output pixel is the mean of the source area it covers, weighted
// by overlap. Kind 2 looks indexed pixels up in cmap; other kinds average the bytes as they are,
// so the output may not have more bytes per pixel than the source.
void layer_preview_scale(int kind, const guchar* cmap, PixelRegion* srcPR, PixelRegion* destPR,
                         int subsample) {
  const int s = MAX(subsample, 1);
  const int ow = srcPR->w / s, oh = srcPR->h / s;
  const int W = destPR->w, H = destPR->h, B = destPR->bytes, sb = srcPR->bytes;
  if (ow <= 0 || oh <= 0 || W <= 0 || H <= 0) return;
  const double x_rat = static_cast<double>(ow) / W, y_rat = static_cast<double>(oh) / H;
  const double eps = 0.000001;
  // Widths of the steps between successive source and output pixel edges. For 3 source and 2
  // output columns x_rat is 1.5, and the steps are 1, 0.5, 0.5, 1, then an unused 0. There are at
  // most W + ow edges.
  std::vector<double> x_frac(W + ow);
  {
    int col = 0;
    double cum = 0, last = 0;
    for (double& f : x_frac) {
      // An output edge comes first on a tie, and eps keeps rounding error from splitting a shared
      // edge into two.
      if (cum + x_rat <= col + 1 + eps) {
        cum += x_rat;
        f = cum - last;
      } else {
        col++;
        f = col - last;
      }
      last += f;
    }
  }
  std::vector<double> accum(static_cast<size_t>(W) * B, 0.0);
  std::vector<guchar> src(static_cast<size_t>(ow) * sb);
  auto read_row = [&](int r) {
    // Rounding can carry r past the last row; the buffer then keeps the row read before.
    if (r < oh)
      pixel_region_get_row(srcPR, srcPR->x, srcPR->y + r * s, ow * s, src.data(), s);
  };
  int r = 0, dest_row = 0;
  double y_cum = 0, y_last = 0;
  read_row(0);
  const double scale = 1.0 / (x_rat * y_rat);
  while (dest_row < H) {
    double y_frac;
    bool complete;
    // The same edge walk, vertically. A step ending at an output edge completes a row; one ending
    // at a source edge calls for the next source row.
    if (y_cum + y_rat <= r + 1 + eps) {
      y_cum += y_rat;
      y_frac = y_cum - y_last;
      complete = true;
    } else {
      r++;
      y_frac = r - y_last;
      complete = false;
    }
    y_last += y_frac;
    int col = 0, sp = 0, dp = 0;
    double cum = 0;
    for (size_t i = 0; i < x_frac.size() && sp < ow && dp < W; i++) {
      const double f = x_frac[i] * y_frac;
      const guchar* p = &src[static_cast<size_t>(sp) * sb];
      double* a = &accum[static_cast<size_t>(dp) * B];
      if (kind == 2) {
        // The palette is applied before averaging, so colours are mixed rather than indexes.
        // Without a palette the colour counts as black.
        const guchar* c = cmap ? cmap + 3 * p[0] : nullptr;
        for (int b = 0; b < 3; b++) a[b] += (c ? c[b] : 0) * f;
        if (B == 4) a[3] += p[1] * f;
      } else {
        for (int b = 0; b < B; b++) a[b] += p[b] * f;
      }
      // Must repeat the test that built x_frac, so that source and output columns advance in step
      // with the stored widths.
      if (cum + x_rat <= col + 1 + eps) {
        cum += x_rat;
        dp++;
      } else {
        col++;
        sp++;
      }
    }
    if (complete) {
      guchar* out = destPR->data + static_cast<size_t>(dest_row) * destPR->rowstride;
      for (int i = 0; i < W * B; i++) {
        // Each sum covers x_rat * y_rat source pixels, so scale turns it into a mean. The
        // accumulator is cleared for the next row.
        const double v = accum[i] * scale;
        out[i] = static_cast<guchar>(CLAMP(v, 0.0, 255.0));
        accum[i] = 0;
      }
      dest_row++;
    } else {
      read_row(r);
    }
  }
}

static TempBuf* make_preview(KespDrawable* d, int kind, int bytes, const guchar* cmap,
                             int width, int height) {
  // Cached buffers count just while the flag holds; a valid preview missing at this size is still
  // rendered below.
  if (d->preview_valid) {
    if (TempBuf* cached = kesp_preview_cache_get(&d->preview_cache, width, height))
      return cached;
  }
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  // Raises the sampling step while both directions keep more than two samples per preview pixel. A
  // 1000 by 1000 drawable shown at 100 by 100 ends with s = 4, as 100 * 5 * 2 is not below 1000.
  int s = 1;
  while (width * (s + 1) * 2 < d->width && height * (s + 1) * 2 < d->height) s++;
  TempBuf* buf = temp_buf_new(width, height, bytes, 0, 0, nullptr);
  PixelRegion srcPR, destPR;
  pixel_region_init(&srcPR, d->tiles, 0, 0, d->width, d->height, false);
  // The output is a plain buffer rather than tiles, so the region is filled in by hand with the
  // fields layer_preview_scale uses.
  destPR.bytes = bytes;
  destPR.w = width;
  destPR.h = height;
  destPR.rowstride = width * bytes;
  destPR.data = temp_buf_data(buf);
  layer_preview_scale(kind, cmap, &srcPR, &destPR, s);
  // Stale buffers must go before the flag is set, or previews of other sizes made from old pixels
  // would be served as current.
  if (!d->preview_valid) kesp_preview_cache_invalidate(&d->preview_cache);
  d->preview_valid = TRUE;
  // The cache is given the same buffer that is returned, so the caller must not treat it as its
  // own.
  kesp_preview_cache_add(&d->preview_cache, buf);
  return buf;
}

TempBuf* layer_preview(KespLayer* layer, int width, int height) {
  kesp_return_val_if_fail(layer != NULL, nullptr);
  KespDrawable* d = D(layer);
  int kind = 0, bytes = d->bytes;
  const guchar* cmap = nullptr;
  switch (d->type) {
    case GRAY_GIMAGE:
    case GRAYA_GIMAGE: kind = 1; break;
    case INDEXED_GIMAGE:
    case INDEXEDA_GIMAGE:
      kind = 2;
      // Indexed previews come out as real colours, so they need 3 bytes, or 4 with alpha, instead
      // of the drawable's own pixel size.
      bytes = d->type == INDEXED_GIMAGE ? 3 : 4;
      cmap = d->qimage ? d->qimage->cmap : nullptr;
      break;
    default: break;
  }
  return make_preview(d, kind, bytes, cmap, width, height);
}

MaskBuf* layer_mask_preview(KespLayer* layer, int width, int height) {
  kesp_return_val_if_fail(layer != NULL, nullptr);
  if (!layer->mask) return nullptr;
  // A mask has one byte per pixel, so it is averaged like gray.
  return make_preview(KESP_DRAWABLE(layer->mask), 1, 1, nullptr, width, height);
}

void layer_invalidate_previews(KespImage* image) {
  kesp_return_if_fail(image != NULL);
  // Clears the flag on the layers, not on their masks. Old buffers are dropped at the next preview
  // request.
  for (GSList* l = image->layers; l; l = l->next) KESP_DRAWABLE(l->data)->preview_valid = FALSE;
}

void layer_invalidate_preview(GtkObject* object) {
  kesp_return_if_fail(object != NULL);
  kesp_return_if_fail(KESP_IS_LAYER(object));
  KespLayer* layer = KESP_LAYER(object);
  // A floating selection shows as part of the drawable beneath it, so that drawable's preview is
  // out of date as well.
  if (layer_is_floating_sel(layer)) kesp_drawable_invalidate_preview(layer->fs.drawable);
}

void layer_removed(KespLayer* layer) {
  kesp_return_if_fail(layer != NULL);
  kesp_return_if_fail(KESP_IS_LAYER(layer));
  // Announces the removal to connected handlers; it does not itself take the layer out of an
  // image.
  gtk_signal_emit(GTK_OBJECT(layer), layer_signals[REMOVED]);
}

KespLayerMask* layer_mask_new(KespImage* image, int width, int height, const char* name,
                              int opacity, const guchar* col) {
  KespLayerMask* mask = KESP_LAYER_MASK(gtk_type_new(kesp_layer_mask_get_type()));
  channel_configure(KESP_CHANNEL(mask), image, width, height, name, opacity, col);
  // Stays null until layer_add_mask or layer_copy ties the mask to a layer.
  mask->layer = nullptr;
  return mask;
}

KespLayerMask* layer_mask_copy(KespLayerMask* mask) {
  kesp_return_val_if_fail(mask != NULL, nullptr);
  KespDrawable* src = KESP_DRAWABLE(mask);
  KespChannel* ch = KESP_CHANNEL(mask);
  // The suffix is added whatever the name, unlike the rule in copy_name: "A copy" becomes "A copy
  // copy".
  char* name = g_strdup_printf(_("%s copy"), src->name ? src->name : "");
  KespLayerMask* copy =
      layer_mask_new(src->qimage, src->width, src->height, name, ch->opacity, ch->col);
  g_free(name);
  KespDrawable* dst = KESP_DRAWABLE(copy);
  dst->visible = src->visible;
  dst->offset_x = src->offset_x;
  dst->offset_y = src->offset_y;
  KESP_CHANNEL(copy)->show_masked = ch->show_masked;
  PixelRegion srcPR, destPR;
  pixel_region_init(&srcPR, src->tiles, 0, 0, src->width, src->height, false);
  pixel_region_init(&destPR, dst->tiles, 0, 0, src->width, src->height, true);
  copy_region(&srcPR, &destPR);
  // The pixels were copied in behind the channel's back, so its bounds must be worked out anew.
  KESP_CHANNEL(copy)->bounds_known = FALSE;
  return copy;
}

KespLayerMask* layer_mask_ref(KespLayerMask* mask) {
  kesp_return_val_if_fail(mask != NULL, nullptr);
  channel_ref(KESP_CHANNEL(mask));
  return mask;
}

void layer_mask_unref(KespLayerMask* mask) {
  kesp_return_if_fail(mask != NULL);
  channel_unref(KESP_CHANNEL(mask));
}

void layer_mask_delete(KespLayerMask* mask) { layer_mask_unref(mask); }

KespLayerMask* layer_mask_get_ID(int ID) {
  KespDrawable* d = kesp_drawable_get_by_ID(ID);
  return d && KESP_IS_LAYER_MASK(d) ? KESP_LAYER_MASK(d) : nullptr;
}

// Idempotent: the toolkit may run destroy twice.
void kesp_layer_destroy(GtkObject* object) {
  kesp_return_if_fail(object != NULL);
  kesp_return_if_fail(KESP_IS_LAYER(object));
  KespLayer* layer = KESP_LAYER(object);
  if (layer->mask) {
    KespLayerMask* mask = layer->mask;
    // Both links are cut before the reference is dropped: the mask may outlive the layer and must
    // not point to it, and a second run finds no mask to release.
    layer->mask = nullptr;
    mask->layer = nullptr;
    channel_unref(KESP_CHANNEL(mask));
  }
  g_free(layer->fs.segs);
  // Pointers are cleared after freeing so that a repeated destroy has nothing left to free.
  layer->fs.segs = nullptr;
  layer->fs.num_segs = 0;
  if (layer->fs.backing_store) {
    tile_manager_destroy(layer->fs.backing_store);
    layer->fs.backing_store = nullptr;
  }
  // The parent handler runs last, once the layer's own parts are released.
  if (GTK_OBJECT_CLASS(layer_parent_class)->destroy)
    GTK_OBJECT_CLASS(layer_parent_class)->destroy(object);
}

void kesp_layer_mask_destroy(GtkObject* object) {
  kesp_return_if_fail(object != NULL);
  kesp_return_if_fail(KESP_IS_LAYER_MASK(object));
  // The mask's link to its layer is uncounted, so there is nothing to release before chaining up.
  if (GTK_OBJECT_CLASS(layer_mask_parent_class)->destroy)
    GTK_OBJECT_CLASS(layer_mask_parent_class)->destroy(object);
}
