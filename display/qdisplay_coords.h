// Conversions between image coordinates and the screen coordinates of a
// display's canvas. The zoom factors are worked out afresh at every call
// from the scale, dot_for_dot and the image's and monitor's resolutions, so
// a change of any of them holds at the next conversion.
//
// use_offsets TRUE: the image coordinates are those of the image's active
// drawable (its offsets are added before the forward conversion and taken
// off after the backward one). Integer results truncate toward zero; the
// rounding backward conversion adds one half before truncating.
#pragma once

#include <glib.h>

struct QDisplay;

// The horizontal and vertical zoom factors: dest/src, corrected by the
// monitor's over the image's resolution unless dot_for_dot.
double qdisplay_scale_x(QDisplay* display);
double qdisplay_scale_y(QDisplay* display);
// The scaled image size, trunc(width × sx) and trunc(height × sy), held
// within 0..G_MAXINT.
int qdisplay_scaled_width(QDisplay* display);
int qdisplay_scaled_height(QDisplay* display);

void qdisplay_transform_coords(QDisplay* display, int x, int y, int* nx, int* ny,
                               gboolean use_offsets);
void qdisplay_untransform_coords(QDisplay* display, int x, int y, int* nx, int* ny,
                                 gboolean round, gboolean use_offsets);
void qdisplay_transform_coords_f(QDisplay* display, double x, double y, double* nx, double* ny,
                                 gboolean use_offsets);
void qdisplay_untransform_coords_f(QDisplay* display, double x, double y, double* nx, double* ny,
                                   gboolean use_offsets);

// The selection mask's value (0..255) under a screen point.
int qdisplay_mask_value(QDisplay* display, int x, int y);
// The screen rectangle of the selection and the floating selection, held to
// the canvas; FALSE when there is no selection.
gboolean qdisplay_selection_screen_bounds(QDisplay* display, int* x1, int* y1, int* x2, int* y2);
