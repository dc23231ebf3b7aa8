// The Crop & Resize tool (row CROP): a rectangle dragged over an image,
// adjusted by its corner handles, the arrow keys or the "Crop & Resize
// Information" window, taken from the selection or found automatically;
// a click inside it (or the window's buttons) crops the image or the active
// layer to it, or resizes the canvas to it. The operation is crop_image
// (tools/select/crop_image.h).
//
// The tool stays ACTIVE between presses, so the rectangle can be adjusted
// again, until a crop, "Close" or a halt. While it crops it holds its
// preserve flag, so the image's dirty notifications do not re-initialise
// (free) it under its own feet.
#pragma once

#include <gtk/gtk.h>

#include "tools/tool_options.h"

struct Tool;
struct DrawCore;
struct InfoDialog;

// Made by the first crop_new, kept for the rest of the run.
struct CropOptions {
  ToolOptions tool_options;
  gboolean layer_only, layer_only_d;
  GtkWidget* layer_only_w;  // "Current layer only"
  gboolean allow_enlarge, allow_enlarge_d;
  GtkWidget* allow_enlarge_w;  // "Allow Enlarging"
  int crop_type, crop_type_d;  // 0 crop, 1 resize
  GtkWidget* type_w[2];        // "Crop", "Resize"
};

enum CropFunction {
  CROP_CREATING = 0,
  CROP_MOVING = 1,
  CROP_RESIZING_TOP_LEFT = 2,
  CROP_RESIZING_BOTTOM_RIGHT = 3,
  CROP_APPLY = 4
};

// The tool's private record.
struct Crop {
  DrawCore* core;
  int press_x, press_y;  // image position of the press, moved along by drags
  int last_x, last_y;    // the last pointer position handled
  int screen_x1, screen_y1, screen_x2, screen_y2;  // the rectangle on the canvas
  int handle_w, handle_h;                          // the handles as last drawn
  int rect_x1, rect_y1, rect_x2, rect_y2;          // image pixels, second corner exclusive
  int function;                                    // CropFunction of the current press
  guint status_context;
};

Tool* crop_new();
void crop_free(Tool* tool);
// The record, or none before the first crop tool.
CropOptions* crop_options();
// The information window (made by the first rectangle, kept), or none; its
// origin and size entries; its buttons by label ("From Selection",
// "Automatic", "Crop", "Resize", "Close").
InfoDialog* crop_info_dialog();
GtkWidget* crop_info_entry(int which);  // 0 origin, 1 size
GtkWidget* crop_info_button(const char* label);
