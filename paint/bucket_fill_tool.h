// The bucket fill tool (row BUCKET_FILL): a click runs the procedure
// "kesp_bucket_fill" on the active drawable with the tool's options;
// Control held swaps the foreground and background fills.
#pragma once

#include <gtk/gtk.h>

#include "tools/tool_options.h"

struct Tool;
struct QDisplay;

// One record for the program, made at the tool's first creation.
struct BucketOptions {
  PaintOptions paint_options;
  double threshold, threshold_d;
  GtkObject* threshold_w;
  int sample_merged, sample_merged_d;
  GtkWidget* sample_merged_w;
  int fill_mode, fill_mode_d;
  GtkWidget* fill_mode_w[3];
};

// The tool's private record: the clicked point, in drawable coordinates
// (image coordinates with sample merged).
struct BucketTool {
  int target_x, target_y;
};

Tool* tools_new_bucket_fill();
void tools_free_bucket_fill(Tool* tool);
// None until the first tools_new_bucket_fill.
BucketOptions* bucket_fill_options();

void bucket_fill_button_press(Tool* tool, GdkEventButton* event, QDisplay* display);
void bucket_fill_button_release(Tool* tool, GdkEventButton* event, QDisplay* display);
void bucket_fill_modifier_key(Tool* tool, GdkEventKey* event, QDisplay* display);
void bucket_fill_cursor_update(Tool* tool, GdkEventMotion* event, QDisplay* display);
