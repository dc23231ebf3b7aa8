/*
 * Converts points and sizes between image coordinates and canvas pixels. The forward way adds the
 * drawable's offsets, multiplies by the zoom factor, takes off the scroll position and adds the
 * margin; the backward way undoes these steps in reverse. One helper works out the factor for both
 * axes, and the integer conversions saturate where the floating-point ones return the plain
 * result. The mask lookup and the selection rectangle are built on these conversions.
 */
#include "display/qdisplay_coords.h"

#include <math.h>

#include "base/settings.h"
#include "display/qdisplay.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/kesp_image.h"
#include "model/layer.h"

namespace {

// A resolution that is not a positive finite number counts as 72 dpi.
double usable_resolution(double r) { return (r > 0.0 && isfinite(r)) ? r : 72.0; }

// At 1:1 without dot_for_dot, a 300 dpi image on a 75 dpi monitor gives 75 / 300 = 0.25. With
// dot_for_dot the two resolutions cancel out and dest / src remains.
double factor(QDisplay* d, double image_res, double monitor_res) {
  double dest = SCALEDEST(d->scale), src = SCALESRC(d->scale);
  // The low byte of a scale can be 0, which would divide by zero.
  if (src <= 0) src = 1;
  double ires = usable_resolution(image_res);
  double r = d->dot_for_dot ? ires : usable_resolution(monitor_res);
  return (dest * r) / (src * ires);
}

// Both outputs are zeroed first, so callers can add them without a test when there is no image or
// no active drawable.
void drawable_offsets(QDisplay* d, gboolean use_offsets, int* ox, int* oy) {
  *ox = *oy = 0;
  if (!use_offsets || !d->image) return;
  if (KespDrawable* drawable = kesp_image_active_drawable(d->image))
    kesp_drawable_offsets(drawable, ox, oy);
}

// trunc toward zero, saturated into the int range.
int to_int(double v) {
  // Casting a double outside the int range is undefined in C++, hence the tests before the cast.
  if (!(v > (double)G_MININT)) return G_MININT;  // also NaN
  if (v >= (double)G_MAXINT) return G_MAXINT;
  return (int)v;
}

// Rounds down and can reach 0: 101 pixels at 0.5 give 50, and 3 pixels at 0.25 give 0. Negative
// and NaN products also give 0.
int scaled(int size, double f) {
  double v = trunc(size * f);
  if (!(v > 0)) return 0;
  return v >= (double)G_MAXINT ? G_MAXINT : (int)v;
}

}  // namespace

double qdisplay_scale_x(QDisplay* d) {
  return factor(d, d->image ? d->image->xresolution : 72.0, monitor_xres);
}
double qdisplay_scale_y(QDisplay* d) {
  return factor(d, d->image ? d->image->yresolution : 72.0, monitor_yres);
}

int qdisplay_scaled_width(QDisplay* d) {
  return d->image ? scaled(d->image->width, qdisplay_scale_x(d)) : 0;
}
int qdisplay_scaled_height(QDisplay* d) {
  return d->image ? scaled(d->image->height, qdisplay_scale_y(d)) : 0;
}

void qdisplay_transform_coords(QDisplay* d, int x, int y, int* nx, int* ny, gboolean use_offsets) {
  int ox, oy;
  drawable_offsets(d, use_offsets, &ox, &oy);
  // The margin is added after truncation: x = -1 at zoom 0.5 with a margin of 10 gives trunc(-0.5)
  // + 10 = 10, where truncating the sum 9.5 would give 9.
  double sx = qdisplay_scale_x(d), sy = qdisplay_scale_y(d);
  *nx = to_int(trunc(((double)x + ox) * sx - d->offset_x) + d->disp_xoffset);
  *ny = to_int(trunc(((double)y + oy) * sy - d->offset_y) + d->disp_yoffset);
}

void qdisplay_untransform_coords(QDisplay* d, int x, int y, int* nx, int* ny, gboolean round,
                                 gboolean use_offsets) {
  int ox, oy;
  drawable_offsets(d, use_offsets, &ox, &oy);
  double sx = qdisplay_scale_x(d), sy = qdisplay_scale_y(d);
  // At zoom 2 with no offsets, screen x 13 is image x 6.5, which gives 6 without rounding and 7
  // with it.
  double half = round ? 0.5 : 0.0;
  double xp = (double)x - d->disp_xoffset, yp = (double)y - d->disp_yoffset;
  *nx = to_int(trunc((xp + d->offset_x) / sx - ox + half));
  *ny = to_int(trunc((yp + d->offset_y) / sy - oy + half));
}

void qdisplay_transform_coords_f(QDisplay* d, double x, double y, double* nx, double* ny,
                                 gboolean use_offsets) {
  int ox, oy;
  drawable_offsets(d, use_offsets, &ox, &oy);
  *nx = (x + ox) * qdisplay_scale_x(d) - d->offset_x + d->disp_xoffset;
  *ny = (y + oy) * qdisplay_scale_y(d) - d->offset_y + d->disp_yoffset;
}

void qdisplay_untransform_coords_f(QDisplay* d, double x, double y, double* nx, double* ny,
                                   gboolean use_offsets) {
  int ox, oy;
  drawable_offsets(d, use_offsets, &ox, &oy);
  *nx = ((x - d->disp_xoffset) + d->offset_x) / qdisplay_scale_x(d) - ox;
  *ny = ((y - d->disp_yoffset) + d->offset_y) / qdisplay_scale_y(d) - oy;
}

int qdisplay_mask_value(QDisplay* d, int x, int y) {
  int ix, iy;
  // Without drawable offsets, since the mask is looked up in image coordinates.
  qdisplay_untransform_coords(d, x, y, &ix, &iy, FALSE, FALSE);
  return qimage_mask_value(d->image, ix, iy);
}

// The outputs are written only when TRUE is returned. A selection wholly outside the canvas still
// gives TRUE with an empty rectangle, such as x1 = x2 = 0 when it lies to the left.
gboolean qdisplay_selection_screen_bounds(QDisplay* d, int* x1, int* y1, int* x2, int* y2) {
  KespImage* image = d->image;
  if (!image) return FALSE;
  int mx1, my1, mx2, my2;
  gboolean have_mask = channel_bounds(kesp_image_get_mask(image), &mx1, &my1, &mx2, &my2);
  if (KespLayer* fs = kesp_image_floating_sel(image)) {
    KespDrawable* f = KESP_DRAWABLE(fs);
    int fx1 = f->offset_x, fy1 = f->offset_y, fx2 = fx1 + f->width, fy2 = fy1 + f->height;
    if (!have_mask) {
      mx1 = fx1, my1 = fy1, mx2 = fx2, my2 = fy2;
    } else {
      // Both present: the smallest rectangle around the two, so 10..50 and 40..90 become 10..90.
      mx1 = MIN(mx1, fx1), my1 = MIN(my1, fy1), mx2 = MAX(mx2, fx2), my2 = MAX(my2, fy2);
    }
  } else if (!have_mask) {
    return FALSE;
  }
  qdisplay_transform_coords(d, mx1, my1, x1, y1, FALSE);
  qdisplay_transform_coords(d, mx2, my2, x2, y2, FALSE);
  *x1 = CLAMP(*x1, 0, d->disp_width);
  *y1 = CLAMP(*y1, 0, d->disp_height);
  *x2 = CLAMP(*x2, 0, d->disp_width);
  *y2 = CLAMP(*y2, 0, d->disp_height);
  return TRUE;
}
