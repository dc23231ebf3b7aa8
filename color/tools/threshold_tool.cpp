/*
 * Keeps a range low..high within 0..255 and runs threshold_region over the drawable with it
 * through an image map. The range is typed in two entries or chosen on the histogram view; either
 * way it goes into params, the other display is brought in line and the change is reported. Range
 * and window are kept from one use to the next, while threshold_initialize renews the drawable,
 * its colour flag, the histogram and the image map.
 */
#include "color/tools/threshold_tool.h"

#include "base/intl.h"
#include "color/histogram.h"
#include "color/ops/drawable_histogram.h"
#include "color/ops/image_map.h"
#include "color/tools/color_tool.h"
#include "model/drawable.h"
#include "model/kesp_image.h"
#include "display/qdisplay.h"
#include "widgets/histogram_widget.h"

namespace {

ToolOptions* options = nullptr;
ThresholdDialog* dialog = nullptr;
ColorToolDialog common = {};

void apply(gpointer data) {
  auto* td = static_cast<ThresholdDialog*>(data);
  image_map_apply(td->image_map, threshold_region, &td->params);
}

void halt() { color_tool_halt(&common); }

void text_changed(GtkWidget* entry, gpointer data) {
  auto* td = static_cast<ThresholdDialog*>(data);
  const bool is_low = entry == td->low_threshold_text;
  const int typed = int(color_tool_entry_value(entry));
  // Each end is limited by the other, so low <= high holds: with 127..255, typing 100 for high
  // gives 127.
  const int v = is_low ? CLAMP(typed, 0, td->params.high) : CLAMP(typed, td->params.low, 255);
  int& value = is_low ? td->params.low : td->params.high;
  if (v == value) return;
  value = v;
  histogram_widget_range(td->histogram, td->params.low, td->params.high);
  color_tool_changed(&common);
}

void range_changed(HistogramWidget*, int start, int end, gpointer data) {
  auto* td = static_cast<ThresholdDialog*>(data);
  // Both ends are stored before the texts are written, since writing a text may run text_changed.
  // Going from 10..40 to 50..200 with high still at 40, the 50 would be cut to 40.
  td->params.low = start;
  td->params.high = end;
  color_tool_entry_set(td->low_threshold_text, "%.0f", start);
  color_tool_entry_set(td->high_threshold_text, "%.0f", end);
  color_tool_changed(&common);
}

ThresholdDialog* dialog_new() {
  auto* td = g_new0(ThresholdDialog, 1);
  td->params.low = 127;
  td->params.high = 255;
  td->preview = TRUE;
  td->hist = histogram_new();
  common = {&td->shell, &td->image_map, &td->preview, apply, td,
            "threshold_preview(): No image map", G_LOG_LEVEL_WARNING};
  GtkWidget* vbox;
  td->shell = color_tool_dialog_new(_("Threshold"), "threshold",
                                    G_CALLBACK(color_tool_close_request), &common, &vbox);
  GtkWidget* hbox = color_tool_labelled_row(vbox, _("Threshold Range: "));
  const char* initial[2] = {"127", "255"};
  for (int i = 0; i < 2; i++) {
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), initial[i]);
    gtk_widget_set_size_request(entry, 45, 25);
    gtk_box_pack_start(GTK_BOX(hbox), entry, FALSE, FALSE, 0);
    g_signal_connect(entry, "changed", G_CALLBACK(text_changed), td);
    gtk_widget_show(entry);
    (i == 0 ? td->low_threshold_text : td->high_threshold_text) = entry;
  }
  td->histogram = color_tool_histogram_view(vbox, FALSE, G_CALLBACK(range_changed), td);
  // Gives the view the starting range that the entries already show.
  histogram_widget_range(td->histogram, td->params.low, td->params.high);
  td->preview_toggle = color_tool_preview_button(vbox, &common);
  color_tool_action_area(&common);
  return td;
}

void dialog_open() {
  if (!dialog) dialog = dialog_new();
  color_tool_dialog_show(dialog->shell);
}

}  // namespace

Tool* threshold_tool_new() {
  Tool* tool = color_tool_new(30, _("Threshold Options"), &options, halt);
  dialog_open();
  return tool;
}

void threshold_tool_free(Tool*) { halt(); }

void threshold_initialize(QDisplay* display) {
  KespDrawable* drawable =
      color_tool_drawable(display, FALSE, _("Threshold does not operate on indexed drawables."));
  if (!drawable) return;
  dialog_open();
  ThresholdDialog* td = dialog;
  td->drawable = drawable;
  // Follows the drawable, while low and high stay as the last use left them.
  td->params.color = kesp_drawable_color(drawable);
  td->image_map = image_map_create(display, drawable);
  histogram_calculate_drawable(td->hist, drawable);
  // The update reports the view's range; the dialog's range must win, so
  // the view is told it first.
  histogram_widget_range(td->histogram, td->params.low, td->params.high);
  histogram_widget_update(td->histogram, td->hist);
  // The kept range applies to the new drawable straight away, so it is reported without waiting
  // for an edit, once params and image_map are ready for apply.
  color_tool_changed(&common);
}

ThresholdDialog* threshold_dialog() { return dialog; }
