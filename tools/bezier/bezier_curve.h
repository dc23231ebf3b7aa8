// Bezier curves as the Bezier Select tool keeps them, without a display:
// the record and its points, editing in image coordinates, evaluation, the
// inside as a mask, the stroke's points and the point at a distance.
//
// A curve is a run of points, anchor then control(s): every third point
// from a curve's first is an anchor, a segment is anchor, control,
// control, anchor; an open curve of k anchors has 3k − 1 points, a closed
// one 3k and is a ring through `next` and `prev`. Curves after the first
// are reached through `next_curve` of the previous curve's last point.
// Walking all points: from `points`, `next_curve` when set, else `next`,
// for `num_points` steps.
//
// Ownership: a record owns its points and its mask (bezier_select_reset
// frees both); `core` belongs to whoever made the record.
#pragma once

#include <gdk/gdk.h>

struct QDisplay;
struct DrawCore;
struct KespChannel;
struct KespImage;
struct KespDrawable;

enum { BEZ_ANCHOR = 1, BEZ_CONTROL = 2, BEZ_NEW_CURVE = 3 };
enum { BEZ_STATE_EMPTY = 1, BEZ_STATE_BUILDING = 2, BEZ_STATE_EDITING = 4, BEZ_STATE_DRAGGING = 8 };
enum { BEZ_DRAW_CURVE = 1, BEZ_DRAW_CURRENT = 2, BEZ_DRAW_HANDLES = 4 };
enum {
  BEZ_MODE_EDIT_POINT = 0,
  BEZ_MODE_ADD_POINT = 1,
  BEZ_MODE_DELETE_POINT = 2,
  BEZ_MODE_NEW_POINT = 3
};
// Coordinate spaces of bezier_draw_segment.
enum { BEZ_SPACE_IMAGE = 1, BEZ_SPACE_AA = 2, BEZ_SPACE_SCREEN = 3 };

struct BezierPoint {
  int type;  // BEZ_ANCHOR or BEZ_CONTROL
  double x, y;  // image coordinates
  int sx, sy;   // screen, recomputed before every drawing
  BezierPoint* next;
  BezierPoint* prev;
  BezierPoint* next_curve;  // only on a curve's last point
  int pointflags;  // 1: draw this anchor's filled handle at the next drawing
};

struct BezierSelect {
  int state;
  int draw;
  gboolean closed;  // the last curve is closed
  DrawCore* core;   // the record maker's; never freed here
  BezierPoint* points;
  BezierPoint* cur_anchor;
  BezierPoint* cur_control;
  BezierPoint* last_point;
  int num_points;
  KespChannel* mask;  // the inside of the closed curves, or none
  void* scanlines;    // working storage of a conversion
};

// --- The record ---

// Frees every point and the mask; the record becomes empty (state EMPTY,
// draw CURVE|HANDLES), `core` kept.
void bezier_select_reset(BezierSelect* bezier_sel);
// Appends a point. BEZ_NEW_CURVE after existing points begins a further
// curve (an anchor linked by next_curve); otherwise the point is linked
// after the last one and an anchor becomes cur_anchor, a control
// cur_control.
void bezier_add_point(BezierSelect* bezier_sel, int type, double x, double y);
// Links the curve ending at the record's last point into a ring.
void bezier_close_last_curve(BezierSelect* bezier_sel);
// The points of the curve from its first point: k for an open curve of k
// points, k − 1 for a closed one.
int bezier_count_points(BezierPoint* first);

// --- Editing, in image coordinates (what the tool's handlers do) ---

// The type of the first point within halfwidth of (x, y), or 0.
int bezier_point_type_at(BezierSelect* bezier_sel, int x, int y, double halfwidth);
// TRUE when (x, y) lies within halfwidth of the drawn curve.
gboolean bezier_on_curve(BezierSelect* bezier_sel, int x, int y, double halfwidth);
// A press on the points in the mode: deletes (an anchor group from a curve
// of at least 8 counted points, with shift the whole curve) or makes the
// point current. TRUE when a point was hit, a delete refused included.
gboolean bezier_check_points(BezierSelect* bezier_sel, int x, int y, double halfwidth, int mode,
                             gboolean shift);
// Inserts an anchor with two controls where (x, y) is on the curve, the
// curve keeping its shape. TRUE when one was inserted.
gboolean bezier_insert_on_curve(BezierSelect* bezier_sel, int x, int y, double halfwidth);
// One motion step of a drag to (x, y), the previous position (ox, oy):
// moves the current control (its opposite mirrored unless shift), with
// control the current anchor and both controls, with alt every curve, with
// alt and shift the current curve.
void bezier_drag_step(BezierSelect* bezier_sel, int x, int y, int ox, int oy, guint state);

// --- Evaluation ---

// Evaluates the segment starting at first (4 points along `next`) by
// forward differencing in the space and hands the distinct rounded points
// to point in batches of at most 256.
void bezier_draw_segment(BezierSelect* bezier_sel, BezierPoint* first, int subdivisions,
                         int space,
                         void (*point)(BezierSelect* bezier_sel, GdkPoint* points, int n,
                                       gpointer data),
                         gpointer data);
// Calls point(x, y, data) along every curve in image coordinates, each
// segment flattened into steps of about 1 / scale image pixels (so about a
// pixel of a drawing at that scale). end_curve(solid, data) runs after each
// curve: solid when the curve is followed by another or the path is
// closed, not for the open last curve. (The paths' previews.)
void bezier_draw_curve(BezierSelect* bezier_sel, double scale,
                       void (*point)(double x, double y, gpointer data),
                       void (*end_curve)(gboolean solid, gpointer data), gpointer data);

// --- Conversions ---

// Recomputes the mask (the image's size, even-odd inside of the closed
// curves, with antialias multiples of 255 / 9 at the edges). The record
// must be closed.
void bezier_convert(BezierSelect* bezier_sel, KespImage* image, int subdivisions,
                    gboolean antialias);
// The midpoint of the first step of the digitised curves at which the
// walked length reaches distance, and the gradient of that step (DBL_MAX
// for a vertical one); FALSE with the outputs untouched when the curves
// are shorter. open_path is ignored.
gboolean bezier_point_at_distance(BezierSelect* bezier_sel, int open_path, double distance,
                                  int* x, int* y, double* gradient);

// Combines the record's mask into the image's selection with op (replace:
// the selection is cleared first, else its undo step is pushed), feathered
// by feather_radius when asked. Nothing without a mask.
void bezier_combine_mask(BezierSelect* bezier_sel, KespImage* image, int op, gboolean replace,
                         gboolean feather, double feather_radius);
// Strokes every curve with the "kesp_paintbrush" procedure on the
// drawable, the points moved by its offsets, one run per curve; a failing
// run gives "Paintbrush operation failed." and the next curve is stroked.
// The number of runs that succeeded.
int bezier_stroke_drawable(BezierSelect* bezier_sel, KespDrawable* drawable);

// --- Walking the segments ---

// Calls segment(first point of the segment, curve_start, data) for every
// segment of every curve of at least 4 counted points, in order;
// curve_start is TRUE for a curve's first segment. segment returns FALSE to
// end the walk (the record may then have changed).
void bezier_walk_segments(BezierSelect* bezier_sel,
                          gboolean (*segment)(BezierPoint* first, gboolean curve_start,
                                              gpointer data),
                          gpointer data);
// The segment's four points from first along `next`; a missing one is the
// internal error "bad bezier segment".
void bezier_segment_points(BezierPoint* first, BezierPoint* q[4]);
// Forward differencing of the segment in the space: point(i, x, y, data)
// for step i = 0 … subdivisions, unrounded.
void bezier_evaluate(BezierPoint* first, int subdivisions, int space,
                     void (*point)(int step, double x, double y, gpointer data), gpointer data);

// The next point of the walk over all points.
BezierPoint* bezier_walk_next(BezierPoint* p);
// The point lies within halfwidth of (x, y) in both coordinates (its
// reach truncated to whole pixels).
gboolean bezier_point_near(const BezierPoint* p, int x, int y, double halfwidth);
