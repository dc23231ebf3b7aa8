// HistogramWidget: a drawing area showing one channel of a Histogram as
// vertical bars on a logarithmic scale, with a selectable range of bins.
//
// The widget reads the histogram its owner hands it and never frees it.
// Dragging with a button selects a range (start is where the press was);
// on release the signal "rangechanged" (int lower, int upper) reports it.
// histogram_widget_update and histogram_widget_channel emit it too; setting
// the range does not. The requested size is (width + 2) × (height + 2): a
// one-pixel border. Without a histogram only the base line is drawn, and
// nothing is drawn before the widget is realized.
#pragma once

#include <gtk/gtk.h>

#include "color/histogram.h"

struct HistogramWidget {
  GtkDrawingArea drawing_area;
  int channel;
  Histogram* histogram;  // not owned
  int start;
  int end;
};

struct HistogramWidgetClass {
  GtkDrawingAreaClass parent_class;
};

enum {
  HISTOGRAM_DRAW_BARS = 1,
  HISTOGRAM_DRAW_RANGE = 2,
  HISTOGRAM_DRAW_ALL = 15,
};

#define HISTOGRAM_WIDGET(obj) (GTK_CHECK_CAST((obj), histogram_widget_get_type(), HistogramWidget))
#define IS_HISTOGRAM_WIDGET(obj) (GTK_CHECK_TYPE((obj), histogram_widget_get_type()))

GtkType histogram_widget_get_type();
HistogramWidget* histogram_widget_new(int width, int height);
void histogram_widget_update(HistogramWidget* histogram, Histogram* hist);
void histogram_widget_range(HistogramWidget* histogram, int start, int end);
void histogram_widget_channel(HistogramWidget* histogram, int channel);
