// Cropping an image (or only its active layer) to a rectangle, or resizing
// its canvas to it, and the background scan of the automatic rectangle:
// the operation of the Crop & Resize tool and the crop procedure. Needs no
// display: redraws are the image's signals (model/kesp_image.h), window
// fitting and busy cursors go through the model's display port.
#pragma once

#include <glib.h>

#include "pixel/tile_manager.h"

struct KespImage;

// Crops to [x1, x2) × [y1, y2) in one undo step (kind 31, or 33 for the
// layer only). Layer only: the active layer (a floating selection relaxed
// meanwhile) is resized to cover exactly the rectangle, its pixels staying.
// Otherwise the canvas becomes the rectangle: channels and the selection
// follow, layers move with it and, with clip_layers, are clipped to the new
// canvas (one that would have no width or height left is removed); guides
// outside become unplaced, the others shift. FALSE, changing nothing, for a
// width or height of 0 or less.
gboolean crop_image(KespImage* image, int x1, int y1, int x2, int y2, gboolean layer_only,
                    gboolean clip_layers);
// Unplaces the guides outside the rectangle (its edges included in it) and
// shifts the others into its coordinates; guides already unplaced stay so.
void crop_adjust_guides(KespImage* image, int x1, int y1, int x2, int y2);

// The part of the pixels that differs from a background guessed from the
// four corners (alpha 0 when two corners on one side are transparent and
// the pixels have alpha, else a corner value two corners on one side
// share), as [x1, x2) × [y1, y2) of the tiles. FALSE, leaving the outputs
// alone, when no background can be guessed or everything is background.
gboolean crop_auto_shrink_bounds(TileManager* tiles, gboolean has_alpha, int* x1, int* y1,
                                 int* x2, int* y2);
