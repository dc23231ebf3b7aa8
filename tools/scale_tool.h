// The scale tool (row SCALE): resizes the selection, or the whole layer, by
// dragging a corner of its frame while the opposite corner stays (Control:
// the width only, Alt: the height only, both: the aspect kept), or by
// typing the size into the "Scaling Information" dialog; a Shift release or
// the dialog's "Scale" commits. Built on the transform core; the arithmetic
// is in tools/transform/tool_matrices.h.
#pragma once

#include <gtk/gtk.h>

#include "pixel/tile_manager.h"
#include "tools/transform/matrix.h"

struct Tool;
struct QDisplay;
struct KespImage;
struct KespDrawable;

Tool* scale_tool_new();
void scale_tool_free(Tool* tool);

// The scaling through the matrix (the parameters, the new box, are for
// information only), with a "Scaling..." progress on the display when one
// is given. New tiles owned by the caller, or none after a message.
TileManager* scale_tool_transform(KespImage* image, KespDrawable* drawable, QDisplay* display,
                                  const double* trans_info, TileManager* tiles,
                                  gboolean interpolation, const Matrix3 matrix);

// The dialog's size entry ("Current Width:" and "Height:"), and the texts
// of the starting size and the ratios, for the callers that look at them.
GtkWidget* scale_tool_size_entry();
const char* scale_tool_text(int which);  // 0, 1 the starting size; 2, 3 the ratios
