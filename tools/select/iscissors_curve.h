// The scissors' curve, without a display: a closed hand-drawn outline
// (drawable coordinates) resampled into curve points, each pushed along
// its normal onto the nearest strong edge of the edge map, the closed
// Catmull-Rom spline through them turned into a mask or into the points of
// a closed Bezier curve.
//
// The scissors record owns one IScissorsCurve: iscissors_curve_reset frees
// what a calculation made (kinks, points, edge buffer, mask). The edge map
// belongs to the caller and is only read and extended.
#pragma once

#include <glib.h>

struct KespImage;
struct KespDrawable;
struct KespChannel;
struct TempBuf;
struct GradientMap;

struct IScissorsKink {
  int x, y;  // drawable coordinates
  gboolean is_kink;
  double normal[2];
  double kinkiness;  // 0 on a straight line … 1 at a reversal
};

struct IScissorsPoint {
  int x, y;  // resampled position
  int dir;   // −1, 0 or +1: the side the edge was found on; 0 for none
  gboolean kink;
  gboolean stop;  // the point no longer moves
  double position[2];
  double normal[2];
};

struct IScissorsParams {
  double resolution;  // outline pixels per curve point, 1 … 200
  double threshold;   // edge strengths not above it count as none
  double elasticity;  // 0 … 1: how far points may stray from their neighbours
};

struct IScissorsCurve {
  int num_kinks;
  IScissorsKink* kinks;
  int num_pts;
  int max_pts;
  IScissorsPoint* points;
  TempBuf* edge_buf;  // the edge map around the points, drawable coordinates
  KespChannel* mask;  // the spline's inside, image-sized (one reference)
  int passes;         // relaxation passes of the last calculation
};

// Frees the kinks, points, edge buffer and mask; every count 0.
void iscissors_curve_reset(IScissorsCurve* curve);

// From an outline of n points (drawable coordinates, the closing point not
// repeated) to the curve and its mask (no antialias). FALSE, with the curve
// empty, when fewer than 3 distinct whole-pixel points remain: such an
// outline has no inside to snap.
gboolean iscissors_curve_calculate(IScissorsCurve* curve, GradientMap* map, KespImage* image,
                                   KespDrawable* drawable, const double* outline, int n,
                                   const IScissorsParams& params);

// Step 5 of a calculation, on resampled points (x, y, normal) with the edge
// buffer made: looks along each normal, up to 23 pixels to either side, for
// the strongest edge value (reading the + side on the side s, +1 for normals
// strictly between -3π/4 and π/4, else -1, and the - side on -s). When it
// is above 4 the normal points towards it and dir is the side it was read
// on; otherwise the normal is (0, 0) and dir 0.
void iscissors_curve_orient(IScissorsCurve* curve, double threshold);

// Steps 6 to 8 of a calculation on points already oriented (dir, normal)
// with the edge buffer made: each point starts at (x, y) and moves one unit
// along its normal per pass until it meets an edge, leaves the buffer or
// may not stray further from its neighbours; a point that found no edge
// between two stopped neighbours goes to their midpoint. Sets passes.
void iscissors_curve_relax(IScissorsCurve* curve, const IScissorsParams& params);

// The interpolated edge value at (x, y) (drawable coordinates) sampled on
// side s; 255 outside the edge buffer. Values not above the threshold
// count as 0.
double iscissors_edge_value(const IScissorsCurve* curve, double threshold, double x, double y,
                            int s);

// (Re)builds the mask from the curve's points: the spline in drawable
// coordinates placed at the drawable's offsets, limited to the image; with
// antialias the edges hold 3 × 3 coverage (multiples of 255 / 9).
void iscissors_curve_make_mask(IScissorsCurve* curve, KespImage* image, KespDrawable* drawable,
                               gboolean antialias);

// The points of one Catmull-Rom segment through four positions (the curve
// runs from the second to the third), forward-differenced in 1000 steps:
// the first point truncated, each later one rounded and kept when it
// differs from the one before. Appends them to out (GdkPoint-sized pairs
// of gint).
void iscissors_spline_points(const double p[4][2], GArray* out);

// The closed Bezier curve through the spline: 3 × num_pts (x, y) pairs in
// image coordinates (drawable offsets added), anchor, control, control for
// every point; a new array (g_free), none under 4 points.
double* iscissors_curve_to_bezier(const IScissorsCurve* curve, int off_x, int off_y);
