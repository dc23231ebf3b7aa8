// KespLayer and KespLayerMask: the stacked pixel planes of an image.
//
// So far only the record, the types, creation, reference counting and the
// few accessors the image and drawable code need exist here; the rest of
// the layer operations come with the layer work.
//
// Reference counting as for channels: a new layer is floating; layer_ref
// takes a reference and sinks it; layer_unref / layer_delete drop one. A
// layer holds one reference on its mask.
#pragma once

#include "model/channel.h"
#include "model/drawable.h"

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
  int linked;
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

GtkType kesp_layer_get_type();
GtkType kesp_layer_mask_get_type();
// Null for a zero size.
KespLayer* layer_new(KespImage* image, int width, int height, int type, const char* name,
                     int opacity, int mode);
KespLayer* layer_ref(KespLayer* layer);
void layer_unref(KespLayer* layer);
void layer_delete(KespLayer* layer);
KespLayerMask* layer_mask_new(KespImage* image, int width, int height, const char* name,
                              int opacity, const guchar* col);
// Attaches the mask (the layer takes its reference); null when the layer
// already has one, else the mask.
KespLayerMask* layer_add_mask(KespLayer* layer, KespLayerMask* mask);
KespLayerMask* layer_get_mask(KespLayer* layer);
gboolean layer_is_floating_sel(KespLayer* layer);
void layer_invalidate_previews(KespImage* image);
void kesp_layer_destroy(GtkObject* object);
