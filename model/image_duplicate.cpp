/*
 * Builds a second image in stages: projection pixels, layers, channels, selection, colour map,
 * component flags and guides, with undo disabled on the copy until all of them are in place. While
 * walking the source lists it notes which copies stand for the active layer, the active channel,
 * the floating layer and the drawable under it, then points the new image at those copies. The
 * floating layer is attached only after both walks, because the drawable beneath it may be a
 * channel.
 */
#include "model/image_duplicate.h"

#include <string.h>

#include "base/check.h"
#include "model/channel.h"
#include "model/guides.h"
#include "model/image_projection.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/floating_sel.h"
#include "model/image_stacks.h"
#include "model/undo.h"
#include "model/undo_types.h"
#include "model/model_ports.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"

// Both managers must have the same width, height and bytes per pixel: each region takes its extent
// from its own manager.
static void copy_whole(TileManager* src, TileManager* dest) {
  PixelRegion srcPR, destPR;
  pixel_region_init(&srcPR, src, 0, 0, src->width, src->height, false);
  pixel_region_init(&destPR, dest, 0, 0, dest->width, dest->height, true);
  copy_region(&srcPR, &destPR);
}

KespImage* channel_ops_duplicate(KespImage* image) {
  kesp_return_val_if_fail(image != NULL, nullptr);
  model_ports().display.add_busy_cursors_until_idle();

  KespImage* new_image = qimage_new(image->width, image->height, image->base_type);
  kesp_image_disable_undo(new_image);

  new_image->construct_flag = image->construct_flag;
  new_image->proj_type = image->proj_type;
  new_image->proj_bytes = image->proj_bytes;
  TileManager* src_proj = kesp_image_projection(image);
  TileManager* dest_proj = kesp_image_projection(new_image);
  model_ports().display.finish_idle_render();
  // On a depth mismatch the copy is skipped, and the new projection is left to its validate
  // procedure, which builds tiles from the copied layers.
  if (src_proj && dest_proj && tile_manager_bpp(src_proj) == tile_manager_bpp(dest_proj))
    copy_whole(src_proj, dest_proj);

  KespLayer* floating_layer = image->floating_sel;
  KespDrawable* floating_under = nullptr;
  if (floating_layer) {
    floating_sel_relax(floating_layer, FALSE);
    // This may be a layer, a layer's mask or a channel, so the loops below compare against all
    // three to find its counterpart.
    floating_under = floating_layer->fs.drawable;
  }

  KespLayer* new_active = nullptr;
  KespLayer* new_floating = nullptr;
  KespRef<KespLayer> floating_hold;  // the floating copy until it is attached
  KespDrawable* new_floating_under = nullptr;
  int count = 0;
  for (GSList* l = image->layers; l; l = l->next) {
    KespLayer* layer = KESP_LAYER(l->data);
    KespLayer* copy = layer_copy(layer, FALSE);
    // A failed copy is skipped without advancing count, so the positions of the layers that follow
    // stay contiguous.
    if (!copy) continue;
    KespDrawable* cd = KESP_DRAWABLE(copy);
    kesp_drawable_set_qimage(cd, new_image);
    kesp_drawable_set_name(cd, kesp_drawable_get_name(KESP_DRAWABLE(layer)));
    if (copy->mask) {
      // The mask copy is made on the source image; it must not point there.
      KespDrawable* md = KESP_DRAWABLE(copy->mask);
      kesp_drawable_set_qimage(md, new_image);
      kesp_drawable_set_name(md, kesp_drawable_get_name(KESP_DRAWABLE(layer->mask)));
    }
    if (layer == image->active_layer) new_active = copy;
    if (layer == floating_layer) new_floating = copy;
    if (floating_under == KESP_DRAWABLE(layer)) new_floating_under = cd;
    if (layer->mask && floating_under == KESP_DRAWABLE(layer->mask))
      new_floating_under = KESP_DRAWABLE(copy->mask);
    if (layer == floating_layer) {
      // Attached below; until then the copy is held here.
      floating_hold = KespRef<KespLayer>::ref(copy);
      // A new GTK object starts with a floating reference; sinking it after taking our own leaves
      // floating_hold as the sole holder.
      gtk_object_sink(GTK_OBJECT(copy));
    } else {
      kesp_image_add_layer(new_image, copy, count++);
    }
  }

  KespChannel* new_active_channel = nullptr;
  count = 0;
  for (GSList* l = image->channels; l; l = l->next) {
    KespChannel* channel = KESP_CHANNEL(l->data);
    KespChannel* copy = channel_copy(channel);
    if (!copy) continue;
    kesp_drawable_set_qimage(KESP_DRAWABLE(copy), new_image);
    kesp_drawable_set_name(KESP_DRAWABLE(copy), kesp_drawable_get_name(KESP_DRAWABLE(channel)));
    if (channel == image->active_channel) new_active_channel = copy;
    if (floating_under == KESP_DRAWABLE(channel)) new_floating_under = KESP_DRAWABLE(copy);
    kesp_image_add_channel(new_image, copy, count++);
  }

  copy_whole(KESP_DRAWABLE(image->selection_mask)->tiles,
             KESP_DRAWABLE(new_image->selection_mask)->tiles);
  // The mask's tiles were overwritten directly, so its cached bounds and outline still describe
  // the empty selection and must be recomputed.
  channel_invalidate_bounds(new_image->selection_mask);
  new_image->selection_mask->boundary_known = FALSE;

  // Set after the additions, so the source's choice overrides whatever adding did to the active
  // fields.
  if (new_active) new_image->active_layer = new_active;
  if (new_active_channel) new_image->active_channel = new_active_channel;

  if (new_floating && new_floating_under) floating_sel_attach(new_floating, new_floating_under);
  // Released only after the attach, so the copy stays alive during that call; a copy that found no
  // drawable is freed here.
  floating_hold.reset();

  if (image->base_type == INDEXED && image->cmap) {
    if (!new_image->cmap) new_image->cmap = g_new0(guchar, COLORMAP_SIZE);
    // The count is clamped to 0..256 entries of three bytes: 300 colours copy 768 bytes, a
    // negative count copies none.
    memcpy(new_image->cmap, image->cmap, size_t(MIN(MAX(image->num_cols, 0), 256)) * 3);
  }
  new_image->num_cols = image->num_cols;
  for (int i = 0; i < 4; i++) {
    new_image->visible[i] = image->visible[i];
    new_image->active[i] = image->active[i];
  }

  // The source list is newest first; walk it oldest first so the copy keeps
  // the same order.
  for (GList* l = g_list_last(image->guides); l; l = l->prev) {
    KespGuide* guide = static_cast<KespGuide*>(l->data);
    KespGuide* copy;
    switch (guide->orientation) {
      case HORIZONTAL:
        copy = kesp_image_add_hguide(new_image);
        break;
      case VERTICAL:
        copy = kesp_image_add_vguide(new_image);
        break;
      default:
        // g_error aborts the program, so copy is set whenever the switch is left.
        g_error("Unknown guide orientation.\n");
    }
    copy->position = guide->position;
  }

  kesp_image_enable_undo(new_image);
  return new_image;
}

void channel_ops_duplicate_display(KespImage* image) {
  KespImage* copy = channel_ops_duplicate(image);
  if (copy) model_ports().display.open(copy, 0x101);
}
