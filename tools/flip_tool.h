// The Flip tool (row FLIP): one click mirrors the active layer, or the
// selected part of it as a floating selection, left to right or top to
// bottom. A non-interactive tool of the transform core: no frame, no
// handles, no dialog. Control held inverts the chosen orientation.
#pragma once

#include <gtk/gtk.h>

#include "tools/tool_options.h"
#include "tools/transform/flip_tiles.h"

struct Tool;
struct QDisplay;

// Made by the first flip_tool_new, kept for the rest of the run.
struct FlipOptions {
  ToolOptions tool_options;
  int type, type_d;  // FlipType
  GtkWidget* type_w[2];  // "Horizontal", "Vertical"
};

Tool* flip_tool_new();
void flip_tool_free(Tool* tool);
// The record, or none before the first flip tool.
FlipOptions* flip_options();
