// The pencil (tool row PENCIL): hard-edged strokes in the foreground colour,
// every non-zero brush pixel at full coverage, continuous. Its options are
// the plain paint options, made at the first tools_new_pencil and kept.
#pragma once

#include <glib.h>

struct Tool;
struct PaintCore;
struct KespDrawable;

Tool* tools_new_pencil();
void tools_free_pencil(Tool* tool);
void pencil_options_reset();
// One dab at the core's current point.
void pencil_motion(PaintCore* paint_core, KespDrawable* drawable);
// Paints the point list (n points x, y, ...) without interaction; FALSE
// when the stroke cannot start.
gboolean pencil_stroke(KespDrawable* drawable, int num_points, const double* points);
