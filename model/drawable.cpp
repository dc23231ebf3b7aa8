/*
 * Implements the base object for pixel holders, from registration through to destruction. The
 * initialiser gives each object an ID and enters it in a program-wide table;
 * kesp_drawable_configure then allocates the tiles, attaches the image and settles the name, and
 * may be run again to start over. Code that changes pixels records undo through drawable_push_undo
 * and finishes with drawable_update, which turns drawable coordinates into image coordinates, asks
 * for a repaint and marks previews stale. Destruction takes the object out of the table and frees
 * what it owns. Selection bounds, the shadow tiles and tattoos come from the image, so those
 * functions depend on qimage being set.
 */
#include "model/drawable.h"
#include "model/drawable_names.h"

#include <string.h>

#include <string>

#include "base/check.h"
#include "base/glib_ptr.h"
#include "base/intl.h"
#include "model/channel.h"
#include "model/kesp_image.h"
#include "model/kesp_signal.h"
#include "model/layer.h"
#include "model/model_ports.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"
#include "pixel/preview_cache.h"
#include "pixel/tile_manager.h"
#include "model/image_size.h"
#include "model/guides.h"
#include "model/image_projection.h"
#include "model/channel_ops.h"
#include "model/floating_sel.h"
#include "model/undo_types.h"
#include "model/undo.h"

// LAST_SIGNAL is the count that sizes the array of signal ids, so new signals go before it.
enum { INVALIDATE_PREVIEW, LAST_SIGNAL };
static guint drawable_signals[LAST_SIGNAL];
// Set when the class is initialised; destroy uses it to chain up.
static KespObjectClass* parent_class = nullptr;

// Starting at 1 leaves 0 free to mean no drawable, which is what drawable_ID returns for null.
static int global_drawable_ID = 1;
// ID to drawable, created with the first drawable. It holds bare pointers without references, so
// destroy has to remove the entry or a lookup would return a dead object.
static GHashTable* drawable_table = nullptr;

static void kesp_drawable_destroy(GtkObject* object);

static void kesp_drawable_class_init(KespDrawableClass* klass) {
  GtkObjectClass* object_class = GTK_OBJECT_CLASS(klass);
  parent_class = static_cast<KespObjectClass*>(gtk_type_class(KESP_TYPE_OBJECT));
  drawable_signals[INVALIDATE_PREVIEW] = kesp_signal_new(
      "invalidate_pr", GTK_RUN_LAST, G_TYPE_FROM_CLASS(klass),
      GTK_SIGNAL_OFFSET(KespDrawableClass, invalidate_preview), kesp_sigtype_void);
  object_class->destroy = kesp_drawable_destroy;
  // The signal has no default handler at this level.
  klass->invalidate_preview = nullptr;
}

// Leaves the object destroyable but without pixels: type -1 and null tiles until
// kesp_drawable_configure runs. The ID is usable at once.
static void kesp_drawable_init(KespDrawable* drawable) {
  drawable->name = nullptr;
  drawable->tiles = nullptr;
  drawable->visible = FALSE;
  drawable->width = drawable->height = 0;
  drawable->offset_x = drawable->offset_y = 0;
  drawable->bytes = 0;
  drawable->dirty = FALSE;
  drawable->qimage = nullptr;
  drawable->type = -1;
  drawable->has_alpha = FALSE;
  drawable->preview_cache = nullptr;
  drawable->preview_valid = FALSE;
  drawable->parasites = parasite_list_new();
  drawable->tattoo = 0;
  drawable->ID = global_drawable_ID++;
  if (!drawable_table) drawable_table = g_hash_table_new(g_direct_hash, nullptr);
  g_hash_table_insert(drawable_table, GINT_TO_POINTER(drawable->ID), drawable);
}

// Registers the type with the toolkit on the first call and returns the cached id afterwards.
GtkType kesp_drawable_get_type() {
  static GtkType type = 0;
  if (!type) {
    GtkTypeInfo info = {};
    info.type_name = const_cast<char*>("KespDrawable");
    info.object_size = sizeof(KespDrawable);
    info.class_size = sizeof(KespDrawableClass);
    info.class_init_func = reinterpret_cast<GtkClassInitFunc>(kesp_drawable_class_init);
    info.object_init_func = reinterpret_cast<GtkObjectInitFunc>(kesp_drawable_init);
    type = gtk_type_unique(KESP_TYPE_OBJECT, &info);
  }
  return type;
}

// Idempotent: the toolkit may run destroy twice.
static void kesp_drawable_destroy(GtkObject* object) {
  kesp_return_if_fail(object != NULL);
  kesp_return_if_fail(KESP_IS_DRAWABLE(object));
  KespDrawable* drawable = KESP_DRAWABLE(object);
  // The entry is removed only when it still points to this object, so a second run finds nothing
  // to remove. The pointers below are set to null after freeing for the same reason.
  if (drawable_table && drawable->ID &&
      g_hash_table_lookup(drawable_table, GINT_TO_POINTER(drawable->ID)) == drawable)
    g_hash_table_remove(drawable_table, GINT_TO_POINTER(drawable->ID));
  g_free(drawable->name);
  drawable->name = nullptr;
  if (drawable->tiles) {
    tile_manager_destroy(drawable->tiles);
    drawable->tiles = nullptr;
  }
  kesp_preview_cache_invalidate(&drawable->preview_cache);
  if (drawable->parasites) {
    gtk_object_unref(GTK_OBJECT(drawable->parasites));
    drawable->parasites = nullptr;
  }
  // The parent's destroy runs last, once this class has released its own fields.
  if (GTK_OBJECT_CLASS(parent_class)->destroy) GTK_OBJECT_CLASS(parent_class)->destroy(object);
}

// Bytes per pixel, with alpha counted, and whether the last byte is alpha.
struct TypeInfo {
  int bytes;
  int has_alpha;
};

// The type is the index into the table: each odd type is the even one before it plus an alpha
// byte, so 2 has one byte and 3 has two. A type outside 0 to 5 returns false and leaves info
// untouched.
static bool type_info(int type, TypeInfo* info) {
  static const TypeInfo table[6] = {{3, 0}, {4, 1}, {1, 0}, {2, 1}, {1, 0}, {2, 1}};
  if (type < 0 || type > 5) return false;
  *info = table[type];
  return true;
}

// An unsupported type is refused before any field changes. Otherwise earlier tiles are destroyed
// and new ones allocated, the offsets return to 0 and the drawable becomes visible. A null image
// keeps the qimage already set.
void kesp_drawable_configure(KespDrawable* drawable, KespImage* image, int width, int height,
                             int type, const char* name) {
  kesp_return_if_fail(drawable && KESP_IS_DRAWABLE(drawable));
  if (!name) name = _("unnamed");
  TypeInfo info;
  if (!type_info(type, &info)) {
    g_message(_("Layer type %d not supported."), type);
    return;
  }
  // The name may be the one stored: keep a copy across the clearing.
  GCharPtr new_name(g_strdup(name));
  g_free(drawable->name);
  drawable->name = nullptr;
  drawable->width = width;
  drawable->height = height;
  drawable->bytes = info.bytes;
  drawable->type = type;
  drawable->has_alpha = info.has_alpha;
  drawable->offset_x = 0;
  drawable->offset_y = 0;
  if (drawable->tiles) tile_manager_destroy(drawable->tiles);
  drawable->tiles = tile_manager_new(width, height, info.bytes);
  drawable->dirty = FALSE;
  drawable->visible = TRUE;
  // The image goes first because kesp_drawable_set_name looks for siblings through
  // drawable->qimage.
  if (image) kesp_drawable_set_qimage(drawable, image);
  kesp_drawable_set_name(drawable, new_name.get());
  kesp_preview_cache_invalidate(&drawable->preview_cache);
  drawable->preview_valid = FALSE;
}

// Null for an ID never given out or one whose drawable has been destroyed.
KespDrawable* kesp_drawable_get_by_ID(int drawable_id) {
  if (!drawable_table) return nullptr;
  return static_cast<KespDrawable*>(g_hash_table_lookup(drawable_table, GINT_TO_POINTER(drawable_id)));
}

int drawable_ID(KespDrawable* drawable) {
  if (drawable) return drawable->ID;
  g_warning("drawable_ID called on a NULL pointer");
  return 0;
}

KespImage* kesp_drawable_qimage(KespDrawable* drawable) {
  kesp_assert(KESP_IS_DRAWABLE(drawable));
  return drawable->qimage;
}

// Attaching to the image it already has keeps the tattoo, while a different image gives a new one
// and null resets it to 0. The comparison needs the old qimage, so the field is assigned last. No
// reference is taken and the name is not checked against the new siblings.
void kesp_drawable_set_qimage(KespDrawable* drawable, KespImage* image) {
  kesp_assert(KESP_IS_DRAWABLE(drawable));
  if (!image)
    drawable->tattoo = 0;
  else if (drawable->tattoo == 0 || drawable->qimage != image)
    drawable->tattoo = kesp_image_get_new_tattoo(image);
  drawable->qimage = image;
}

// These accessors accept null: numbers come back as -1, flags as FALSE and pointers as null. As -1
// is none of the known types, the type tests below are also false for null.
int kesp_drawable_type(KespDrawable* d) { return d ? d->type : -1; }
gboolean kesp_drawable_has_alpha(KespDrawable* d) { return d ? d->has_alpha : FALSE; }

// A null or unconfigured drawable gives 0 here, unlike the -1 of kesp_drawable_type.
int kesp_drawable_type_with_alpha(KespDrawable* d) {
  switch (kesp_drawable_type(d)) {
    case RGB_GIMAGE:
    case RGBA_GIMAGE: return RGBA_GIMAGE;
    case GRAY_GIMAGE:
    case GRAYA_GIMAGE: return GRAYA_GIMAGE;
    case INDEXED_GIMAGE:
    case INDEXEDA_GIMAGE: return INDEXEDA_GIMAGE;
    default: return 0;
  }
}

gboolean kesp_drawable_color(KespDrawable* d) {
  int t = kesp_drawable_type(d);
  return t == RGB_GIMAGE || t == RGBA_GIMAGE;
}
gboolean kesp_drawable_gray(KespDrawable* d) {
  int t = kesp_drawable_type(d);
  return t == GRAY_GIMAGE || t == GRAYA_GIMAGE;
}
gboolean kesp_drawable_indexed(KespDrawable* d) {
  int t = kesp_drawable_type(d);
  return t == INDEXED_GIMAGE || t == INDEXEDA_GIMAGE;
}
int kesp_drawable_visible(KespDrawable* d) { return d ? d->visible : FALSE; }
const char* kesp_drawable_get_name(KespDrawable* d) { return d ? d->name : nullptr; }
int kesp_drawable_get_tattoo(KespDrawable* d) { return d ? d->tattoo : 0; }
TileManager* kesp_drawable_data(KespDrawable* d) { return d ? d->tiles : nullptr; }
int kesp_drawable_bytes(KespDrawable* d) { return d ? d->bytes : -1; }
int kesp_drawable_width(KespDrawable* d) { return d ? d->width : -1; }
int kesp_drawable_height(KespDrawable* d) { return d ? d->height : -1; }

void kesp_drawable_offsets(KespDrawable* d, int* off_x, int* off_y) {
  *off_x = d ? d->offset_x : 0;
  *off_y = d ? d->offset_y : 0;
}

// The image's own colormap pointer, not a copy.
guchar* kesp_drawable_cmap(KespDrawable* d) {
  return (d && d->qimage) ? d->qimage->cmap : nullptr;
}

// A layer or channel in an image that has layers gets a unique name from drawable_names_unique,
// which also updates the name index. Anything else takes the wanted name as it stands, and the
// index is told separately. A null name counts as empty.
void kesp_drawable_set_name(KespDrawable* drawable, const char* name) {
  kesp_return_if_fail(drawable != NULL);
  kesp_return_if_fail(KESP_IS_DRAWABLE(drawable));
  // Copy first: the new name may be the one stored.
  GCharPtr wanted(g_strdup(name ? name : ""));
  KespImage* image = drawable->qimage;
  const bool has_siblings = image && image->layers &&
                            (KESP_IS_LAYER(drawable) || KESP_IS_CHANNEL(drawable));
  g_free(drawable->name);
  drawable->name = nullptr;
  if (!has_siblings) {
    drawable->name = wanted.release();
    drawable_names_renamed(image, drawable, drawable->name);
    return;
  }
  drawable->name = drawable_names_unique(image, drawable, wanted.get());
}

// Sets every pixel to one colour, converted to the drawable's type. It neither records undo nor
// repaints; drawable_fill adds the repaint. The drawable must belong to an image.
void kesp_drawable_fill(KespDrawable* drawable, guchar r, guchar g, guchar b, guchar a) {
  kesp_assert(drawable != NULL);
  kesp_assert(KESP_IS_DRAWABLE(drawable));
  KespImage* image = kesp_drawable_qimage(drawable);
  kesp_assert(image != NULL);
  guchar c[4] = {0, 0, 0, 0};
  guchar rgb[3] = {r, g, b};
  switch (kesp_drawable_type(drawable)) {
    case RGB_GIMAGE:
    case RGBA_GIMAGE:
      c[0] = r;
      c[1] = g;
      c[2] = b;
      c[3] = a;
      break;
    // Grey drawables take the red value as their level and ignore green and blue.
    case GRAY_GIMAGE:
    case GRAYA_GIMAGE:
      c[0] = r;
      c[1] = a;
      break;
    case INDEXED_GIMAGE:
    case INDEXEDA_GIMAGE:
      kesp_image_transform_color(image, drawable, rgb, c, 0);
      // Written after the conversion, which is handed the whole of c and could otherwise overwrite
      // the alpha.
      c[1] = a;
      break;
    default:
      g_message("%s", _("Can't fill unknown image type."));
      return;
  }
  PixelRegion destPR;
  pixel_region_init(&destPR, kesp_drawable_data(drawable), 0, 0, kesp_drawable_width(drawable),
                    kesp_drawable_height(drawable), true);
  color_region(&destPR, c);
}

// Turns a fill type into a colour, then fills and repaints the whole drawable without an undo
// step. NO_FILL returns before either. An unknown type warns and fills like TRANSPARENT_FILL:
// black with alpha 0, which is plain black where the drawable has no alpha.
void drawable_fill(KespDrawable* drawable, int fill_type) {
  guchar r = 0, g = 0, b = 0, a = 255;
  switch (fill_type) {
    case FOREGROUND_FILL: model_ports().context.foreground(&r, &g, &b); break;
    case BACKGROUND_FILL: model_ports().context.background(&r, &g, &b); break;
    case WHITE_FILL: r = g = b = 255; break;
    case TRANSPARENT_FILL: a = 0; break;
    case NO_FILL: return;
    default:
      g_warning("%s", _("drawable_fill called with unknown fill type"));
      a = 0;
      break;
  }
  kesp_drawable_fill(drawable, r, g, b, a);
  drawable_update(drawable, 0, 0, kesp_drawable_width(drawable), kesp_drawable_height(drawable));
}

// x and y are the drawable's own coordinates: with offsets 10, 20 a rectangle at 5, 5 is repainted
// at 15, 25 of the image. Without an image nothing happens, and the preview flag stays as it is.
void drawable_update(KespDrawable* drawable, int x, int y, int w, int h) {
  if (!drawable || !drawable->qimage) return;
  int offx, offy;
  kesp_drawable_offsets(drawable, &offx, &offy);
  kesp_image_repaint(drawable->qimage, x + offx, y + offy, w, h);
  kesp_drawable_invalidate_preview(drawable);
}

// x2, y2 is the far corner and not a size, so a whole drawable is 0, 0, width, height. Null tiles
// record the area from the drawable itself, so the call must come before the pixels are changed. A
// caller that already holds the old pixels in a tile manager passes it instead and gives it up.
void drawable_push_undo(KespDrawable* drawable, int x1, int y1, int x2, int y2,
                        TileManager* tiles, gboolean sparse) {
  if (!drawable) return;
  KespImage* image = drawable->qimage;
  if (!tiles)
    undo_push_image(image, drawable, x1, y1, x2, y2);
  else
    undo_push_image_mod(image, drawable, x1, y1, x2, y2, tiles, sparse);
}

// Scratch tiles kept by the image and fitted to this drawable. The image has one shadow, so a
// request for another drawable may replace it.
TileManager* kesp_drawable_shadow(KespDrawable* drawable) {
  if (!drawable || !drawable->qimage) return nullptr;
  return kesp_image_shadow(drawable->qimage, drawable->width, drawable->height, drawable->bytes);
}

// Applies the shadow's pixels to the drawable within the selection bounds, or over all of it when
// nothing is selected. Without a shadow it does nothing.
void kesp_drawable_merge_shadow(KespDrawable* drawable, gboolean undo) {
  if (!drawable || !drawable->qimage) return;
  KespImage* image = drawable->qimage;
  TileManager* shadow = image->shadow;
  if (!shadow) return;
  // The shadow may have been remade for another drawable since.
  if (tile_manager_width(shadow) != drawable->width ||
      tile_manager_height(shadow) != drawable->height ||
      tile_manager_bpp(shadow) != drawable->bytes) {
    g_warning("kesp_drawable_merge_shadow: the shadow does not fit drawable %d", drawable->ID);
    return;
  }
  int x1, y1, x2, y2;
  kesp_drawable_mask_bounds(drawable, &x1, &y1, &x2, &y2);
  PixelRegion shadowPR;
  pixel_region_init(&shadowPR, shadow, x1, y1, x2 - x1, y2 - y1, false);
  // x1, y1 is both the shadow region's origin and the destination, so pixels keep their place.
  kesp_image_apply_image(image, drawable, &shadowPR, undo, 255, 17, nullptr, x1, y1);
}

// The selection's bounds in drawable coordinates, clipped to the drawable. FALSE has two cases:
// without an image the outputs are not written at all, and with an empty selection they describe
// the whole drawable. Callers that use the bounds after FALSE must therefore know that there is an
// image, as kesp_drawable_merge_shadow checks first.
gboolean kesp_drawable_mask_bounds(KespDrawable* drawable, int* x1, int* y1, int* x2, int* y2) {
  if (!drawable || !drawable->qimage) return FALSE;
  // Only the far corner is replaced, since the mask has the image's size and not the drawable's.
  if (!qimage_mask_bounds(drawable->qimage, x1, y1, x2, y2)) {
    *x2 = drawable->width;
    *y2 = drawable->height;
    return FALSE;
  }
  // With offset_x 40 and width 100, a selection from 30 to 90 becomes -10 to 50 and is clipped to
  // 0 to 50. One wholly outside collapses to an empty range, and the result is still TRUE.
  int offx = drawable->offset_x, offy = drawable->offset_y;
  *x1 = CLAMP(*x1 - offx, 0, drawable->width);
  *y1 = CLAMP(*y1 - offy, 0, drawable->height);
  *x2 = CLAMP(*x2 - offx, 0, drawable->width);
  *y2 = CLAMP(*y2 - offy, 0, drawable->height);
  return TRUE;
}

guchar* kesp_drawable_get_color_at(KespDrawable* drawable, int x, int y) {
  if (!drawable) return nullptr;
  // An indexed pixel needs the image's colormap to become a colour; other types can do without an
  // image.
  if (!drawable->qimage && kesp_drawable_indexed(drawable)) return nullptr;
  if (x < 0 || x >= drawable->width || y < 0 || y >= drawable->height) return nullptr;
  // src points into the locked tile, so it is read only while the lock is held.
  TileLock tile = tile_manager_lock_tile(drawable->tiles, x, y, false);
  if (!tile) return nullptr;
  const guchar* src = tile_data_pointer(tile.get(), x % TILE_WIDTH, y % TILE_HEIGHT);
  guchar* dest = g_new0(guchar, 5);
  kesp_image_get_color(drawable->qimage, kesp_drawable_type(drawable), dest, src);
  // Set after the colour lookup so that these two values stand: the alpha is the pixel's last
  // byte, or 255 without one, and the index is its first byte.
  dest[3] = kesp_drawable_has_alpha(drawable) ? src[drawable->bytes - 1] : 255;
  dest[4] = kesp_drawable_indexed(drawable) ? src[0] : 0;
  return dest;
}

// Lowers flags only; the cached previews stay in their list. The image's composite previews
// contain this drawable, so all three are marked stale too.
void kesp_drawable_invalidate_preview(KespDrawable* drawable) {
  if (!drawable) return;
  drawable->preview_valid = FALSE;
  if (KespImage* image = drawable->qimage) {
    image->comp_preview_valid[0] = FALSE;
    image->comp_preview_valid[1] = FALSE;
    image->comp_preview_valid[2] = FALSE;
  }
}

// Counts one more change and returns the new count: 0 becomes 1, but a negative count restarts at
// 2.
int kesp_drawable_dirty(KespDrawable* drawable) {
  if (!drawable) return 0;
  return drawable->dirty = (drawable->dirty < 0) ? 2 : drawable->dirty + 1;
}

// Takes one change back, never going below 0.
int kesp_drawable_clean(KespDrawable* drawable) {
  if (!drawable) return 0;
  return drawable->dirty = (drawable->dirty <= 0) ? 0 : drawable->dirty - 1;
}

// Frees the pixels while the object lives on. The null pointer keeps destroy and
// kesp_drawable_configure from freeing them again.
void kesp_drawable_deallocate(KespDrawable* drawable) {
  if (drawable && drawable->tiles) {
    tile_manager_destroy(drawable->tiles);
    drawable->tiles = nullptr;
  }
}

KespParasite* kesp_drawable_find_parasite(KespDrawable* drawable, const char* name) {
  kesp_return_val_if_fail(drawable != NULL, nullptr);
  return parasite_list_find(drawable->parasites, name);
}

// data is the address of the caller's write cursor, which moves one slot with each name.
static void list_name(const char* name, KespParasite*, gpointer data) {
  char*** cur = static_cast<char***>(data);
  *(*cur)++ = g_strdup(name);
}

char** kesp_drawable_parasite_list(KespDrawable* drawable, int* count) {
  kesp_return_val_if_fail(drawable != NULL && count != NULL, nullptr);
  *count = parasite_list_length(drawable->parasites);
  // The extra zeroed slot ends the array with a null, so g_strfreev can free it with its names.
  char** names = g_new0(char*, *count + 1);
  char** cur = names;
  parasite_list_foreach(drawable->parasites, list_name, &cur);
  return names;
}

// Stores the parasite and, when its flags ask for it, passes it on to the image or the
// program-wide list. If both flags are set, the parent one wins.
void kesp_drawable_attach_parasite(KespDrawable* drawable, KespParasite* parasite) {
  kesp_return_if_fail(drawable != NULL && parasite != NULL);
  gboolean group = FALSE;
  if (parasite_is_undoable(parasite)) {
    // The group joins this change and a possible attachment to the image into one undo step. The
    // record is pushed before the list changes, while the earlier parasite is still there.
    group = undo_push_group_start(drawable->qimage, UNDO_GROUP_MISC);
    undo_push_drawable_parasite(drawable->qimage, drawable, parasite);
  } else if (parasite_is_persistent(parasite) &&
             !parasite_compare(parasite, kesp_drawable_find_parasite(drawable, parasite->name))) {
    if (drawable->qimage) kesp_image_dirty(drawable->qimage);
  }
  // Read before adding: the caller may hand in the stored parasite, which
  // the addition replaces (a stored copy never has the upper flag bytes).
  const guint32 flags = parasite->flags;
  parasite_list_add(drawable->parasites, parasite);
  if (flags & PARASITE_ATTACH_PARENT) {
    // Each shift moves the flags down by one level, so the receiver sees its own flags; the
    // program-wide list is two levels up and needs two shifts.
    parasite_shift_parent(parasite);
    if (drawable->qimage) kesp_image_attach_parasite(drawable->qimage, parasite);
  } else if (flags & PARASITE_ATTACH_GRANDPARENT) {
    parasite_shift_parent(parasite);
    parasite_shift_parent(parasite);
    if (kesp_global_parasites()) kesp_parasite_attach(parasite);
  }
  // Closed only if the start succeeded, so that starts and ends stay paired.
  if (group) undo_push_group_end(drawable->qimage);
}

void kesp_drawable_detach_parasite(KespDrawable* drawable, const char* name) {
  kesp_return_if_fail(drawable != NULL);
  KespParasite* p = parasite_list_find(drawable->parasites, name);
  if (!p) return;
  // Recorded before the removal, because p and its name come from the list entry about to go.
  if (parasite_is_undoable(p))
    undo_push_drawable_parasite_remove(drawable->qimage, drawable, parasite_name(p));
  else if (parasite_is_persistent(p) && drawable->qimage)
    kesp_image_dirty(drawable->qimage);
  parasite_list_remove(drawable->parasites, name);
}
