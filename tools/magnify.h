// The Magnify tool (row MAGNIFY): a click zooms the display one step in
// (Shift: out) and centres it on the point; a dragged rectangle zooms by as
// many steps as it fits into the view and centres on it. The zoom is the
// display's scale, (destination << 8) | source, each end within 1..16.
#pragma once

#include <gtk/gtk.h>

#include "tools/tool_options.h"

struct Tool;
struct DrawCore;

// Made by the first magnify_new, kept for the rest of the run. The check
// button shows and writes the setting "allow-resize-windows" itself, so it
// holds for every zoom of the program.
struct MagnifyOptions {
  ToolOptions tool_options;
  gboolean allow_resize_d;  // the setting when the options were made
  GtkWidget* allow_resize_w;
};

// The tool's private record.
struct Magnify {
  DrawCore* core;
  int x, y;  // image position of the press
  int w, h;  // signed extent from the press to the pointer
  int op;    // 0 zoom in, 1 zoom out
};

Tool* magnify_new();
void magnify_free(Tool* tool);
// n steps of the ratio src : dest, in place (see the header comment).
void magnify_zoom_in(int* src, int* dest, int n);
void magnify_zoom_out(int* src, int* dest, int n);
// The record, or none before the first magnify tool.
MagnifyOptions* magnify_options();
