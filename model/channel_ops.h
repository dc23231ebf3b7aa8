// Selection mask operations: a channel treated as a mask of 0 (not selected)
// to 255 (fully selected), with its bounds and outline caches kept by these
// operations; and the image-level queries on an image's own selection mask.
//
// Coordinates are the mask's own (image coordinates for the image's mask);
// every operation clips to the mask and accepts any coordinates. None queues
// a redraw. The operations marked "with undo" push a selection-mask undo
// step (channel_push_undo) before they change anything.
//
// Bounds cache: while bounds_known, every non-zero pixel lies in
// x1 <= x < x2, y1 <= y < y2; empty means no pixel is non-zero, and then the
// bounds are 0, 0, width, height. Outline cache: boundary_known with the
// segment arrays, owned by the channel; every operation that writes pixels
// marks it unknown.
#pragma once

#include <glib.h>

#include "pixel/boundary.h"

struct KespChannel;
struct KespImage;
struct KespLayer;

enum ChannelOps { ADD = 0, SUB = 1, REPLACE = 2, INTERSECT = 3 };

// The cached outlines, computed when unknown: the inner outline of the
// selection within the clip rectangle and the outer one of what lies outside
// it. The arrays belong to the mask. Always TRUE.
gboolean channel_boundary(KespChannel* mask, BoundarySegment** segs_in,
                          BoundarySegment** segs_out, int* num_segs_in, int* num_segs_out,
                          int x1, int y1, int x2, int y2);
// 0..255; 0 outside the mask (or outside the known bounds).
int channel_value(KespChannel* mask, int x, int y);
// FALSE for an empty mask (bounds then 0, 0, width, height).
gboolean channel_bounds(KespChannel* mask, int* x1, int* y1, int* x2, int* y2);
gboolean channel_is_empty(KespChannel* mask);
// Saturating add / flooring subtract of value along row y from x.
void channel_add_segment(KespChannel* mask, int x, int y, int width, int value);
void channel_sub_segment(KespChannel* mask, int x, int y, int width, int value);
// ADD, SUB and REPLACE (INTERSECT goes through a scratch mask and
// channel_combine_mask; for REPLACE the caller clears first).
void channel_combine_rect(KespChannel* mask, int op, int x, int y, int w, int h);
void channel_combine_ellipse(KespChannel* mask, int op, int x, int y, int w, int h,
                             gboolean antialias);
// Combines other (placed at off_x, off_y) into mask; only the overlap changes.
void channel_combine_mask(KespChannel* mask, KespChannel* other, int op, int off_x, int off_y);
// Blurs the overlapping part of input in place, then (when output is another
// channel) combines it into output with op.
void channel_feather(KespChannel* input, KespChannel* output, double radius_x,
                     double radius_y, int op, int off_x, int off_y);
// Saves the bounded area as a selection-mask undo record and invalidates
// the image's selection.
void channel_push_undo(KespChannel* mask);
void channel_clear(KespChannel* mask);                          // with undo
void channel_invert(KespChannel* mask);                         // with undo
void channel_sharpen(KespChannel* mask);                        // with undo
void channel_all(KespChannel* mask);                            // with undo
void channel_border(KespChannel* mask, int radius_x, int radius_y);  // with undo
void channel_grow(KespChannel* mask, int radius_x, int radius_y);    // with undo
void channel_shrink(KespChannel* mask, int radius_x, int radius_y, gboolean edge_lock);
void channel_translate(KespChannel* mask, int dx, int dy);      // with undo
// The layer's alpha (or its mask) placed at the layer's offsets; the caller
// makes sure the layer has one. With undo.
void channel_layer_alpha(KespChannel* mask, KespLayer* layer);
void channel_layer_mask(KespChannel* mask, KespLayer* layer);
// A copy of channel's pixels (of the mask's size). With undo.
void channel_load(KespChannel* mask, KespChannel* channel);
// After a pixel write that the caches cannot follow: both caches unknown,
// and for an image's own mask the image's selection invalidated too.
void channel_pixels_changed(KespChannel* channel);

// ---- The image's own selection mask ----

// TRUE while a selection stroke runs: every selection then counts as empty.
extern gboolean qimage_mask_stroking;
gboolean qimage_mask_bounds(KespImage* image, int* x1, int* y1, int* x2, int* y2);
gboolean qimage_mask_is_empty(KespImage* image);
int qimage_mask_value(KespImage* image, int x, int y);
// After any selection change: the displays' outlines, the outline cache and
// a floating selection (which the selection clips) are redrawn.
void qimage_mask_invalidate(KespImage* image);
