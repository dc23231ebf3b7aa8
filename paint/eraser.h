// The eraser (tool row ERASER): paints the background colour in the "Erase"
// layer mode, so brushed pixels of a drawable with alpha lose opacity.
// Options: the paint options' opacity (no mode menu), "Hard edge" and
// "Incremental"; made at the first tools_new_eraser and kept.
#pragma once

#include <gtk/gtk.h>

#include "tools/tool_options.h"

struct Tool;
struct PaintCore;
struct KespDrawable;

struct EraserOptions {
  PaintOptions paint_options;
  gboolean hard, hard_d;
  GtkWidget* hard_w;
  gboolean incremental, incremental_d;
  GtkWidget* incremental_w;
};

Tool* tools_new_eraser();
void tools_free_eraser(Tool* tool);
void eraser_options_reset();
// The record, or null before the first tools_new_eraser.
EraserOptions* eraser_options();

// One dab at the core's current point; its brush opacity follows the pen
// pressure (0.5 gives the global opacity, 1.0 twice that, at most 255).
void eraser_motion(PaintCore* paint_core, KespDrawable* drawable, gboolean hard,
                   gboolean incremental);
// Erases the point list (n points x, y, ...) without interaction; hardness
// non-zero: hard edge; method 0 CONTINUOUS, 1 INCREMENTAL. FALSE when the
// stroke cannot start.
gboolean eraser_stroke(KespDrawable* drawable, int num_points, const double* points,
                       int hardness, int method);
