/*
 * Keeps hue, lightness and saturation numbers for each hue range and hands the dialog's record to
 * hue_saturation_region through an image map. A slider or entry writes its number into the record,
 * update rebuilds the tables and swatch colours and refreshes the other control, then
 * color_tool_changed is told. One dialog is built on first use and kept, and common holds pointers
 * into it for the color_tool helpers. hue_saturation_initialize supplies the drawable and the
 * image map, so it has to run before an adjustment.
 */
#include "color/tools/hue_saturation_tool.h"

#include <gtk/gtk.h>
#include <string.h>

#include "base/intl.h"
#include "color/ops/image_map.h"
#include "color/tools/color_tool.h"
#include "model/drawable.h"
#include "model/kesp_image.h"
#include "display/qdisplay.h"

namespace {

// Bits telling update which controls to refresh. Sliders and texts both stand in the order hue,
// lightness, saturation, so shifting HUE_SLIDER or HUE_TEXT left by an axis of 0..2 picks the
// matching bit: HUE_TEXT << 2 is 32, SATURATION_TEXT. New bits must not break that order.
enum {
  HUE_SLIDER = 1,
  LIGHTNESS_SLIDER = 2,
  SATURATION_SLIDER = 4,
  HUE_TEXT = 8,
  LIGHTNESS_TEXT = 16,
  SATURATION_TEXT = 32,
  DRAW = 64,
  ALL = 255
};

ToolOptions* options = nullptr;
HueSaturationDialog* dialog = nullptr;
ColorToolDialog common = {};
GtkWidget* range_buttons[7];
GtkWidget* preview_toggle;
guchar swatch_colors[6][3];

void draw_swatch(HueSaturationDialog* hs, int i) {
  GtkWidget* da = hs->sector_swatches[i];
  // An unrealized widget has no window to draw in; its first expose draws it from the stored
  // colour.
  if (!GTK_WIDGET_REALIZED(da)) return;
  guchar buf[40 * 20 * 3];
  for (int p = 0; p < 40 * 20; p++) memcpy(buf + p * 3, swatch_colors[i], 3);
  gdk_draw_rgb_image(da->window, da->style->black_gc, 0, 0, 40, 20, GDK_RGB_DITHER_NONE, buf, 120);
}

// Brings the controls in line with the settings of the current range. Moving an adjustment can
// call slider_changed from inside this function; the record already holds that value, so the
// handler stops at its equality test. Callers must therefore store a new setting first.
void update(HueSaturationDialog* hs, int flags) {
  const int r = hs->hue_range;
  if (flags & HUE_SLIDER) gtk_adjustment_set_value(hs->hue_adjustment, hs->hue[r]);
  if (flags & LIGHTNESS_SLIDER) gtk_adjustment_set_value(hs->lightness_adjustment, hs->lightness[r]);
  if (flags & SATURATION_SLIDER) gtk_adjustment_set_value(hs->saturation_adjustment, hs->saturation[r]);
  if (flags & HUE_TEXT) color_tool_entry_set(hs->hue_entry, "%0.0f", hs->hue[r]);
  if (flags & LIGHTNESS_TEXT) color_tool_entry_set(hs->lightness_entry, "%0.0f", hs->lightness[r]);
  if (flags & SATURATION_TEXT) color_tool_entry_set(hs->saturation_entry, "%0.0f", hs->saturation[r]);
  // Runs whatever the flags say, because apply later hands over the record without building the
  // tables itself.
  hue_saturation_build_tables(hs);
  for (int i = 0; i < 6; i++) {
    hue_saturation_swatch_color(hs, i, swatch_colors[i]);
    if (flags & DRAW) draw_swatch(hs, i);
  }
}

// The pass with the dialog's own tables.
void apply(gpointer data) {
  auto* hs = static_cast<HueSaturationDialog*>(data);
  image_map_apply(hs->image_map, hue_saturation_region, hs);
}

void halt() { color_tool_halt(&common); }

int axis_of_adjustment(HueSaturationDialog* hs, GtkAdjustment* adj) {
  return adj == hs->hue_adjustment ? 0 : adj == hs->lightness_adjustment ? 1 : 2;
}

// Picks the number for the axis within the current range, the same one update reads back.
double* setting(HueSaturationDialog* hs, int axis) {
  double* all[3] = {hs->hue, hs->lightness, hs->saturation};
  return &all[axis][hs->hue_range];
}

void slider_changed(GtkAdjustment* adj, gpointer data) {
  auto* hs = static_cast<HueSaturationDialog*>(data);
  const int axis = axis_of_adjustment(hs, adj);
  double* value = setting(hs, axis);
  if (*value == adj->value) return;
  *value = adj->value;
  // The slider already shows the value, so its text is refreshed instead: axis 1 gives 8 << 1 =
  // 16, LIGHTNESS_TEXT.
  update(hs, (HUE_TEXT << axis) | DRAW);
  color_tool_changed(&common);
}

void entry_changed(GtkWidget* entry, gpointer data) {
  auto* hs = static_cast<HueSaturationDialog*>(data);
  const int axis = entry == hs->hue_entry ? 0 : entry == hs->lightness_entry ? 1 : 2;
  const int limit = axis == 0 ? 180 : 100;
  double* value = setting(hs, axis);
  // The text is cut to a whole number and held to the slider's range: 200 in the hue entry counts
  // as 180, though the entry keeps what was typed.
  const int v = CLAMP(int(color_tool_entry_value(entry)), -limit, limit);
  if (v == int(*value)) return;
  *value = v;
  update(hs, (HUE_SLIDER << axis) | DRAW);
  color_tool_changed(&common);
}

void range_toggled(GtkWidget* button, gpointer data) {
  // Only the newly selected button's report counts, whichever reports last.
  if (!dialog || !GTK_TOGGLE_BUTTON(button)->active) return;
  // No setting changes here, so no change is reported; the controls just move to the numbers
  // stored for the new range. While dialog_new is running, dialog is still null and reports end
  // above.
  dialog->hue_range = GPOINTER_TO_INT(data);
  update(dialog, ALL);
}

// Every change of a setting goes through update, which keeps the tables
// and the swatch colours current: an expose only draws.
gboolean swatch_exposed(GtkWidget* da, GdkEventExpose*, gpointer data) {
  auto* hs = static_cast<HueSaturationDialog*>(data);
  for (int i = 0; i < 6; i++)
    if (hs->sector_swatches[i] == da) draw_swatch(hs, i);
  return FALSE;
}

HueSaturationDialog* dialog_new() {
  auto* hs = g_new0(HueSaturationDialog, 1);
  hs->preview = TRUE;
  hs->hue_range = ALL_HUES;
  // The helpers get the addresses of these fields, not their present values, so they see the
  // window and image map set later. It has to be filled before color_tool_dialog_new, which
  // receives it.
  common = {&hs->shell, &hs->image_map, &hs->preview, apply, hs,
            "hue_saturation_preview(): No image map", G_LOG_LEVEL_WARNING};
  GtkWidget* vbox;
  hs->shell = color_tool_dialog_new(_("Hue-Saturation"), "hue_saturation",
                                    G_CALLBACK(color_tool_close_request), &common, &vbox);
  GtkWidget* main_row = gtk_hbox_new(FALSE, 2);
  gtk_box_pack_start(GTK_BOX(vbox), main_row, TRUE, TRUE, 0);

  GtkWidget* left = gtk_table_new(7, 2, FALSE);
  gtk_box_pack_start(GTK_BOX(main_row), left, FALSE, FALSE, 0);
  static const char* labels[7] = {"Master", "R", "Y", "G", "C", "B", "M"};
  GSList* group = nullptr;
  for (int i = 0; i < 7; i++) {
    range_buttons[i] = gtk_radio_button_new_with_label(group, labels[i]);
    // Fetched again after each button, since the head of the group list changes as buttons join.
    group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(range_buttons[i]));
    g_signal_connect(range_buttons[i], "toggled", G_CALLBACK(range_toggled), GINT_TO_POINTER(i));
    if (i == 0) {
      gtk_table_attach(GTK_TABLE(left), range_buttons[i], 0, 2, 0, 1, GTK_FILL, GTK_FILL, 2, 2);
    } else {
      gtk_table_attach(GTK_TABLE(left), range_buttons[i], 0, 1, i, i + 1, GTK_FILL, GTK_FILL, 2, 2);
      GtkWidget* frame = gtk_frame_new(nullptr);
      gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
      GtkWidget* da = gtk_drawing_area_new();
      gtk_widget_set_size_request(da, 40, 20);
      g_signal_connect(da, "expose_event", G_CALLBACK(swatch_exposed), hs);
      gtk_container_add(GTK_CONTAINER(frame), da);
      gtk_widget_show(da);
      gtk_table_attach(GTK_TABLE(left), frame, 1, 2, i, i + 1, GTK_FILL, GTK_FILL, 2, 2);
      gtk_widget_show(frame);
      // Button 0 has no swatch, so sector 0 belongs to button 1.
      hs->sector_swatches[i - 1] = da;
    }
    gtk_widget_show(range_buttons[i]);
  }
  gtk_widget_show(left);

  GtkWidget* right = gtk_vbox_new(FALSE, 2);
  gtk_box_pack_start(GTK_BOX(main_row), right, TRUE, TRUE, 0);
  GtkWidget* title = gtk_label_new(_("Hue / Lightness / Saturation Adjustments"));
  gtk_box_pack_start(GTK_BOX(right), title, FALSE, FALSE, 0);
  gtk_widget_show(title);
  GtkWidget* table = gtk_table_new(3, 3, FALSE);
  gtk_box_pack_start(GTK_BOX(right), table, TRUE, TRUE, 0);
  const char* names[3] = {_("Hue"), _("Lightness"), _("Saturation")};
  GtkAdjustment** adjs[3] = {&hs->hue_adjustment, &hs->lightness_adjustment,
                             &hs->saturation_adjustment};
  GtkWidget** entries[3] = {&hs->hue_entry, &hs->lightness_entry, &hs->saturation_entry};
  for (int i = 0; i < 3; i++) {
    GtkWidget* l = gtk_label_new(names[i]);
    gtk_misc_set_alignment(GTK_MISC(l), 1.0, 1.0);
    gtk_table_attach(GTK_TABLE(table), l, 0, 1, i, i + 1, GTK_FILL, GTK_FILL, 2, 2);
    gtk_widget_show(l);
    const double limit = i == 0 ? 180 : 100;
    GtkWidget* scale =
        color_tool_scale(0, -limit, limit, 200, 35, G_CALLBACK(slider_changed), hs, adjs[i]);
    gtk_table_attach(GTK_TABLE(table), scale, 1, 2, i, i + 1,
                     GtkAttachOptions(GTK_EXPAND | GTK_FILL), GTK_FILL, 2, 2);
    *entries[i] = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(*entries[i]), "0");
    gtk_widget_set_size_request(*entries[i], 45, 25);
    g_signal_connect(*entries[i], "changed", G_CALLBACK(entry_changed), hs);
    gtk_table_attach(GTK_TABLE(table), *entries[i], 2, 3, i, i + 1, GTK_FILL, GTK_FILL, 2, 2);
    gtk_widget_show(*entries[i]);
  }
  gtk_widget_show(table);
  gtk_widget_show(right);
  gtk_widget_show(main_row);

  GtkWidget* row = gtk_hbox_new(FALSE, 2);
  gtk_box_pack_start(GTK_BOX(vbox), row, FALSE, FALSE, 0);
  preview_toggle = color_tool_preview_button(row, &common);
  gtk_widget_show(row);
  color_tool_action_area(&common);
  return hs;
}

}  // namespace

Tool* hue_saturation_tool_new() {
  return color_tool_new(28, _("Hue-Saturation Options"), &options, halt);
}

void hue_saturation_tool_free(Tool*) { halt(); }

// Without a usable drawable nothing is built or shown. The numbers return to zero before update
// moves the sliders, so the slider handlers find nothing new, while hue_range stays as last
// chosen. No change is reported, so the first one comes from an edit.
void hue_saturation_initialize(QDisplay* display) {
  KespDrawable* drawable =
      color_tool_drawable(display, TRUE, _("Hue-Saturation operates only on RGB color drawables."));
  if (!drawable) return;
  if (!dialog) dialog = dialog_new();
  color_tool_dialog_show(dialog->shell);
  HueSaturationDialog* hs = dialog;
  for (int i = 0; i < 7; i++) hs->hue[i] = hs->lightness[i] = hs->saturation[i] = 0.0;
  hs->drawable = drawable;
  hs->image_map = image_map_create(display, drawable);
  update(hs, ALL);
}

void hue_saturation_free() { color_tool_dialog_free(&common); }

HueSaturationDialog* hue_saturation_dialog() { return dialog; }
// The range must be 0..6, as it is used as an index unchecked; the result is null until the dialog
// has been built.
GtkWidget* hue_saturation_range_button(int range) { return range_buttons[range]; }
GtkWidget* hue_saturation_preview_button() { return preview_toggle; }
