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

struct KespChannel;
// Combines a mask (or nothing) into the image's selection at the offsets:
// REPLACE clears the selection first, the other operations push its undo
// step; with feather the mask's edge is feathered by the radius.
void select_combine_channel(KespImage* image, KespChannel* mask, int op, gboolean feather,
                            double feather_radius, int off_x, int off_y);

// The value 0..255 of a pixel whose largest difference to a colour is d:
// without antialias (or at threshold 0) 255 up to the threshold, else 0;
// with antialias 255 up to the threshold, falling linearly to 0 at
// 1.5 × threshold, computed in single precision.
inline int select_threshold_value(int d, gboolean antialias, int threshold) {
  if (!antialias || threshold <= 0) return d <= threshold ? 255 : 0;
  const float a = 1.5f - float(d) / float(threshold);
  if (a <= 0.0f) return 0;
  if (a >= 0.5f) return 255;
  return int(512.0f * a);
}
