// The Threshold tool (tool type 30): an intensity range, typed or dragged
// over the drawable's histogram, turns the drawable black and white. The
// range is kept from one use to the next.
#pragma once

#include <gtk/gtk.h>

#include "color/threshold.h"

struct Tool;
struct QDisplay;
struct KespDrawable;
struct ImageMap;
struct Histogram;
struct HistogramWidget;

struct ThresholdDialog {
  GtkWidget* shell;
  GtkWidget* low_threshold_text;
  GtkWidget* high_threshold_text;
  HistogramWidget* histogram;
  Histogram* hist;
  GtkWidget* preview_toggle;
  KespDrawable* drawable;
  ImageMap* image_map;
  ThresholdParams params;  // colour flag, low, high: what the region function reads
  int preview;
};

// Also makes (first use) or shows the dialog.
Tool* threshold_tool_new();
void threshold_tool_free(Tool* tool);
void threshold_initialize(QDisplay* display);
ThresholdDialog* threshold_dialog();
