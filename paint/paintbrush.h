// The paintbrush (tool row PAINTBRUSH): soft, pressure-scaled strokes in the
// foreground colour, optionally fading out along the stroke and optionally
// coloured by the current gradient (which forces incremental mode).
//
// The options record is made at the first tools_new_paintbrush and kept to
// the end of the program; paintbrush_stroke needs none.
#pragma once

#include <gtk/gtk.h>

#include "tools/tool_options.h"

struct Tool;
struct PaintCore;
struct KespDrawable;

struct PaintbrushOptions {
  PaintOptions paint_options;
  double fade_out, fade_out_d;
  GtkObject* fade_out_w;
  gboolean use_gradient, use_gradient_d;
  GtkWidget* use_gradient_w;
  double gradient_length, gradient_length_d;
  GtkObject* gradient_length_w;
  int gradient_type, gradient_type_d;
  GtkWidget* gradient_type_w[4];
  gboolean incremental, incremental_d;
  GtkWidget* incremental_w;
};

Tool* tools_new_paintbrush();
void tools_free_paintbrush(Tool* tool);
void paintbrush_options_reset();
// The record, or null before the first tools_new_paintbrush.
PaintbrushOptions* paintbrush_options();

// One dab at the core's current point. gradient_length 0: no gradient; a
// gradient dab is painted incrementally whatever incremental says.
void paintbrush_motion(PaintCore* paint_core, KespDrawable* drawable, double fade_out,
                       double gradient_length, gboolean incremental, int gradient_type);
// Paints the point list (n points x, y, ...) without interaction; method 0
// CONTINUOUS, 1 INCREMENTAL; gradient length 0 means none, otherwise the
// gradient loops as a triangle. FALSE when the stroke cannot start.
gboolean paintbrush_stroke(KespDrawable* drawable, int num_points, const double* points,
                           double fade_out, int method, double gradient_length);

// The "Gradient" check button's handler: stores the state; turning the
// gradient on remembers "Incremental" and switches it on, turning it off
// gives it back.
void paintbrush_gradient_toggle_update(GtkWidget* toggle, gpointer data);
