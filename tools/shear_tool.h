// The shear tool (row SHEAR): slants the selection, or the whole layer,
// horizontally or vertically about the centre of its box. The first clear
// move of a drag (more than 5 pixels) decides the direction for the shape;
// the amount follows the pointer or is typed into "Shear Information".
// Built on the transform core; the arithmetic is in
// tools/transform/tool_matrices.h.
#pragma once

#include <gtk/gtk.h>

#include "pixel/tile_manager.h"
#include "tools/transform/matrix.h"

struct Tool;
struct QDisplay;
struct KespImage;
struct KespDrawable;

Tool* shear_tool_new();
void shear_tool_free(Tool* tool);

// The shear through the matrix, with a "Shearing..." progress on the
// display when one is given. New tiles owned by the caller, or none after
// a message.
TileManager* shear_tool_transform(KespImage* image, KespDrawable* drawable, QDisplay* display,
                                  TileManager* tiles, gboolean interpolation,
                                  const Matrix3 matrix);
// The dialog's "Shear Magnitude X:" and "Y:" spin buttons (0, 1), or none.
GtkWidget* shear_tool_spin(int which);
