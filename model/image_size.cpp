/*
 * Changes an image's canvas size, with or without resampling its contents, and manages the scratch
 * tile manager the image owns. Both size changes follow one sequence: open an undo group, relax
 * the floating selection, push the image record, set the new size, adapt channels, selection mask
 * and layers, reallocate the projection, tighten the floating selection and emit "resize". The
 * order matters, because the record has to be pushed while the old size still stands and the
 * projection can only be reallocated once the new one is set. The shadow functions share just the
 * image's shadow pointer.
 */
#include "model/image_size.h"

#include "base/check.h"
#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/guides.h"
#include "model/image_projection.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/floating_sel.h"
#include "model/image_stacks.h"
#include "model/undo.h"
#include "model/undo_types.h"
#include "model/model_ports.h"
#include "pixel/tile_manager.h"
#include "pixel/pixel_region.h"

// The selection mask sits in its own field and not in the channel list, so it needs its own call;
// like the channels it has to match the image's size.
static void resize_channels(KespImage* image, int w, int h, int ox, int oy) {
  for (GSList* l = image->channels; l; l = l->next)
    channel_resize(KESP_CHANNEL(l->data), w, h, ox, oy);
  channel_resize(image->selection_mask, w, h, ox, oy);
}

void kesp_image_resize(KespImage* image, int new_width, int new_height, int offset_x,
                       int offset_y) {
  kesp_return_if_fail(image != NULL);
  model_ports().display.add_busy_cursors_until_idle();
  kesp_assert(new_width > 0 && new_height > 0);

  undo_push_group_start(image, UNDO_GROUP_IMAGE_MOD);
  KespLayer* floating = image->floating_sel;
  if (floating) floating_sel_relax(floating, TRUE);

  // Pushed while width and height still hold the old values.
  undo_push_qimage_mod(image);
  image->width = new_width;
  image->height = new_height;

  resize_channels(image, new_width, new_height, offset_x, offset_y);
  qimage_mask_invalidate(image);

  // Only offsets change here: with offset_x = -30 a layer at x = 10 ends at x = -20, partly or
  // wholly off the canvas, and keeps its pixels.
  for (GSList* l = image->layers; l; l = l->next)
    layer_translate(KESP_LAYER(l->data), offset_x, offset_y);

  kesp_image_projection_realloc(image);
  if (floating) floating_sel_rigor(floating, TRUE);

  // The handler closes the undo group opened above.
  gtk_signal_emit_by_name(GTK_OBJECT(image), "resize");
}

// Positions scale in the image's own ratio, truncated toward zero.
static int scale_position(int position, int new_size, int old_size) {
  // The product is taken in 64 bits because it can exceed an int: 40000 * 60000 is 2400000000. A
  // position of -5 scaled from 10 to 3 gives -15 / 10 = -1. old_size must not be zero.
  return static_cast<int>(static_cast<gint64>(position) * new_size / old_size);
}

void kesp_image_scale(KespImage* image, int new_width, int new_height) {
  kesp_return_if_fail(image != NULL);
  kesp_return_if_fail(new_width > 0 && new_height > 0);
  model_ports().display.add_busy_cursors_until_idle();

  undo_push_group_start(image, UNDO_GROUP_IMAGE_MOD);
  KespLayer* floating = image->floating_sel;
  if (floating) floating_sel_relax(floating, TRUE);

  undo_push_qimage_mod(image);
  // The ratios below need the old size after the image's fields have been overwritten.
  const int old_width = image->width, old_height = image->height;
  image->width = new_width;
  image->height = new_height;

  for (GSList* l = image->channels; l; l = l->next)
    channel_scale(KESP_CHANNEL(l->data), new_width, new_height);
  channel_scale(image->selection_mask, new_width, new_height);
  qimage_mask_invalidate(image);

  for (GSList* l = image->layers; l; l = l->next) {
    KespLayer* layer = KESP_LAYER(l->data);
    KespDrawable* d = KESP_DRAWABLE(layer);
    // A layer never shrinks to nothing, and it stays where the image's own
    // ratio puts it (the layer's truncated size would move it).
    const int w = MAX(1, scale_position(d->width, new_width, old_width));
    const int h = MAX(1, scale_position(d->height, new_height, old_height));
    // The target offsets are worked out before layer_scale, which may itself move the layer. The
    // translation below then makes up the difference: if 15 is wanted and the layer stands at 14,
    // it moves by 1.
    const int x = scale_position(d->offset_x, new_width, old_width);
    const int y = scale_position(d->offset_y, new_height, old_height);
    layer_scale(layer, w, h, FALSE);
    if (d->offset_x != x || d->offset_y != y) layer_translate(layer, x - d->offset_x, y - d->offset_y);
  }

  for (GList* l = image->guides; l; l = l->next) {
    KespGuide* guide = static_cast<KespGuide*>(l->data);
    // Deleted guides stay deleted; placed ones move with an undo record, so
    // the one Undo of the scale brings them back.
    if (guide->position < 0) continue;
    // A horizontal guide is a height on the canvas and scales with the height; a vertical one
    // scales with the width. The record comes before the new position so that it can keep the old
    // one. g_error ends the program.
    switch (guide->orientation) {
      case HORIZONTAL:
        undo_push_guide(image, guide);
        guide->position = scale_position(guide->position, new_height, old_height);
        break;
      case VERTICAL:
        undo_push_guide(image, guide);
        guide->position = scale_position(guide->position, new_width, old_width);
        break;
      default:
        g_error("Unknown guide orientation II.\n");
    }
  }

  kesp_image_projection_realloc(image);
  if (floating) floating_sel_rigor(floating, TRUE);
  gtk_signal_emit_by_name(GTK_OBJECT(image), "resize");
}

// A request with another size or depth destroys the current shadow, so a pointer obtained earlier
// must not be used after it.
TileManager* kesp_image_shadow(KespImage* image, int width, int height, int bytes) {
  kesp_return_val_if_fail(image != NULL, nullptr);
  if (image->shadow && tile_manager_width(image->shadow) == width &&
      tile_manager_height(image->shadow) == height && tile_manager_bpp(image->shadow) == bytes)
    return image->shadow;
  return kesp_image_allocate_shadow(image, width, height, bytes);
}

void kesp_image_free_shadow(KespImage* image) {
  kesp_return_if_fail(image != NULL);
  if (image->shadow) tile_manager_destroy(image->shadow);
  // Cleared so that the next request does not examine a destroyed manager.
  image->shadow = nullptr;
}

TileManager* kesp_image_allocate_shadow(KespImage* image, int width, int height, int bytes) {
  kesp_return_val_if_fail(image != NULL, nullptr);
  kesp_image_free_shadow(image);
  image->shadow = tile_manager_new(width, height, bytes);
  return image->shadow;
}
