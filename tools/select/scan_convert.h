// A polygon turned into a selection, without a display: scan_convert and
// free_select (the free-select procedure calls free_select with a polygon,
// the Free Select tool with the outline it recorded).
#pragma once

#include <glib.h>

#include <vector>

struct KespImage;
struct KespChannel;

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

// The fill both polygon converters share: each row's crossings put in
// ascending order (once per row, here) and taken in pairs, each held to
// 0 … width × factor, runs of 255 written into mask (width × height), or
// with antialias (rows and crossings three times as many) each pixel's
// 3 × 3 average. A last crossing without a partner is dropped, with the
// free-select message when report_odd. The rows are emptied.
void scan_convert_fill(KespChannel* mask, std::vector<std::vector<int>>& rows, int width,
                       int height, gboolean antialias, gboolean report_odd);

// Adds the crossings of the polyline edge (x1, y1)–(x2, y2) with the rows
// (one list per raster row, appended to in the order the edges come; whoever
// reads a row sorts it first, as scan_convert_fill does): a horizontal edge
// adds none; the edge is clipped to rows 0 … rows.size() − 1 in single
// precision; Bresenham-like stepping, one crossing per row.
void scan_convert_add_edge(std::vector<std::vector<int>>& rows, int x1, int y1, int x2, int y2);
