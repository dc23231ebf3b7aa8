// The Histogram tool (tool type 33): the histogram of the active drawable
// (whole, without the selection) and the statistics of the range chosen
// on it. It changes nothing: no image map, no preview, no undo.
#pragma once

#include <gtk/gtk.h>

struct Tool;
struct QDisplay;
struct KespDrawable;
struct Histogram;
struct HistogramWidget;

enum { HISTOGRAM_LABEL_BYTES = 12 };  // the labels' texts are cut to 11 characters

struct HistogramToolDialog {
  GtkWidget* shell;  // none in a record without window: no labels then
  // mean, std dev, median, pixels, intensity, count, percentile
  GtkWidget* info_labels[7];
  GtkWidget* channel_menu;
  GtkWidget* channel_items[4];
  HistogramWidget* histogram;
  Histogram* hist;
  double mean;
  double std_dev;
  double median;
  double pixels;      // weight of the value channel over 0..255
  double count;       // weight of the value channel over the range
  double percentile;  // count / pixels
  KespDrawable* drawable;
  int channel;  // raw histogram channel: 0 value, 1 red, 2 green, 3 blue
  int color;
};

Tool* histogram_tool_new();
void histogram_tool_free(Tool* tool);
void histogram_tool_initialize(QDisplay* display);
// The statistics of bins start..end of the record's channel into the
// record, and into its labels when it has a window. A record without
// histogram, or a histogram without colour channels, is left alone.
void histogram_tool_range_callback(HistogramWidget* view, int start, int end,
                                   HistogramToolDialog* record);
HistogramToolDialog* histogram_tool_dialog();
