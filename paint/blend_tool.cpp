/*
 * Turns a press, drag and release on the canvas into one gradient fill, and builds the options
 * panel that supplies its settings. The press stores the start point and grabs the pointer, motion
 * moves the end point, and the release hands both points and the current options to
 * blend_drawable. Between press and release the draw core calls blend_draw, which reads the same
 * two points, so they are changed only before the core starts or while it is paused. The points
 * belong to one tool; the options record is shared by the whole program and is still there after a
 * tool is freed.
 */
#include "paint/blend_tool.h"

#include <cstdlib>
#include <utility>

#include "base/intl.h"
#include "display/cursor_util.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "display/qdisplay_events.h"
#include "display/qdisplay_update.h"
#include "model/drawable.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "paint/ops/blend.h"
#include "pdb/pdb_ports.h"
#include "paint/paint_tools.h"
#include "tools/draw_core.h"
#include "tools/tools.h"
#include "widgets/kesp_ui.h"

namespace {

BlendOptions* blend_options = nullptr;

// An item's position is the value stored in blend_mode, so the labels must stand in the order of
// the values that blend_drawable takes: choosing "FG to Transparent" stores 2. The same holds for
// the two lists below.
const char* const blend_mode_labels[] = {N_("FG to BG (RGB)"), N_("FG to BG (HSV)"),
                                         N_("FG to Transparent"), N_("Custom from editor")};
const char* const gradient_type_labels[] = {
    N_("Linear"),       N_("Bi-Linear"),           N_("Radial"),
    N_("Square"),       N_("Conical (symmetric)"), N_("Conical (asymmetric)"),
    N_("Shapeburst (angular)"), N_("Shapeburst (spherical)"), N_("Shapeburst (dimpled)"),
    N_("Spiral (clockwise)"),   N_("Spiral (anticlockwise)")};
const char* const repeat_labels[] = {N_("None"), N_("Sawtooth wave"), N_("Triangular wave")};

// The Repeat menu means something only for the types with a start and end.
void repeat_sensitivity(BlendOptions* o) {
  // Depends on the order of the gradient types: everything up to CONICAL_ASYMMETRIC keeps the menu
  // usable, everything after it greys the menu. A new type must be placed on the right side of
  // that value.
  gtk_widget_set_sensitive(o->repeat_w, o->gradient_type <= CONICAL_ASYMMETRIC);
}

// The item carries its own index, attached by option_menu, and data is the address of the option's
// int, so one callback serves several menus.
void store_item(GtkWidget* item, gpointer data) {
  *static_cast<int*>(data) = GPOINTER_TO_INT(gtk_object_get_user_data(GTK_OBJECT(item)));
}
void store_gradient_type(GtkWidget* item, gpointer data) {
  // The store comes first, because repeat_sensitivity reads the new gradient_type. It needs the
  // whole record, while data points just at the int, hence the global.
  store_item(item, data);
  repeat_sensitivity(blend_options);
}

// An option menu of the labels; choosing item i stores i through callback.
GtkWidget* option_menu(const char* const* labels, int count, int* store, KespWidgetCallback callback) {
  // No count goes to menu_build_from_items, so the zeroed entry after the last label has to end
  // the list. The 11 gradient types fill items 0 to 10 and leave item 11 for that; a longer list
  // needs a larger array.
  MenuItemEntry items[12] = {};
  for (int i = 0; i < count; i++) {
    items[i].label = _(labels[i]);
    items[i].callback = callback;
    items[i].callback_data = store;
  }
  GtkWidget* menu = menu_build_from_items(items, nullptr);
  // The item widgets exist only once the menu is built, so the indexes are attached in a second
  // pass.
  for (int i = 0; i < count; i++)
    gtk_object_set_user_data(GTK_OBJECT(items[i].widget), GINT_TO_POINTER(i));
  GtkWidget* option = gtk_option_menu_new();
  gtk_option_menu_set_menu(GTK_OPTION_MENU(option), menu);
  gtk_widget_show(option);
  return option;
}

// Column 0 takes just the width of its widest label, with the text set to the right; column 1
// expands, so the sliders and menus get the spare width.
void table_row(GtkWidget* table, int row, const char* label, GtkWidget* widget) {
  GtkWidget* l = gtk_label_new(label);
  gtk_misc_set_alignment(GTK_MISC(l), 1.0, 0.5);
  gtk_table_attach(GTK_TABLE(table), l, 0, 1, row, row + 1, GTK_FILL, GTK_FILL, 0, 0);
  gtk_widget_show(l);
  gtk_table_attach(GTK_TABLE(table), widget, 1, 2, row, row + 1,
                   GtkAttachOptions(GTK_EXPAND | GTK_FILL), GTK_FILL, 0, 0);
}

GtkWidget* slider(GtkObject* adj, int digits, gboolean delayed) {
  GtkWidget* scale = gtk_hscale_new(GTK_ADJUSTMENT(adj));
  gtk_scale_set_value_pos(GTK_SCALE(scale), GTK_POS_TOP);
  gtk_scale_set_digits(GTK_SCALE(scale), digits);
  // With the delayed policy the adjustment changes after a short rest in the drag, not at each
  // pixel of it.
  if (delayed) gtk_range_set_update_policy(GTK_RANGE(scale), GTK_UPDATE_DELAYED);
  gtk_widget_show(scale);
  return scale;
}

BlendOptions* blend_options_new() {
  auto* o = g_new0(BlendOptions, 1);
  // Must run before the widgets are made: the record starts zeroed, and main_vbox, into which they
  // are packed, is read from it below.
  paint_options_init(&o->paint_options, BLEND, blend_options_reset);
  // Each value is set together with its default. The widgets are then created from the defaults,
  // and their signals are connected afterwards, so panel and record agree from the start without a
  // callback having run.
  o->offset = o->offset_d = 0.0;
  o->blend_mode = o->blend_mode_d = FG_BG_RGB;
  o->gradient_type = o->gradient_type_d = LINEAR;
  o->repeat = o->repeat_d = REPEAT_NONE;
  o->supersample = o->supersample_d = FALSE;
  o->max_depth = o->max_depth_d = 3;
  o->threshold = o->threshold_d = 0.2;

  GtkWidget* vbox = o->paint_options.tool_options.main_vbox;
  GtkWidget* table = gtk_table_new(4, 2, FALSE);
  gtk_table_set_col_spacing(GTK_TABLE(table), 0, 4);
  gtk_table_set_row_spacings(GTK_TABLE(table), 2);
  gtk_box_pack_start(GTK_BOX(vbox), table, FALSE, FALSE, 0);

  // The last argument, the page size, is 0, so the slider reaches the full 100.
  o->offset_w = gtk_adjustment_new(o->offset_d, 0.0, 100.0, 1.0, 1.0, 0.0);
  g_signal_connect(o->offset_w, "value_changed", G_CALLBACK(tool_options_double_adjustment_update),
                   &o->offset);
  table_row(table, 0, _("Offset:"), slider(o->offset_w, 1, TRUE));
  o->blend_mode_w = option_menu(blend_mode_labels, 4, &o->blend_mode, store_item);
  table_row(table, 1, _("Blend:"), o->blend_mode_w);
  o->gradient_type_w = option_menu(gradient_type_labels, 11, &o->gradient_type, store_gradient_type);
  table_row(table, 2, _("Gradient:"), o->gradient_type_w);
  o->repeat_w = option_menu(repeat_labels, 3, &o->repeat, store_item);
  table_row(table, 3, _("Repeat:"), o->repeat_w);
  gtk_widget_show(table);

  GtkWidget* frame = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_ETCHED_IN);
  gtk_box_pack_start(GTK_BOX(vbox), frame, FALSE, FALSE, 0);
  GtkWidget* fbox = gtk_vbox_new(FALSE, 2);
  gtk_container_set_border_width(GTK_CONTAINER(fbox), 2);
  gtk_container_add(GTK_CONTAINER(frame), fbox);

  o->supersample_w = gtk_check_button_new_with_label(_("Adaptive supersampling"));
  gtk_box_pack_start(GTK_BOX(fbox), o->supersample_w, FALSE, FALSE, 0);
  g_signal_connect(o->supersample_w, "toggled", G_CALLBACK(tool_options_toggle_update),
                   &o->supersample);
  gtk_widget_show(o->supersample_w);

  o->supersample_table = gtk_table_new(2, 2, FALSE);
  gtk_table_set_col_spacing(GTK_TABLE(o->supersample_table), 0, 4);
  gtk_box_pack_start(GTK_BOX(fbox), o->supersample_table, FALSE, FALSE, 0);
  // GTK takes the page size off the upper bound: with upper 10 and page size 1 the slider runs
  // from 1 to 9.
  o->max_depth_w = gtk_adjustment_new(o->max_depth_d, 1.0, 10.0, 1.0, 1.0, 1.0);
  g_signal_connect(o->max_depth_w, "value_changed", G_CALLBACK(tool_options_int_adjustment_update),
                   &o->max_depth);
  table_row(o->supersample_table, 0, _("Max depth:"), slider(o->max_depth_w, 0, FALSE));
  o->threshold_w = gtk_adjustment_new(o->threshold_d, 0.0, 4.0, 0.01, 0.01, 0.0);
  g_signal_connect(o->threshold_w, "value_changed",
                   G_CALLBACK(tool_options_double_adjustment_update), &o->threshold);
  table_row(o->supersample_table, 1, _("Threshold:"), slider(o->threshold_w, 2, FALSE));
  gtk_widget_show(o->supersample_table);
  // Matches supersample, which starts as FALSE; if that default changes, this must change with it.
  gtk_widget_set_sensitive(o->supersample_table, FALSE);
  gtk_object_set_data(GTK_OBJECT(o->supersample_w), "set_sensitive", o->supersample_table);
  gtk_widget_show(fbox);
  gtk_widget_show(frame);
  return o;
}

// Null for a missing display or a display without a bar; callers then skip their messages.
GtkStatusbar* statusbar(QDisplay* d) {
  return d && d->statusbar ? GTK_STATUSBAR(d->statusbar) : nullptr;
}

// FALSE also when there is no active drawable, so a caller that needs one has to test for it
// separately.
gboolean indexed(QDisplay* display) {
  KespDrawable* drawable = kesp_image_active_drawable(display->image);
  return drawable && kesp_drawable_indexed(drawable);
}

// The fraction of a pixel is dropped before the conversion. The final TRUE asks for coordinates of
// the drawable instead of the image.
void event_point(QDisplay* display, double ex, double ey, int* x, int* y) {
  qdisplay_untransform_coords(display, int(ex), int(ey), x, y, FALSE, TRUE);
}

void blend_button_press(Tool* tool, GdkEventButton* event, QDisplay* display) {
  auto* bt = static_cast<BlendTool*>(tool->private_);
  // Both refusals come before the grab and before any change to the tool, so it doesn't become
  // ACTIVE and blend_motion ignores the pointer.
  if (!kesp_image_active_drawable(display->image)) return;
  if (indexed(display)) {
    g_message(_("Blend: Invalid for indexed images."));
    return;
  }
  event_point(display, event->x, event->y, &bt->startx, &bt->starty);
  // Start and end are equal until the pointer moves, which is how the release recognises a plain
  // click and fills nothing.
  bt->endx = bt->startx;
  bt->endy = bt->starty;
  // The grab brings motion and the release to this canvas even when the pointer leaves it.
  gdk_pointer_grab(display->canvas->window, FALSE,
                   GdkEventMask(GDK_POINTER_MOTION_HINT_MASK | GDK_BUTTON1_MOTION_MASK |
                                GDK_BUTTON_RELEASE_MASK),
                   nullptr, nullptr, event->time);
  tool->display = display;
  tool->state = ACTIVE;
  if (GtkStatusbar* bar = statusbar(display)) {
    // The id is kept because the later pops need it. One message is on the stack during a drag:
    // motion replaces it and the release removes it.
    bt->context_id = gtk_statusbar_get_context_id(bar, "blend");
    gtk_statusbar_push(bar, bt->context_id, _("Blend: 0, 0"));
  }
  // Started last, since blend_draw needs tool->display and both points.
  draw_core_start(bt->core, display->canvas->window, tool);
}

void blend_motion(Tool* tool, GdkEventMotion* event, QDisplay* display) {
  auto* bt = static_cast<BlendTool*>(tool->private_);
  if (tool->state != ACTIVE) return;
  // blend_draw uses whatever end point is stored when it is called, so the point may change only
  // between this pause and the resume below; otherwise the old line and the new one would be mixed
  // up.
  draw_core_pause(bt->core, tool);
  int x, y;
  // Motion arrives as hints, so the current place is asked for here, in window pixels, and then
  // converted.
  tools_motion_pointer(event, display, &x, &y);
  event_point(display, x, y, &bt->endx, &bt->endy);
  if (GtkStatusbar* bar = statusbar(display)) {
    gtk_statusbar_pop(bar, bt->context_id);
    // The format holds the unit's symbol, which the user's unit file sets.
    char text[128];
    // Shows the size of the drag without its direction: from (10, 40) to (25, 10) it gives 15 and
    // 30.
    qdisplay_format_pointer_text(display, text, sizeof text, _("Blend: "),
                                 std::abs(bt->endx - bt->startx), std::abs(bt->endy - bt->starty));
    gtk_statusbar_push(bar, bt->context_id, text);
  }
  draw_core_resume(bt->core, tool);
}

// Adapts the progress port to the callback type that blend_drawable takes.
void progress_step(int min, int max, int current, gpointer progress) {
  pdb_ports().progress.update_and_flush(min, max, current, progress);
}

void blend_button_release(Tool* tool, GdkEventButton* event, QDisplay* display) {
  auto* bt = static_cast<BlendTool*>(tool->private_);
  // The pointer is released and the request flushed first, so that the grab doesn't last through a
  // long fill.
  gdk_pointer_ungrab(event->time);
  gdk_flush();
  if (GtkStatusbar* bar = statusbar(display)) gtk_statusbar_pop(bar, bt->context_id);
  // The lines come off before the fill changes the picture beneath them, and also when the fill is
  // cancelled.
  draw_core_stop(bt->core, tool);
  tool->state = INACTIVE;
  if ((event->state & GDK_BUTTON3_MASK) || (bt->startx == bt->endx && bt->starty == bt->endy))
    return;
  KespImage* image = display->image;
  // Looked up again: the fill goes to the drawable that is active at the release, which need not
  // be the one seen at the press.
  KespDrawable* drawable = kesp_image_active_drawable(image);
  if (!drawable) return;

  // The fill reads every option now; the progress handles events, which may
  // change or free the tool (the change waits), close the window or start
  // another fill, so nothing of the tool is used after it.
  BlendOptions* o = blend_options;
  const double sx = bt->startx, sy = bt->starty, ex = bt->endx, ey = bt->endy;
  // No return may be put between here and tools_defer_end, or the deferral would stay open.
  tools_defer_begin();
  void* progress = pdb_ports().progress.start(display, _("Blending..."), FALSE, nullptr, nullptr);
  // Opacity is handed over as a percentage, so 0.5 becomes 50. Without a progress display the
  // callback is null too, and the fill runs silently.
  blend_drawable(image, drawable, o->blend_mode, paint_tool_paint_mode(&o->paint_options),
                 o->gradient_type, paint_tool_opacity(&o->paint_options) * 100, o->offset,
                 o->repeat, o->supersample, o->max_depth, o->threshold, sx, sy, ex, ey,
                 progress ? progress_step : nullptr, progress);
  if (progress) pdb_ports().progress.end(progress);
  qdisplays_flush();
  tools_defer_end();
}

void blend_cursor_update(Tool*, GdkEventMotion*, QDisplay* display) {
  // The arrow announces that a press here would be refused; with no active drawable the cross
  // shows.
  qdisplay_install_tool_cursor(display, indexed(display) ? GDK_TOP_LEFT_ARROW : GDK_TCROSS);
}

void blend_control(Tool* tool, int action, QDisplay*) {
  auto* bt = static_cast<BlendTool*>(tool->private_);
  switch (action) {
    case TOOL_PAUSE: draw_core_pause(bt->core, tool); break;
    case TOOL_RESUME: draw_core_resume(bt->core, tool); break;
    // Takes the lines down without running a fill.
    case TOOL_HALT: draw_core_stop(bt->core, tool); break;
    default: break;
  }
}

void blend_draw(Tool* tool) {
  auto* bt = static_cast<BlendTool*>(tool->private_);
  QDisplay* display = tool->display;
  if (!display) return;
  int sx, sy, ex, ey;
  // Converted anew at each call instead of being kept in window pixels, so the current scroll and
  // zoom apply.
  qdisplay_transform_coords(display, bt->startx, bt->starty, &sx, &sy, TRUE);
  qdisplay_transform_coords(display, bt->endx, bt->endy, &ex, &ey, TRUE);
  GdkWindow* win = bt->core->win;
  GdkGC* gc = bt->core->gc;
  for (auto [x, y] : {std::pair{sx, sy}, std::pair{ex, ey}}) {
    // Measured in window pixels, so a cross has the same size at every zoom: around x = 100 it
    // runs from 93 to 107.
    gdk_draw_line(win, gc, x - 7, y, x + 7, y);
    gdk_draw_line(win, gc, x, y - 7, x, y + 7);
  }
  gdk_draw_line(win, gc, sx, sy, ex, ey);
}

}  // namespace

BlendOptions* blend_tool_options() { return blend_options; }

void blend_options_reset() {
  BlendOptions* o = blend_options;
  // Nothing to reset before the first tool has made the record.
  if (!o) return;
  paint_options_reset(&o->paint_options);
  o->blend_mode = o->blend_mode_d;
  o->gradient_type = o->gradient_type_d;
  o->repeat = o->repeat_d;
  // Setting the history doesn't activate an item, so store_item isn't called and the fields are
  // written directly above. Item 0 is right only while each default is the first label of its
  // list.
  gtk_option_menu_set_history(GTK_OPTION_MENU(o->blend_mode_w), 0);
  gtk_option_menu_set_history(GTK_OPTION_MENU(o->gradient_type_w), 0);
  gtk_option_menu_set_history(GTK_OPTION_MENU(o->repeat_w), 0);
  // From here the widgets do the work: a changed value emits its signal, and the callback
  // connected in blend_options_new writes the field.
  gtk_adjustment_set_value(GTK_ADJUSTMENT(o->offset_w), o->offset_d);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(o->max_depth_w), o->max_depth_d);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(o->threshold_w), o->threshold_d);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->supersample_w), o->supersample_d);
  repeat_sensitivity(o);
}

Tool* blend_tool_new() {
  // Comes first, as the handlers installed below read the options record without testing it for
  // null.
  paint_tool_options(blend_options, blend_options_new, BLEND, blend_options_reset);
  auto* tool = g_new0(Tool, 1);
  tool->type = BLEND;
  tool->state = INACTIVE;
  tool->scroll_lock = TRUE;
  tool->auto_snap_to = TRUE;
  tool->preserve = TRUE;
  auto* bt = g_new0(BlendTool, 1);
  bt->core = draw_core_new(blend_draw);
  tool->private_ = bt;
  tool->button_press_func = blend_button_press;
  tool->button_release_func = blend_button_release;
  tool->motion_func = blend_motion;
  tool->arrow_keys_func = tools_standard_arrow_keys;
  tool->modifier_key_func = tools_standard_modifier_key;
  tool->cursor_update_func = blend_cursor_update;
  tool->control_func = blend_control;
  return tool;
}

void blend_tool_free(Tool* tool) {
  auto* bt = static_cast<BlendTool*>(tool->private_);
  // A drag still in progress has its lines taken down while the core exists. The Tool itself is
  // left to the caller.
  if (tool->state == ACTIVE) draw_core_stop(bt->core, tool);
  draw_core_free(bt->core);
  g_free(bt);
}
