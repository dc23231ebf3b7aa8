// Walking the segments of a Bezier record and evaluating them, shared by
// the tool (tools/bezier_select.cpp) and the conversions
// (tools/bezier_convert.cpp). Internal to the tools.
#pragma once

#include "tools/bezier_select.h"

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

struct SelectionOptions;
// The tool's options page, none before the first tool was made.
const SelectionOptions* bezier_select_options();
