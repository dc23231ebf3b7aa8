// Selection by colour without a display: the value of one pixel, the mask
// of a drawable or of the composite, and combining it into the selection;
// also the By Color Selection preview's size and subsampling step. The
// tool, its dialog and the by-colour procedure call them.
#pragma once

#include <glib.h>

struct KespImage;
struct KespDrawable;
struct KespChannel;

// 0..255 for a pixel of `bytes` bytes (alpha last when has_alpha) against
// colour: a transparent pixel is 0; d is the largest difference over the
// bytes before the alpha. Without antialias, or at threshold 0, 255 when d
// ≤ threshold, else 0; with antialias 255 up to the threshold, fading
// linearly to 0 at 1.5 × threshold.
int by_color_pixel_value(const guchar* colour, const guchar* pixel, gboolean antialias,
                         int threshold, int bytes, gboolean has_alpha);

// A new mask channel (the caller deletes it) of the drawable's size, or of
// the image's with sample_merged (the composite is then the source), each
// pixel's value against colour. Indexed pixels compare their colormap
// colours; colour is red, green, blue (a gray value in its first byte for
// gray sources).
KespChannel* by_color_select_mask(KespImage* image, KespDrawable* drawable, const guchar* colour,
                                  gboolean antialias, int threshold, gboolean sample_merged);

// Selection operations, as the selection tools number them.
// Combines the mask of colour into the image's selection with op (REPLACE
// clears first, the others push the selection's undo step), at (0, 0) when
// merged, else at the drawable's offsets, feathered when asked. Nothing
// without a drawable.
void by_color_select(KespImage* image, KespDrawable* drawable, const guchar* colour, int threshold,
                     int op, gboolean antialias, gboolean feather, double feather_radius,
                     gboolean sample_merged);

// The operation of a press with these modifiers: Shift adds, Control
// subtracts, both intersect, neither takes dialog_op.
int by_color_operation(guint state, int dialog_op);

// The preview of an image's mask of mw × mh: at most 256 on each side,
// keeping the proportions; *scaled when it is smaller than the mask.
void by_color_preview_size(int mw, int mh, int* width, int* height, gboolean* scaled);
// The subsampling step for a scaled preview of width × height.
int by_color_preview_step(int mw, int mh, int width, int height);
