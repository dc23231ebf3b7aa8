// The "Transform" row of the toolbox (rows ROTATE to PERSPECTIVE) and the
// transform options page: which of the four tools the row makes, smoothing,
// the direction the handles act in, the grid, clipping and the path shown.
//
// The options record is made by the first transform_tool_new and lives until
// the program ends; its accessors are read by the transform core and the
// resampler at any time and give the defaults before it exists.
#pragma once

#include <gtk/gtk.h>

#include "tools/tool_options.h"

struct Tool;

struct TransformOptions {
  ToolOptions tool_options;
  int transform_type, transform_type_d;
  GtkWidget* transform_type_w[4];  // "Rotation", "Scaling", "Shearing", "Perspective"
  gboolean smoothing, smoothing_d;
  GtkWidget* smoothing_w;
  int direction, direction_d;  // TRANSFORM_TRADITIONAL or TRANSFORM_CORRECTIVE
  GtkWidget* direction_w[2];
  gboolean show_grid, show_grid_d;
  GtkWidget* show_grid_w;
  int grid_size, grid_size_d;  // image pixels between grid lines
  GtkObject* grid_size_w;      // the "Grid density:" adjustment
  gboolean clip, clip_d;
  GtkWidget* clip_w;
  gboolean showpath, showpath_d;
  GtkWidget* showpath_w;
};

gboolean transform_tool_smoothing();
gboolean transform_tool_showpath();
gboolean transform_tool_clip();
int transform_tool_direction();
int transform_tool_grid_size();
gboolean transform_tool_show_grid();

// The new and free procedures of rows ROTATE to PERSPECTIVE: a tool of the
// type chosen on the page.
Tool* transform_tool_new();
void transform_tool_free(Tool* tool);

TransformOptions* transform_options_new();
void transform_options_reset();
// The record, or none before the first transform tool.
TransformOptions* transform_options();
