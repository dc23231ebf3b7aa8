// Bucket fill: fills the selection, or the region of similar colour around
// a seed pixel, with the foreground or background colour or the active
// pattern, as one undo step.
//
// bucket_fill is what the procedure "kesp_bucket_fill" runs; the tool
// (paint/bucket_fill_tool.h) reaches it only through that procedure.
#pragma once

#include <glib.h>

struct KespImage;
struct KespDrawable;
struct PixelRegion;
struct TempBuf;

enum BucketFillMode { FG_BUCKET_FILL = 0, BG_BUCKET_FILL = 1, PATTERN_BUCKET_FILL = 2 };

// Fills the drawable of image with fill mode 0..2, layer mode paint_mode,
// opacity 0..100 and the seed threshold 0..255. With a selection the whole
// selection is filled and the seed does not matter; otherwise the seed
// region grows from (x, y), in drawable coordinates, or the image's with
// sample_merged (which then compares the composite of the visible layers).
// FALSE, after the message "No available patterns for this operation.",
// when pattern mode finds no active pattern; nothing is filled then.
gboolean bucket_fill(KespImage* image, KespDrawable* drawable, int fill_mode, int paint_mode,
                     double opacity, double threshold, int sample_merged, double x, double y);

// Fills dest (a tile or buffer region) portion by portion. mask (of dest's
// size and place) or null gives the alpha byte when has_alpha; colour holds
// the colour bytes; pattern (1 or 3 bytes a pixel, in dest's format) tiles
// from drawable coordinates (0, 0), dest's top-left pixel being at (x, y).
void bucket_fill_region(int fill_mode, PixelRegion* dest, PixelRegion* mask, const guchar* color,
                        TempBuf* pattern, int x, int y, int has_alpha);
void bucket_fill_line_color(guchar* dest, const guchar* mask, const guchar* color, int has_alpha,
                            int bytes, int width);
// Row y of the pattern from column x on.
void bucket_fill_line_pattern(guchar* dest, const guchar* mask, TempBuf* pattern, int has_alpha,
                              int bytes, int x, int y, int width);
