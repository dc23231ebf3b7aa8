// The Brightness-Contrast tool (tool type 27): two sliders with entries,
// previewed through the image map with the brightness-contrast table.
#pragma once

#include <gtk/gtk.h>

struct Tool;
struct QDisplay;
struct KespDrawable;
struct ImageMap;
struct KespLut;

struct BrightnessContrastDialog {
  GtkWidget* shell;
  GtkWidget* brightness_entry;
  GtkWidget* contrast_entry;
  GtkAdjustment* brightness_data;
  GtkAdjustment* contrast_data;
  GtkWidget* brightness_scale;
  GtkWidget* contrast_scale;
  GtkWidget* preview_toggle;
  KespDrawable* drawable;
  ImageMap* image_map;  // none when no adjustment is under way
  double brightness;    // -127..127
  double contrast;
  int preview;
  KespLut* lut;
};

Tool* brightness_contrast_tool_new();
void brightness_contrast_tool_free(Tool* tool);
void brightness_contrast_initialize(QDisplay* display);
// The one dialog, none before the first initialisation.
BrightnessContrastDialog* brightness_contrast_dialog();
