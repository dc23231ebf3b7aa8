// The selection operations of an image as menus, tools and procedures use
// them: each works on the image's selection mask, adds the image-level
// rules (the outline shown with a floating selection or an active channel,
// the state of a running selection stroke), or works between the selection
// and a drawable (extracting, floating, loading from alpha or a mask,
// saving as a channel, stroking the outline).
//
// The queries qimage_mask_bounds, _is_empty, _value and _invalidate live
// with the selection mask operations (model/channel_ops.h).
#pragma once

#include <glib.h>

#include "pixel/boundary.h"
#include "pixel/tile_manager.h"

struct KespImage;
struct KespDrawable;
struct KespLayer;
struct KespChannel;

// The outlines the displays draw (arrays owned by the mask or the floating
// layer); FALSE when there is nothing to draw.
gboolean qimage_mask_boundary(KespImage* image, BoundarySegment** segs_in,
                              BoundarySegment** segs_out, int* num_segs_in, int* num_segs_out);
void qimage_mask_translate(KespImage* image, int off_x, int off_y);

// The selected pixels of the drawable (its whole extent without a
// selection) as a new tile manager owned by the caller, whose x, y hold the
// image position of its top-left pixel; null for no drawable or (with a
// message) for an empty selected region. Format: RGB kinds 4 bytes, gray
// kinds 2, indexed kinds 4 (colours) or with keep_indexed 2 (indices).
// With cut the pixels (or, without a selection, the drawable itself) are
// removed from the image, with undo.
TileManager* qimage_mask_extract(KespImage* image, KespDrawable* drawable, gboolean cut,
                                 gboolean keep_indexed);
// Cuts the selected pixels into a new floating selection over the drawable,
// moved by (off_x, off_y); null (with a message) without a selection.
KespLayer* qimage_mask_float(KespImage* image, KespDrawable* drawable, int off_x, int off_y);

void qimage_mask_clear(KespImage* image);
void qimage_mask_undo(KespImage* image);
void qimage_mask_invert(KespImage* image);
void qimage_mask_sharpen(KespImage* image);
void qimage_mask_all(KespImage* image);
void qimage_mask_none(KespImage* image);
void qimage_mask_feather(KespImage* image, double feather_radius_x, double feather_radius_y);
void qimage_mask_border(KespImage* image, int border_radius_x, int border_radius_y);
void qimage_mask_grow(KespImage* image, int grow_pixels_x, int grow_pixels_y);
void qimage_mask_shrink(KespImage* image, int shrink_pixels_x, int shrink_pixels_y,
                        gboolean edge_lock);
// The layer's alpha (mask) becomes the selection; a message and no change
// when it has none.
void qimage_mask_layer_alpha(KespImage* image, KespLayer* layer);
void qimage_mask_layer_mask(KespImage* image, KespLayer* layer);
void qimage_mask_load(KespImage* image, KespChannel* channel);
// A hidden copy of the selection added as the active channel.
KespChannel* qimage_mask_save(KespImage* image);
// Strokes the selection outline onto the drawable with the active brush and
// the foreground colour; FALSE when there is no selection (message) or the
// paint core refuses.
[[nodiscard]] gboolean qimage_mask_stroke(KespImage* image, KespDrawable* drawable);
