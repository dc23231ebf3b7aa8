/*
 * Selects the parts of an image that match a picked colour, either from a click on the canvas or
 * from a click on a preview of the selection mask in a dialog. Both routes read a colour, then run
 * the same step, which changes the mask, flushes the displays and redraws the preview. The options
 * and the dialog are single objects shared by every tool made here; they are created on first use
 * and kept when a tool is freed. The dialog remembers which image it shows, and that image carries
 * a flag saying so. Since an image can be closed while the dialog still points to it, the
 * callbacks look it up among the open images before using it.
 */
#include "tools/by_color_select.h"

#include "base/glib_ptr.h"
#include "base/intl.h"
#include "display/cursor_util.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "display/qdisplay_update.h"
#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/image_mask.h"
#include "model/image_projection.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/kesp_set.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"
#include "pixel/region_filters.h"
#include "tools/select/by_color.h"
#include "tools/tool_options.h"
#include "tools/tools.h"
#include "widgets/widgets_ports.h"

namespace {

constexpr int kCursorTcross = 130;

// Carries the press over to the release: the position stays in canvas coordinates until then, and
// the operation is settled at press time, so modifier keys changed before the release have no
// effect.
struct ByColorSelect {
  int x, y;  // press, canvas
  int operation;
};

// Both stay null until by_color_select_new runs. It makes the options before the dialog, because
// the dialog's preview handler reads the options without a null check.
SelectionOptions* by_color_options = nullptr;
ByColorDialog* by_color_dialog = nullptr;

// Tests membership in the set of open images, so a pointer kept from earlier can be checked before
// its fields are touched. Null counts as not open.
gboolean image_open(KespImage* image) { return image && kesp_set_have(image_set, image); }

void by_color_select_options_reset() { selection_options_reset(by_color_options); }

// Selects by colour (a record red, green, blue, alpha, index) with the
// dialog's threshold and the options, then shows the result.
void select_and_show(KespImage* image, KespDrawable* drawable, const guchar* colour, int op) {
  // Needs both the dialog and the options to exist; the callers make sure of that. The mask has to
  // change before the render below, which reads it back from the image.
  by_color_select(image, drawable, colour, by_color_dialog->threshold, op,
                  by_color_options->antialias, by_color_options->feather,
                  by_color_options->feather_radius, by_color_options->sample_merged);
  qdisplays_flush();
  by_color_select_render(by_color_dialog, image);
  by_color_select_draw(by_color_dialog, image);
}

void by_color_select_button_press(Tool* tool, GdkEventButton* event, QDisplay* d) {
  // Remembered here so that the release reads its colour from the drawable that was active at the
  // press.
  tool->drawable = kesp_image_active_drawable(d->image);
  ByColorDialog* dialog = by_color_dialog;
  if (!dialog) return;
  auto* bc = static_cast<ByColorSelect*>(tool->private_);
  bc->x = int(event->x);
  bc->y = int(event->y);
  tool->state = ACTIVE;
  tool->display = d;
  // Combines the modifier keys held at the press with the mode chosen in the dialog.
  bc->operation = by_color_operation(event->state, dialog->operation);
  if (!GTK_WIDGET_VISIBLE(dialog->shell)) gtk_widget_show(dialog->shell);
  // The image shown before may have been closed meanwhile.
  if (image_open(dialog->image)) dialog->image->by_color_select_shown = FALSE;
  // Only the link to the image changes here; the preview and the name are redrawn after the
  // release, and only if a colour was found.
  dialog->image = d->image;
  d->image->by_color_select_shown = TRUE;
}

void by_color_select_button_release(Tool* tool, GdkEventButton* event, QDisplay* d) {
  // Set before the early returns, so the tool ends up idle even when nothing is selected.
  tool->state = INACTIVE;
  // Holding the third button while releasing abandons the pick and leaves the selection as it was.
  if (event->state & GDK_BUTTON3_MASK) return;
  if (!by_color_dialog || !tool->drawable) return;
  auto* bc = static_cast<ByColorSelect*>(tool->private_);
  const gboolean merged = by_color_options->sample_merged;
  int x, y;
  // The colour comes from where the button went down, not from where it was let go. The last
  // argument follows the source: a merged pick needs image coordinates, a pick from one drawable
  // needs coordinates relative to that drawable.
  qdisplay_untransform_coords(d, bc->x, bc->y, &x, &y, FALSE, !merged);
  guchar* colour = merged ? kesp_image_get_color_at(d->image, x, y)
                          : kesp_drawable_get_color_at(tool->drawable, x, y);
  // No colour at that point means no selection change. Otherwise the colour belongs to this
  // function and is freed after use.
  if (!colour) return;
  select_and_show(d->image, tool->drawable, colour, bc->operation);
  g_free(colour);
}

void by_color_select_motion(Tool*, GdkEventMotion*, QDisplay*) {}

void by_color_select_cursor_update(Tool*, GdkEventMotion* event, QDisplay* d) {
  int x, y;
  qdisplay_untransform_coords(d, int(event->x), int(event->y), &x, &y, FALSE, FALSE);
  KespLayer* layer = kesp_image_pick_correlate_layer(d->image, x, y);
  // The cross cursor appears only over a spot where the picked layer is the active one; over
  // another layer, or none, the arrow is shown.
  qdisplay_install_tool_cursor(
      d, layer && layer == kesp_image_get_active_layer(d->image) ? kCursorTcross : kCursorArrow);
}

void by_color_select_control(Tool*, int action, QDisplay*) {
  if (action == TOOL_HALT && by_color_dialog) by_color_select_close(by_color_dialog);
}

// ---- The dialog ----

gboolean delete_callback(GtkWidget*, GdkEvent*, gpointer data) {
  by_color_select_close(static_cast<ByColorDialog*>(data));
  // TRUE stops GTK from destroying the window on a delete event, so the hidden dialog can be shown
  // again later.
  return TRUE;
}

void close_callback(GtkWidget*, gpointer data) {
  by_color_select_close(static_cast<ByColorDialog*>(data));
}

void reset_callback(GtkWidget*, gpointer data) {
  auto* dialog = static_cast<ByColorDialog*>(data);
  // Does nothing before an image has been chosen or after it was closed. Otherwise the whole
  // selection is cleared, and the preview is rendered again from the now empty mask.
  if (!image_open(dialog->image)) return;
  qimage_mask_clear(dialog->image);
  qdisplays_flush();
  by_color_select_render(dialog, dialog->image);
  by_color_select_draw(dialog, dialog->image);
}

void operation_toggled(GtkWidget* button, gpointer data) {
  // In a radio group the signal fires for the button going off as well as for the one going on;
  // only the latter sets the mode.
  if (!GTK_TOGGLE_BUTTON(button)->active) return;
  by_color_dialog->operation = GPOINTER_TO_INT(data);
}

// Only stores the value. The current selection stays as it is, and the next pick uses the new
// threshold.
void threshold_changed(GtkAdjustment* adj, gpointer data) {
  static_cast<ByColorDialog*>(data)->threshold = int(adj->value);
}

gboolean preview_events(GtkWidget*, GdkEvent* event, gpointer data) {
  auto* dialog = static_cast<ByColorDialog*>(data);
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  KespImage* image = dialog->image;
  if (!image_open(image)) return FALSE;
  KespDrawable* drawable = kesp_image_active_drawable(image);
  if (!drawable || !kesp_drawable_qimage(drawable)) return FALSE;
  auto* bevent = reinterpret_cast<GdkEventButton*>(event);
  const int op = by_color_operation(bevent->state, dialog->operation);
  if (dialog->preview_width < 1 || dialog->preview_height < 1) return FALSE;
  // Scales the click from preview pixels to image pixels. With an image 1000 wide and a preview
  // 250 wide, a click at 100 gives 1000 * 100 / 250 = 400.
  int x = int(image->width * bevent->x / dialog->preview_width);
  int y = int(image->height * bevent->y / dialog->preview_height);
  guchar* colour;
  if (by_color_options->sample_merged) {
    colour = kesp_image_get_color_at(image, x, y);
  } else {
    int ox, oy;
    kesp_drawable_offsets(drawable, &ox, &oy);
    // The scaled point is in image coordinates, so the drawable's offset is taken off: with x =
    // 400 and an offset of 150, column 250 of the drawable is read.
    colour = kesp_drawable_get_color_at(drawable, x - ox, y - oy);
  }
  if (!colour) return FALSE;
  select_and_show(image, drawable, colour, op);
  g_free(colour);
  return FALSE;
}

ByColorDialog* by_color_select_dialog_new() {
  auto* dialog = g_new0(ByColorDialog, 1);
  dialog->threshold = 15;
  // Matches the first radio button, Replace, which GTK makes active when it starts the group. A
  // different default here would disagree with what the dialog shows.
  dialog->operation = REPLACE;
  GtkWidget* shell = gtk_dialog_new();
  dialog->shell = shell;
  gtk_window_set_wmclass(GTK_WINDOW(shell), "by_color_selection", "Kesp");
  gtk_window_set_title(GTK_WINDOW(shell), _("By Color Selection"));
  gtk_container_set_border_width(GTK_CONTAINER(GTK_DIALOG(shell)->action_area), 2);
  g_signal_connect(shell, "delete_event", G_CALLBACK(delete_callback), dialog);

  GtkWidget* hbox = gtk_hbox_new(FALSE, 5);
  gtk_container_set_border_width(GTK_CONTAINER(hbox), 2);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(shell)->vbox), hbox, TRUE, TRUE, 0);

  GtkWidget* frame = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
  gtk_box_pack_start(GTK_BOX(hbox), frame, FALSE, FALSE, 0);
  dialog->preview = gtk_preview_new(GTK_PREVIEW_GRAYSCALE);
  gtk_preview_size(GTK_PREVIEW(dialog->preview), 256, 256);
  // Must agree with the size just given to the widget, since by_color_select_render resizes the
  // preview only when these fields differ from the size it needs.
  dialog->preview_width = dialog->preview_height = 256;
  gtk_widget_set_events(dialog->preview, GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK |
                                             GDK_ENTER_NOTIFY_MASK);
  g_signal_connect(dialog->preview, "button_press_event", G_CALLBACK(preview_events), dialog);
  gtk_container_add(GTK_CONTAINER(frame), dialog->preview);

  GtkWidget* vbox = gtk_vbox_new(FALSE, 2);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 5);
  gtk_box_pack_start(GTK_BOX(hbox), vbox, TRUE, TRUE, 0);
  dialog->image_name = gtk_label_new(_("Inactive"));
  gtk_box_pack_start(GTK_BOX(vbox), dialog->image_name, FALSE, FALSE, 0);

  GtkWidget* mode = gtk_frame_new(_("Selection Mode"));
  gtk_box_pack_start(GTK_BOX(vbox), mode, FALSE, FALSE, 0);
  GtkWidget* modes = gtk_vbox_new(FALSE, 1);
  gtk_container_set_border_width(GTK_CONTAINER(modes), 2);
  gtk_container_add(GTK_CONTAINER(mode), modes);
  const struct {
    const char* label;
    int op;
  } buttons[] = {{N_("Replace"), REPLACE}, {N_("Add"), ADD}, {N_("Subtract"), SUB},
                 {N_("Intersect"), INTERSECT}};
  GSList* group = nullptr;
  for (const auto& b : buttons) {
    GtkWidget* radio = gtk_radio_button_new_with_label(group, _(b.label));
    // The group list changes with each button added, so it is fetched again before the next one
    // joins; otherwise the buttons would not exclude one another properly.
    group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(radio));
    gtk_box_pack_start(GTK_BOX(modes), radio, FALSE, FALSE, 0);
    g_signal_connect(radio, "toggled", G_CALLBACK(operation_toggled), GINT_TO_POINTER(b.op));
  }

  GtkWidget* label = gtk_label_new(_("Fuzziness Threshold"));
  gtk_box_pack_start(GTK_BOX(vbox), label, FALSE, FALSE, 0);
  // The page size of 0 lets the slider reach the full 255; a larger one would lower the highest
  // value by that amount.
  dialog->threshold_adj = gtk_adjustment_new(dialog->threshold, 0, 255, 1, 1, 0);
  GtkWidget* scale = gtk_hscale_new(GTK_ADJUSTMENT(dialog->threshold_adj));
  gtk_scale_set_digits(GTK_SCALE(scale), 0);
  gtk_scale_set_value_pos(GTK_SCALE(scale), GTK_POS_TOP);
  // Delayed updates report the value once the slider has rested for a moment, not at every step of
  // a drag.
  gtk_range_set_update_policy(GTK_RANGE(scale), GTK_UPDATE_DELAYED);
  gtk_box_pack_start(GTK_BOX(vbox), scale, TRUE, FALSE, 0);
  g_signal_connect(dialog->threshold_adj, "value_changed", G_CALLBACK(threshold_changed), dialog);

  GtkWidget* reset = gtk_button_new_with_label(_("Reset"));
  GTK_WIDGET_SET_FLAGS(reset, GTK_CAN_DEFAULT);
  g_signal_connect(reset, "clicked", G_CALLBACK(reset_callback), dialog);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(shell)->action_area), reset, TRUE, TRUE, 0);
  gtk_widget_grab_default(reset);
  GtkWidget* close = gtk_button_new_with_label(_("Close"));
  GTK_WIDGET_SET_FLAGS(close, GTK_CAN_DEFAULT);
  g_signal_connect(close, "clicked", G_CALLBACK(close_callback), dialog);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(shell)->action_area), close, TRUE, TRUE, 0);

  gtk_widget_show_all(GTK_DIALOG(shell)->vbox);
  gtk_widget_show_all(GTK_DIALOG(shell)->action_area);
  widgets_ports().dialogs.add(shell);
  gtk_widget_show(shell);
  return dialog;
}

}  // namespace

ByColorDialog* by_color_select_dialog() { return by_color_dialog; }

// Attaches the dialog to an image and redraws at once, without waiting for a pick. Without a
// dialog or an image it does nothing.
void by_color_select_set_image(KespImage* image) {
  if (!by_color_dialog || !image) return;
  by_color_dialog->image = image;
  image->by_color_select_shown = TRUE;
  by_color_select_render(by_color_dialog, image);
  by_color_select_draw(by_color_dialog, image);
}

void by_color_select_initialize(QDisplay* display) {
  if (display) by_color_select_set_image(display->image);
}

// Rebuilds the preview from the selection mask, shrinking it when by_color_preview_size says so.
// It fills the widget's rows only; by_color_select_draw queues the repaint, which is why callers
// run the two in this order.
void by_color_select_render(ByColorDialog* dialog, KespImage* image) {
  KespChannel* mask = kesp_image_get_mask(image);
  KespDrawable* md = KESP_DRAWABLE(mask);
  const int mw = md->width, mh = md->height;
  int width, height;
  gboolean scaled;
  by_color_preview_size(mw, mh, &width, &height, &scaled);
  // Keeps each side at one pixel or more, so the buffer is never empty and preview clicks have a
  // size to divide by.
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  if (width != dialog->preview_width || height != dialog->preview_height) {
    gtk_preview_size(GTK_PREVIEW(dialog->preview), width, height);
    dialog->preview_width = width;
    dialog->preview_height = height;
  }
  // Starts zeroed, so an empty selection skips the copying and still overwrites the old preview
  // with black.
  GPtr<guchar[]> buf(g_new0(guchar, size_t(width) * height));
  if (!qimage_mask_is_empty(image)) {
    PixelRegion srcPR, destPR;
    pixel_region_init(&srcPR, md->tiles, 0, 0, mw, mh, false);
    destPR.bytes = 1;
    destPR.x = destPR.y = 0;
    destPR.w = width;
    destPR.h = height;
    // One byte per pixel and no padding between rows: at width 200, row 3 starts at byte 600,
    // which is the offset the drawing loop uses too.
    destPR.rowstride = width;
    destPR.data = buf.get();
    if (scaled)
      subsample_region(&srcPR, &destPR, by_color_preview_step(mw, mh, width, height));
    else
      copy_region(&srcPR, &destPR);
  }
  for (int y = 0; y < height; y++)
    gtk_preview_draw_row(GTK_PREVIEW(dialog->preview), &buf[size_t(y) * width], 0, y, width);
}

void by_color_select_draw(ByColorDialog* dialog, KespImage* image) {
  gtk_widget_queue_draw(dialog->preview);
  const char* filename = kesp_image_filename(image);
  if (filename) {
    GCharPtr base(g_path_get_basename(filename));
    // File names may be in another encoding, while GTK labels need UTF-8, so the base name is
    // converted for display.
    GCharPtr shown(g_filename_display_name(base.get()));
    gtk_label_set_text(GTK_LABEL(dialog->image_name), shown.get());
  } else {
    gtk_label_set_text(GTK_LABEL(dialog->image_name), _("Untitled"));
  }
}

// Hides the window and detaches it from the image without destroying it. The flag is cleared only
// if the image is still open, since writing to a closed one would touch freed memory.
void by_color_select_close(ByColorDialog* dialog) {
  if (GTK_WIDGET_VISIBLE(dialog->shell)) gtk_widget_hide(dialog->shell);
  if (image_open(dialog->image)) {
    dialog->image->by_color_select_shown = FALSE;
    dialog->image = nullptr;
  }
}

// The options and the dialog are made by the first call only. Later calls reuse them, with the
// threshold and mode last set, and show the dialog again if it was hidden.
Tool* by_color_select_new() {
  if (!by_color_options) {
    by_color_options = selection_options_new(BY_COLOR_SELECT, by_color_select_options_reset);
  }
  tools_register(BY_COLOR_SELECT, &by_color_options->tool_options);
  if (!by_color_dialog)
    by_color_dialog = by_color_select_dialog_new();
  else if (!GTK_WIDGET_VISIBLE(by_color_dialog->shell))
    gtk_widget_show(by_color_dialog->shell);
  auto* tool = g_new0(Tool, 1);
  tool->type = BY_COLOR_SELECT;
  tool->state = INACTIVE;
  tool->scroll_lock = TRUE;
  tool->auto_snap_to = TRUE;
  tool->preserve = TRUE;
  tool->private_ = g_new0(ByColorSelect, 1);
  tool->button_press_func = by_color_select_button_press;
  tool->button_release_func = by_color_select_button_release;
  tool->motion_func = by_color_select_motion;
  tool->arrow_keys_func = tools_standard_arrow_keys;
  tool->modifier_key_func = tools_standard_modifier_key;
  tool->cursor_update_func = by_color_select_cursor_update;
  tool->control_func = by_color_select_control;
  return tool;
}

// Releases only the press record. The dialog is hidden and stays available for the next tool, and
// the Tool itself is not freed here.
void by_color_select_free(Tool* tool) {
  if (by_color_dialog) by_color_select_close(by_color_dialog);
  g_free(tool->private_);
  tool->private_ = nullptr;
}
