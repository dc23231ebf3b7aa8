// Canvas size and scaling of a whole image, and its shadow buffer.
//
// Resizing and scaling are one undo step each: they open an image-mod undo
// group that the image's "resize" handler closes (connected by qimage_new).
// The shadow is a scratch tile manager owned by the image, into which
// filters write before the result is merged into a drawable.
#pragma once

#include "pixel/tile_manager.h"

struct KespImage;

// New canvas (width, height > 0, else the program ends); the old content moves
// by (offset_x, offset_y). Layers keep their size; guides stay.
void kesp_image_resize(KespImage* image, int new_width, int new_height, int offset_x,
                       int offset_y);
// Resamples layers, masks, channels and the selection, scales the placed
// guides (with undo records) and the layer offsets by the image's ratio.
void kesp_image_scale(KespImage* image, int new_width, int new_height);

// The shadow of exactly that size and depth, made (not cleared) when the
// current one differs; owned by the image.
TileManager* kesp_image_shadow(KespImage* image, int width, int height, int bytes);
void kesp_image_free_shadow(KespImage* image);
// A new shadow whatever the current one is.
TileManager* kesp_image_allocate_shadow(KespImage* image, int width, int height, int bytes);
