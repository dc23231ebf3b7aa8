/*
 * Implements channels as a toolkit object class: drawables of one byte per pixel with a colour, an
 * opacity and cached bounds and boundary data. New channels, copies and selection masks all pass
 * through channel_setup, which marks the caches as known and empty, so code that writes pixels
 * afterwards has to clear those flags. Scaling and resizing build a complete new tile set from the
 * old one, then swap it in through replace_tiles, which hands the old tiles to undo. Previews are
 * made on request and reused from the drawable's cache while its valid flag holds.
 */
#include "model/channel.h"

#include <math.h>
#include <string.h>

#include "base/check.h"
#include "base/intl.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"
#include "pixel/preview_cache.h"
#include "pixel/region_filters.h"
#include "pixel/tile_manager.h"
#include "model/image_projection.h"
#include "model/channel_ops.h"
#include "model/floating_sel.h"
#include "model/undo_types.h"
#include "model/undo.h"

static KespDrawableClass* parent_class = nullptr;

static void kesp_channel_class_init(KespChannelClass* klass) {
  // Kept so that kesp_channel_destroy can chain up to the drawable's own destroy.
  parent_class = static_cast<KespDrawableClass*>(gtk_type_class(KESP_TYPE_DRAWABLE));
  GTK_OBJECT_CLASS(klass)->destroy = kesp_channel_destroy;
}

static void kesp_channel_init(KespChannel*) {}

GtkType kesp_channel_get_type() {
  static GtkType type = 0;
  // Registers the class on the first call; later calls return the stored id.
  if (!type) {
    GtkTypeInfo info = {};
    info.type_name = const_cast<char*>("KespChannel");
    info.object_size = sizeof(KespChannel);
    info.class_size = sizeof(KespChannelClass);
    info.class_init_func = reinterpret_cast<GtkClassInitFunc>(kesp_channel_class_init);
    info.object_init_func = reinterpret_cast<GtkObjectInitFunc>(kesp_channel_init);
    type = gtk_type_unique(KESP_TYPE_DRAWABLE, &info);
  }
  return type;
}

// Fills the fields after the drawable part; shared with the layer mask.
static void channel_setup(KespChannel* channel, KespImage* image, int width, int height,
                          const char* name, int opacity, const guchar* col) {
  kesp_drawable_configure(KESP_DRAWABLE(channel), image, width, height, GRAY_GIMAGE, name);
  // A NULL col gives black.
  for (int i = 0; i < 3; i++) channel->col[i] = col ? col[i] : 0;
  channel->opacity = opacity;
  channel->show_masked = TRUE;
  channel->empty = TRUE;
  channel->segs_in = channel->segs_out = nullptr;
  channel->num_segs_in = channel->num_segs_out = 0;
  // Describes an empty mask whose bounds are the whole channel, which spares a scan of the pixels.
  // channel_copy shows what to reset once real pixels are in.
  channel->bounds_known = TRUE;
  channel->boundary_known = TRUE;
  channel->x1 = channel->y1 = 0;
  channel->x2 = width;
  channel->y2 = height;
}

KespChannel* channel_new(KespImage* image, int width, int height, const char* name, int opacity,
                         const guchar* col) {
  KespChannel* channel = KESP_CHANNEL(gtk_type_new(kesp_channel_get_type()));
  channel_setup(channel, image, width, height, name, opacity, col);
  return channel;
}

void channel_configure(KespChannel* channel, KespImage* image, int width, int height,
                                const char* name, int opacity, const guchar* col) {
  channel_setup(channel, image, width, height, name, opacity, col);
}

// "copy" at the end, or "#<n>" with n ≥ 1 written without leading zeros,
// keeps a name; anything else gets " copy".
static char* copy_name(const char* name) {
  const char* word = _("copy");
  size_t len = strlen(name), wlen = strlen(word);
  // Compares with the translated word and asks for no space before it, so in English "photocopy"
  // is kept too.
  if (len >= wlen && strcmp(name + len - wlen, word) == 0) return g_strdup(name);
  if (const char* hash = strrchr(name, '#')) {
    const char* digits = hash + 1;
    char* end = nullptr;
    long n = strtol(digits, &end, 10);
    if (*digits && n >= 1) {
      // Compares the digit count of n with the length of everything after '#'. For "#12",
      // log10(12) + 1 truncates to 2, which matches, and the name stays. "#012" and "#12b" also
      // have two-digit values but three characters, so they get " copy".
      int ndigits = static_cast<int>(log10(static_cast<double>(n)) + 1);
      if (ndigits == static_cast<int>(strlen(digits))) return g_strdup(name);
    }
  }
  return g_strdup_printf(_("%s copy"), name);
}

KespChannel* channel_copy(KespChannel* channel) {
  kesp_return_val_if_fail(channel != NULL, nullptr);
  KespDrawable* src = KESP_DRAWABLE(channel);
  char* name = copy_name(src->name ? src->name : "");
  KespChannel* copy = channel_new(src->qimage, src->width, src->height, name, channel->opacity,
                                  channel->col);
  g_free(name);
  KespDrawable* dst = KESP_DRAWABLE(copy);
  dst->visible = src->visible;
  copy->show_masked = channel->show_masked;
  PixelRegion srcPR, destPR;
  pixel_region_init(&srcPR, src->tiles, 0, 0, src->width, src->height, false);
  pixel_region_init(&destPR, dst->tiles, 0, 0, src->width, src->height, true);
  copy_region(&srcPR, &destPR);
  // The new channel's caches describe an empty mask, not the copied pixels.
  copy->bounds_known = FALSE;
  copy->boundary_known = FALSE;
  // Releases the list the new channel already has before the pointer is overwritten with the copy.
  gtk_object_unref(GTK_OBJECT(dst->parasites));
  dst->parasites = parasite_list_copy(src->parasites);
  return copy;
}

KespChannel* channel_ref(KespChannel* channel) {
  kesp_return_val_if_fail(channel != NULL, nullptr);
  // On a new floating object the pair leaves the caller as owner of the one reference; on an
  // object already owned, the sink does nothing and the count goes up by one.
  gtk_object_ref(GTK_OBJECT(channel));
  gtk_object_sink(GTK_OBJECT(channel));
  return channel;
}

void channel_unref(KespChannel* channel) {
  kesp_return_if_fail(channel != NULL);
  kesp_object_release(GTK_OBJECT(channel));
}

void channel_delete(KespChannel* channel) {
  kesp_return_if_fail(channel != NULL);
  kesp_object_release(GTK_OBJECT(channel));
}

void channel_set_name(KespChannel* channel, const char* name) {
  kesp_drawable_set_name(KESP_DRAWABLE(channel), name);
}

const char* channel_get_name(KespChannel* channel) {
  return kesp_drawable_get_name(KESP_DRAWABLE(channel));
}

// Returns NULL both for an unknown ID and for a drawable that is not a channel.
KespChannel* channel_get_ID(int ID) {
  KespDrawable* d = kesp_drawable_get_by_ID(ID);
  if (d && KESP_IS_CHANNEL(d)) return KESP_CHANNEL(d);
  return nullptr;
}

int channel_get_tattoo(KespChannel* channel) {
  return kesp_drawable_get_tattoo(KESP_DRAWABLE(channel));
}

// Flips the flag and returns its new value; no redraw is requested here.
int channel_toggle_visibility(KespChannel* channel) {
  KespDrawable* d = KESP_DRAWABLE(channel);
  d->visible = !d->visible;
  return d->visible;
}

void channel_invalidate_bounds(KespChannel* channel) {
  if (channel) channel->bounds_known = FALSE;
}

// The channel takes new tiles of a new size; the undo record owns the old
// tiles from here (and frees them when refused).
static void replace_tiles(KespChannel* channel, TileManager* new_tiles, int new_width,
                          int new_height) {
  KespDrawable* d = KESP_DRAWABLE(channel);
  // Has to come before the assignment below, while d->tiles still points to the old tiles. Callers
  // must have finished reading them, since they may be freed here.
  undo_push_channel_mod(d->qimage, channel, d->tiles);
  d->tiles = new_tiles;
  d->width = new_width;
  d->height = new_height;
  channel->bounds_known = FALSE;
  drawable_update(d, 0, 0, d->width, d->height);
}

void channel_scale(KespChannel* channel, int new_width, int new_height) {
  kesp_return_if_fail(channel != NULL);
  if (new_width <= 0 || new_height <= 0) return;
  KespDrawable* d = KESP_DRAWABLE(channel);
  // Marks the old extent for redraw while the old size is still set; replace_tiles does the same
  // for the new extent, so a shrinking channel leaves nothing behind on screen.
  drawable_update(d, 0, 0, d->width, d->height);
  TileManager* new_tiles = tile_manager_new(new_width, new_height, 1);
  PixelRegion srcPR, destPR;
  pixel_region_init(&srcPR, d->tiles, 0, 0, d->width, d->height, false);
  pixel_region_init(&destPR, new_tiles, 0, 0, new_width, new_height, true);
  scale_region(&srcPR, &destPR);
  replace_tiles(channel, new_tiles, new_width, new_height);
}

void channel_resize(KespChannel* channel, int new_width, int new_height, int offx, int offy) {
  kesp_return_if_fail(channel != NULL);
  if (new_width <= 0 || new_height <= 0) return;
  KespDrawable* d = KESP_DRAWABLE(channel);
  int x1 = CLAMP(offx, 0, new_width), y1 = CLAMP(offy, 0, new_height);
  // Widened to 64 bits so that offset plus size cannot overflow before the clamp.
  int x2 = int(CLAMP(gint64(offx) + d->width, gint64(0), gint64(new_width)));
  int y2 = int(CLAMP(gint64(offy) + d->height, gint64(0), gint64(new_height)));
  int w = x2 - x1, h = y2 - y1;
  // A negative offset skips source pixels, a positive one shifts the destination. Width 100
  // resized to 80 with offx -30 gives x1 = 0, x2 = 70 and w = 70, so source columns 30 to 99 land
  // in columns 0 to 69 and the last ten stay zero.
  int sx = offx > 0 ? 0 : -offx, sy = offy > 0 ? 0 : -offy;
  int dx = offx > 0 ? offx : 0, dy = offy > 0 ? offy : 0;

  drawable_update(d, 0, 0, d->width, d->height);
  TileManager* new_tiles = tile_manager_new(new_width, new_height, 1);
  // Clearing is skipped when the old pixels cover the whole new area, as the copy then writes
  // every byte.
  if (!(w == new_width && h == new_height)) {
    PixelRegion clearPR;
    pixel_region_init(&clearPR, new_tiles, 0, 0, new_width, new_height, true);
    const guchar zero = 0;
    color_region(&clearPR, &zero);
  }
  // Nothing is copied when the offset moves the old area wholly outside; the channel is then all
  // zero.
  if (w > 0 && h > 0) {
    PixelRegion srcPR, destPR;
    pixel_region_init(&srcPR, d->tiles, sx, sy, w, h, false);
    pixel_region_init(&destPR, new_tiles, dx, dy, w, h, true);
    copy_region(&srcPR, &destPR);
  }
  replace_tiles(channel, new_tiles, new_width, new_height);
}

MaskBuf* channel_preview(KespChannel* channel, int width, int height) {
  kesp_return_val_if_fail(channel != NULL, nullptr);
  KespDrawable* d = KESP_DRAWABLE(channel);
  if (d->preview_valid) {
    if (MaskBuf* cached = kesp_preview_cache_get(&d->preview_cache, width, height)) return cached;
  }
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  int subsample = 1;
  // Raises the step while the source is more than twice the next step's size in both directions.
  // For a 64 x 64 preview of 512 x 512, 256 and 384 are below 512 but the next 512 is not, so
  // subsample ends at 3.
  while ((width * (subsample + 1) * 2 < d->width) && (height * (subsample + 1) * 2 < d->height))
    subsample++;
  MaskBuf* buf = mask_buf_new(width, height);
  PixelRegion srcPR, destPR;
  pixel_region_init(&srcPR, d->tiles, 0, 0, d->width, d->height, false);
  // The preview is a plain buffer, not tiles, so the region is filled in by hand with one byte per
  // pixel and rows of width bytes.
  destPR.bytes = 1;
  destPR.x = destPR.y = 0;
  destPR.w = width;
  destPR.h = height;
  destPR.rowstride = width;
  destPR.data = mask_buf_data(buf);
  subsample_region(&srcPR, &destPR, subsample);
  // Drops previews of the earlier pixels before the flag is set again; otherwise they would be
  // served as current.
  if (!d->preview_valid) kesp_preview_cache_invalidate(&d->preview_cache);
  d->preview_valid = TRUE;
  kesp_preview_cache_add(&d->preview_cache, buf);
  return buf;
}

void channel_invalidate_previews(KespImage* image) {
  kesp_return_if_fail(image != NULL);
  // Only clears the flags; channel_preview discards the stale entries when a preview is next
  // wanted.
  for (GSList* l = image->channels; l; l = l->next)
    KESP_DRAWABLE(l->data)->preview_valid = FALSE;
}

// Idempotent: the toolkit may run destroy twice.
void kesp_channel_destroy(GtkObject* object) {
  kesp_return_if_fail(object != NULL);
  kesp_return_if_fail(KESP_IS_CHANNEL(object));
  KespChannel* channel = KESP_CHANNEL(object);
  g_free(channel->segs_in);
  g_free(channel->segs_out);
  // With the pointers reset, a second run passes NULL to g_free, which does nothing.
  channel->segs_in = channel->segs_out = nullptr;
  channel->num_segs_in = channel->num_segs_out = 0;
  if (GTK_OBJECT_CLASS(parent_class)->destroy) GTK_OBJECT_CLASS(parent_class)->destroy(object);
}

// Every tile of a selection mask starts cleared.
static void channel_validate(TileManager*, Tile* tile) {
  // Runs per tile when the tile manager validates it, so a new mask needs no clearing pass.
  memset(tile->data, 0, tile_size(tile));
}

KespChannel* channel_new_mask(KespImage* image, int width, int height) {
  const guchar black[3] = {0, 0, 0};
  KespChannel* mask = channel_new(image, width, height, _("Selection Mask"), 127, black);
  // Set before anyone touches the tiles, so the pixels agree with the empty state recorded by
  // channel_setup.
  tile_manager_set_validate_proc(KESP_DRAWABLE(mask)->tiles, channel_validate);
  return mask;
}
