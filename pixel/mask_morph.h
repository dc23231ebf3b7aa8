// Growing, shrinking and bordering a mask, with separate horizontal and
// vertical radii, so that the neighbourhood of a pixel is an ellipse.
//
// Each region function works in place on a windowed tile region of a
// one-byte mask: rows are read and written at the region's own x and y with
// pixel_region_get_row / pixel_region_set_row. Each row is read once and
// written once. Single thread.
#pragma once

#include <glib.h>
#include <stdint.h>

#include <vector>

struct PixelRegion;

// Every pixel becomes the maximum over its ellipse; pixels outside the region
// count as 0. Nothing happens unless rx > 0 and ry > 0.
void grow_region(PixelRegion* region, int16_t rx, int16_t ry);

// Every pixel becomes the minimum over its ellipse. Without edge lock pixels
// outside the region count as 0; with edge lock they are ignored. Nothing
// happens unless rx > 0 and ry > 0.
void shrink_region(PixelRegion* region, int16_t rx, int16_t ry, gboolean edge_lock);

// Replaces the mask by a soft border around its outline: every pixel becomes
// the largest border density towards a transition pixel within (rx, ry).
// A negative radius logs the warning "border_region: negative radius
// specified." and changes nothing; a zero radius clears the region.
void border_region(PixelRegion* region, int16_t rx, int16_t ry);

// Supporting functions, exposed for the region functions' tests.

// The first of n row pointers moves to the end; the others move down by one.
void rotate_row_pointers(guchar** rows, int n);

// h[k + rx] for k = -rx … rx: the half-height of the ellipse in column k.
std::vector<int> compute_ellipse_half_heights(int rx, int ry);

// One byte per pixel of `row` (width pixels): 255 for a transition pixel
// (in, with a neighbour among the eight that is not in), else 0. `prev` and
// `next` are the rows above and below; neighbours beyond the row ends do not
// count.
void compute_transition_row(guchar* transition, const guchar* prev, const guchar* row,
                            const guchar* next, int width);
