// The Levels tool (tool type 32): input range, gamma and output range per
// levels channel (value, red, green, blue, alpha), with the drawable's
// histogram, automatic levels and the slider strips; previewed through the
// image map with the levels table.
#pragma once

#include <gtk/gtk.h>

#include "color/levels.h"

struct Tool;
struct QDisplay;
struct KespDrawable;
struct ImageMap;
struct Histogram;
struct HistogramWidget;
struct KespLut;

struct LevelsDialog {
  GtkWidget* shell;
  GtkAdjustment* low_input_data;
  GtkWidget* low_input_text;  // spin button
  GtkWidget* gamma_text;      // entry
  GtkAdjustment* high_input_data;
  GtkWidget* high_input_text;
  GtkAdjustment* low_output_data;
  GtkWidget* low_output_text;
  GtkAdjustment* high_output_data;
  GtkWidget* high_output_text;
  GtkWidget* input_levels_da[2];   // the input bar 256 x 15, the slider strip 256 x 10
  GtkWidget* output_levels_da[2];
  GtkWidget* channel_menu;
  GtkWidget* channel_items[5];
  GtkWidget* preview_toggle;
  HistogramWidget* histogram;
  Histogram* hist;
  KespDrawable* drawable;
  ImageMap* image_map;
  int color;
  int channel;  // levels channel edited
  LevelsParams params;
  int preview;
  int active_slider;  // 0 low input, 1 gamma, 2 high input, 3 low output, 4 high output
  int slider_pos[5];
  guchar input[5][256];  // what the input bar shows per channel
  KespLut* lut;
};

Tool* levels_tool_new();
void levels_tool_free(Tool* tool);
void levels_initialize(QDisplay* display);
// At shut-down: aborts an adjustment under way, destroys the window.
void levels_free();
LevelsDialog* levels_dialog();
// The histogram channel the view shows for a levels channel: the same for
// colour drawables; for gray ones the alpha (levels channel 4) is raw
// channel 1.
int levels_histogram_channel(const LevelsDialog* ld, int channel);
