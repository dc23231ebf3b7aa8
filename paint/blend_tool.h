// The blend tool (row BLEND): a drag on the image sets the start and end
// points of a gradient fill of the active drawable's selection, which the
// release runs through blend_drawable with the tool's options. Crosses at
// both points and the line between them show while the drag lasts; button
// 3 held at the release cancels.
#pragma once

#include <gtk/gtk.h>

#include "tools/tool_options.h"

struct Tool;
struct QDisplay;
struct DrawCore;

// One record for the program, made at the tool's first creation; the
// values are what the next fill reads.
struct BlendOptions {
  PaintOptions paint_options;
  double offset, offset_d;
  GtkObject* offset_w;
  int blend_mode, blend_mode_d;
  GtkWidget* blend_mode_w;
  int gradient_type, gradient_type_d;
  GtkWidget* gradient_type_w;
  int repeat, repeat_d;
  GtkWidget* repeat_w;
  gboolean supersample, supersample_d;
  GtkWidget* supersample_w;
  GtkWidget* supersample_table;  // sensitive exactly while supersample is on
  int max_depth, max_depth_d;
  GtkObject* max_depth_w;
  double threshold, threshold_d;
  GtkObject* threshold_w;
};

// The tool's private record: start and end in drawable coordinates.
struct BlendTool {
  DrawCore* core;
  int startx, starty;
  int endx, endy;
  guint context_id;  // the status bar's "blend" context
};

Tool* blend_tool_new();
void blend_tool_free(Tool* tool);
// None until the first blend_tool_new.
BlendOptions* blend_tool_options();
void blend_options_reset();
