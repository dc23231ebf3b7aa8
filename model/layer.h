// KespLayer and KespLayerMask: the stacked pixel planes of an image.
//
// A layer has any of the six drawable types, its own offsets in the image,
// opacity and layer mode, and optionally a layer mask: a one-byte channel of
// the layer's size and offsets whose values multiply the layer's alpha. One
// layer of an image may be a floating selection (fs.drawable set).
//
// Reference counting as for channels: a new layer is floating; layer_ref
// takes a reference and sinks it; layer_unref / layer_delete drop one. A
// layer holds one reference on its mask.
#pragma once

#include "model/channel.h"
#include "model/drawable.h"
#include "pixel/pixel_region.h"

struct KespLayerMask;

struct FloatingSel {
  TileManager* backing_store;
  KespDrawable* drawable;  // non-null exactly for a floating selection
  int initial;
  int boundary_known;
  BoundarySegment* segs;
  int num_segs;
};

struct KespLayer {
  KespDrawable drawable;
  int linked;  // changed through layer_set_linked, which the image's stack follows
  int preserve_trans;
  KespLayerMask* mask;
  int apply_mask;
  int edit_mask;
  int show_mask;
  int opacity;
  int mode;
  FloatingSel fs;
};

struct KespLayerClass {
  KespDrawableClass parent_class;
};

struct KespLayerMask {
  KespChannel channel;
  KespLayer* layer;
};

struct KespLayerMaskClass {
  KespChannelClass parent_class;
};

#define KESP_TYPE_LAYER (kesp_layer_get_type())
#define KESP_LAYER(obj) (GTK_CHECK_CAST((obj), KESP_TYPE_LAYER, KespLayer))
#define KESP_IS_LAYER(obj) (GTK_CHECK_TYPE((obj), KESP_TYPE_LAYER))
#define KESP_TYPE_LAYER_MASK (kesp_layer_mask_get_type())
#define KESP_LAYER_MASK(obj) (GTK_CHECK_CAST((obj), KESP_TYPE_LAYER_MASK, KespLayerMask))
#define KESP_IS_LAYER_MASK(obj) (GTK_CHECK_TYPE((obj), KESP_TYPE_LAYER_MASK))

enum AddMaskType { WHITE_MASK = 0, BLACK_MASK = 1, ALPHA_MASK = 2 };
enum MaskApplyMode { APPLY = 0, DISCARD = 1 };

GtkType kesp_layer_get_type();
GtkType kesp_layer_mask_get_type();
// Null (with a message) for a zero size. image may be null.
KespLayer* layer_new(KespImage* image, int width, int height, int type, const char* name,
                     int opacity, int mode);
KespLayer* layer_ref(KespLayer* layer);
void layer_unref(KespLayer* layer);
void layer_delete(KespLayer* layer);
// A copy with offsets, flags, a copy of the mask and of the parasites; with
// add_alpha a type without alpha gains an opaque alpha byte.
KespLayer* layer_copy(KespLayer* layer, gboolean add_alpha);
// A new layer without image holding the buffer's pixels (4 bytes: RGBA, else
// gray with alpha) converted to the drawable's type with alpha; null for no
// buffer.
KespLayer* layer_from_tiles(KespImage* image, KespDrawable* drawable, TileManager* tiles,
                            const char* name, int opacity, int mode);
// A new, unattached mask of the layer's size and offsets.
KespLayerMask* layer_create_mask(KespLayer* layer, int add_mask_type);
// Attaches the mask (the layer takes a reference): applied and edited, not
// shown. Null when the layer already has one, else the mask.
KespLayerMask* layer_add_mask(KespLayer* layer, KespLayerMask* mask);
// Removes the mask (APPLY multiplies it into the alpha first); the layer's
// reference passes to the caller. Nothing without mask or alpha.
void layer_apply_mask(KespLayer* layer, int mode);
void layer_translate(KespLayer* layer, int dx, int dy);
void layer_translate_without_undo(KespLayer* layer, int dx, int dy);
void layer_add_alpha(KespLayer* layer);
void layer_scale(KespLayer* layer, int new_width, int new_height, gboolean local_origin);
// The old content lands at (offx, offy) of the new canvas; it stays where it
// was in the image.
void layer_resize(KespLayer* layer, int new_width, int new_height, int offx, int offy);
// The rectangle's four segments in image coordinates (a new array), or null.
BoundarySegment* layer_boundary(KespLayer* layer, int* num_segs);
void layer_invalidate_boundary(KespLayer* layer);
// TRUE when the image point hits a visible, sufficiently opaque pixel.
gboolean layer_pick_correlate(KespLayer* layer, int x, int y);
KespLayer* layer_get_ID(int ID);
void layer_set_name(KespLayer* layer, const char* name);
const char* layer_get_name(KespLayer* layer);
int layer_get_tattoo(KespLayer* layer);
KespLayerMask* layer_get_mask(KespLayer* layer);
int layer_get_linked(KespLayer* layer);
// Stores linked as given and tells the layer's image, whose stack keeps
// count of its linked layers (kesp_image_other_layer_linked); writing the
// field directly would leave that count behind.
void layer_set_linked(KespLayer* layer, int linked);
gboolean layer_has_alpha(KespLayer* layer);
gboolean layer_is_floating_sel(KespLayer* layer);
// Owned by the layer's (or its mask's) preview cache: do not free.
TempBuf* layer_preview(KespLayer* layer, int width, int height);
MaskBuf* layer_mask_preview(KespLayer* layer, int width, int height);
// Area-averaging reduction; kind 0 RGB, 1 gray, 2 indexed (through cmap).
void layer_preview_scale(int kind, const guchar* cmap, PixelRegion* srcPR, PixelRegion* destPR,
                         int subsample);
void layer_invalidate_previews(KespImage* image);
void layer_invalidate_preview(GtkObject* drawable);
void layer_removed(KespLayer* layer);
KespLayerMask* layer_mask_new(KespImage* image, int width, int height, const char* name,
                              int opacity, const guchar* col);
KespLayerMask* layer_mask_copy(KespLayerMask* mask);
KespLayerMask* layer_mask_ref(KespLayerMask* mask);
void layer_mask_unref(KespLayerMask* mask);
void layer_mask_delete(KespLayerMask* mask);
KespLayerMask* layer_mask_get_ID(int ID);
void kesp_layer_destroy(GtkObject* object);
void kesp_layer_mask_destroy(GtkObject* object);
