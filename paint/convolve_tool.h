// The convolve tool (row CONVOLVE) and the stroke behind the procedure
// "kesp_convolve": blurs or sharpens under the brush, Control held
// switching to the other kind.
#pragma once

#include <gtk/gtk.h>

#include "paint/dab/convolve.h"
#include "tools/tool_options.h"

struct Tool;
struct QDisplay;
struct PaintCore;
struct KespDrawable;

// One record for the program, made at the tool's first creation.
struct ConvolveOptions {
  PaintOptions paint_options;
  int type, type_d;
  GtkWidget* type_w[2];
  double pressure, pressure_d;
  GtkObject* pressure_w;
};

Tool* tools_new_convolve();
void tools_free_convolve(Tool* tool);
// None until the first tools_new_convolve.
ConvolveOptions* convolve_tool_options();

void convolve_modifier_key(Tool* tool, GdkEventKey* event, QDisplay* display);
void* convolve_paint_func(PaintCore* paint_core, KespDrawable* drawable, int state);
// One dab at the paint core's current point; indexed drawables are left
// alone. pressure 0..100; opacity 0..1.
void convolve_motion(PaintCore* paint_core, KespDrawable* drawable, int type, double pressure,
                     double opacity);

// The stroke of the procedure: n >= 1 points, pen pressure 0.5 throughout.
// FALSE when the stroke cannot start.
gboolean convolve_stroke(KespDrawable* drawable, double pressure, int type, int n,
                         const double* points);
