// The clone tool (row CLONE) and the stroke behind the procedure
// "kesp_clone". Control-click picks the source drawable and point; the
// source then follows the brush at an offset fixed by the alignment mode.
#pragma once

#include <gtk/gtk.h>

#include "display/display_handle.h"
#include "paint/ops/clone.h"
#include "tools/tool_options.h"

struct Tool;
struct QDisplay;
struct PaintCore;
struct KespDrawable;

// One record for the program, made at the tool's first creation.
struct CloneOptions {
  PaintOptions paint_options;
  int type, type_d;
  GtkWidget* type_w[2];
  int aligned, aligned_d;
  GtkWidget* aligned_w[3];
};

// The tool's state, one set for the program.
struct CloneState {
  KespDrawable* src_drawable;  // watched for destruction; may be none
  DisplayHandle src_display;   // where the cross-hair goes; may be none
  int src_x, src_y;            // source point, source drawable coordinates
  int dest_x, dest_y;
  int offset_x, offset_y;      // source minus destination
  gboolean first;              // take the offset again at the next dab
  int saved_x, saved_y;        // source point at the start of a non-aligned stroke
  int trans_tx, trans_ty;      // cross-hair, source display window coordinates
};

Tool* tools_new_clone();
void tools_free_clone(Tool* tool);
// None until the first tools_new_clone.
CloneOptions* clone_tool_options();
const CloneState& clone_state();

void* clone_paint_func(PaintCore* paint_core, KespDrawable* drawable, int state);
void clone_cursor_update(Tool* tool, GdkEventMotion* event, QDisplay* display);
void clone_draw(Tool* tool);
// Makes d (or none) the source, moving the destruction watch to it.
void clone_set_src_drawable(KespDrawable* d);

// Paints one dab at the paint core's current point from the source (or the
// pattern) at the offset, with opacity 0..1 and a layer mode.
void clone_motion(PaintCore* paint_core, KespDrawable* drawable, KespDrawable* src_drawable,
                  int type, int offset_x, int offset_y, double opacity, int paint_mode);

// The stroke of the procedure: n >= 1 points (x0, y0, x1, y1, ...), the
// source point (src_x, src_y) belonging to the first; the source drawable
// is ignored for PATTERN_CLONE. FALSE when the stroke cannot start.
gboolean clone_stroke(KespDrawable* drawable, KespDrawable* src_drawable, int type, double src_x,
                      double src_y, int n, const double* points);
