/*
 * Runs a fill through the procedure database at the point where the button went down. The press
 * converts and stores that point and grabs the pointer; the release, unless button 3 is held,
 * sends the point and the current options to the procedure. The options are kept in one shared
 * record, which follows its widgets: both the reset and the Control key work by setting widgets
 * and leave the storing to their signals.
 */
#include "paint/bucket_fill_tool.h"

#include <gdk/gdkkeysyms.h>

#include "base/intl.h"
#include "base/settings.h"
#include "display/cursor_util.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "display/qdisplay_update.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "paint/ops/bucket_fill.h"
#include "paint/paint_tools.h"
#include "pdb/procedural_db.h"
#include "tools/tools.h"

namespace {

BucketOptions* options = nullptr;

// Writes no field of its own values directly; each widget that changes stores its value through
// its callback. The record must exist. fill_mode_w is indexed by the fill mode, so the modes have
// to stay within 0 to 2.
void bucket_options_reset() {
  BucketOptions* o = options;
  paint_options_reset(&o->paint_options);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->sample_merged_w), o->sample_merged_d);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(o->threshold_w), o->threshold_d);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->fill_mode_w[o->fill_mode_d]), TRUE);
}

BucketOptions* bucket_options_new() {
  auto* o = g_new0(BucketOptions, 1);
  // Creates main_vbox, which the rows below are packed into.
  paint_options_init(&o->paint_options, BUCKET_FILL, bucket_options_reset);
  o->threshold = o->threshold_d = 15.0;
  o->sample_merged = o->sample_merged_d = FALSE;
  o->fill_mode = o->fill_mode_d = FG_BUCKET_FILL;

  GtkWidget* vbox = o->paint_options.tool_options.main_vbox;
  o->threshold_w =
      paint_tool_slider_row(vbox, _("Threshold:"), o->threshold_d, 1.0, 255.0, &o->threshold);

  o->sample_merged_w = gtk_check_button_new_with_label(_("Sample Merged"));
  g_signal_connect(o->sample_merged_w, "toggled", G_CALLBACK(tool_options_toggle_update),
                   &o->sample_merged);
  gtk_box_pack_start(GTK_BOX(vbox), o->sample_merged_w, FALSE, FALSE, 0);
  gtk_widget_show(o->sample_merged_w);

  static const char* labels[] = {N_("FG Color Fill"), N_("BG Color Fill"), N_("Pattern Fill")};
  // Runs parallel to labels: entry i is the value stored when button i is chosen.
  static const int values[] = {FG_BUCKET_FILL, BG_BUCKET_FILL, PATTERN_BUCKET_FILL};
  paint_tool_radio_frame(vbox, _("Fill Type"), &o->fill_mode, o->fill_mode_w, labels, values, 3,
                         o->fill_mode_d);
  return o;
}

// Fill the motion and control slots, as this tool draws nothing on the canvas while the button is
// down.
void do_nothing_motion(Tool*, GdkEventMotion*, QDisplay*) {}
void do_nothing_control(Tool*, int, QDisplay*) {}

}  // namespace

BucketOptions* bucket_fill_options() { return options; }

Tool* tools_new_bucket_fill() {
  // Must precede any event, since the handlers use the options without a null test.
  paint_tool_options(options, bucket_options_new, BUCKET_FILL, bucket_options_reset);
  auto* tool = g_new0(Tool, 1);
  tool->type = BUCKET_FILL;
  tool->state = INACTIVE;
  tool->scroll_lock = TRUE;
  tool->auto_snap_to = TRUE;
  tool->preserve = TRUE;
  tool->private_ = g_new0(BucketTool, 1);
  tool->button_press_func = bucket_fill_button_press;
  tool->button_release_func = bucket_fill_button_release;
  tool->motion_func = do_nothing_motion;
  tool->arrow_keys_func = tools_standard_arrow_keys;
  tool->modifier_key_func = bucket_fill_modifier_key;
  tool->cursor_update_func = bucket_fill_cursor_update;
  tool->control_func = do_nothing_control;
  return tool;
}

// Frees just the clicked point; the options record stays for the next tool.
void tools_free_bucket_fill(Tool* tool) { g_free(tool->private_); }

void bucket_fill_button_press(Tool* tool, GdkEventButton* event, QDisplay* display) {
  auto* bt = static_cast<BucketTool*>(tool->private_);
  // The last argument picks the coordinate system. For a layer placed at (30, 20), a click on
  // image point (50, 50) gives (20, 30) normally, but (50, 50) with Sample Merged, where the whole
  // image is sampled.
  qdisplay_untransform_coords(display, int(event->x), int(event->y), &bt->target_x,
                              &bt->target_y, FALSE, options->sample_merged ? FALSE : TRUE);
  // Ensures that the release comes to this canvas even if the pointer has left it.
  gdk_pointer_grab(display->canvas->window, FALSE,
                   GdkEventMask(GDK_POINTER_MOTION_HINT_MASK | GDK_BUTTON1_MOTION_MASK |
                                GDK_BUTTON_RELEASE_MASK),
                   nullptr, nullptr, event->time);
  tool->state = ACTIVE;
  tool->display = display;
}

void bucket_fill_button_release(Tool* tool, GdkEventButton* event, QDisplay* display) {
  auto* bt = static_cast<BucketTool*>(tool->private_);
  gdk_pointer_ungrab(event->time);
  gdk_flush();
  // Button 3 cancels just the fill; the grab is already gone and the state is still reset below.
  // The pointer's place at the release doesn't matter, because the press's point is used.
  if (!(event->state & GDK_BUTTON3_MASK)) {
    const double opacity = paint_tool_opacity(&options->paint_options);
    const int mode = paint_tool_paint_mode(&options->paint_options);
    KespDrawable* drawable = kesp_image_active_drawable(display->image);
    int n = 0;
    // The arguments are pairs of type and value, closed by PDB_END. Nothing converts them on the
    // way, so a PDB_FLOAT must be passed as a double: hence the casts of the int coordinates.
    // Opacity goes as a percentage, 0.5 as 50.
    Argument* values = procedural_db_run_proc(
        "kesp_bucket_fill", &n, PDB_DRAWABLE, drawable_ID(drawable), PDB_INT32,
        options->fill_mode, PDB_INT32, mode, PDB_FLOAT, opacity * 100, PDB_FLOAT,
        options->threshold, PDB_INT32, options->sample_merged, PDB_FLOAT, double(bt->target_x),
        PDB_FLOAT, double(bt->target_y), PDB_END);
    // Entry 0 is the status. The n return values follow it, which is why n + 1 entries are
    // destroyed.
    if (values && values[0].value.pdb_int == PDB_SUCCESS)
      qdisplays_flush();
    else
      g_message(_("Bucket Fill operation failed."));
    procedural_db_destroy_args(values, n + 1);
  }
  tool->state = INACTIVE;
}

void bucket_fill_modifier_key(Tool* tool, GdkEventKey* event, QDisplay* display) {
  // Press and release of Control both come here and both swap: foreground turns to background on
  // the press and back on the release. A pattern fill is left as it is.
  if (event->keyval != GDK_Control_L && event->keyval != GDK_Control_R) return;
  if (options->fill_mode == FG_BUCKET_FILL)
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(options->fill_mode_w[BG_BUCKET_FILL]), TRUE);
  else if (options->fill_mode == BG_BUCKET_FILL)
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(options->fill_mode_w[FG_BUCKET_FILL]), TRUE);
}

void bucket_fill_cursor_update(Tool* tool, GdkEventMotion* event, QDisplay* display) {
  paint_tool_layer_cursor(display, event, GDK_TCROSS);
}
