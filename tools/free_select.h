// Free Select: a hand-drawn outline (lasso) turned into a selection.
//
// scan_convert and free_select need no display (the free-select procedure
// calls free_select with a polygon). The tool (row FREE_SELECT) records the
// pointer while button 1 is held and combines the closed outline into the
// selection on release.
#pragma once

#include <glib.h>

struct KespImage;
struct KespChannel;
struct Tool;

// A new mask channel (the caller owns it) of width × height filling the
// polygon of num_pts (x, y) pairs by the even-odd rule, vertices truncated
// to whole pixels, parts outside the mask clipped; with antialias every
// pixel holds its 3 × 3 supersampled coverage (multiples of 255 / 9). None
// for fewer than 3 points.
KespChannel* scan_convert(KespImage* image, int num_pts, const double* points, int width,
                          int height, gboolean antialias);

// Combines the polygon (image coordinates, closed implicitly) into the
// image's selection with op: REPLACE clears first, the others push the
// selection's undo step; this happens even when the polygon is too small
// to convert. Feathered by feather_radius when asked.
void free_select(KespImage* image, int num_pts, const double* points, int op,
                 gboolean antialias, gboolean feather, double feather_radius);

Tool* tools_new_free_select();
void tools_free_free_select(Tool* tool);
