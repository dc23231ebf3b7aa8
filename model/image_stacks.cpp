/*
 * Maintains an image's ordered lists of layers and channels: finding items, choosing the active
 * one, reordering, adding, removing and merging. Index 0 of the layer list is the top, while a
 * second list, layer_stack, holds layers with the most recently active first and decides which one
 * takes over when the active layer is removed. Structural changes push undo records whose
 * positions refer to the list at that moment, so the records and the list edits have to stay in
 * step. Merging composites layers into a new one and then relies on the ordinary removal and
 * addition, which makes it undoable as one group.
 */
#include "model/image_stacks.h"
#include "model/drawable_names.h"

#include <string>

#include "base/check.h"
#include "base/intl.h"
#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/floating_sel.h"
#include "model/guides.h"
#include "model/image_projection.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/model_ports.h"
#include "model/undo.h"
#include "model/undo_types.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"

// Works in image coordinates, so the layer's offsets are the origin; update_whole below starts
// from 0, 0 because it works in the drawable's own coordinates.
static void repaint_layer(KespImage* image, KespLayer* layer) {
  KespDrawable* d = KESP_DRAWABLE(layer);
  kesp_image_repaint(image, d->offset_x, d->offset_y, d->width, d->height);
}

static void update_whole(KespDrawable* d) { drawable_update(d, 0, 0, d->width, d->height); }

// ---- Lookup ----

int kesp_image_get_layer_index(KespImage* image, KespLayer* layer) {
  // g_slist_index also returns -1 for a layer that is not in the list, so callers test for a
  // negative index to refuse null and foreign layers alike.
  kesp_return_val_if_fail(image != NULL, -1);
  return layer ? g_slist_index(image->layers, layer) : -1;
}

gboolean kesp_image_has_layer(KespImage* image, KespLayer* layer) {
  kesp_return_val_if_fail(image != NULL, FALSE);
  return layer && drawable_names_member(image, KESP_DRAWABLE(layer));
}

gboolean kesp_image_other_layer_linked(KespImage* image, KespLayer* layer) {
  kesp_return_val_if_fail(image != NULL, FALSE);
  return drawable_names_other_linked(image, layer);
}

int kesp_image_get_channel_index(KespImage* image, KespChannel* channel) {
  kesp_return_val_if_fail(image != NULL, -1);
  return channel ? g_slist_index(image->channels, channel) : -1;
}

// A null image quietly gives null here and in the channel version, without the warning the other
// lookups log.
KespLayer* kesp_image_get_active_layer(KespImage* image) {
  return image ? image->active_layer : nullptr;
}

KespChannel* kesp_image_get_active_channel(KespImage* image) {
  return image ? image->active_channel : nullptr;
}

KespLayer* kesp_image_get_layer_by_tattoo(KespImage* image, int tattoo) {
  kesp_return_val_if_fail(image != NULL, nullptr);
  for (GSList* l = image->layers; l; l = l->next)
    if (KESP_DRAWABLE(l->data)->tattoo == tattoo) return KESP_LAYER(l->data);
  return nullptr;
}

KespChannel* kesp_image_get_channel_by_tattoo(KespImage* image, int tattoo) {
  kesp_return_val_if_fail(image != NULL, nullptr);
  for (GSList* l = image->channels; l; l = l->next)
    if (KESP_DRAWABLE(l->data)->tattoo == tattoo) return KESP_CHANNEL(l->data);
  return nullptr;
}

// The list runs from top to bottom, so the first hit is the topmost layer that
// layer_pick_correlate accepts at that point.
KespLayer* kesp_image_pick_correlate_layer(KespImage* image, int x, int y) {
  kesp_return_val_if_fail(image != NULL, nullptr);
  for (GSList* l = image->layers; l; l = l->next)
    if (layer_pick_correlate(KESP_LAYER(l->data), x, y)) return KESP_LAYER(l->data);
  return nullptr;
}

// Without an active layer both outputs are cleared, so a caller that ignores the result still sees
// an empty boundary.
gboolean kesp_image_layer_boundary(KespImage* image, BoundarySegment** segs, int* n_segs) {
  kesp_return_val_if_fail(image != NULL && segs != NULL && n_segs != NULL, FALSE);
  if (!image->active_layer) {
    *segs = nullptr;
    *n_segs = 0;
    return FALSE;
  }
  *segs = layer_boundary(image->active_layer, n_segs);
  return TRUE;
}

// ---- Active items ----

KespLayer* kesp_image_set_active_layer(KespImage* image, KespLayer* layer) {
  // A null layer or one outside the list is replaced by the top layer. With no layers at all the
  // function returns null and leaves the active fields as they were.
  kesp_return_val_if_fail(image != NULL, nullptr);
  if (!layer || !g_slist_find(image->layers, layer))
    layer = image->layers ? KESP_LAYER(image->layers->data) : nullptr;
  if (!layer) return nullptr;
  // Removing before prepending keeps a single entry per layer and puts this one first: activating
  // A in the order C, B, A gives A, C, B.
  image->layer_stack = g_slist_remove(image->layer_stack, layer);
  image->layer_stack = g_slist_prepend(image->layer_stack, layer);
  layer_invalidate_boundary(layer);
  image->active_layer = layer;
  // Choosing a layer ends the choice of a channel. The reverse does not hold:
  // kesp_image_set_active_channel leaves active_layer alone, so both can be set at once, with the
  // layer remembered under the channel.
  image->active_channel = nullptr;
  return layer;
}

// Refused while a floating selection exists. Null selects the first channel, or none if the list
// is empty; a channel outside the list is refused, where kesp_image_set_active_layer would fall
// back to the top layer.
KespChannel* kesp_image_set_active_channel(KespImage* image, KespChannel* channel) {
  kesp_return_val_if_fail(image != NULL, nullptr);
  if (image->floating_sel) return nullptr;
  if (!channel) {
    channel = image->channels ? KESP_CHANNEL(image->channels->data) : nullptr;
  } else if (!g_slist_find(image->channels, channel)) {
    return nullptr;
  }
  image->active_channel = channel;
  return channel;
}

// Returns the channel that was active, which a caller needs if it wants to make it active again
// later.
KespChannel* kesp_image_unset_active_channel(KespImage* image) {
  kesp_return_val_if_fail(image != NULL, nullptr);
  KespChannel* was = image->active_channel;
  image->active_channel = nullptr;
  return was;
}

// ---- Order ----

// A move in the stack is recorded as the layer's removal from where it was
// and its addition where it went, in one group: the layer and channel
// records keep positions, so a move they did not see would put every layer
// that an older record gives back in the wrong place. The removal record
// owns a reference while it is on the undo stack, as if the image had
// handed one over; it gets one of its own. TRUE when recorded.
static LayerUndoData* layer_record(KespLayer* layer, int position, KespLayer* prev, int kind) {
  auto* data = g_new0(LayerUndoData, 1);
  data->layer = layer;
  data->prev_position = position;
  data->prev_layer = prev;
  data->kind = kind;
  return data;
}

static ChannelUndoData* channel_record(KespChannel* channel, int position, KespChannel* prev,
                                       int kind) {
  auto* data = g_new0(ChannelUndoData, 1);
  data->channel = channel;
  data->prev_position = position;
  data->prev_channel = prev;
  data->kind = kind;
  return data;
}

// Must run before the list is changed, with from and to as indices of the same list. The removal
// goes first, so that undoing in reverse order takes the layer out at its new index and then puts
// it back at the old one. The addition is pushed only if the removal was recorded, which keeps
// half a move off the undo stack. The group is closed only if it was opened here.
static gboolean push_layer_move(KespImage* image, KespLayer* layer, int from, int to) {
  gboolean group = undo_push_group_start(image, UNDO_GROUP_MISC);
  layer_ref(layer);
  gboolean recorded = undo_push_layer(
      image, layer_record(layer, from, image->active_layer, UNDO_KIND_REMOVE));
  if (recorded)
    undo_push_layer(image, layer_record(layer, to, image->active_layer, UNDO_KIND_ADD));
  if (group) undo_push_group_end(image);
  return recorded;
}

// The same scheme as push_layer_move, with channel records and a channel reference.
static gboolean push_channel_move(KespImage* image, KespChannel* channel, int from, int to) {
  gboolean group = undo_push_group_start(image, UNDO_GROUP_MISC);
  channel_ref(channel);
  gboolean recorded = undo_push_channel(
      image, channel_record(channel, from, image->active_channel, UNDO_KIND_REMOVE));
  if (recorded)
    undo_push_channel(image, channel_record(channel, to, image->active_channel, UNDO_KIND_ADD));
  if (group) undo_push_group_end(image);
  return recorded;
}

// The records dirty the image (and Undo cleans it again); without them the
// move dirties it once.
static void moved(KespImage* image, gboolean recorded) {
  kesp_image_invalidate_preview(image);
  if (!recorded) kesp_image_dirty(image);
}

// Exchanging two neighbours can change the picture only where they overlap, so just the
// intersection is repainted. Layers spanning x 0 to 100 and 60 to 140 share 60 to 100, a strip 40
// wide; if they do not meet, x2 <= x1 or y2 <= y1 and nothing is repainted.
static void swapped(KespImage* image, KespLayer* a, KespLayer* b, gboolean recorded) {
  KespDrawable* da = KESP_DRAWABLE(a);
  KespDrawable* db = KESP_DRAWABLE(b);
  int x1 = MAX(da->offset_x, db->offset_x);
  int y1 = MAX(da->offset_y, db->offset_y);
  int x2 = MIN(da->offset_x + da->width, db->offset_x + db->width);
  int y2 = MIN(da->offset_y + da->height, db->offset_y + db->height);
  if (x2 > x1 && y2 > y1) kesp_image_repaint(image, x1, y1, x2 - x1, y2 - y1);
  moved(image, recorded);
}

// Exchanges the data pointers and leaves the nodes in place, so the head of the list stays valid
// and the caller need not store it again. Both indices must exist, as the nodes are not tested for
// null.
static void swap_list_entries(GSList* list, int i, int j) {
  GSList* a = g_slist_nth(list, i);
  GSList* b = g_slist_nth(list, j);
  gpointer t = a->data;
  a->data = b->data;
  b->data = t;
}

// Moves the layer one index towards 0. On success the result is the neighbour it changed places
// with, not the layer itself; null means that nothing moved. Both layers need alpha, so a layer
// without it stays where it is and nothing is lifted past it.
KespLayer* kesp_image_raise_layer(KespImage* image, KespLayer* layer) {
  kesp_return_val_if_fail(image != NULL, nullptr);
  int index = kesp_image_get_layer_index(image, layer);
  if (index < 0) return nullptr;
  KespLayer* above = index > 0 ? KESP_LAYER(g_slist_nth_data(image->layers, index - 1)) : nullptr;
  // Nothing goes above the floating selection, and it does not move.
  if (!above || above == image->floating_sel || layer == image->floating_sel ||
      !kesp_drawable_has_alpha(KESP_DRAWABLE(layer)) ||
      !kesp_drawable_has_alpha(KESP_DRAWABLE(above))) {
    g_message("%s", _("Layer cannot be raised any further"));
    return nullptr;
  }
  // Recorded while the list still has the old order; swapped then needs to know whether the
  // records have already dirtied the image.
  gboolean recorded = push_layer_move(image, layer, index, index - 1);
  swap_list_entries(image->layers, index, index - 1);
  swapped(image, layer, above, recorded);
  return above;
}

KespLayer* kesp_image_lower_layer(KespImage* image, KespLayer* layer) {
  kesp_return_val_if_fail(image != NULL, nullptr);
  int index = kesp_image_get_layer_index(image, layer);
  if (index < 0) return nullptr;
  // g_slist_nth_data gives null past the end, which is how the bottom layer is recognised.
  KespLayer* below = KESP_LAYER(g_slist_nth_data(image->layers, index + 1));
  if (!below || layer == image->floating_sel || !kesp_drawable_has_alpha(KESP_DRAWABLE(layer)) ||
      !kesp_drawable_has_alpha(KESP_DRAWABLE(below))) {
    g_message("%s", _("Layer cannot be lowered any further"));
    return nullptr;
  }
  gboolean recorded = push_layer_move(image, layer, index, index + 1);
  swap_list_entries(image->layers, index, index + 1);
  swapped(image, layer, below, recorded);
  return below;
}

// Takes the layer from index from to index to, recorded, and repaints it.
static void move_layer(KespImage* image, KespLayer* layer, int from, int to) {
  gboolean recorded = push_layer_move(image, layer, from, to);
  image->layers = g_slist_remove(image->layers, layer);
  image->layers = g_slist_insert(image->layers, layer, to);
  repaint_layer(image, layer);
  moved(image, recorded);
}

KespLayer* kesp_image_raise_layer_to_top(KespImage* image, KespLayer* layer) {
  kesp_return_val_if_fail(image != NULL, nullptr);
  if (!image->layers) return nullptr;
  int index = kesp_image_get_layer_index(image, layer);
  if (index < 0) return nullptr;
  // Under a floating selection the top a layer can reach is just below it.
  int top = (image->floating_sel && image->floating_sel != layer) ? 1 : 0;
  // With a floating selection at index 0, top is 1, and a layer at index 1 already counts as being
  // on top.
  if (index <= top || layer == image->floating_sel) {
    g_message("%s", _("Layer is already on top"));
    return nullptr;
  }
  if (!kesp_drawable_has_alpha(KESP_DRAWABLE(layer))) {
    g_message("%s", _("Can't raise Layer without alpha"));
    return nullptr;
  }
  move_layer(image, layer, index, top);
  return layer;
}

KespLayer* kesp_image_lower_layer_to_bottom(KespImage* image, KespLayer* layer) {
  kesp_return_val_if_fail(image != NULL, nullptr);
  int index = kesp_image_get_layer_index(image, layer);
  if (index < 0) return nullptr;
  if (layer == image->floating_sel) {
    g_message("%s", _("Layer cannot be lowered any further"));
    return nullptr;
  }
  // p follows the lowest index the layer may take and stops above the first layer without alpha.
  // From index 1 of five layers, where only the one at index 4 lacks alpha, p advances to 2 and
  // then 3, and the layer ends at 3.
  int p = index;
  GSList* l = g_slist_nth(image->layers, index)->next;
  for (; l; l = l->next) {
    if (!kesp_drawable_has_alpha(KESP_DRAWABLE(l->data))) {
      g_message("%s", _("BG has no alpha, layer was placed above"));
      break;
    }
    p++;
  }
  // Nothing was passed. If l is set, the loop stopped at a layer without alpha and has already
  // given its message, so only a layer that is truly last gets this one.
  if (p == index) {
    if (!l) g_message("%s", _("Layer is already on bottom"));
    return nullptr;
  }
  move_layer(image, layer, index, p);
  return layer;
}

// Channels have no alpha condition and no floating entry in their list, so only the end of the
// list limits the move. The result is the neighbour that was passed, as for layers.
KespChannel* kesp_image_raise_channel(KespImage* image, KespChannel* channel) {
  kesp_return_val_if_fail(image != NULL, nullptr);
  int index = kesp_image_get_channel_index(image, channel);
  if (index < 0) return nullptr;
  if (index == 0) {
    g_message("%s", _("Channel cannot be raised any further"));
    return nullptr;
  }
  KespChannel* above = KESP_CHANNEL(g_slist_nth_data(image->channels, index - 1));
  push_channel_move(image, channel, index, index - 1);
  swap_list_entries(image->channels, index, index - 1);
  update_whole(KESP_DRAWABLE(channel));
  return above;
}

// The counterpart of kesp_image_raise_channel, returning the channel that was below.
KespChannel* kesp_image_lower_channel(KespImage* image, KespChannel* channel) {
  kesp_return_val_if_fail(image != NULL, nullptr);
  int index = kesp_image_get_channel_index(image, channel);
  if (index < 0) return nullptr;
  KespChannel* below = KESP_CHANNEL(g_slist_nth_data(image->channels, index + 1));
  if (!below) {
    g_message("%s", _("Channel cannot be lowered any further"));
    return nullptr;
  }
  push_channel_move(image, channel, index, index + 1);
  swap_list_entries(image->channels, index, index + 1);
  update_whole(KESP_DRAWABLE(channel));
  return below;
}

// ---- Adding and removing ----

// The floating selection keeps a plain pointer to what it floats on, so
// that drawable never leaves the image under it: the selection is anchored
// into it first, and goes with it.
static void anchor_floating_on(KespImage* image, KespDrawable* drawable) {
  KespLayer* fs = image->floating_sel;
  if (!fs || !drawable || KESP_DRAWABLE(fs) == drawable) return;
  KespDrawable* under = fs->fs.drawable;
  bool on_it = under == drawable ||
               (KESP_IS_LAYER(drawable) && KESP_LAYER(drawable)->mask &&
                under == KESP_DRAWABLE(KESP_LAYER(drawable)->mask));
  if (on_it) floating_sel_anchor(fs);
}

// A position of -1 means the active layer's index, which puts the new layer directly above it;
// without an active layer it goes on top. Layers belonging to another image and layers already
// present are refused before anything is changed.
KespLayer* kesp_image_add_layer(KespImage* image, KespLayer* layer, int position) {
  kesp_return_val_if_fail(image != NULL && layer != NULL, nullptr);
  KespDrawable* d = KESP_DRAWABLE(layer);
  if (d->qimage && d->qimage != image) {
    g_message("%s", _("kesp_image_add_layer: attempt to add layer to wrong image"));
    return nullptr;
  }
  if (drawable_names_member(image, d)) {
    g_message("%s", _("kesp_image_add_layer: trying to add layer to image twice"));
    return nullptr;
  }
  // Pushed before the new layer becomes active, so the record still names the layer that was
  // active until now.
  undo_push_layer(image, layer_record(layer, 0, image->active_layer, UNDO_KIND_ADD));

  // Set before the position is worked out, so that a new floating selection does not push itself
  // down to index 1 below.
  if (layer_is_floating_sel(layer)) image->floating_sel = layer;
  kesp_drawable_set_qimage(d, image);
  if (layer->mask) KESP_DRAWABLE(layer->mask)->qimage = image;

  if (position == -1) position = kesp_image_get_layer_index(image, image->active_layer);
  if (position == -1) {
    image->layers = g_slist_prepend(image->layers, layer);
  } else {
    // Index 0 belongs to the floating selection, so another layer asked to go there is placed just
    // under it.
    if (image->floating_sel && image->floating_sel != layer && position == 0) position = 1;
    image->layers = g_slist_insert(image->layers, layer, position);
  }
  drawable_names_added(image, d);
  // This is the image's own reference, the one that kesp_image_remove_layer later hands to its
  // undo record.
  layer_ref(layer);
  image->layer_stack = g_slist_prepend(image->layer_stack, layer);
  kesp_image_set_active_layer(image, layer);
  update_whole(d);
  kesp_image_invalidate_preview(image);
  return layer;
}

// Takes the layer out of both lists, picks a new active layer, repaints the area and records the
// removal. The image's reference passes to the undo record, so the returned pointer carries none
// for the caller.
KespLayer* kesp_image_remove_layer(KespImage* image, KespLayer* layer) {
  kesp_return_val_if_fail(image != NULL, nullptr);
  if (!layer) return nullptr;
  int position = kesp_image_get_layer_index(image, layer);
  // Not ours: there is no reference of this image to hand over.
  if (position < 0) return nullptr;
  gboolean group = FALSE;
  // Anchoring pushes records of its own, hence the group, which makes them one step with the
  // removal. The floating layer leaves the list when it is anchored, so the index is read again: a
  // layer at 2 under a floating selection at 0 is then at 1.
  if (image->floating_sel && image->floating_sel != layer) {
    group = undo_push_group_start(image, UNDO_GROUP_MISC);
    anchor_floating_on(image, KESP_DRAWABLE(layer));
    position = kesp_image_get_layer_index(image, layer);
  }
  LayerUndoData* data = layer_record(layer, position, layer, UNDO_KIND_REMOVE);

  image->layers = g_slist_remove(image->layers, layer);
  drawable_names_removed(image, KESP_DRAWABLE(layer));
  image->layer_stack = g_slist_remove(image->layer_stack, layer);
  // The pointer is cleared before the drawable underneath is activated, because
  // kesp_image_set_active_channel refuses as long as a floating selection is set.
  if (image->floating_sel == layer) {
    image->floating_sel = nullptr;
    floating_sel_activate_drawable(layer);
  }
  // The layer has already left layer_stack, so its head is the most recently active layer that
  // remains. With an empty stack there is no active layer.
  if (image->active_layer == layer) {
    image->active_layer = nullptr;
    if (image->layer_stack)
      kesp_image_set_active_layer(image, KESP_LAYER(image->layer_stack->data));
  }
  // Follows the list change, so that the area is rebuilt without this layer.
  repaint_layer(image, layer);
  layer_removed(layer);
  undo_push_layer(image, data);  // takes over the reference
  kesp_image_invalidate_preview(image);
  if (group) undo_push_group_end(image);
  return layer;
}

// The mask's record keeps the layer's mask flags as they are now.
static LayerMaskUndoData* mask_record(KespLayer* layer, KespLayerMask* mask, int mode, int kind) {
  auto* data = g_new0(LayerMaskUndoData, 1);
  data->layer = layer;
  data->apply_mask = layer->apply_mask;
  data->edit_mask = layer->edit_mask;
  data->show_mask = layer->show_mask;
  data->mask = mask;
  data->mode = mode;
  data->kind = kind;
  return data;
}

// A mask is accepted only if the layer has none yet, is not indexed, has alpha and is exactly the
// mask's size. The record is pushed after layer_add_mask succeeds, so a refusal leaves nothing on
// the undo stack.
KespLayerMask* kesp_image_add_layer_mask(KespImage* image, KespLayer* layer, KespLayerMask* mask) {
  kesp_return_val_if_fail(image != NULL && layer != NULL && mask != NULL, nullptr);
  KespDrawable* d = KESP_DRAWABLE(layer);
  KespDrawable* m = KESP_DRAWABLE(mask);
  if (layer->mask) {
    g_message("%s", _("Unable to add a layer mask since\nthe layer already has one."));
    return nullptr;
  }
  if (kesp_drawable_indexed(d)) {
    g_message("%s", _("Unable to add a layer mask to a\nlayer in an indexed image."));
    return nullptr;
  }
  if (!kesp_drawable_has_alpha(d)) {
    g_message("%s", _("Cannot add layer mask to a layer\nwith no alpha channel."));
    return nullptr;
  }
  if (d->width != m->width || d->height != m->height) {
    g_message("%s", _("Cannot add layer mask of different dimensions than specified layer."));
    return nullptr;
  }
  if (!layer_add_mask(layer, mask)) return nullptr;
  undo_push_layer_mask(image, mask_record(layer, mask, APPLY, UNDO_KIND_ADD));
  return mask;
}

void kesp_image_remove_layer_mask(KespImage* image, KespLayer* layer, int mode) {
  kesp_return_if_fail(image != NULL);
  if (!layer || !layer->mask) return;
  gboolean group = undo_push_group_start(image, UNDO_GROUP_LAYER_APPLY_MASK);
  // The mask may be about to leave the layer, so a selection floating on it is anchored first,
  // inside the same undo group.
  if (image->floating_sel && image->floating_sel->fs.drawable == KESP_DRAWABLE(layer->mask))
    floating_sel_anchor(image->floating_sel);
  KespLayerMask* mask = layer->mask;
  // Built before layer_apply_mask, which can change the layer's mask flags and clear its mask
  // pointer; the local mask keeps the pointer for the record and for the comparison below.
  LayerMaskUndoData* data = mask_record(layer, mask, mode, UNDO_KIND_REMOVE);
  layer_apply_mask(layer, mode);
  if (layer->mask == mask)
    g_free(data);  // not removed (no alpha, or an unknown mode): nothing to record
  else
    undo_push_layer_mask(image, data);
  if (group) undo_push_group_end(image);
  if (mode == DISCARD) {
    kesp_image_invalidate_preview(image);
    repaint_layer(image, layer);
  }
  image_set_flush();
}

// The position argument is ignored and the new channel goes to the front of the list. The channel
// must be new to the image, of the image's size and not owned by another image.
KespChannel* kesp_image_add_channel(KespImage* image, KespChannel* channel, int) {
  kesp_return_val_if_fail(image != NULL && channel != NULL, nullptr);
  KespDrawable* d = KESP_DRAWABLE(channel);
  if (d->qimage && d->qimage != image) {
    g_message("%s", _("kesp_image_add_channel: attempt to add channel to wrong image"));
    return nullptr;
  }
  if (g_slist_find(image->channels, channel)) {
    g_message("%s", _("kesp_image_add_channel: trying to add channel to image twice"));
    return nullptr;
  }
  // The projection reads every channel over the whole image.
  if (d->width != image->width || d->height != image->height) {
    g_message("%s", _("kesp_image_add_channel: the channel's size differs from the image's"));
    return nullptr;
  }
  // Pushed before the activation below, so that the record holds the previously active channel.
  undo_push_channel(image, channel_record(channel, 0, image->active_channel, UNDO_KIND_ADD));
  if (!d->qimage) kesp_drawable_set_qimage(d, image);
  image->channels = g_slist_prepend(image->channels, channel);
  drawable_names_added(image, d);
  channel_ref(channel);
  // Refused while a floating selection exists; the channel is then added without becoming active.
  kesp_image_set_active_channel(image, channel);
  if (d->visible) update_whole(d);
  return channel;
}

// Like removing a layer, but a group is opened only if the floating selection sits on this very
// channel. The reference held by the image goes to the undo record.
KespChannel* kesp_image_remove_channel(KespImage* image, KespChannel* channel) {
  kesp_return_val_if_fail(image != NULL, nullptr);
  if (!channel) return nullptr;
  int position = kesp_image_get_channel_index(image, channel);
  if (position < 0) return nullptr;
  gboolean group = FALSE;
  if (image->floating_sel && image->floating_sel->fs.drawable == KESP_DRAWABLE(channel)) {
    group = undo_push_group_start(image, UNDO_GROUP_MISC);
    floating_sel_anchor(image->floating_sel);
  }
  ChannelUndoData* data =
      channel_record(channel, position, image->active_channel, UNDO_KIND_REMOVE);
  image->channels = g_slist_remove(image->channels, channel);
  drawable_names_removed(image, KESP_DRAWABLE(channel));
  if (image->active_channel == channel) {
    image->active_channel = nullptr;
    // Null asks for the first remaining channel. While a floating selection exists the request is
    // refused, and no channel is active.
    if (image->channels) kesp_image_set_active_channel(image, nullptr);
  }
  KespDrawable* d = KESP_DRAWABLE(channel);
  // A hidden channel does not show in the picture, so its removal needs no update.
  if (d->visible) update_whole(d);
  undo_push_channel(image, data);  // takes over the reference
  if (group) undo_push_group_end(image);
  return channel;
}

// Nothing is recorded for undo. The list is detached and the pointers into it are cleared before
// the first layer is deleted, so the image never refers to a deleted layer. layer_stack holds the
// same layers a second time, so only its nodes are freed.
void kesp_image_free_layers(KespImage* image) {
  kesp_return_if_fail(image != NULL);
  GSList* layers = image->layers;
  image->layers = nullptr;
  drawable_names_forget(image, true);
  g_slist_free(image->layer_stack);
  image->layer_stack = nullptr;
  image->active_layer = nullptr;
  image->floating_sel = nullptr;
  for (GSList* l = layers; l; l = l->next) layer_delete(KESP_LAYER(l->data));
  g_slist_free(layers);
}

// The same order as in kesp_image_free_layers: detach the list, clear the active pointer, then
// delete.
void kesp_image_free_channels(KespImage* image) {
  kesp_return_if_fail(image != NULL);
  GSList* channels = image->channels;
  image->channels = nullptr;
  drawable_names_forget(image, false);
  image->active_channel = nullptr;
  for (GSList* l = channels; l; l = l->next) channel_delete(KESP_CHANNEL(l->data));
  g_slist_free(channels);
}

// ---- Merging ----

// Merging composites every listed layer once more; with a floating
// selection that would count its pixels twice (they are already on the
// drawable below it).
static gboolean floating_in_the_way(KespImage* image) {
  if (!image->floating_sel) return FALSE;
  g_message("%s", _("Cannot merge layers while a floating selection exists.\nAnchor it first."));
  return TRUE;
}

// Expects merge_list from top to bottom, as its last entry is taken as the bottom layer, which
// gives the result its name and, unless the result is opaque, its type. The list stays the
// caller's. The checks come first; then the layers are composited bottom first into a new layer
// and removed one by one, and the result is put in their place. Null means that no merge took
// place.
KespLayer* kesp_image_merge_layers(KespImage* image, GSList* merge_list, int merge_type) {
  kesp_return_val_if_fail(image != NULL, nullptr);
  if (!merge_list || floating_in_the_way(image)) return nullptr;
  for (GSList* l = merge_list; l; l = l->next)
    if (kesp_image_get_layer_index(image, KESP_LAYER(l->data)) < 0) return nullptr;
  KespLayer* bottom = KESP_LAYER(g_slist_last(merge_list)->data);
  KespDrawable* b = KESP_DRAWABLE(bottom);

  int x1, y1, x2, y2;
  if (merge_type == FLATTEN_IMAGE) {
    x1 = y1 = 0;
    x2 = image->width;
    y2 = image->height;
  } else if (merge_type == CLIP_TO_BOTTOM_LAYER) {
    x1 = b->offset_x;
    y1 = b->offset_y;
    x2 = b->offset_x + b->width;
    y2 = b->offset_y + b->height;
  } else {
    // Starts from an inverted rectangle, so that the first layer sets all four edges and later
    // ones can only widen it.
    x1 = y1 = G_MAXINT;
    x2 = y2 = G_MININT;
    for (GSList* l = merge_list; l; l = l->next) {
      KespDrawable* d = KESP_DRAWABLE(l->data);
      x1 = MIN(x1, d->offset_x);
      y1 = MIN(y1, d->offset_y);
      x2 = MAX(x2, d->offset_x + d->width);
      y2 = MAX(y2, d->offset_y + d->height);
    }
    // Cuts the joint rectangle to the canvas: layers covering x -20 to 80 on an image 100 wide
    // give 0 to 80. If they lie wholly outside, both edges clamp to the same value and the size
    // test below refuses the merge.
    if (merge_type == CLIP_TO_IMAGE) {
      x1 = CLAMP(x1, 0, image->width);
      x2 = CLAMP(x2, 0, image->width);
      y1 = CLAMP(y1, 0, image->height);
      y2 = CLAMP(y2, 0, image->height);
    }
  }
  if (x2 <= x1 || y2 <= y1) return nullptr;

  // An opaque result has no alpha and starts from the background colour. Flattening asks for that,
  // and an indexed bottom layer forces it for the other merge types too.
  const bool opaque = merge_type == FLATTEN_IMAGE || b->type == INDEXED_GIMAGE ||
                      b->type == INDEXEDA_GIMAGE;
  const int merge_type_of_m = opaque ? image->base_type * 2 : kesp_drawable_type_with_alpha(b);
  // Checked before anything changes, so that a refusal leaves the image
  // exactly as it was.
  for (GSList* l = merge_list; l; l = l->next) {
    int bytes = KESP_DRAWABLE(l->data)->bytes;
    // The range test protects the table lookup, whose rows have five entries, for 0 to 4 source
    // bytes.
    if (bytes < 0 || bytes > 4 || valid_combinations[merge_type_of_m][bytes] == -1) {
      g_message("%s", _("kesp_image_merge_layers attempting to merge incompatible layers\n"));
      return nullptr;
    }
  }

  gboolean group = undo_push_group_start(image, UNDO_GROUP_LAYER_MERGE);
  // Copied, because the bottom layer leaves the image before the name is set again at the end.
  std::string name = b->name ? b->name : "";
  // Made without image so that it does not take a "#2" against the bottom
  // layer it replaces; it is named again once that one has left.
  KespLayer* merged = layer_new(nullptr, x2 - x1, y2 - y1, merge_type_of_m, name.c_str(), 255, 0);
  if (!merged) {
    g_message("%s", _("kesp_image_merge_layers: could not allocate merge layer"));
    if (group) undo_push_group_end(image);
    return nullptr;
  }
  KespDrawable* m = KESP_DRAWABLE(merged);
  m->offset_x = x1;
  m->offset_y = y1;
  int position_from_bottom;
  {
    // All zeros is full transparency for a result with alpha. For an opaque one the background
    // colour replaces it, converted to the merged layer's type.
    guchar fill[4] = {0, 0, 0, 0};
    if (opaque) kesp_image_get_background(image, m, fill);
    PixelRegion pr;
    pixel_region_init(&pr, m->tiles, 0, 0, m->width, m->height, true);
    color_region(&pr, fill);
    int n_layers = static_cast<int>(g_slist_length(image->layers));
    // Counted from the bottom before anything is removed, since layers vanishing above would shift
    // an index from the top. With the bottom layer at index 3 of 5 this is 5 - 3 = 2.
    position_from_bottom = opaque ? 0 : n_layers - kesp_image_get_layer_index(image, bottom);
  }

  // g_slist_reverse relinks the nodes it is given, so a copy is reversed and the caller's list
  // keeps its order. Going from the bottom up lets each layer be combined with the result of those
  // below it.
  GSList* bottom_first = g_slist_reverse(g_slist_copy(merge_list));
  for (GSList* l = bottom_first; l; l = l->next) {
    KespLayer* layer = KESP_LAYER(l->data);
    KespDrawable* d = KESP_DRAWABLE(layer);
    // The overlap of this layer with the result, in image coordinates. For a result from 0 to 100,
    // a layer from 90 to 150 gives 90 to 100, and one from 120 to 150 gives 100 to 100, which is
    // empty and is skipped.
    int x3 = CLAMP(d->offset_x, x1, x2), y3 = CLAMP(d->offset_y, y1, y2);
    int x4 = CLAMP(d->offset_x + d->width, x1, x2), y4 = CLAMP(d->offset_y + d->height, y1, y2);
    if (x4 > x3 && y4 > y3) {
      PixelRegion src1PR, src2PR, destPR, maskPR;
      // src1PR and destPR are the same area of the merged layer, so compositing happens in place.
      // Each region subtracts its own origin: x1, y1 for the result, and the layer's offsets for
      // the layer and its mask.
      pixel_region_init(&src1PR, m->tiles, x3 - x1, y3 - y1, x4 - x3, y4 - y3, false);
      pixel_region_init(&destPR, m->tiles, x3 - x1, y3 - y1, x4 - x3, y4 - y3, true);
      pixel_region_init(&src2PR, d->tiles, x3 - d->offset_x, y3 - d->offset_y, x4 - x3, y4 - y3,
                        false);
      // A mask the user switched off is not shown, so it is not merged.
      PixelRegion* mask = nullptr;
      if (layer->mask && layer->apply_mask) {
        pixel_region_init(&maskPR, KESP_DRAWABLE(layer->mask)->tiles, x3 - d->offset_x,
                          y3 - d->offset_y, x4 - x3, y4 - y3, false);
        mask = &maskPR;
      }
      // The bottom layer goes onto transparency as it is; its own mode is
      // left untouched, so an Undo brings it back unchanged.
      int mode = (layer == bottom && !opaque) ? 0 : layer->mode;
      const int active[4] = {TRUE, TRUE, TRUE, TRUE};
      combine_regions(&src1PR, &src2PR, &destPR, mask, nullptr, layer->opacity, mode, active,
                      valid_combinations[m->type][d->bytes]);
    }
    // Comes after the compositing that reads the layer's tiles, and also applies to layers that
    // did not overlap the result. The removal records let Undo bring them back.
    kesp_image_remove_layer(image, layer);
  }
  g_slist_free(bottom_first);

  // Flattening also drops the layers that were not in the list, such as hidden ones, so the result
  // is the only layer left.
  if (merge_type == FLATTEN_IMAGE) {
    while (image->layers) kesp_image_remove_layer(image, KESP_LAYER(image->layers->data));
    kesp_image_add_layer(image, merged, 0);
  } else {
    int n_layers = static_cast<int>(g_slist_length(image->layers));
    // Continuing the example: of the five layers, those at 1, 2 and 3 were merged, two remain, and
    // 2 - 2 + 1 = 1 puts the result between them. For an opaque result the index lies past the
    // end, and g_slist_insert then appends, which makes it the bottom layer.
    kesp_image_add_layer(image, merged, n_layers - position_from_bottom + 1);
  }
  kesp_drawable_set_name(m, name.c_str());
  if (group) undo_push_group_end(image);
  m->visible = TRUE;
  gtk_signal_emit_by_name(GTK_OBJECT(image), "restructure");
  update_whole(m);
  return merged;
}

static KespLayer* merge_with_busy_cursors(KespImage* image, GSList* list, int merge_type) {
  model_ports().display.add_busy_cursors();
  KespLayer* merged = kesp_image_merge_layers(image, list, merge_type);
  model_ports().display.remove_busy_cursors();
  return merged;
}

// Prepending and reversing keeps the top to bottom order that merging expects without walking to
// the tail for each layer. The caller frees the list, but not the layers in it.
static GSList* visible_layers(KespImage* image) {
  GSList* list = nullptr;
  for (GSList* l = image->layers; l; l = l->next)
    if (KESP_DRAWABLE(l->data)->visible) list = g_slist_prepend(list, l->data);
  return g_slist_reverse(list);
}

KespLayer* kesp_image_merge_visible_layers(KespImage* image, int merge_type) {
  kesp_return_val_if_fail(image != NULL, nullptr);
  if (floating_in_the_way(image)) return nullptr;
  GSList* list = visible_layers(image);
  KespLayer* merged = nullptr;
  if (g_slist_length(list) < 2)
    g_message("%s", _("There are not enough visible layers for a merge.\nThere must be at least two."));
  else
    merged = merge_with_busy_cursors(image, list, merge_type);
  g_slist_free(list);
  return merged;
}

// The chosen layer takes part even if it is hidden; its partner is the nearest visible layer below
// it.
KespLayer* kesp_image_merge_down(KespImage* image, KespLayer* layer, int merge_type) {
  kesp_return_val_if_fail(image != NULL, nullptr);
  if (floating_in_the_way(image)) return nullptr;
  GSList* at = g_slist_find(image->layers, layer);
  if (!at) return nullptr;
  GSList* list = g_slist_append(nullptr, layer);
  // Hidden layers in between are skipped and end up above the result: merging A down in A, hidden
  // B, C leaves B on top of the merged layer.
  for (GSList* l = at->next; l; l = l->next) {
    if (KESP_DRAWABLE(l->data)->visible) {
      list = g_slist_append(list, l->data);
      break;
    }
  }
  KespLayer* merged = nullptr;
  if (g_slist_length(list) < 2)
    g_message("%s", _("There are not enough visible layers for a merge down."));
  else
    merged = merge_with_busy_cursors(image, list, merge_type);
  g_slist_free(list);
  return merged;
}

// Only visible layers contribute pixels, and the hidden ones are discarded by the merge. With no
// visible layer nothing is changed and null is returned.
KespLayer* kesp_image_flatten(KespImage* image) {
  kesp_return_val_if_fail(image != NULL, nullptr);
  if (floating_in_the_way(image)) return nullptr;
  GSList* list = visible_layers(image);
  KespLayer* merged = list ? merge_with_busy_cursors(image, list, FLATTEN_IMAGE) : nullptr;
  g_slist_free(list);
  return merged;
}

// ---- Layer-mask flags from the interface ----

void qimage_set_layer_mask_apply(KespImage* qimage, KespLayer* layer) {
  kesp_return_if_fail(qimage);
  kesp_return_if_fail(layer);
  if (!layer->mask) return;
  layer->apply_mask = !layer->apply_mask;
  KespDrawable* d = KESP_DRAWABLE(layer);
  kesp_image_repaint(qimage, d->offset_x, d->offset_y, d->width, d->height);
}

// Also a toggle without an undo record, for show_mask.
void qimage_set_layer_mask_show(KespImage* qimage, KespLayer* layer) {
  kesp_return_if_fail(qimage);
  kesp_return_if_fail(layer);
  if (!layer->mask) return;
  layer->show_mask = !layer->show_mask;
  KespDrawable* d = KESP_DRAWABLE(layer);
  kesp_image_repaint(qimage, d->offset_x, d->offset_y, d->width, d->height);
}

// Unlike the two toggles it stores the value it is given, ignores null or a layer without a mask
// silently, and does not repaint.
void qimage_set_layer_mask_edit(KespImage*, KespLayer* layer, gboolean edit) {
  if (layer && layer->mask) layer->edit_mask = edit;
}
