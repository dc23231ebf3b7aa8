// Fuzzy Select: the region of similar colour connected to a pixel.
//
// The region search (pixel_difference, fuzzy_select_find_region) and the
// combining step (fuzzy_select) need no display; the bucket fill and the
// fuzzy-select procedure call them directly. The tool itself (row
// FUZZY_SELECT) recomputes the region while the button is held, the drag
// changing the threshold, and combines it into the selection on release.
#pragma once

#include <glib.h>

struct KespImage;
struct KespDrawable;
struct KespChannel;
struct Tool;
struct QDisplay;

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

// The tool (row FUZZY_SELECT).
Tool* tools_new_fuzzy_select();
void tools_free_fuzzy_select(Tool* tool);
// One boundary segment on the screen, as the window system draws it.
struct FuzzySegment {
  gint16 x1, y1, x2, y2;
};
// Recomputes fuzzy_mask from the press position and the current threshold
// and returns its boundary on the screen (g_free it) with *num_segs. The
// ends are clipped in 32 bits to the 16-bit range before they narrow, so a
// deep zoom cannot wrap them.
FuzzySegment* fuzzy_select_calculate(Tool* tool, QDisplay* display, int* num_segs);
