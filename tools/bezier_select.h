// The Bezier selection tool's curve record, as the paths build, load and
// draw it. A curve is a run of points, anchor then control(s): every third
// point from a curve's first is an anchor; curves after the first are
// reached through `next_curve` of the previous curve's last point; a closed
// curve is a ring through `next` and `prev`.
//
// STAND-IN: the tool itself (pressing, dragging, editing on a display) is
// not built yet; these are the record and the operations the paths use,
// small forms of the real ones.
#pragma once

#include <glib.h>

struct QDisplay;
struct DrawCore;
struct KespChannel;

enum { BEZ_ANCHOR = 1, BEZ_CONTROL = 2, BEZ_NEW_CURVE = 3 };
enum { BEZ_STATE_EMPTY = 1, BEZ_STATE_BUILDING = 2, BEZ_STATE_EDITING = 4, BEZ_STATE_DRAGGING = 8 };
enum { BEZ_DRAW_CURVE = 1, BEZ_DRAW_CURRENT = 2, BEZ_DRAW_HANDLES = 4 };
enum {
  BEZ_MODE_EDIT_POINT = 0,
  BEZ_MODE_ADD_POINT = 1,
  BEZ_MODE_DELETE_POINT = 2,
  BEZ_MODE_NEW_POINT = 3
};

struct BezierPoint {
  int type;  // BEZ_ANCHOR or BEZ_CONTROL
  double x, y;
  int sx, sy;
  BezierPoint* next;
  BezierPoint* prev;
  BezierPoint* next_curve;  // only on a curve's last point
  int pointflags;
};

struct BezierSelect {
  int state;
  int draw;
  gboolean closed;
  DrawCore* core;  // the caller's; never freed here
  BezierPoint* points;
  BezierPoint* cur_anchor;
  BezierPoint* cur_control;
  BezierPoint* last_point;
  int num_points;
  KespChannel* mask;
  void* scanlines;
};

// Frees every point and the mask; the record becomes empty.
void bezier_select_reset(BezierSelect* bezier_sel);
// Appends a point. BEZ_NEW_CURVE after existing points begins a further
// curve (an anchor linked by next_curve); otherwise the point is linked
// after the last one and an anchor becomes cur_anchor, a control
// cur_control.
void bezier_add_point(BezierSelect* bezier_sel, int type, double x, double y);
// Links the curve ending at the record's last point into a ring.
void bezier_close_last_curve(BezierSelect* bezier_sel);

void bezier_select_set_mode(int mode);
int bezier_select_get_mode();

// Puts a copy of the curve into the Bezier tool on the display.
// STAND-IN: the copy is kept as the tool's curve; nothing is drawn.
void bezier_select_load(QDisplay* display, BezierSelect* source);
// The tool's curve, as last loaded; none before the first load.
BezierSelect* bezier_select_tool_curve();

// Replaces the selection with the inside of a closed curve ("Curve not
// closed" otherwise). STAND-IN: the curve is flattened into a polygon.
void bezier_to_selection(BezierSelect* bezier_sel, QDisplay* display);
// Strokes the curves with the paintbrush. STAND-IN: strokes nothing.
void bezier_stroke(BezierSelect* bezier_sel, QDisplay* display, int subdivisions, int open_path);
// The point at that distance along the digitised curve from its first
// point and the curve's gradient there; FALSE when the curve is shorter.
// STAND-IN: no curve is measured yet; always FALSE, outputs untouched.
gboolean bezier_distance_along(BezierSelect* bezier_sel, int open_path, double distance, int* x,
                               int* y, double* gradient);

// Calls point(x, y, data) along every curve in image coordinates, each
// segment flattened into steps of about 1 / scale image pixels (so about a
// pixel of a drawing at that scale). end_curve(solid, data) runs after each
// curve: solid when the curve is followed by another or the path is
// closed, not for the open last curve.
void bezier_draw_curve(BezierSelect* bezier_sel, double scale,
                       void (*point)(double x, double y, gpointer data),
                       void (*end_curve)(gboolean solid, gpointer data), gpointer data);
