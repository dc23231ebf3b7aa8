// The arithmetic of the scale, shear and perspective tools: how one motion
// step changes a tool's parameters and which matrix the parameters give.
// Pure functions of the box, the parameters and the dragged handle, for the
// tools and the transform procedures. Needs no display.
//
// The box is [x1, x2) × [y1, y2) in image pixels; handles are numbered as
// the transform core numbers its corners: 1 = (x1, y1), 2 = (x2, y1),
// 3 = (x1, y2), 4 = (x2, y2); any other number is no handle.
#pragma once

#include <glib.h>

#include "tools/transform/matrix.h"

struct TransformBox {
  int x1, y1, x2, y2;
};

// ---- Scale: trans_info holds the new box X1, Y1, X2, Y2 ----
enum { SCALE_X1 = 0, SCALE_Y1 = 1, SCALE_X2 = 2, SCALE_Y2 = 3 };

// The dragged corner moves by (dx, dy), the opposite one stays. state is
// the modifier mask (Control 4 alone: width only; Alt 8 alone: height only;
// both: the box's aspect kept). The moving edge stops one pixel short of
// the fixed one.
void scale_tool_motion(double info[4], const TransformBox& box, int handle, int dx, int dy,
                       unsigned int state);
// The matrix that scales the box onto the new one about the fixed corner of
// the handle (corner 1 for no handle, as typed sizes are).
void scale_tool_matrix(const double info[4], const TransformBox& box, int handle, Matrix3 m);
// New size over the box's, per direction; 0 where the box has no extent.
void scale_tool_ratios(const double info[4], const TransformBox& box, double* rx, double* ry);

// ---- Shear: HORZ_OR_VERT (0 horizontal, 1 vertical), XSHEAR, YSHEAR ----
enum { SHEAR_HORZ_OR_VERT = 0, SHEAR_XSHEAR = 1, SHEAR_YSHEAR = 2 };

// One motion from (lastx, lasty) to (*curx, *cury). While the direction is
// undecided, moves of at most 5 pixels either way are not consumed: *curx,
// *cury go back to the last position so that they add up. The first larger
// move decides the direction (and zeroes that direction's amount).
void shear_tool_motion(double info[3], gboolean* direction_undecided, int handle, int* curx,
                       int* cury, int lastx, int lasty);
// Shears about the box's centre; a side of 0 counts as 1.
void shear_tool_matrix(const double info[3], const TransformBox& box, Matrix3 m);

// ---- Perspective: the four target corners X0, Y0 … X3, Y3 ----

// The matrix mapping the unit square onto the quadrilateral (0, 0) → corner
// 1, (1, 0) → corner 2, (0, 1) → corner 3, (1, 1) → corner 4. FALSE for a
// degenerate quadrilateral (no mapping exists): m then sends everything to
// corner 1, which is finite and has no inverse.
gboolean perspective_find_transform(const double corners[8], Matrix3 m);
// The box normalised to the unit square, then mapped onto the corners;
// FALSE (with the finite matrix above) when the corners are degenerate.
gboolean perspective_tool_matrix(const double corners[8], const TransformBox& box, Matrix3 m);
// The dialog's three rows, each the row's values in "%10.3g" one after the
// other, within 40 characters.
void perspective_tool_matrix_text(const Matrix3 m, char rows[3][40]);
