// The ink tool (row INK): a calligraphic pen on the displays. It does not
// use the paint core; its stroke is an InkStroke (paint/ink.h) of the tool.
#pragma once

#include <gtk/gtk.h>

#include "paint/ops/ink.h"
#include "tools/tool_options.h"

struct Tool;
struct QDisplay;
struct DrawCore;

// The small shape editor of the options page: dragging its handle sets
// the pen's aspect (1..10) and angle.
struct BlobEditor {
  GtkWidget* preview;  // drawing area
  gboolean active;     // the handle is being dragged
};

// One record for the program, made at the tool's first creation.
struct InkOptions {
  PaintOptions paint_options;
  InkPen pen;    // the values the tip is made with
  InkPen pen_d;  // their defaults
  GtkObject* size_w;
  GtkObject* sensitivity_w;
  GtkObject* tilt_sensitivity_w;
  GtkObject* vel_sensitivity_w;
  GtkObject* tilt_angle_w;
  GtkWidget* function_w[3];  // ellipse, square, diamond
  BlobEditor* blob_editor;
};

struct InkTool {
  DrawCore* core;  // draws nothing; pauses and resumes with the display
  InkStroke stroke;
};

// What the tool reads of one pointer event. Events without pressure (a
// plain mouse) count as pressure 0.5 and no tilt.
struct PenSample {
  double x, y;  // window coordinates
  double pressure, xtilt, ytilt;
  guint state;
  guint32 time;
};
PenSample pen_sample_from_event(GdkEvent* event);

Tool* tools_new_ink();
void tools_free_ink(Tool* tool);
// None until the first tools_new_ink.
InkOptions* ink_tool_options();

// The 22 x 21 picture of a shape button.
GdkPixmap* blob_pixmap(GdkColormap* colormap, GdkVisual* visual, BlobFunc function);
// Every non-empty row of blob as a line from (left, y) to (right + 1, y).
void paint_blob(GdkDrawable* drawable, GdkGC* gc, const Blob* blob);
