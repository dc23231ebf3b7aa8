// The marching selection outline of a display: the inner outline of the
// selection as white and black dashes that move on a timer, the outer
// outline and the active layer's box as stippled lines. It draws straight on
// the canvas window over the rendered image; redrawing the image erases it.
//
// One record per display, made on the first canvas event (a display
// without one has not been completed yet, and its flushes wait) and freed
// with the display. The flush restarts it after redrawing, so the segments
// are computed again after each redraw. Pauses nest: a start while paused
// only records that the segments must be computed again, and the resume
// that brings the count back to 0 restarts it.
#pragma once

#include <gdk/gdk.h>

struct QDisplay;
struct KespImage;
struct BoundarySegment;

// A segment on the screen. The values are clipped to just outside the
// canvas before they are narrowed, so large zooms never wrap them.
struct OutlineSegment {
  gint16 x1, y1, x2, y2;
};

constexpr int kOutlineBuckets = 8;
// Points a bucket starts with room for and grows by.
constexpr int kOutlineBucketStep = 2048;
// Delay from a (re)start to the first drawing, in milliseconds.
constexpr int kOutlineStartDelay = 15;

enum OutlineState { OUTLINE_STOPPED = 0, OUTLINE_STARTING = 1, OUTLINE_MARCHING = 2 };

struct SelectionOutline {
  GdkWindow* win;  // none for a display drawn off screen: nothing is drawn
  QDisplay* display;
  GdkGC* gc_out;
  GdkGC* gc_layer;
  OutlineSegment* segs_in;
  OutlineSegment* segs_out;
  OutlineSegment* segs_layer;
  int num_segs_in, num_segs_out, num_segs_layer;
  int index_in, index_out, index_layer;  // phases
  int state;                             // OutlineState
  int paused;                            // pause count
  gboolean recalc;
  int speed;  // milliseconds between steps
  gboolean hidden;
  guint timer;
  gboolean cycle;  // colour cycling: drawn at each start, never marched
  GdkPoint* points_in[kOutlineBuckets];  // bucket (x - y) & 7 of each point
  int num_points_in[kOutlineBuckets];
  int max_points_in[kOutlineBuckets];
  GdkGC* gc_white;
  GdkGC* gc_black;
};

SelectionOutline* selection_outline_new(GdkWindow* window, QDisplay* display, int speed);
void selection_outline_free(SelectionOutline* outline);
void selection_outline_start(SelectionOutline* outline, gboolean recalc);
void selection_outline_pause(SelectionOutline* outline);
void selection_outline_resume(SelectionOutline* outline);
// Stops the outline and has the selection's screen bounds redrawn (the
// flush then restarts it); without a selection it restarts at once.
void selection_outline_invalidate(SelectionOutline* outline);
// Stops the outline and has the frame of the drawn layer box redrawn.
void selection_outline_layer_boundary(SelectionOutline* outline);
// Shows or hides the outline (View/Toggle Selection).
void selection_outline_toggle(SelectionOutline* outline);

// What the start step and each march step do, without their timers: for
// callers that drive the outline themselves (benchmarks, tests).
void selection_outline_start_step(SelectionOutline* outline);
void selection_outline_march_step(SelectionOutline* outline);
// Computes the segments and point buckets anew from the image.
void selection_outline_compute(SelectionOutline* outline);
// Converts boundary segments of the image to screen segments of the
// display, clipped to just outside its canvas; with keep_all FALSE the
// segments wholly outside the canvas are left out. Returns the count kept.
int selection_outline_convert(QDisplay* display, const BoundarySegment* segs, int n,
                              OutlineSegment* out, gboolean keep_all);
// Adds the points of the screen segments to the buckets (the end point of
// each segment is left to the next one).
void selection_outline_add_points(SelectionOutline* outline, const OutlineSegment* segs, int n);

// For every display of the image with an outline: 0 invalidate, 1 layer
// boundary, 2 start (recomputed), 3 pause, 4 resume; other types nothing.
void qdisplays_selection_visibility(KespImage* image, int type);
