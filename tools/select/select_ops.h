// Combining a rectangle or an ellipse into an image's selection mask, with
// one undo step: the work of the Rect and Ellipse Select tools, also called
// directly by the selection procedures. Needs no display.
#pragma once

#include <glib.h>

#include "model/channel_ops.h"  // ADD, SUB, REPLACE, INTERSECT

struct KespImage;

// The two tool-only operations: a press that drags the selection outline
// (EDIT_MOVE_MASK) or the selected pixels (EDIT_FLOAT_AND_MOVE).
enum { SELECTION_MOVE_MASK = 4, SELECTION_MOVE = 5 };

// op ADD, SUB, REPLACE or INTERSECT; with feather the shape's edge is
// feathered by the radius (pixels) before it is combined.
void rect_select(KespImage* image, int x, int y, int w, int h, int op, gboolean feather,
                 double feather_radius);
// The ellipse inscribed in the rectangle; antialias weights its edge pixels.
void ellipse_select(KespImage* image, int x, int y, int w, int h, int op, gboolean antialias,
                    gboolean feather, double feather_radius);
