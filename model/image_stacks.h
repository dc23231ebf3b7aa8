// The layer stack and the channel stack of an image: lookup, the active
// layer and channel, reordering, adding and removing with undo, layer masks,
// and merging (merge visible, merge down, flatten).
//
// The image's `layers` and `channels` (top first) each hold one reference on
// their members; `layer_stack` lists the same layers, most recently active
// first. Removal hands the image's reference to the undo record, so an undone
// removal gives the same object back. A floating selection, when there is
// one, stays the top layer: nothing is raised above it, and merging (which
// would composite it a second time) is refused while it exists.
//
// Refusals are user messages; the image is then left unchanged.
#pragma once

#include <glib.h>

#include "model/layer.h"
#include "pixel/boundary.h"

struct KespImage;
struct KespLayer;
struct KespChannel;
struct KespLayerMask;

enum MergeType {
  EXPAND_AS_NECESSARY = 0,
  CLIP_TO_IMAGE = 1,
  CLIP_TO_BOTTOM_LAYER = 2,
  FLATTEN_IMAGE = 3,
};

// ---- Lookup ----
int kesp_image_get_layer_index(KespImage* image, KespLayer* layer);      // -1: not in it
// Whether the layer is in the image's stack, without walking it.
gboolean kesp_image_has_layer(KespImage* image, KespLayer* layer);
// Whether a layer of the stack other than layer has its linked flag set,
// without walking the stack (layer_set_linked keeps the count).
gboolean kesp_image_other_layer_linked(KespImage* image, KespLayer* layer);
int kesp_image_get_channel_index(KespImage* image, KespChannel* channel);
KespLayer* kesp_image_get_active_layer(KespImage* image);
KespChannel* kesp_image_get_active_channel(KespImage* image);
KespLayer* kesp_image_get_layer_by_tattoo(KespImage* image, int tattoo);
KespChannel* kesp_image_get_channel_by_tattoo(KespImage* image, int tattoo);
KespLayer* kesp_image_pick_correlate_layer(KespImage* image, int x, int y);
// The active layer's outline (caller frees *segs); FALSE without one.
gboolean kesp_image_layer_boundary(KespImage* image, BoundarySegment** segs, int* n_segs);

// ---- Active items ----
KespLayer* kesp_image_set_active_layer(KespImage* image, KespLayer* layer);
KespChannel* kesp_image_set_active_channel(KespImage* image, KespChannel* channel);
KespChannel* kesp_image_unset_active_channel(KespImage* image);

// ---- Order ----
KespLayer* kesp_image_raise_layer(KespImage* image, KespLayer* layer);
KespLayer* kesp_image_lower_layer(KespImage* image, KespLayer* layer);
KespLayer* kesp_image_raise_layer_to_top(KespImage* image, KespLayer* layer);
KespLayer* kesp_image_lower_layer_to_bottom(KespImage* image, KespLayer* layer);
KespChannel* kesp_image_raise_channel(KespImage* image, KespChannel* channel);
KespChannel* kesp_image_lower_channel(KespImage* image, KespChannel* channel);

// ---- Adding and removing ----
// position -1: at the active layer's position.
KespLayer* kesp_image_add_layer(KespImage* image, KespLayer* layer, int position);
// Null (nothing changes) when the layer is not in the image. The image's
// reference goes to the undo record; without one the layer is released, so
// the pointer returned on success is only to be compared, not used.
KespLayer* kesp_image_remove_layer(KespImage* image, KespLayer* layer);
KespLayerMask* kesp_image_add_layer_mask(KespImage* image, KespLayer* layer, KespLayerMask* mask);
// mode: APPLY or DISCARD (model/layer.h).
void kesp_image_remove_layer_mask(KespImage* image, KespLayer* layer, int mode);
// Channels must have the image's size.
KespChannel* kesp_image_add_channel(KespImage* image, KespChannel* channel, int position);
// The channel, or null (nothing changes) when it is not in the image; as
// for layers, the image's reference goes to the undo record.
KespChannel* kesp_image_remove_channel(KespImage* image, KespChannel* channel);
void kesp_image_free_layers(KespImage* image);
void kesp_image_free_channels(KespImage* image);

// ---- Merging ----
KespLayer* kesp_image_merge_visible_layers(KespImage* image, int merge_type);
KespLayer* kesp_image_merge_down(KespImage* image, KespLayer* layer, int merge_type);
KespLayer* kesp_image_flatten(KespImage* image);
// merge_list: layers of the image, top first. Checked whole before anything
// changes; the bottom layer's own mode is never changed.
KespLayer* kesp_image_merge_layers(KespImage* image, GSList* merge_list, int merge_type);

// ---- Layer-mask flags from the interface ----
void qimage_set_layer_mask_apply(KespImage* image, KespLayer* layer);
void qimage_set_layer_mask_show(KespImage* image, KespLayer* layer);
void qimage_set_layer_mask_edit(KespImage* image, KespLayer* layer, gboolean edit);
