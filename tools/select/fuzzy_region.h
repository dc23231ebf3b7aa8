// The region of similar colour connected to a pixel, without a display:
// the region search (pixel_difference, fuzzy_select_find_region) and the
// combining step (fuzzy_select). The bucket fill, the fuzzy-select
// procedure and the Fuzzy Select tool call them.
#pragma once

#include <glib.h>

struct KespImage;
struct KespDrawable;
struct KespChannel;

// Similarity 0..255 of candidate to seed, both pixels of `bytes` bytes
// (alpha last when has_alpha). A candidate of alpha 0 scores 0. d is the
// largest difference over every byte, alpha included: without antialias
// 255 up to threshold, else 0; with antialias 255 up to threshold, falling
// linearly to 0 at 1.5 × threshold. threshold must be at least 1.
int pixel_difference(const guchar* seed, const guchar* candidate, gboolean antialias,
                     int threshold, int bytes, gboolean has_alpha);

// A new mask channel (the caller owns it: channel_delete) of the size of the
// drawable, or of the image with sample_merged, holding the similarity of
// every pixel 4-connected to (x, y) through pixels of non-zero similarity
// to the pixel at (x, y), 0 elsewhere. (x, y) is in the drawable's own
// coordinates, or the image's with sample_merged (the image's composite is
// then the source). A threshold of 0 counts as 1. A seed outside the source
// gives an empty mask, and so does no drawable without sample_merged (then
// of the image's size). Pixels are read through locked tiles, one at a
// time; the search keeps its own stack and so works for regions of any
// shape.
KespChannel* fuzzy_select_find_region(KespImage* image, KespDrawable* drawable, gboolean antialias,
                                      int threshold, int x, int y, gboolean sample_merged);

// The pending region: set by the tool's recalculation (or by a procedure,
// which saves and restores the tool's), consumed by fuzzy_select. Owns one
// reference, or none.
extern KespChannel* fuzzy_mask;

// Combines fuzzy_mask into the image's selection at the drawable's offsets
// ((0, 0) for none) with op (REPLACE clears first; the others push the
// selection's undo step), feathered by feather_radius when asked, then
// deletes fuzzy_mask and sets it to none. Without a pending region only the
// clearing or undo step happens.
void fuzzy_select(KespImage* image, KespDrawable* drawable, int op, gboolean feather,
                  double feather_radius);
