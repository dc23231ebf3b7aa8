// The perspective tool (row PERSPECTIVE): each corner of the frame is
// dragged on its own and the selection, or the whole layer, is mapped onto
// the quadrilateral by a projective transform; "Perspective Transform
// Information" shows the matrix. A degenerate quadrilateral keeps a finite
// matrix without inverse, so its commit is refused with a message. Built on
// the transform core; the arithmetic (perspective_find_transform) is in
// tools/transform/tool_matrices.h.
#pragma once

#include <gtk/gtk.h>

#include "pixel/tile_manager.h"
#include "tools/transform/matrix.h"

struct Tool;
struct QDisplay;
struct KespImage;
struct KespDrawable;

Tool* perspective_tool_new();
void perspective_tool_free(Tool* tool);

// The mapping through the matrix, with a "Perspective..." progress on the
// display when one is given. New tiles owned by the caller, or none after a
// message.
TileManager* perspective_tool_transform(KespImage* image, KespDrawable* drawable,
                                        QDisplay* display, TileManager* tiles,
                                        gboolean interpolation, const Matrix3 matrix);
// The dialog's matrix row r (0..2) as shown.
const char* perspective_tool_row_text(int r);
