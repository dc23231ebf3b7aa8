/*
 * Reduces a drawable to a chosen number of levels per channel with a lookup table run through an
 * image map. The entry just stores the number and reports the change; apply builds the table from
 * it for each pass. Dialog and number outlive a use, so posterize_initialize can report a change
 * at once for the kept number.
 */
#include "color/tools/posterize_tool.h"

#include "base/intl.h"
#include "color/lut_funcs.h"
#include "color/ops/image_map.h"
#include "color/tools/color_tool.h"
#include "model/drawable.h"
#include "model/kesp_image.h"
#include "display/qdisplay.h"

namespace {

ToolOptions* options = nullptr;
PosterizeDialog* dialog = nullptr;
ColorToolDialog common = {};

// The table for the number of levels, then the pass with it.
void apply(gpointer data) {
  auto* pd = static_cast<PosterizeDialog*>(data);
  posterize_lut_setup(pd->lut, pd->levels, kesp_drawable_bytes(pd->drawable));
  image_map_apply(pd->image_map, kesp_lut_image_map_process, pd->lut);
}

void halt() { color_tool_halt(&common); }

void levels_changed(GtkWidget* entry, gpointer data) {
  auto* pd = static_cast<PosterizeDialog*>(data);
  const double typed = color_tool_entry_value(entry);
  // The limits are tested on the double before the conversion, so a huge number can't overflow
  // int: 300 gives 256, 7.9 gives 7.
  const int v = typed > 256 ? 256 : typed < 2 ? 2 : int(typed);
  if (v == pd->levels) return;
  pd->levels = v;
  color_tool_changed(&common);
}

PosterizeDialog* dialog_new() {
  auto* pd = g_new0(PosterizeDialog, 1);
  pd->levels = 3;
  pd->preview = TRUE;
  pd->lut = kesp_lut_new();
  common = {&pd->shell, &pd->image_map, &pd->preview, apply, pd,
            "posterize_preview(): No image map", G_LOG_LEVEL_WARNING};
  GtkWidget* vbox;
  pd->shell = color_tool_dialog_new(_("Posterize"), "posterize",
                                    G_CALLBACK(color_tool_close_request), &common, &vbox);
  GtkWidget* hbox = color_tool_labelled_row(vbox, _("Posterize Levels: "));
  pd->levels_entry = gtk_entry_new();
  // Has to agree with levels above, since nothing here copies the number into the entry later.
  gtk_entry_set_text(GTK_ENTRY(pd->levels_entry), "3");
  gtk_widget_set_size_request(pd->levels_entry, 55, 25);
  gtk_box_pack_start(GTK_BOX(hbox), pd->levels_entry, TRUE, TRUE, 0);
  g_signal_connect(pd->levels_entry, "changed", G_CALLBACK(levels_changed), pd);
  gtk_widget_show(pd->levels_entry);
  pd->preview_toggle = color_tool_preview_button(vbox, &common);
  color_tool_action_area(&common);
  return pd;
}

void dialog_open() {
  if (!dialog) dialog = dialog_new();
  color_tool_dialog_show(dialog->shell);
}

}  // namespace

Tool* posterize_tool_new() {
  Tool* tool = color_tool_new(29, _("Posterize Options"), &options, halt);
  // The window opens before a drawable is known; on first use drawable and image_map stay null
  // until posterize_initialize.
  dialog_open();
  return tool;
}

void posterize_tool_free(Tool*) { halt(); }

void posterize_initialize(QDisplay* display) {
  KespDrawable* drawable =
      color_tool_drawable(display, FALSE, _("Posterize does not operate on indexed drawables."));
  if (!drawable) return;
  dialog_open();
  dialog->drawable = drawable;
  dialog->image_map = image_map_create(display, drawable);
  // Comes last because apply reads the drawable and the image map set above.
  color_tool_changed(&common);
}

PosterizeDialog* posterize_dialog() { return dialog; }
