/*
 * Runs the single brightness-contrast dialog, built on first use and then reused. Initialising
 * clears the settings, attaches a new image map and refreshes the widgets. An edit in a slider or
 * entry stores the value, brings the other widget in line and asks for a preview, which rebuilds
 * the table and restarts the pass. The shared dialog code reaches the shell, map and preview flag
 * through the pointers held in common.
 */
#include "color/tools/brightness_contrast_tool.h"

#include "base/intl.h"
#include "color/lut_funcs.h"
#include "color/ops/image_map.h"
#include "color/tools/color_tool.h"
#include "model/drawable.h"
#include "model/kesp_image.h"
#include "display/qdisplay.h"

namespace {

enum { BRIGHTNESS_SLIDER = 1, CONTRAST_SLIDER = 2, BRIGHTNESS_TEXT = 4, CONTRAST_TEXT = 8, ALL = 15 };

ToolOptions* options = nullptr;
BrightnessContrastDialog* dialog = nullptr;
ColorToolDialog common = {};

// Setting a widget can fire its change handler. The value must be stored beforehand, so that the
// handler finds it equal and returns instead of starting another round.
void update(BrightnessContrastDialog* bc, int flags) {
  if (flags & BRIGHTNESS_SLIDER) gtk_adjustment_set_value(bc->brightness_data, bc->brightness);
  if (flags & CONTRAST_SLIDER) gtk_adjustment_set_value(bc->contrast_data, bc->contrast);
  if (flags & BRIGHTNESS_TEXT) color_tool_entry_set(bc->brightness_entry, "%0.0f", bc->brightness);
  if (flags & CONTRAST_TEXT) color_tool_entry_set(bc->contrast_entry, "%0.0f", bc->contrast);
}

// The table for the settings, then the pass with it.
void apply(gpointer data) {
  auto* bc = static_cast<BrightnessContrastDialog*>(data);
  // Brightness 51 becomes 0.2 and contrast 127 becomes 1.0. The table is refilled in place; no
  // idle step can run before the restart below, because both happen in one main loop callback.
  brightness_contrast_lut_setup(bc->lut, bc->brightness / 255.0, bc->contrast / 127.0,
                                kesp_drawable_bytes(bc->drawable));
  image_map_apply(bc->image_map, kesp_lut_image_map_process, bc->lut);
}

// Does nothing before the first dialog, since common.dialog is still null then.
void halt() { color_tool_halt(&common); }

void scale_changed(GtkAdjustment* adjustment, gpointer data) {
  auto* bc = static_cast<BrightnessContrastDialog*>(data);
  const bool is_brightness = adjustment == bc->brightness_data;
  double& value = is_brightness ? bc->brightness : bc->contrast;
  if (value == adjustment->value) return;
  value = adjustment->value;
  update(bc, is_brightness ? BRIGHTNESS_TEXT : CONTRAST_TEXT);
  color_tool_changed(&common);
}

void entry_changed(GtkWidget* entry, gpointer data) {
  auto* bc = static_cast<BrightnessContrastDialog*>(data);
  const bool is_brightness = entry == bc->brightness_entry;
  double& value = is_brightness ? bc->brightness : bc->contrast;
  // The text is cut to a whole number and then limited: 200 gives 127, -3.7 gives -3, and an empty
  // entry counts as 0.
  const int v = CLAMP(int(color_tool_entry_value(entry)), -127, 127);
  if (v == int(value)) return;
  value = v;
  update(bc, is_brightness ? BRIGHTNESS_SLIDER : CONTRAST_SLIDER);
  color_tool_changed(&common);
}

BrightnessContrastDialog* dialog_new() {
  auto* bc = g_new0(BrightnessContrastDialog, 1);
  bc->preview = TRUE;
  bc->lut = kesp_lut_new();
  // These are addresses of fields, so the shell and each later image map are seen through them
  // without filling the record again.
  common = {&bc->shell, &bc->image_map, &bc->preview, apply, bc,
            "brightness_contrast_preview(): No image map", G_LOG_LEVEL_MESSAGE};
  GtkWidget* vbox;
  bc->shell = color_tool_dialog_new(_("Brightness-Contrast"), "brightness_contrast",
                                    G_CALLBACK(color_tool_close_request), &common, &vbox);
  GtkWidget* table = gtk_table_new(2, 3, FALSE);
  gtk_box_pack_start(GTK_BOX(vbox), table, TRUE, TRUE, 0);
  const char* names[2] = {_("Brightness"), _("Contrast")};
  for (int row = 0; row < 2; row++) {
    GtkWidget* label = gtk_label_new(names[row]);
    gtk_misc_set_alignment(GTK_MISC(label), 1.0, 0.5);
    gtk_table_attach(GTK_TABLE(table), label, 0, 1, row, row + 1, GTK_FILL, GTK_FILL, 2, 2);
    gtk_widget_show(label);
    GtkAdjustment** adj = row == 0 ? &bc->brightness_data : &bc->contrast_data;
    GtkWidget* scale = color_tool_scale(0, -127, 127, 200, 35, G_CALLBACK(scale_changed), bc, adj);
    (row == 0 ? bc->brightness_scale : bc->contrast_scale) = scale;
    gtk_table_attach(GTK_TABLE(table), scale, 1, 2, row, row + 1,
                     GtkAttachOptions(GTK_EXPAND | GTK_FILL), GTK_FILL, 2, 2);
    GtkWidget* entry = gtk_entry_new();
    gtk_widget_set_size_request(entry, 45, 25);
    // Set before the handler is connected, so building the dialog reports no change while there is
    // no image map.
    gtk_entry_set_text(GTK_ENTRY(entry), "0");
    g_signal_connect(entry, "changed", G_CALLBACK(entry_changed), bc);
    gtk_table_attach(GTK_TABLE(table), entry, 2, 3, row, row + 1, GTK_FILL, GTK_FILL, 2, 2);
    gtk_widget_show(entry);
    (row == 0 ? bc->brightness_entry : bc->contrast_entry) = entry;
  }
  gtk_widget_show(table);
  bc->preview_toggle = color_tool_preview_button(vbox, &common);
  // Needs bc->shell, because the buttons are built into that dialog.
  color_tool_action_area(&common);
  return bc;
}

}  // namespace

Tool* brightness_contrast_tool_new() {
  return color_tool_new(27, _("Brightness-Contrast Options"), &options, halt);
}

void brightness_contrast_tool_free(Tool*) { halt(); }

void brightness_contrast_initialize(QDisplay* display) {
  KespDrawable* drawable = color_tool_drawable(
      display, FALSE, _("Brightness-Contrast does not operate on indexed drawables."));
  // A refusal leaves the dialog and its settings as they were.
  if (!drawable) return;
  if (!dialog) dialog = dialog_new();
  color_tool_dialog_show(dialog->shell);
  // Cleared before update runs: a slider going from 50 back to 0 then finds 0 already stored, and
  // opening the dialog starts no pass.
  dialog->brightness = dialog->contrast = 0.0;
  dialog->drawable = drawable;
  dialog->image_map = image_map_create(display, drawable);
  update(dialog, ALL);
}

BrightnessContrastDialog* brightness_contrast_dialog() { return dialog; }
