// hox116 maths: angle conversions, the angles of a rotation matrix and
// clipping a line segment against a rectangle. A null clipping pointer is a
// programming error that ends the program.
#pragma once

#include <glib.h>

extern "C" {

double hox_deg_to_rad(double degrees);
double hox_rad_to_deg(double radians);
// a, b and c in degrees from the elements 4, 8 and 9 of the matrix.
void hox_mat_to_deg(double* matrix, double* a, double* b, double* c);
// Clips the segment to [xmin, xmax] x [ymin, ymax]; FALSE (points unchanged)
// when it lies wholly beyond one edge. A segment passing outside a corner
// comes back moved onto the boundary lines, with TRUE.
gboolean hox_clip_line(double* x1, double* y1, double* x2, double* y2, double xmin, double ymin,
                       double xmax, double ymax);

}  // extern "C"
