// Angles and line clipping.
#include "libs/hox/hoxmath.h"

#include <math.h>

#include <utility>

#include "libs/hox/hox_check.h"

namespace {

// The angle functions scale by a full turn or take arcsines. Clipping works on the caller's end
// points in place: it rejects segments beyond one edge, orders the points by x, then moves them
// onto the x bounds and after that the y bounds.
constexpr const char* kModule = "hoxmath";

}  // namespace

extern "C" {

double hox_deg_to_rad(double degrees) { return degrees / 360.0 * (2 * G_PI); }

double hox_rad_to_deg(double radians) { return radians / (2 * G_PI) * 360.0; }

void hox_mat_to_deg(double* matrix, double* a, double* b, double* c) {
  *a = asin(matrix[4]) * 180 / G_PI;
  *b = asin(matrix[8]) * 180 / G_PI;
  *c = asin(matrix[9]) * 180 / G_PI;
}

gboolean hox_clip_line(double* x1, double* y1, double* x2, double* y2, double xmin, double ymin,
                       double xmax, double ymax) {
  HOX_CHECK(kModule, x1!=NULL);
  HOX_CHECK(kModule, y1!=NULL);
  HOX_CHECK(kModule, x2!=NULL);
  HOX_CHECK(kModule, y2!=NULL);
  if ((*x1 < xmin && *x2 < xmin) || (*x1 > xmax && *x2 > xmax) || (*y1 < ymin && *y2 < ymin) ||
      (*y1 > ymax && *y2 > ymax))
    return FALSE;
  // Afterwards only the first point can lie left of xmin and only the second right of xmax. The
  // caller gets the points back in this order.
  if (*x2 < *x1) {
    std::swap(*x1, *x2);
    std::swap(*y1, *y2);
  }
  // Moves one end point onto a boundary along the line through both.
  auto at_x = [&](double* x, double* y, double bound) {
    *y = *y1 + (*y2 - *y1) * (bound - *x1) / (*x2 - *x1);
    *x = bound;
  };
  // x is computed before y is overwritten, since the slope needs the old y.
  auto at_y = [&](double* x, double* y, double bound) {
    *x = *x1 + (*x2 - *x1) * (bound - *y1) / (*y2 - *y1);
    *y = bound;
  };
  if (*x1 < xmin) at_x(x1, y1, xmin);
  if (*x2 > xmax) at_x(x2, y2, xmax);
  if (*y1 < ymin) at_y(x1, y1, ymin);
  if (*y2 < ymin) at_y(x2, y2, ymin);
  if (*y1 > ymax) at_y(x1, y1, ymax);
  if (*y2 > ymax) at_y(x2, y2, ymax);
  return TRUE;
}

}  // extern "C"
