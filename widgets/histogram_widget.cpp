/*
 * Draws one histogram channel as bars and marks the selected range by inverting the pixels over
 * it. Inverting twice restores the picture, so code that moves the range draws it once with the
 * old ends and once with the new. Mouse events and histogram_widget_range work this way, while a
 * full draw clears the window first and leaves no earlier inversion behind. Listeners get the
 * range through emit_range.
 */
#include "widgets/histogram_widget.h"

#include "widgets/core/histogram_bars.h"

namespace {

enum { RANGE_CHANGED, LAST_SIGNAL };
guint histogram_widget_signals[LAST_SIGNAL] = {0};

void histogram_widget_class_init(HistogramWidgetClass* klass) {
  GtkObjectClass* object_class = GTK_OBJECT_CLASS(klass);
  histogram_widget_signals[RANGE_CHANGED] =
      gtk_signal_new("rangechanged", GTK_RUN_FIRST, GTK_CLASS_TYPE(object_class), 0,
                     gtk_marshal_NONE__INT_INT, GTK_TYPE_NONE, 2, GTK_TYPE_INT, GTK_TYPE_INT);
}

void histogram_widget_init(GTypeInstance* instance, gpointer) {
  reinterpret_cast<HistogramWidget*>(instance)->histogram = nullptr;
}

// A drag to the left leaves end below start, but the signal gives the lower bin first: start 200
// and end 50 are sent as 50, 200.
void emit_range(HistogramWidget* histogram) {
  gtk_signal_emit(GTK_OBJECT(histogram), histogram_widget_signals[RANGE_CHANGED],
                  MIN(histogram->start, histogram->end), MAX(histogram->start, histogram->end));
}

void histogram_widget_draw(HistogramWidget* histogram, int flags) {
  GtkWidget* widget = GTK_WIDGET(histogram);
  // Owners set the range and the channel while they build their dialogs.
  if (!GTK_WIDGET_REALIZED(widget)) return;
  // Two pixels each way go to the border: bars stand in columns 1..w and rows 1..h, with the base
  // line in row h + 1.
  const int w = widget->allocation.width - 2, h = widget->allocation.height - 2;
  GdkGC* gc = widget->style->black_gc;
  if (flags & HISTOGRAM_DRAW_BARS) {
    gdk_window_clear(widget->window);
    gdk_draw_line(widget->window, gc, 1, h + 1, w, h + 1);
    if (Histogram* hist = histogram->histogram) {
      const double max = histogram_get_maximum(hist, histogram->channel);
      for (int i = 0; i < 256; i++) {
        const int x = histogram_bar_column(i, w);
        const int y = histogram_bar_height(histogram_get_value(hist, histogram->channel, i), max, h);
        // A height of 0 still draws one pixel, but on the base line, where it does not show.
        gdk_draw_line(widget->window, gc, x, h + 1, x, h + 1 - y);
      }
    }
  }
  // A negative start means that there is no range to mark.
  if ((flags & HISTOGRAM_DRAW_RANGE) && histogram->start >= 0) {
    const int x1 = (MIN(histogram->start, histogram->end) * w) / 256 + 1;
    const int x2 = (MAX(histogram->start, histogram->end) * w) / 256 + 1;
    gdk_gc_set_function(gc, GDK_INVERT);
    gdk_draw_rectangle(widget->window, gc, TRUE, x1, 1, x2 - x1 + 1, h);
    // black_gc belongs to the style, which other widgets can share, so the copy function must be
    // put back.
    gdk_gc_set_function(gc, GDK_COPY);
  }
}

gboolean histogram_widget_events(GtkWidget* widget, GdkEvent* event, gpointer) {
  HistogramWidget* histogram = HISTOGRAM_WIDGET(widget);
  const int w = widget->allocation.width - 2;
  switch (event->type) {
    case GDK_EXPOSE: histogram_widget_draw(histogram, HISTOGRAM_DRAW_ALL); break;
    // The first draw removes the old range and the second shows the new one. Changing the ends
    // outside such a pair would leave inverted stripes behind.
    case GDK_BUTTON_PRESS:
      histogram_widget_draw(histogram, HISTOGRAM_DRAW_RANGE);
      histogram->start = histogram->end = histogram_bin_at(event->button.x, w);
      histogram_widget_draw(histogram, HISTOGRAM_DRAW_RANGE);
      break;
    case GDK_MOTION_NOTIFY:
      histogram_widget_draw(histogram, HISTOGRAM_DRAW_RANGE);
      histogram->end = histogram_bin_at(event->motion.x, w);
      histogram_widget_draw(histogram, HISTOGRAM_DRAW_RANGE);
      break;
    case GDK_BUTTON_RELEASE: emit_range(histogram); break;
    default: break;
  }
  return FALSE;
}

}  // namespace

GtkType histogram_widget_get_type() {
  static GtkType type = 0;
  if (!type) {
    GtkTypeInfo info = {};
    info.type_name = const_cast<char*>("HistogramWidget");
    info.object_size = sizeof(HistogramWidget);
    info.class_size = sizeof(HistogramWidgetClass);
    info.class_init_func = reinterpret_cast<GtkClassInitFunc>(histogram_widget_class_init);
    info.object_init_func = histogram_widget_init;
    type = gtk_type_unique(gtk_drawing_area_get_type(), &info);
  }
  return type;
}

HistogramWidget* histogram_widget_new(int width, int height) {
  auto* histogram = HISTOGRAM_WIDGET(gtk_type_new(histogram_widget_get_type()));
  histogram->channel = 0;
  histogram->histogram = nullptr;
  histogram->start = 0;
  histogram->end = 255;
  gtk_drawing_area_size(GTK_DRAWING_AREA(histogram), width + 2, height + 2);
  gtk_widget_set_events(GTK_WIDGET(histogram), GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK |
                                                   GDK_BUTTON_RELEASE_MASK |
                                                   GDK_BUTTON1_MOTION_MASK);
  gtk_signal_connect(GTK_OBJECT(histogram), "event", GTK_SIGNAL_FUNC(histogram_widget_events),
                     nullptr);
  return histogram;
}

// Keeps the pointer, so hist must live as long as the widget may draw it. Null only detaches the
// old histogram: no redraw and no signal.
void histogram_widget_update(HistogramWidget* histogram, Histogram* hist) {
  histogram->histogram = hist;
  if (!hist) return;
  // Channels 1..nchannels are the pixel bytes besides the value channel 0.
  if (histogram->channel > histogram_nchannels(hist)) histogram_widget_channel(histogram, 0);
  if (GTK_WIDGET_DRAWABLE(histogram)) gtk_widget_draw(GTK_WIDGET(histogram), nullptr);
  emit_range(histogram);
}

// Before the widget is realized both draws return at once and only the ends are stored.
void histogram_widget_range(HistogramWidget* histogram, int start, int end) {
  histogram_widget_draw(histogram, HISTOGRAM_DRAW_RANGE);
  histogram->start = start;
  histogram->end = end;
  histogram_widget_draw(histogram, HISTOGRAM_DRAW_RANGE);
}

// Other bars need a full draw; the signal goes out although the range stays the same, and even
// before the widget is realized.
void histogram_widget_channel(HistogramWidget* histogram, int channel) {
  histogram->channel = channel;
  histogram_widget_draw(histogram, HISTOGRAM_DRAW_ALL);
  emit_range(histogram);
}
