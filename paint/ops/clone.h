// Clone: paints with colours taken from a source drawable at an offset, or
// from the active pattern, tiled.
//
// This header holds the canvas filling that needs no paint core: a dab's
// canvas (the brush area, alpha last) filled from the source or the
// pattern in the painted drawable's format. The tool and the stroke behind
// the procedure "kesp_clone" are in clone_tool.h.
#pragma once

#include <glib.h>

struct KespImage;
struct KespDrawable;
struct PixelRegion;
struct Pattern;
struct TempBuf;

enum CloneType { IMAGE_CLONE = 0, PATTERN_CLONE = 1 };
enum CloneAlignMode { CLONE_NON_ALIGNED = 0, CLONE_ALIGNED = 1, CLONE_REGISTERED = 2 };

// One row: source pixels (of the source drawable's type, in src_image's
// colormap) into the painted drawable's format, alpha the source's or 255.
void clone_line_image(KespImage* dest_image, KespImage* src_image, KespDrawable* drawable,
                      KespDrawable* src_drawable, const guchar* s, guchar* d, int has_alpha,
                      int src_bytes, int dest_bytes, int width);
// One row of the pattern from column x of row y (negative values wrap),
// in the painted drawable's format, alpha 255.
void clone_line_pattern(KespImage* dest_image, KespDrawable* drawable, const Pattern* pattern,
                        guchar* d, int x, int y, int dest_bytes, int width);

// The part of the source under the canvas moved by the offset, clipped to
// the source drawable: FALSE when nothing of it lies in the source.
gboolean clone_source_rect(const TempBuf* canvas, KespDrawable* src, int offset_x, int offset_y,
                           int* x1, int* y1, int* x2, int* y2);
// Clears canvas to transparent, then fills the part under the clipped
// source rectangle (x1, y1)-(x2, y2) from srcPR, a region of the source
// pixels over exactly that rectangle (the source's tiles, or a copy of
// them as they were before the stroke).
void clone_fill_from_source(KespDrawable* drawable, KespDrawable* src, PixelRegion* srcPR,
                            TempBuf* canvas, int offset_x, int offset_y, int x1, int y1);
// Fills the whole canvas from the pattern; its origin is at the canvas's
// place minus the offset.
void clone_fill_from_pattern(KespDrawable* drawable, const Pattern* pattern, TempBuf* canvas,
                             int offset_x, int offset_y);
