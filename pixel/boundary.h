// Mask outlines: the unit-grid segments between "in" and "out" pixels of a
// mask, and their chaining into closed groups for stroking.
//
// A pixel is "in" when its last byte (alpha, or the only byte of a mask) is
// 128 or more. A horizontal segment (x1, y, x2, y) lies on the grid line y
// between pixel rows y - 1 and y and spans the columns x1 … x2 - 1; a
// vertical one lies on the grid line x. Coordinates are those of the mask's
// tile manager.
//
// Both functions keep working memory between calls (module state), so they
// are not re-entrant; single thread only. Results are always fresh arrays
// that the caller frees with g_free.
#pragma once

#include <glib.h>

struct PixelRegion;

struct BoundarySegment {
  int x1, y1, x2, y2;
  int open;     // horizontal: 1 on a top edge of the "in" area, 0 on a bottom edge
  int visited;  // used by sort_boundary only
};

enum BoundaryType {
  // Only the part of the mask inside the rectangle is scanned.
  BOUNDARY_INSIDE_RECT = 0,
  // The whole region is scanned, but pixels inside the rectangle count as "out".
  BOUNDARY_OUTSIDE_RECT = 1,
};

// Scans the mask behind `maskPR` (only its tile manager, x, y, w and h are
// used) and returns *num_elems newly allocated segments, or nullptr when
// there are none. The rectangle is x1 ≤ x < x2, y1 ≤ y < y2.
BoundarySegment* find_mask_boundary(PixelRegion* maskPR, int* num_elems, BoundaryType type,
                                    int x1, int y1, int x2, int y2);

// Chains the segments into closed groups, each ended by a terminator segment
// (-1, -1, -1, -1, open 0). A group that does not close shows the message
// "sort_boundary(): Unconnected boundary group!" and is still emitted. The
// result holds every input segment (some reversed) plus one terminator per
// group; *num_groups receives the group count. Returns nullptr (and 0
// groups) when num_segs is 0. The input's visited flags are used and left set.
BoundarySegment* sort_boundary(BoundarySegment* segs, int num_segs, int* num_groups);
