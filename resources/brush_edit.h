// The brush editor: one window for the program that edits the radius,
// hardness, aspect ratio and angle of a generated brush with a live preview
// of its mask. It holds one reference on the attached brush.
#pragma once

#include <gtk/gtk.h>

#include <vector>

#include "resources/brush.h"

struct BrushEditGenerated {
  GtkWidget* shell;
  GtkWidget* frame;
  GtkWidget* preview;  // a drawing area showing pixels
  GtkWidget* scale_label;
  GtkObject* radius_data;
  GtkObject* hardness_data;
  GtkObject* angle_data;
  GtkObject* aspect_ratio_data;
  KespBrush* brush;  // a KespBrushGenerated or null
  int scale;         // -1 until the preview was drawn
  std::vector<guchar> pixels;
  int preview_width;
  int preview_height;
};

extern BrushEditGenerated* brush_edit_generated_dialog;

// Builds and shows the editor with no brush attached. Never fails.
BrushEditGenerated* brush_edit_generated_new();
// Attaches the brush: a generated one fills the sliders (the brush is left
// as it is); any other (or none) detaches the editor and hides it.
void brush_edit_generated_set_brush(BrushEditGenerated* editor, KespBrush* brush);
// Draws the attached brush's mask into the preview.
void brush_edit_generated_redraw(BrushEditGenerated* editor);
// Detaches and frees the editor and destroys its window (shut-down).
void brush_edit_generated_free(BrushEditGenerated* editor);
