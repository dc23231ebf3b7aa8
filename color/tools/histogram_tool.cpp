/*
 * Shows a drawable's histogram in a dialog with statistics for a chosen range of intensities.
 * histogram_tool_initialize makes the dialog once, calculates the histogram and hands it to the
 * view. The view's "rangechanged" signal leads to histogram_tool_range_callback, which computes
 * the figures and writes the labels. No image map is involved, so closing the dialog just hides it
 * and there is nothing to commit or abort.
 */
#include "color/tools/histogram_tool.h"

#include "base/intl.h"
#include "color/histogram.h"
#include "color/tools/color_tool.h"
#include "model/drawable.h"
#include "model/kesp_image.h"
#include "display/qdisplay.h"
#include "pixel/pixel_region.h"
#include "widgets/histogram_widget.h"
#include "widgets/kesp_ui.h"

namespace {

ToolOptions* options = nullptr;
HistogramToolDialog* dialog = nullptr;

// Declared apart from its definition because GCC does not accept the format attribute on a
// function definition; with it, the compiler checks arguments against the format.
void set_label(GtkWidget* label, const char* format, ...) G_GNUC_PRINTF(2, 3);
void set_label(GtkWidget* label, const char* format, ...) {
  char text[HISTOGRAM_LABEL_BYTES];
  va_list args;
  va_start(args, format);
  // Text longer than the buffer is cut off, still ending in a null byte.
  g_vsnprintf(text, sizeof text, format, args);
  va_end(args);
  gtk_label_set_text(GTK_LABEL(label), text);
}

void close_dialog(GtkWidget*, gpointer data) {
  color_tool_dialog_hide(static_cast<HistogramToolDialog*>(data)->shell);
}

gboolean close_request(gpointer data) {
  close_dialog(nullptr, data);
  // TRUE tells GTK that the request has been dealt with, so the window is kept for the next use.
  return TRUE;
}

// Also runs when the tool is freed, possibly before any dialog has been made.
void halt() {
  if (dialog) close_dialog(nullptr, dialog);
}

void range_changed(HistogramWidget* view, int start, int end, gpointer data) {
  histogram_tool_range_callback(view, start, end, static_cast<HistogramToolDialog*>(data));
}

void channel_chosen(GtkWidget*, gpointer data) {
  HistogramToolDialog* hd = dialog;
  const int channel = GPOINTER_TO_INT(data);
  // Choosing the channel already shown does nothing. The test for no dialog covers the time before
  // dialog_new has returned.
  if (!hd || channel == hd->channel) return;
  hd->channel = channel;
  histogram_widget_channel(hd->histogram, channel);
}

HistogramToolDialog* dialog_new() {
  auto* hd = g_new0(HistogramToolDialog, 1);
  // The histogram object is made once and refilled on each use, before the view that will show it
  // is built.
  hd->hist = histogram_new();
  GtkWidget* vbox;
  hd->shell = color_tool_dialog_new(_("Histogram"), "histogram", G_CALLBACK(close_request), hd,
                                    &vbox);
  GtkWidget* row = color_tool_labelled_row(vbox, _("Information on Channel:"), 6);
  hd->channel_menu = color_tool_channel_menu(4, channel_chosen, hd->channel_items);
  gtk_box_pack_start(GTK_BOX(row), hd->channel_menu, FALSE, FALSE, 0);

  hd->histogram = color_tool_histogram_view(vbox, TRUE, G_CALLBACK(range_changed), hd);

  GtkWidget* table = gtk_table_new(4, 4, FALSE);
  gtk_table_set_col_spacings(GTK_TABLE(table), 6);
  gtk_box_pack_start(GTK_BOX(vbox), table, FALSE, FALSE, 0);
  static const char* info[7] = {N_("Mean:"),      N_("Std Dev:"), N_("Median:"),
                                N_("Pixels:"),    N_("Intensity:"), N_("Count:"),
                                N_("Percentile:")};
  for (int i = 0; i < 7; i++) {
    // The first four figures go down the left pair of columns and the other three down the right:
    // i = 5 gives column 2, row 1.
    const int col = i < 4 ? 0 : 2, r = i < 4 ? i : i - 4;
    // The strings in the static table are merely marked for translation; the lookup happens here,
    // when the label is made.
    GtkWidget* name = gtk_label_new(_(info[i]));
    gtk_misc_set_alignment(GTK_MISC(name), 1.0, 0.5);
    gtk_table_attach(GTK_TABLE(table), name, col, col + 1, r, r + 1, GTK_FILL, GTK_FILL, 2, 2);
    gtk_widget_show(name);
    hd->info_labels[i] = gtk_label_new("0");
    gtk_misc_set_alignment(GTK_MISC(hd->info_labels[i]), 0.0, 0.5);
    gtk_table_attach(GTK_TABLE(table), hd->info_labels[i], col + 1, col + 2, r, r + 1, GTK_FILL,
                     GTK_FILL, 2, 2);
    gtk_widget_show(hd->info_labels[i]);
  }
  gtk_widget_show(table);
  ActionAreaButton buttons[] = {{N_("Close"), close_dialog, hd, nullptr}};
  action_area_build(GTK_DIALOG(hd->shell), buttons, 1, 0);
  return hd;
}

}  // namespace

// Recomputes the figures for start..end on the dialog's channel and stores them in the record.
// Does nothing without a dialog record, a histogram or channels in it.
void histogram_tool_range_callback(HistogramWidget*, int start, int end, HistogramToolDialog* hd) {
  if (!hd || !hd->hist || histogram_nchannels(hd->hist) <= 0) return;
  Histogram* h = hd->hist;
  const int c = hd->channel;
  // The total is counted over 0..255 whatever range is chosen, as the base for the percentile.
  hd->pixels = histogram_get_count(h, 0, 255);
  hd->count = histogram_get_count(h, start, end);
  hd->mean = histogram_get_mean(h, c, start, end);
  hd->std_dev = histogram_get_std_dev(h, c, start, end);
  hd->median = histogram_get_median(h, c, start, end);
  // A fraction, turned into percent for the label: 2500 of 10000 pixels give 0.25, shown as 25.00.
  hd->percentile = hd->count / hd->pixels;
  // The figures in the record are up to date even without a window; only the labels need one.
  if (!hd->shell) return;
  set_label(hd->info_labels[0], "%3.1f", hd->mean);
  set_label(hd->info_labels[1], "%3.1f", hd->std_dev);
  set_label(hd->info_labels[2], "%3.1f", hd->median);
  set_label(hd->info_labels[3], "%8.1f", hd->pixels);
  // A range of one intensity is shown as a single number.
  if (start == end)
    set_label(hd->info_labels[4], "%d", start);
  else
    set_label(hd->info_labels[4], "%d..%d", start, end);
  set_label(hd->info_labels[5], "%8.1f", hd->count);
  set_label(hd->info_labels[6], "%2.2f", hd->percentile * 100);
}

Tool* histogram_tool_new() { return color_tool_new(33, _("Histogram Options"), &options, halt); }

void histogram_tool_free(Tool*) { halt(); }

// Each use recalculates the histogram from the active drawable, while the dialog and, for colour
// drawables, the chosen channel carry over from the last use.
void histogram_tool_initialize(QDisplay* display) {
  KespDrawable* drawable = kesp_image_active_drawable(display->image);
  if (!drawable) return;
  if (kesp_drawable_indexed(drawable)) {
    g_message("%s", _("Histogram does not operate on indexed drawables."));
    return;
  }
  if (!dialog) dialog = dialog_new();
  color_tool_dialog_show(dialog->shell);
  HistogramToolDialog* hd = dialog;
  hd->drawable = drawable;
  hd->color = kesp_drawable_color(drawable);
  if (hd->color) {
    gtk_widget_show(hd->channel_menu);
  } else {
    // A gray histogram has no red, green or blue to show.
    gtk_widget_hide(hd->channel_menu);
    // Setting the menu's history does not activate the item, so channel_chosen is not called and
    // the channel has to be set here as well.
    hd->channel = 0;
    gtk_option_menu_set_history(GTK_OPTION_MENU(hd->channel_menu), 0);
  }
  PixelRegion pr;
  pixel_region_init(&pr, kesp_drawable_data(drawable), 0, 0, kesp_drawable_width(drawable),
                    kesp_drawable_height(drawable), false);
  histogram_calculate(hd->hist, &pr, nullptr);
  // The view is told the channel directly, since the gray case may have changed it without the
  // menu's handler.
  histogram_widget_channel(hd->histogram, hd->channel);
  // The whole range is shown, so the statistics the update reports are
  // those of the whole range, not of a range chosen on the last drawable.
  histogram_widget_range(hd->histogram, 0, 255);
  histogram_widget_update(hd->histogram, hd->hist);
}

HistogramToolDialog* histogram_tool_dialog() { return dialog; }
