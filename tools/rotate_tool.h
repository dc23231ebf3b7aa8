// The rotate tool (row ROTATE): turns the selection, or the whole layer,
// about a centre. Drag a corner of the frame round the centre (Control
// snaps to 15° steps), drag the centre dot, or type angle and centre into
// the "Rotation Information" dialog; a Shift release or the dialog's
// "Rotate" commits. Built on the transform core.
#pragma once

#include <gtk/gtk.h>

#include "pixel/tile_manager.h"
#include "tools/transform/matrix.h"

struct Tool;
struct QDisplay;
struct KespImage;
struct KespDrawable;

// The tool's parameters, trans_info by index.
enum { ROTATE_ANGLE = 0, ROTATE_REAL_ANGLE = 1, ROTATE_CENTER_X = 2, ROTATE_CENTER_Y = 3 };

Tool* rotate_tool_new();
void rotate_tool_free(Tool* tool);

// The rotation through the matrix (the angle is for information only), with
// a "Rotating..." progress on the display when one is given. New tiles owned
// by the caller, or none (after a message) when the resampler refuses.
TileManager* rotate_tool_transform(KespImage* image, KespDrawable* drawable, QDisplay* display,
                                   double angle, TileManager* tiles, gboolean interpolation,
                                   const Matrix3 matrix);

// The matrix turning by angle about (cx, cy).
void rotate_tool_matrix(double angle, int cx, int cy, Matrix3 m);
// The angle Control snaps to: 15° steps, truncated toward zero.
double rotate_tool_snap(double angle);
// One motion step: the angle follows the pointer from (lastx, lasty) to
// (curx, cury) round (cx, cy), kept within [−π, π].
double rotate_tool_follow(double real_angle, int cx, int cy, int lastx, int lasty, int curx,
                          int cury);

// The dialog's centre field, for the callers that fill it in.
GtkWidget* rotate_tool_center_entry();
