/*
 * Edits input range, gamma and output range for one channel at a time and runs the resulting table
 * over the drawable through an image map. Controls write into params; update then refills the
 * transfer rows and the table and refreshes what its flags name. Field edits are reported to
 * color_tool_changed at once, a drag on a bar or strip on release. levels_initialize has to run
 * first for a drawable, as it resets params and supplies the histogram and image map.
 */
#include "color/tools/levels_tool.h"

#include <stdlib.h>
#include <string.h>

#include "base/intl.h"
#include "color/histogram.h"
#include "color/ops/drawable_histogram.h"
#include "color/ops/image_map.h"
#include "color/tools/color_tool.h"
#include "model/drawable.h"
#include "model/kesp_image.h"
#include "display/qdisplay.h"
#include "pixel/kesp_lut.h"
#include "widgets/histogram_widget.h"

namespace {

// Bits for update. INPUT_LEVELS and OUTPUT_LEVELS redraw their bars only together with DRAW; the
// slider bits work without it.
enum {
  LOW_INPUT = 1,
  GAMMA = 2,
  HIGH_INPUT = 4,
  LOW_OUTPUT = 8,
  HIGH_OUTPUT = 16,
  INPUT_LEVELS = 32,
  OUTPUT_LEVELS = 64,
  INPUT_SLIDERS = 128,
  OUTPUT_SLIDERS = 256,
  DRAW = 512,
  ALL = 4095
};

constexpr int kBarWidth = 256, kBarHeight = 15, kStripHeight = 10;

ToolOptions* options = nullptr;
LevelsDialog* dialog = nullptr;
ColorToolDialog common = {};

// ---- drawing ----

void draw_slider(GdkWindow* window, GdkGC* border, GdkGC* fill, int x) {
  // Row i reaches i / 2 pixels to each side of x: one pixel at the top, 9 at row 9. erase_slider
  // clears just that, 9 x 10 pixels from x - 4, so the two must change together.
  for (int i = 0; i < 10; i++) gdk_draw_line(window, fill, x - i / 2, i, x + i / 2, i);
  gdk_draw_line(window, border, x, 0, x - 4, 9);
  gdk_draw_line(window, border, x, 0, x + 4, 9);
  gdk_draw_line(window, border, x - 4, 9, x + 4, 9);
}

void erase_slider(GdkWindow* window, int x) { gdk_window_clear_area(window, x - 4, 0, 9, 10); }

void draw_input_sliders(LevelsDialog* ld, bool erase) {
  GtkWidget* strip = ld->input_levels_da[1];
  if (!GTK_WIDGET_REALIZED(strip)) return;
  GdkWindow* w = strip->window;
  if (erase)
    for (int i = 0; i < 3; i++) erase_slider(w, ld->slider_pos[i]);
  GtkStyle* style = strip->style;
  // Drawn from low to high, so where markers overlap the high one ends on top.
  draw_slider(w, style->black_gc, style->black_gc, ld->slider_pos[0]);
  draw_slider(w, style->black_gc, style->dark_gc[GTK_STATE_NORMAL], ld->slider_pos[1]);
  draw_slider(w, style->black_gc, style->white_gc, ld->slider_pos[2]);
}

void draw_output_sliders(LevelsDialog* ld, bool erase) {
  GtkWidget* strip = ld->output_levels_da[1];
  if (!GTK_WIDGET_REALIZED(strip)) return;
  GdkWindow* w = strip->window;
  if (erase)
    for (int i = 3; i < 5; i++) erase_slider(w, ld->slider_pos[i]);
  GtkStyle* style = strip->style;
  draw_slider(w, style->black_gc, style->black_gc, ld->slider_pos[3]);
  draw_slider(w, style->black_gc, style->white_gc, ld->slider_pos[4]);
}

void draw_bar(GtkWidget* bar, const guchar* row) {
  if (!GTK_WIDGET_REALIZED(bar)) return;
  guchar buf[kBarWidth * kBarHeight];
  for (int y = 0; y < kBarHeight; y++) memcpy(buf + y * kBarWidth, row, kBarWidth);
  gdk_draw_gray_image(bar->window, bar->style->black_gc, 0, 0, kBarWidth, kBarHeight,
                      GDK_RGB_DITHER_NONE, buf, kBarWidth);
}

void draw_input_bar(LevelsDialog* ld) { draw_bar(ld->input_levels_da[0], ld->input[ld->channel]); }

void draw_output_bar(LevelsDialog* ld) {
  guchar ramp[kBarWidth];
  for (int i = 0; i < kBarWidth; i++) ramp[i] = guchar(i);
  draw_bar(ld->output_levels_da[0], ramp);
}

// Maps 0..255 onto a strip of 256 columns: 127 gives 127.49, cut to 127, and 255 gives 256, one
// past the last column, where the left half of the marker still shows.
int position_of(int value) { return int(value / 255.0 * kBarWidth); }

// The transfer rows and the table are refilled whatever the flags, so callers must store new
// settings in params first. The adjustments set below then report values that params already
// holds, and their handlers return early.
void update(LevelsDialog* ld, int flags) {
  LevelsParams& p = ld->params;
  for (int c = 0; c < 5; c++) levels_input_transfer(&p, c, ld->input[c]);
  if (ld->drawable) levels_lut_fill(ld->lut, &p, kesp_drawable_bytes(ld->drawable));
  const int c = ld->channel;
  if (flags & LOW_INPUT) gtk_adjustment_set_value(ld->low_input_data, p.low_input[c]);
  if (flags & GAMMA) color_tool_entry_set(ld->gamma_text, "%2.2f", p.gamma[c]);
  if (flags & HIGH_INPUT) gtk_adjustment_set_value(ld->high_input_data, p.high_input[c]);
  if (flags & LOW_OUTPUT) gtk_adjustment_set_value(ld->low_output_data, p.low_output[c]);
  if (flags & HIGH_OUTPUT) gtk_adjustment_set_value(ld->high_output_data, p.high_output[c]);
  if ((flags & INPUT_LEVELS) && (flags & DRAW)) draw_input_bar(ld);
  if ((flags & OUTPUT_LEVELS) && (flags & DRAW)) draw_output_bar(ld);
  if (flags & INPUT_SLIDERS) {
    GtkWidget* strip = ld->input_levels_da[1];
    // The old markers are found by slider_pos, so they must be erased before it changes. All three
    // go before one is redrawn, or erasing could cut into a neighbour.
    if (GTK_WIDGET_REALIZED(strip))
      for (int i = 0; i < 3; i++) erase_slider(strip->window, ld->slider_pos[i]);
    ld->slider_pos[0] = position_of(p.low_input[c]);
    ld->slider_pos[2] = position_of(p.high_input[c]);
    // Depends on both end positions, so it has to follow them.
    ld->slider_pos[1] = levels_gamma_position(ld->slider_pos[0], ld->slider_pos[2], p.gamma[c]);
    draw_input_sliders(ld, false);
  }
  if (flags & OUTPUT_SLIDERS) {
    GtkWidget* strip = ld->output_levels_da[1];
    if (GTK_WIDGET_REALIZED(strip))
      for (int i = 3; i < 5; i++) erase_slider(strip->window, ld->slider_pos[i]);
    ld->slider_pos[3] = position_of(p.low_output[c]);
    ld->slider_pos[4] = position_of(p.high_output[c]);
    draw_output_sliders(ld, false);
  }
}

// ---- the pattern ----

// The table follows the settings: update refills it on every change.
void apply(gpointer data) {
  auto* ld = static_cast<LevelsDialog*>(data);
  image_map_apply(ld->image_map, kesp_lut_image_map_process, ld->lut);
}

void halt() { color_tool_halt(&common); }

void auto_levels(GtkWidget*, gpointer data) {
  auto* ld = static_cast<LevelsDialog*>(data);
  // Gets the whole params rather than the channel on show, hence the full refresh. The histogram
  // is the one levels_initialize gathered.
  levels_auto(&ld->params, ld->hist, ld->color);
  update(ld, ALL);
  color_tool_changed(&common);
}

// ---- value fields ----

void low_input_changed(GtkAdjustment* adj, gpointer data) {
  auto* ld = static_cast<LevelsDialog*>(data);
  const int c = ld->channel;
  const int v = CLAMP(int(adj->value), 0, ld->params.high_input[c]);
  // Low input may not pass high input. Putting the limited value back calls this handler again:
  // with high at 100, 150 becomes 100, the inner call stores and reports 100, and the outer call
  // finds it equal and returns.
  if (v != int(adj->value)) gtk_adjustment_set_value(adj, v);
  if (v == ld->params.low_input[c]) return;
  ld->params.low_input[c] = v;
  update(ld, INPUT_LEVELS | INPUT_SLIDERS | DRAW);
  color_tool_changed(&common);
}

void high_input_changed(GtkAdjustment* adj, gpointer data) {
  auto* ld = static_cast<LevelsDialog*>(data);
  const int c = ld->channel;
  // The mirror of low_input_changed: the present low input is the lower bound, so low <= high
  // holds and both may be equal.
  const int v = CLAMP(int(adj->value), ld->params.low_input[c], 255);
  if (v != int(adj->value)) gtk_adjustment_set_value(adj, v);
  if (v == ld->params.high_input[c]) return;
  ld->params.high_input[c] = v;
  update(ld, INPUT_LEVELS | INPUT_SLIDERS | DRAW);
  color_tool_changed(&common);
}

void gamma_changed(GtkWidget* entry, gpointer data) {
  auto* ld = static_cast<LevelsDialog*>(data);
  const int c = ld->channel;
  // Gamma is held to 0.1..10. The typed text is left alone, so 20 stays on show while 10 is used,
  // until an update with GAMMA rewrites it.
  const double v = CLAMP(color_tool_entry_value(entry), 0.1, 10.0);
  if (v == ld->params.gamma[c]) return;
  ld->params.gamma[c] = v;
  update(ld, INPUT_LEVELS | INPUT_SLIDERS | DRAW);
  color_tool_changed(&common);
}

void output_changed(GtkAdjustment* adj, gpointer data) {
  auto* ld = static_cast<LevelsDialog*>(data);
  const int c = ld->channel;
  // Both output fields share this handler, and the adjustment tells which one reported. Unlike the
  // inputs they don't limit each other, so low output may exceed high output.
  int& value = adj == ld->low_output_data ? ld->params.low_output[c] : ld->params.high_output[c];
  const int v = CLAMP(int(adj->value), 0, 255);
  if (v == value) return;
  value = v;
  update(ld, OUTPUT_LEVELS | OUTPUT_SLIDERS | DRAW);
  color_tool_changed(&common);
}

// The data is the number of a levels channel. Each channel has its own settings in params, so
// switching loses nothing and reports no change. A call while the dialog is still being built
// finds dialog null and is ignored.
void channel_chosen(GtkWidget*, gpointer data) {
  LevelsDialog* ld = dialog;
  const int channel = GPOINTER_TO_INT(data);
  if (!ld || channel == ld->channel) return;
  ld->channel = channel;
  histogram_widget_channel(ld->histogram, levels_histogram_channel(ld, channel));
  update(ld, ALL);
}

// No setting is taken from a range chosen on the view; it is put back to -1, -1, as
// levels_initialize does.
void range_cleared(HistogramWidget* view, int, int, gpointer) {
  histogram_widget_range(view, -1, -1);
}

// ---- the slider strips ----

void set_input_from(LevelsDialog* ld, int x) {
  // During a drag x can lie outside the strip, and the clamps absorb that for the two ends. Pixel
  // 128 gives 127.5, cut to 127, and position_of then puts the marker at 127, one pixel left of
  // the pointer.
  LevelsParams& p = ld->params;
  const int c = ld->channel;
  switch (ld->active_slider) {
    case 0: p.low_input[c] = CLAMP(int(255.0 * (x / 256.0)), 0, p.high_input[c]); break;
    case 1: p.gamma[c] = levels_gamma_at(ld->slider_pos[0], ld->slider_pos[2], x, p.gamma[c]); break;
    default: p.high_input[c] = CLAMP(int(255.0 * (x / 256.0)), p.low_input[c], 255); break;
  }
  // A drag step redraws and refills the table but leaves the number fields alone and reports
  // nothing; the release in input_events does both.
  update(ld, INPUT_SLIDERS | INPUT_LEVELS | DRAW);
}

void set_output_from(LevelsDialog* ld, int x) {
  const int v = CLAMP(int(255.0 * (x / 256.0)), 0, 255);
  if (ld->active_slider == 3)
    ld->params.low_output[ld->channel] = v;
  else
    ld->params.high_output[ld->channel] = v;
  update(ld, OUTPUT_SLIDERS | DRAW);
}

int pointer_x(GtkWidget* w, GdkEvent* event) {
  // With a motion hint the position has to be asked for, and asking is also what lets GDK send the
  // next hint.
  if (event->type == GDK_MOTION_NOTIFY && event->motion.is_hint) {
    int x, y;
    gdk_window_get_pointer(w->window, &x, &y, nullptr);
    return x;
  }
  return int(event->type == GDK_MOTION_NOTIFY ? event->motion.x : event->button.x);
}

gboolean input_events(GtkWidget* w, GdkEvent* event, gpointer data) {
  auto* ld = static_cast<LevelsDialog*>(data);
  switch (event->type) {
    case GDK_EXPOSE:
      if (w == ld->input_levels_da[1]) draw_input_sliders(ld, false);
      else draw_input_bar(ld);
      break;
    case GDK_BUTTON_PRESS: {
      // The grab keeps pointer events coming to this widget during the drag; the release must take
      // it off again.
      gtk_grab_add(w);
      const int x = pointer_x(w, event);
      int best = 0, distance = G_MAXINT;
      // The nearest marker wins, and the strict comparison leaves a tie to the lower index:
      // markers at 0, 128 and 256 with x at 64 give distances 64, 64 and 192, so low input is
      // taken.
      for (int i = 0; i < 3; i++)
        if (abs(x - ld->slider_pos[i]) < distance) {
          distance = abs(x - ld->slider_pos[i]);
          best = i;
        }
      ld->active_slider = best;
      set_input_from(ld, x);
      break;
    }
    case GDK_BUTTON_RELEASE:
      gtk_grab_remove(w);
      // Now the fields catch up with the drag, before the change is reported. The adjustment
      // handlers find the stored value and return.
      switch (ld->active_slider) {
        case 0: update(ld, LOW_INPUT | GAMMA | DRAW); break;
        case 1: update(ld, GAMMA); break;
        default: update(ld, HIGH_INPUT | GAMMA | DRAW); break;
      }
      color_tool_changed(&common);
      break;
    case GDK_MOTION_NOTIFY: set_input_from(ld, pointer_x(w, event)); break;
    default: break;
  }
  return FALSE;
}

gboolean output_events(GtkWidget* w, GdkEvent* event, gpointer data) {
  auto* ld = static_cast<LevelsDialog*>(data);
  switch (event->type) {
    case GDK_EXPOSE:
      if (w == ld->output_levels_da[1]) draw_output_sliders(ld, false);
      else draw_output_bar(ld);
      break;
    case GDK_BUTTON_PRESS: {
      const int x = pointer_x(w, event);
      // A tie goes to low output, as when both markers stand at the same place.
      ld->active_slider =
          abs(x - ld->slider_pos[3]) <= abs(x - ld->slider_pos[4]) ? 3 : 4;
      set_output_from(ld, x);
      break;
    }
    case GDK_BUTTON_RELEASE:
      update(ld, (ld->active_slider == 3 ? LOW_OUTPUT : HIGH_OUTPUT) | DRAW);
      color_tool_changed(&common);
      break;
    case GDK_MOTION_NOTIFY: set_output_from(ld, pointer_x(w, event)); break;
    default: break;
  }
  return FALSE;
}

// ---- building ----

GtkWidget* spin(double value, GtkAdjustment** adj, GCallback changed, LevelsDialog* ld) {
  *adj = GTK_ADJUSTMENT(gtk_adjustment_new(value, 0, 255, 1, 10, 0));
  GtkWidget* s = gtk_spin_button_new(*adj, 0.5, 0);
  gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(s), TRUE);
  g_signal_connect(*adj, "value_changed", changed, ld);
  gtk_widget_show(s);
  return s;
}

GtkWidget* area(int w, int h, GCallback events, LevelsDialog* ld) {
  GtkWidget* da = gtk_drawing_area_new();
  gtk_widget_set_size_request(da, w, h);
  // A drawing area gets no button events unless asked. Motion is limited to drags with the first
  // button, so a press has set active_slider before set_input_from or set_output_from reads it.
  gtk_widget_set_events(da, GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                GDK_BUTTON1_MOTION_MASK | GDK_ENTER_NOTIFY_MASK);
  g_signal_connect(da, "event", events, ld);
  gtk_widget_show(da);
  return da;
}

GtkWidget* bars_frame(GtkWidget* vbox, GtkWidget* bar, GtkWidget* strip) {
  GtkWidget* frame = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_ETCHED_IN);
  GtkWidget* box = gtk_vbox_new(FALSE, 2);
  gtk_container_add(GTK_CONTAINER(frame), box);
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), strip, FALSE, FALSE, 0);
  gtk_widget_show(box);
  // Zero scale keeps the bars at their requested width when the window grows; the marker and
  // pointer arithmetic counts on 256 columns.
  GtkWidget* align = gtk_alignment_new(0.5, 0.5, 0, 0);
  gtk_container_add(GTK_CONTAINER(align), frame);
  gtk_box_pack_start(GTK_BOX(vbox), align, FALSE, FALSE, 0);
  gtk_widget_show(frame);
  gtk_widget_show(align);
  return frame;
}

LevelsDialog* dialog_new() {
  auto* ld = g_new0(LevelsDialog, 1);
  ld->preview = TRUE;
  ld->lut = kesp_lut_new();
  ld->hist = histogram_new();
  levels_reset(&ld->params);
  common = {&ld->shell, &ld->image_map, &ld->preview, apply, ld, "No image map",
            G_LOG_LEVEL_WARNING};
  GtkWidget* vbox;
  ld->shell = color_tool_dialog_new(_("Levels"), "levels", G_CALLBACK(color_tool_close_request),
                                    &common, &vbox);

  GtkWidget* row = color_tool_labelled_row(vbox, _("Modify Levels for Channel: "));
  ld->channel_menu = color_tool_channel_menu(5, channel_chosen, ld->channel_items);
  gtk_box_pack_start(GTK_BOX(row), ld->channel_menu, FALSE, FALSE, 2);

  row = color_tool_labelled_row(vbox, _("Input Levels: "));
  ld->low_input_text = spin(0, &ld->low_input_data, G_CALLBACK(low_input_changed), ld);
  gtk_box_pack_start(GTK_BOX(row), ld->low_input_text, FALSE, FALSE, 0);
  ld->gamma_text = gtk_entry_new();
  // Set before the signal is connected, so building the dialog reports no gamma change.
  gtk_entry_set_text(GTK_ENTRY(ld->gamma_text), "1.0");
  gtk_widget_set_size_request(ld->gamma_text, 45, 25);
  g_signal_connect(ld->gamma_text, "changed", G_CALLBACK(gamma_changed), ld);
  gtk_box_pack_start(GTK_BOX(row), ld->gamma_text, FALSE, FALSE, 0);
  gtk_widget_show(ld->gamma_text);
  ld->high_input_text = spin(255, &ld->high_input_data, G_CALLBACK(high_input_changed), ld);
  gtk_box_pack_start(GTK_BOX(row), ld->high_input_text, FALSE, FALSE, 0);

  ld->histogram = color_tool_histogram_view(vbox, TRUE, G_CALLBACK(range_cleared), ld);

  ld->input_levels_da[0] = area(kBarWidth, kBarHeight, G_CALLBACK(input_events), ld);
  ld->input_levels_da[1] = area(kBarWidth, kStripHeight, G_CALLBACK(input_events), ld);
  bars_frame(vbox, ld->input_levels_da[0], ld->input_levels_da[1]);

  row = color_tool_labelled_row(vbox, _("Output Levels: "));
  ld->low_output_text = spin(0, &ld->low_output_data, G_CALLBACK(output_changed), ld);
  gtk_box_pack_start(GTK_BOX(row), ld->low_output_text, FALSE, FALSE, 0);
  ld->high_output_text = spin(255, &ld->high_output_data, G_CALLBACK(output_changed), ld);
  gtk_box_pack_start(GTK_BOX(row), ld->high_output_text, FALSE, FALSE, 0);

  ld->output_levels_da[0] = area(kBarWidth, kBarHeight, G_CALLBACK(output_events), ld);
  ld->output_levels_da[1] = area(kBarWidth, kStripHeight, G_CALLBACK(output_events), ld);
  bars_frame(vbox, ld->output_levels_da[0], ld->output_levels_da[1]);

  ld->preview_toggle = color_tool_preview_button(vbox, &common);
  color_tool_action_area(&common, N_("Auto Levels"), auto_levels);
  return ld;
}

}  // namespace

Tool* levels_tool_new() { return color_tool_new(32, _("Levels Options"), &options, halt); }

void levels_tool_free(Tool*) { halt(); }

// Nothing carries over from the last use: channel and params are reset. They are stored with the
// drawable before update, which fills the table from them and whose field handlers compare with
// them. No change is reported here, so the first one comes from an edit or from Auto Levels.
void levels_initialize(QDisplay* display) {
  KespDrawable* drawable =
      color_tool_drawable(display, FALSE, _("Levels for indexed drawables cannot be adjusted."));
  if (!drawable) return;
  if (!dialog) dialog = dialog_new();
  color_tool_dialog_show(dialog->shell);
  LevelsDialog* ld = dialog;
  ld->channel = 0;
  levels_reset(&ld->params);
  ld->drawable = drawable;
  ld->color = kesp_drawable_color(drawable);
  ld->image_map = image_map_create(display, drawable);

  // The alpha item needs an alpha channel, and red, green and blue need colour, so a gray drawable
  // without alpha offers value alone.
  gtk_widget_set_sensitive(ld->channel_items[4], kesp_drawable_has_alpha(drawable));
  for (int i = 1; i <= 3; i++) gtk_widget_set_sensitive(ld->channel_items[i], ld->color);
  gtk_option_menu_set_history(GTK_OPTION_MENU(ld->channel_menu), 0);

  update(ld, LOW_INPUT | GAMMA | HIGH_INPUT | LOW_OUTPUT | HIGH_OUTPUT | DRAW);
  update(ld, INPUT_LEVELS | OUTPUT_LEVELS | INPUT_SLIDERS | OUTPUT_SLIDERS | DRAW);
  histogram_calculate_drawable(ld->hist, drawable);
  // The view may still show the channel of the previous use.
  histogram_widget_channel(ld->histogram, 0);
  histogram_widget_update(ld->histogram, ld->hist);
  histogram_widget_range(ld->histogram, -1, -1);
}

void levels_free() { color_tool_dialog_free(&common); }

LevelsDialog* levels_dialog() { return dialog; }

int levels_histogram_channel(const LevelsDialog* ld, int channel) {
  if (ld->color) return channel;
  // Gray drawables have value at 0 and alpha at 1. Channels 1..3 also give 0, though their menu
  // items are insensitive then.
  return channel == 4 ? 1 : 0;
}
