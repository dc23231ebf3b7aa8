// What the paint tools share: the opacity and paint mode a dab uses, the
// canvas fill, and the non-interactive stroke that the stroke functions
// (pencil_stroke, paintbrush_stroke, ...) run on non_interactive_paint_core.
#pragma once

#include <glib.h>

#include "paint/paint_core.h"

struct PaintOptions;
struct KespDrawable;
struct TempBuf;

// The image opacity 0..255 (trunc(opacity × 255)) and the paint mode of a
// dab: the global paint options' while "global-paint-options" is on, else
// the tool's own (options may be null before the tool was first made: full
// opacity, "Normal").
int paint_tool_image_opacity(const PaintOptions* options);
int paint_tool_paint_mode(const PaintOptions* options);

// Every pixel of the canvas becomes color (canvas->bytes bytes, alpha last).
void paint_tool_fill_canvas(TempBuf* canvas, const guchar* color);

// Paints the point list (x0, y0, x1, y1, ...; n points, drawable
// coordinates) with the paint function on non_interactive_paint_core, at
// pressure 0.5 and tilt 0: one point is one dab, more are interpolated; the
// stroke is one undo step (tool ID -1). FALSE when the stroke cannot start
// (no active brush, no points).
gboolean paint_core_stroke(KespDrawable* drawable, int num_points, const double* points,
                           PaintFunc paint_func);
