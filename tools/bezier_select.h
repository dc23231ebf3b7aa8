// The Bezier Select tool and its curve record: closed cubic curves built by
// clicking anchors and dragging controls, edited on a display, their inside
// made a selection, stroked with the paintbrush or measured along.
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
// frees both); `core` belongs to whoever made the record. The tool keeps
// one record of its own (bezier_select_tool_curve); the paths make and
// free others. Every change of the tool's curve is handed to the paths
// through the tools' paths port (tools/tools_ports.h).
#pragma once

#include <gdk/gdk.h>

struct QDisplay;
struct DrawCore;
struct KespChannel;
struct KespImage;
struct Tool;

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
// point current. TRUE when a point was hit.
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
// Combines the record's mask into the image's selection with op (replace:
// the selection is cleared first, else its undo step is pushed), with the
// Bezier options' antialias and feather. The record keeps its mask.
void bezier_to_sel_internal(BezierSelect* bezier_sel, KespImage* image, int op,
                            gboolean replace);
// Loads a closed curve into the Bezier tool on the display and replaces the
// selection with its inside; "Curve not closed" otherwise.
void bezier_to_selection(BezierSelect* bezier_sel, QDisplay* display);
// Strokes every curve with the "kesp_paintbrush" procedure on the display's
// active drawable; a failing curve gives "Paintbrush operation failed." and
// the others are stroked. The last two arguments are ignored.
void bezier_stroke(BezierSelect* bezier_sel, QDisplay* display, int subdivisions, int open_path);
// The midpoint of the first step of the digitised curves at which the
// walked length reaches distance, and the gradient of that step (DBL_MAX
// for a vertical one); FALSE with the outputs untouched when the curves
// are shorter. open_path is ignored.
gboolean bezier_point_at_distance(BezierSelect* bezier_sel, int open_path, double distance,
                                  int* x, int* y, double* gradient);

// --- The tool ---

Tool* tools_new_bezier_select();
void tools_free_bezier_select(Tool* tool);
void bezier_select_set_mode(int mode);
int bezier_select_get_mode();
// The active tool is Bezier Select and ACTIVE.
gboolean bezier_tool_is_active();
// The tool's record (of the last press or the last tool made); none
// before the first tool.
BezierSelect* bezier_select_tool_curve();
// Draws the record's outline on the display as its draw flags say (used
// by the tool's core, and by the paths with a core of their own).
void bezier_select_draw(QDisplay* display, BezierSelect* bezier_sel);
// Puts a copy of the curve into the Bezier tool on the display (selecting
// the tool). A source breaking the anchor/control pattern is refused with
// a message: FALSE, the tool unchanged.
gboolean bezier_select_load(QDisplay* display, BezierSelect* source);
// Hands a ready-made ring of count points (the record takes them over) to
// the Bezier tool on the display as its curve, with its mask computed.
// Nothing of the caller's tool may be touched afterwards: selecting the
// Bezier tool frees the active tool.
gboolean bezier_select_from_points(QDisplay* display, BezierPoint* ring, int count,
                                   gboolean closed);
