// The Posterize tool (tool type 29): the number of levels per channel,
// previewed through the image map with the posterize table. The number is
// kept from one use to the next.
#pragma once

#include <gtk/gtk.h>

struct Tool;
struct QDisplay;
struct KespDrawable;
struct ImageMap;
struct KespLut;

struct PosterizeDialog {
  GtkWidget* shell;
  GtkWidget* levels_entry;
  GtkWidget* preview_toggle;
  KespDrawable* drawable;
  ImageMap* image_map;
  int levels;  // 2..256
  int preview;
  KespLut* lut;
};

// Also makes (first use) or shows the dialog.
Tool* posterize_tool_new();
void posterize_tool_free(Tool* tool);
void posterize_initialize(QDisplay* display);
PosterizeDialog* posterize_dialog();
