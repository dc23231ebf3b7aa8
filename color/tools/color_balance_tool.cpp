/*
 * Runs the single colour balance dialog, which holds three axis values for each of three tonal
 * ranges but shows one range at a time. Slider and entry edits go to the value picked by the axis
 * and the current range, then the partner widget is updated and a preview requested. A preview
 * rebuilds the tables from the settings and restarts the image map with the dialog record as its
 * data. Choosing another range only reloads the widgets.
 */
#include "color/tools/color_balance_tool.h"

#include <gtk/gtk.h>

#include "base/intl.h"
#include "color/ops/image_map.h"
#include "color/tools/color_tool.h"
#include "model/drawable.h"
#include "model/kesp_image.h"
#include "display/qdisplay.h"

namespace {

// Each entry flag is the slider flag of its axis moved up three bits, and the axes follow in
// order, so a shift by the axis number selects the flag: CR_TEXT << 2 is 32, YB_TEXT. ALL covers
// all six bits.
enum { CR_SLIDER = 1, MG_SLIDER = 2, YB_SLIDER = 4, CR_TEXT = 8, MG_TEXT = 16, YB_TEXT = 32, ALL = 255 };

ToolOptions* options = nullptr;
ColorBalanceDialog* dialog = nullptr;
ColorToolDialog common = {};
GtkWidget* range_buttons[3];
GtkWidget* preview_toggle;
GtkWidget* luminosity_toggle;

// Shows the values of the current range only; those of the other two stay stored. Values must be
// stored before the call, as the handlers it may fire compare against them.
void update(ColorBalanceDialog* cb, int flags) {
  const int r = cb->range;
  if (flags & CR_SLIDER) gtk_adjustment_set_value(cb->cyan_red_adjustment, cb->cyan_red[r]);
  if (flags & MG_SLIDER) gtk_adjustment_set_value(cb->magenta_green_adjustment, cb->magenta_green[r]);
  if (flags & YB_SLIDER) gtk_adjustment_set_value(cb->yellow_blue_adjustment, cb->yellow_blue[r]);
  if (flags & CR_TEXT) color_tool_entry_set(cb->cyan_red_entry, "%0.0f", cb->cyan_red[r]);
  if (flags & MG_TEXT) color_tool_entry_set(cb->magenta_green_entry, "%0.0f", cb->magenta_green[r]);
  if (flags & YB_TEXT) color_tool_entry_set(cb->yellow_blue_entry, "%0.0f", cb->yellow_blue[r]);
}

// The tables for the settings, then the pass with them.
void apply(gpointer data) {
  auto* cb = static_cast<ColorBalanceDialog*>(data);
  // The tables must match the settings before the pass starts. The record itself is the function's
  // data, so it has to stay alive as long as the map.
  color_balance_build_tables(cb);
  image_map_apply(cb->image_map, color_balance_region, cb);
}

void halt() { color_tool_halt(&common); }

// The setting, slider flag and entry flag of an axis (0 cyan-red, 1
// magenta-green, 2 yellow-blue).
double* setting(ColorBalanceDialog* cb, int axis) {
  // With axis 1 and range 2 this yields the address of magenta_green[2].
  double* all[3] = {cb->cyan_red, cb->magenta_green, cb->yellow_blue};
  return &all[axis][cb->range];
}

void slider_changed(GtkAdjustment* adj, gpointer data) {
  auto* cb = static_cast<ColorBalanceDialog*>(data);
  // One handler serves all three sliders; an adjustment that is neither of the first two counts as
  // axis 2.
  const int axis = adj == cb->cyan_red_adjustment ? 0 : adj == cb->magenta_green_adjustment ? 1 : 2;
  double* value = setting(cb, axis);
  // Also ends the signals caused by update, so changing the range or reopening the dialog starts
  // no pass.
  if (*value == adj->value) return;
  *value = adj->value;
  update(cb, CR_TEXT << axis);
  color_tool_changed(&common);
}

void entry_changed(GtkWidget* entry, gpointer data) {
  auto* cb = static_cast<ColorBalanceDialog*>(data);
  const int axis = entry == cb->cyan_red_entry ? 0 : entry == cb->magenta_green_entry ? 1 : 2;
  double* value = setting(cb, axis);
  // Cut to a whole number, then limited: 150 gives 100 and -12.9 gives -12.
  const int v = CLAMP(int(color_tool_entry_value(entry)), -100, 100);
  if (v == int(*value)) return;
  *value = v;
  // Only the slider follows; its handler then finds the value already stored. For axis 1 the flag
  // is 1 << 1, MG_SLIDER.
  update(cb, CR_SLIDER << axis);
  color_tool_changed(&common);
}

// GTK reports both the button that goes off and the one that goes on. The dialog pointer is null
// until dialog_new has returned, so reports during building are dropped.
void range_toggled(GtkWidget* button, gpointer data) {
  // Only the newly selected button's report counts, whichever reports last.
  if (!dialog || !GTK_TOGGLE_BUTTON(button)->active) return;
  // The range has to change before update, because update and the slider and entry handlers it
  // fires all pick their value by it.
  dialog->range = GPOINTER_TO_INT(data);
  update(dialog, ALL);
}

void luminosity_toggled(GtkWidget* toggle, gpointer data) {
  auto* cb = static_cast<ColorBalanceDialog*>(data);
  cb->preserve_luminosity = GTK_TOGGLE_BUTTON(toggle)->active;
  color_tool_changed(&common);
}

ColorBalanceDialog* dialog_new() {
  auto* cb = g_new0(ColorBalanceDialog, 1);
  // These starting values agree with the widgets built below: both toggles are set active, and GTK
  // makes the first radio button of a group, Shadows, the active one.
  cb->preserve_luminosity = TRUE;
  cb->preview = TRUE;
  cb->range = SHADOWS;
  common = {&cb->shell, &cb->image_map, &cb->preview, apply, cb,
            "color_balance_preview(): No image map", G_LOG_LEVEL_MESSAGE};
  GtkWidget* vbox;
  cb->shell = color_tool_dialog_new(_("Color Balance"), "color_balance",
                                    G_CALLBACK(color_tool_close_request), &common, &vbox);
  GtkWidget* row = color_tool_labelled_row(vbox, _("Color Levels: "));
  GtkWidget** entries[3] = {&cb->cyan_red_entry, &cb->magenta_green_entry, &cb->yellow_blue_entry};
  for (int i = 0; i < 3; i++) {
    *entries[i] = gtk_entry_new();
    // The text is set before connecting, so no change is reported while the other widgets do not
    // exist yet.
    gtk_entry_set_text(GTK_ENTRY(*entries[i]), "0");
    gtk_widget_set_size_request(*entries[i], 55, 25);
    g_signal_connect(*entries[i], "changed", G_CALLBACK(entry_changed), cb);
    gtk_box_pack_start(GTK_BOX(row), *entries[i], FALSE, FALSE, 0);
    gtk_widget_show(*entries[i]);
  }

  GtkWidget* table = gtk_table_new(3, 3, FALSE);
  gtk_box_pack_start(GTK_BOX(vbox), table, FALSE, FALSE, 0);
  const char* left[3] = {_("Cyan"), _("Magenta"), _("Yellow")};
  const char* right[3] = {_("Red"), _("Green"), _("Blue")};
  GtkAdjustment** adjs[3] = {&cb->cyan_red_adjustment, &cb->magenta_green_adjustment,
                             &cb->yellow_blue_adjustment};
  for (int i = 0; i < 3; i++) {
    GtkWidget* l = gtk_label_new(left[i]);
    gtk_misc_set_alignment(GTK_MISC(l), 1.0, 1.0);
    gtk_table_attach(GTK_TABLE(table), l, 0, 1, i, i + 1, GTK_FILL, GTK_FILL, 2, 2);
    gtk_widget_show(l);
    GtkWidget* scale = color_tool_scale(0, -100, 100, 200, 35, G_CALLBACK(slider_changed), cb, adjs[i]);
    gtk_table_attach(GTK_TABLE(table), scale, 1, 2, i, i + 1,
                     GtkAttachOptions(GTK_EXPAND | GTK_FILL), GTK_FILL, 2, 2);
    GtkWidget* r = gtk_label_new(right[i]);
    gtk_misc_set_alignment(GTK_MISC(r), 0.0, 1.0);
    gtk_table_attach(GTK_TABLE(table), r, 2, 3, i, i + 1, GTK_FILL, GTK_FILL, 2, 2);
    gtk_widget_show(r);
  }
  gtk_widget_show(table);

  row = gtk_hbox_new(TRUE, 2);
  gtk_box_pack_start(GTK_BOX(vbox), row, FALSE, FALSE, 0);
  preview_toggle = color_tool_preview_button(row, &common);
  luminosity_toggle = gtk_check_button_new_with_label(_("Preserve Luminosity"));
  // Activated before the handler is connected; otherwise it would ask for a preview with no image
  // map and log the message.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(luminosity_toggle), TRUE);
  g_signal_connect(luminosity_toggle, "toggled", G_CALLBACK(luminosity_toggled), cb);
  gtk_box_pack_start(GTK_BOX(row), luminosity_toggle, FALSE, FALSE, 0);
  gtk_widget_show(luminosity_toggle);
  gtk_widget_show(row);

  row = gtk_hbox_new(TRUE, 2);
  gtk_box_pack_start(GTK_BOX(vbox), row, FALSE, FALSE, 0);
  const char* ranges[3] = {_("Shadows"), _("Midtones"), _("Highlights")};
  GSList* group = nullptr;
  for (int i = 0; i < 3; i++) {
    range_buttons[i] = gtk_radio_button_new_with_label(group, ranges[i]);
    // Read again after each button, since the group's list changes when a button joins.
    group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(range_buttons[i]));
    // The button's index travels as the handler's data and becomes the range, an index into the
    // three-element value arrays.
    g_signal_connect(range_buttons[i], "toggled", G_CALLBACK(range_toggled), GINT_TO_POINTER(i));
    gtk_box_pack_start(GTK_BOX(row), range_buttons[i], FALSE, FALSE, 0);
    gtk_widget_show(range_buttons[i]);
  }
  gtk_widget_show(row);
  color_tool_action_area(&common);
  return cb;
}

}  // namespace

Tool* color_balance_tool_new() {
  return color_tool_new(26, _("Color Balance Options"), &options, halt);
}

// Ends an adjustment under way as Cancel does; the dialog is kept for the next tool.
void color_balance_tool_free(Tool*) { halt(); }

void color_balance_initialize(QDisplay* display) {
  KespDrawable* drawable =
      color_tool_drawable(display, TRUE, _("Color balance operates only on RGB color drawables."));
  if (!drawable) return;
  if (!dialog) dialog = dialog_new();
  color_tool_dialog_show(dialog->shell);
  ColorBalanceDialog* cb = dialog;
  // Clears all three ranges, not just the visible one. The chosen range, the luminosity setting
  // and the preview flag carry over from the last use.
  for (int r = 0; r < 3; r++) cb->cyan_red[r] = cb->magenta_green[r] = cb->yellow_blue[r] = 0.0;
  cb->drawable = drawable;
  cb->image_map = image_map_create(display, drawable);
  update(cb, ALL);
}

ColorBalanceDialog* color_balance_dialog() { return dialog; }
// The range must be 0 to 2; the result is null until the dialog has been built.
GtkWidget* color_balance_range_button(int range) { return range_buttons[range]; }
GtkWidget* color_balance_preview_button() { return preview_toggle; }
GtkWidget* color_balance_luminosity_button() { return luminosity_toggle; }
