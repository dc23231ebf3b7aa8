/*
 * Draws pen strokes as a chain of filled shapes and builds the panel that sets the pen. A press
 * pastes one tip; each motion computes the next tip and pastes the convex hull of it and the one
 * before, so fast movement leaves no gaps; the release finishes the stroke. Between events the
 * previous tip lives in the stroke as last_blob. The panel's sliders, type buttons and shape
 * editor write into options->pen, which the stroke handlers read again at each event, so a change
 * shows from the next tip on.
 */
#include "paint/ink_tool.h"

#include <algorithm>
#include <cmath>

#include "base/intl.h"
#include "base/settings.h"
#include "display/cursor_util.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "display/qdisplay_update.h"
#include "display/selection_outline.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "paint/paint_core.h"
#include "paint/paint_tools.h"
#include "tools/draw_core.h"
#include "tools/tools.h"

namespace {

InkOptions* options = nullptr;

void blob_editor_draw(BlobEditor* be);

// Sliders and buttons pass the defaults on to the pen through their signals. Aspect and angle
// belong to the shape editor and are written directly; its redraw comes last because it reads
// function, aspect and angle.
void ink_options_reset() {
  InkOptions* o = options;
  paint_options_reset(&o->paint_options);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(o->size_w), o->pen_d.size);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(o->sensitivity_w), o->pen_d.sensitivity);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(o->tilt_sensitivity_w), o->pen_d.tilt_sensitivity);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(o->vel_sensitivity_w), o->pen_d.vel_sensitivity);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(o->tilt_angle_w), o->pen_d.tilt_angle);
  // Same order as the buttons were made in ink_options_new, so index i leads to the button of that
  // function.
  const BlobFunc funcs[3] = {blob_ellipse, blob_square, blob_diamond};
  for (int i = 0; i < 3; i++)
    if (funcs[i] == o->pen_d.function)
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->function_w[i]), TRUE);
  o->pen.aspect = o->pen_d.aspect;
  o->pen.angle = o->pen_d.angle;
  blob_editor_draw(o->blob_editor);
}

// Lays out one labelled slider that writes its value to store, which must outlive the adjustment.
// With two rows the title takes the upper and the label the lower, while the scale spans both: row
// 2 with rows 2 puts the label in row 3.
GtkObject* slider_row(GtkWidget* table, int row, int rows, const char* title, const char* label,
                      double value, double lower, double upper, double step, double page,
                      double* store) {
  if (title) {
    GtkWidget* t = gtk_label_new(title);
    gtk_misc_set_alignment(GTK_MISC(t), 1.0, 1.0);
    gtk_table_attach(GTK_TABLE(table), t, 0, 1, row, row + 1, GTK_FILL, GTK_FILL, 0, 0);
  }
  GtkWidget* l = gtk_label_new(label);
  gtk_misc_set_alignment(GTK_MISC(l), 1.0, 1.0);
  const int lrow = row + rows - 1;
  gtk_table_attach(GTK_TABLE(table), l, 0, 1, lrow, lrow + 1, GTK_FILL, GTK_FILL, 0, 0);
  // The page size of 0 lets the slider reach upper itself.
  GtkObject* adj = gtk_adjustment_new(value, lower, upper, step, page, 0.0);
  GtkWidget* scale = gtk_hscale_new(GTK_ADJUSTMENT(adj));
  gtk_scale_set_value_pos(GTK_SCALE(scale), GTK_POS_TOP);
  gtk_range_set_update_policy(GTK_RANGE(scale), GTK_UPDATE_DELAYED);
  gtk_table_attach(GTK_TABLE(table), scale, 1, 2, row, row + rows,
                   GtkAttachOptions(GTK_EXPAND | GTK_FILL), GTK_FILL, 0, 0);
  g_signal_connect(adj, "value_changed", G_CALLBACK(tool_options_double_adjustment_update), store);
  return adj;
}

// A new choice emits the signal on two buttons, the one going off and the one coming on; the test
// lets only the latter store its function. The editor is tested because the buttons are connected
// before it is made.
void ink_type_update(GtkWidget* button, gpointer data) {
  if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)))
    options->pen.function = reinterpret_cast<BlobFunc>(data);
  if (options->blob_editor) gtk_widget_queue_draw(options->blob_editor->preview);
}

// ---- the shape editor ----

void handle_place(BlobEditor* be, int* x, int* y) {
  // The handle lies in the direction of the angle, further out for a larger aspect: in a 60 x 60
  // area at angle 0, aspect 1 gives x = 32 and aspect 10 gives x = 55. The motion handler inverts
  // this formula, so both must change together.
  const int w = be->preview->allocation.width, h = be->preview->allocation.height;
  const int r0 = std::min(w, h) / 2;
  *x = int(w / 2 + std::cos(options->pen.angle) * r0 * 0.85 * options->pen.aspect / 10);
  *y = int(h / 2 + std::sin(options->pen.angle) * r0 * 0.85 * options->pen.aspect / 10);
}

void blob_editor_draw(BlobEditor* be) {
  GtkWidget* w = be ? be->preview : nullptr;
  // An unrealised widget has no window to draw on, and a reset can come that early.
  if (!w || !GTK_WIDGET_REALIZED(w)) return;
  const int width = w->allocation.width, height = w->allocation.height;
  const int r0 = std::min(width, height) / 2;
  if (r0 <= 1) return;
  gdk_window_clear(w->window);
  // The long half-axis R follows the angle, the short one R / asp stands at right angles to it: 60
  // pixels give R = 27, and aspect 3 a short half-axis of 9. The motion handler keeps the aspect
  // at 1 or more, so the short one does not outgrow R.
  const double R = 0.9 * r0, a = options->pen.angle, asp = options->pen.aspect;
  Blob* b = options->pen.function(width / 2, height / 2, R * std::cos(a), R * std::sin(a),
                                  -(R / asp) * std::sin(a), (R / asp) * std::cos(a));
  paint_blob(w->window, w->style->fg_gc[GTK_WIDGET_STATE(w)], b);
  blob_free(b);
  int x, y;
  handle_place(be, &x, &y);
  gdk_draw_rectangle(w->window, w->style->bg_gc[GTK_STATE_NORMAL], TRUE, x - 5, y - 5, 10, 10);
  gtk_paint_shadow(w->style, w->window, GTK_STATE_NORMAL, GTK_SHADOW_OUT, nullptr, w, nullptr,
                   x - 5, y - 5, 10, 10);
}

gboolean blob_editor_event(GtkWidget* widget, GdkEvent* event, gpointer data) {
  auto* be = static_cast<BlobEditor*>(data);
  switch (event->type) {
    case GDK_EXPOSE:
      blob_editor_draw(be);
      return TRUE;
    case GDK_BUTTON_PRESS: {
      int x, y;
      handle_place(be, &x, &y);
      const int ex = int(event->button.x), ey = int(event->button.y);
      // A drag starts only inside the 10 x 10 square drawn for the handle, from x - 5 to x + 4.
      if (ex >= x - 5 && ex - (x - 5) < 10 && ey >= y - 5 && ey - (y - 5) < 10) be->active = TRUE;
      return TRUE;
    }
    case GDK_BUTTON_RELEASE:
      be->active = FALSE;
      return TRUE;
    case GDK_MOTION_NOTIFY: {
      if (!be->active) return TRUE;
      const int w = widget->allocation.width, h = widget->allocation.height;
      const int r0 = std::min(w, h) / 2;
      const int dx = int(event->motion.x) - w / 2, dy = int(event->motion.y) - h / 2;
      // The exact centre gives no direction, so the old angle and aspect stay.
      if (dx == 0 && dy == 0) return TRUE;
      options->pen.angle = std::atan2(double(dy), double(dx));
      // Inverse of handle_place: 25 pixels from the centre with r0 = 30 give about 9.8. The clamp
      // holds a drag beyond the handle's outermost place at 10 and one close to the centre at 1.
      const double aspect = 10.0 * std::sqrt(double(dx * dx + dy * dy) / (r0 * r0)) / 0.85;
      options->pen.aspect = std::clamp(aspect, 1.0, 10.0);
      blob_editor_draw(be);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// Connected to run after the default handler, which creates the window. gdk_window_clear in the
// editor's redraw fills with this background.
void blob_editor_realize(GtkWidget* widget, gpointer) {
  gdk_window_set_background(widget->window, &widget->style->bg[GTK_STATE_ACTIVE]);
}

InkOptions* ink_options_new() {
  auto* o = new InkOptions{};
  paint_options_init(&o->paint_options, INK, ink_options_reset);
  // The defaults are taken while the pen still holds its initial values, before a widget can write
  // to it.
  o->pen_d = o->pen;
  // Assigned here and not only by the caller, because the callbacks connected below read the
  // global record.
  options = o;

  GtkWidget* table = gtk_table_new(9, 2, FALSE);
  gtk_table_set_col_spacings(GTK_TABLE(table), 2);
  gtk_box_pack_start(GTK_BOX(o->paint_options.tool_options.main_vbox), table, FALSE, FALSE, 0);
  o->size_w = slider_row(table, 0, 1, nullptr, _("Size:"), o->pen_d.size, 0, 20, 1, 5, &o->pen.size);
  o->sensitivity_w = slider_row(table, 1, 1, nullptr, _("Sensitivity:"), o->pen_d.sensitivity, 0,
                                1, 0.01, 0.1, &o->pen.sensitivity);
  o->tilt_sensitivity_w = slider_row(table, 2, 2, _("Tilt"), _("Sensitivity:"),
                                     o->pen_d.tilt_sensitivity, 0, 1, 0.01, 0.1,
                                     &o->pen.tilt_sensitivity);
  o->vel_sensitivity_w = slider_row(table, 4, 2, _("Speed"), _("Sensitivity:"),
                                    o->pen_d.vel_sensitivity, 0, 1, 0.01, 0.1,
                                    &o->pen.vel_sensitivity);
  o->tilt_angle_w = slider_row(table, 6, 2, _("Angle"), _("Adjust:"), o->pen_d.tilt_angle, -90,
                               90, 1, 10, &o->pen.tilt_angle);

  GtkWidget* type_frame = gtk_frame_new(_("Type"));
  gtk_table_attach(GTK_TABLE(table), type_frame, 0, 1, 8, 9, GTK_FILL, GTK_FILL, 0, 0);
  GtkWidget* vbox = gtk_vbox_new(FALSE, 2);
  gtk_container_add(GTK_CONTAINER(type_frame), vbox);
  const BlobFunc funcs[3] = {blob_ellipse, blob_square, blob_diamond};
  GSList* group = nullptr;
  for (int i = 0; i < 3; i++) {
    GtkWidget* button = gtk_radio_button_new(group);
    group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(button));
    GdkPixmap* pm = blob_pixmap(gtk_widget_get_default_colormap(),
                                gtk_widget_get_default_visual(), funcs[i]);
    GtkWidget* image = gtk_image_new_from_pixmap(pm, nullptr);
    // The image holds its own reference to the pixmap, so this one is given up.
    g_object_unref(pm);
    gtk_container_add(GTK_CONTAINER(button), image);
    g_signal_connect(button, "toggled", G_CALLBACK(ink_type_update),
                     reinterpret_cast<gpointer>(funcs[i]));
    gtk_box_pack_start(GTK_BOX(vbox), button, FALSE, FALSE, 0);
    o->function_w[i] = button;
  }

  GtkWidget* shape_frame = gtk_frame_new(_("Shape"));
  gtk_table_attach(GTK_TABLE(table), shape_frame, 1, 2, 8, 9, GTK_FILL, GTK_FILL, 0, 0);
  GtkWidget* aspect = gtk_aspect_frame_new(nullptr, 0.5, 0.5, 1.0, FALSE);
  gtk_frame_set_shadow_type(GTK_FRAME(aspect), GTK_SHADOW_IN);
  gtk_container_add(GTK_CONTAINER(shape_frame), aspect);
  o->blob_editor = g_new0(BlobEditor, 1);
  GtkWidget* darea = gtk_drawing_area_new();
  o->blob_editor->preview = darea;
  gtk_widget_set_size_request(darea, 60, 60);
  // Events must be chosen before the widget is realised; without the button and motion bits the
  // editor would see no drag.
  gtk_widget_set_events(darea, GDK_EXPOSURE_MASK | GDK_POINTER_MOTION_MASK |
                                   GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect(darea, "event", G_CALLBACK(blob_editor_event), o->blob_editor);
  g_signal_connect_after(darea, "realize", G_CALLBACK(blob_editor_realize), nullptr);
  gtk_container_add(GTK_CONTAINER(aspect), darea);
  gtk_widget_show_all(table);
  return o;
}

// ---- the stroke ----

double opacity_byte() { return paint_tool_opacity(&options->paint_options) * 255; }
int paint_mode() { return paint_tool_paint_mode(&options->paint_options); }

void drawable_point(QDisplay* display, const PenSample& s, double* x, double* y) {
  qdisplay_untransform_coords_f(display, s.x, s.y, x, y, TRUE);
}

// Opens a stroke. Without an active drawable it returns before touching anything, so the tool does
// not become ACTIVE and ink_motion ignores what follows.
void ink_button_press(Tool* tool, GdkEventButton* event, QDisplay* display) {
  auto* ink = static_cast<InkTool*>(tool->private_);
  const PenSample s = pen_sample_from_event(reinterpret_cast<GdkEvent*>(event));
  KespImage* image = display->image;
  KespDrawable* drawable = kesp_image_active_drawable(image);
  if (!drawable) return;
  double x, y;
  drawable_point(display, s, &x, &y);
  ink_init(&ink->stroke, drawable, x, y, s.time);

  tool->state = ACTIVE;
  tool->display = display;
  tool->paused_count = 0;
  qdisplays_selection_visibility(image, 3);

  const bool alt = (s.state & GDK_MOD1_MASK) != 0;
  int mask = GDK_BUTTON_RELEASE_MASK | GDK_BUTTON1_MOTION_MASK;
  // Alt reverses the preference: motion hints are asked for with Alt up and perfectmouse off, or
  // with Alt down and perfectmouse on. In the other two cases the full run of motion events is
  // delivered.
  if (alt == bool(perfectmouse)) mask |= GDK_POINTER_MOTION_HINT_MASK;
  gdk_pointer_grab(display->canvas->window, FALSE, GdkEventMask(mask), nullptr, nullptr,
                   event->time);

  // There is no earlier point to measure speed from, so a fixed 10.0 stands where ink_motion
  // passes the velocity.
  Blob* tip = ink_pen_ellipse(options->pen, x, y, s.pressure, s.xtilt, s.ytilt, 10.0);
  ink_paste(&ink->stroke, drawable, tip, int(opacity_byte()), paint_mode());
  // The tip is kept, not freed like a hull: the first motion joins its own tip to it.
  ink->stroke.last_blob = tip;
  qdisplay_flush_now(display);
}

void ink_motion(Tool* tool, GdkEventMotion* event, QDisplay* display) {
  auto* ink = static_cast<InkTool*>(tool->private_);
  if (tool->state != ACTIVE || !ink->stroke.last_blob) return;
  const PenSample s = pen_sample_from_event(reinterpret_cast<GdkEvent*>(event));
  KespDrawable* drawable = kesp_image_active_drawable(display->image);
  if (!drawable) return;
  double x, y;
  drawable_point(display, s, &x, &y);
  const double velocity = ink_motion_velocity(&ink->stroke, x, y, s.time);
  Blob* tip = ink_pen_ellipse(options->pen, x, y, s.pressure, s.xtilt, s.ytilt, velocity);
  // The hull must be made before the old tip is freed. The new tip, not the hull, is kept for the
  // next motion; otherwise the pasted shape would go on growing along the stroke.
  Blob* hull = blob_convex_union(ink->stroke.last_blob, tip);
  blob_free(ink->stroke.last_blob);
  ink->stroke.last_blob = tip;
  ink_paste(&ink->stroke, drawable, hull, int(opacity_byte()), paint_mode());
  blob_free(hull);
  qdisplay_flush_now(display);
}

void ink_button_release(Tool* tool, GdkEventButton* event, QDisplay* display) {
  auto* ink = static_cast<InkTool*>(tool->private_);
  KespImage* image = display->image;
  qdisplays_selection_visibility(image, 4);
  // The grab is given up and the request pushed through to the server first, so the pointer is
  // free while the stroke is being finished.
  gdk_pointer_ungrab(event->time);
  gdk_flush();
  tool->state = INACTIVE;
  if (KespDrawable* drawable = kesp_image_active_drawable(image))
    ink_finish(&ink->stroke, drawable);
  qdisplays_flush();
}

void ink_cursor_update(Tool* tool, GdkEventMotion* event, QDisplay* display) {
  paint_tool_layer_cursor(display, event, GDK_PENCIL);
}

// HALT drops the stroke's data. PAUSE and RESUME go to the draw core alone, whose draw function
// does nothing for this tool.
void ink_control(Tool* tool, int action, QDisplay* display) {
  auto* ink = static_cast<InkTool*>(tool->private_);
  switch (action) {
    case TOOL_PAUSE:
      draw_core_pause(ink->core, tool);
      break;
    case TOOL_RESUME:
      draw_core_resume(ink->core, tool);
      break;
    case TOOL_HALT:
      ink_cleanup(&ink->stroke);
      break;
  }
}

void ink_no_draw(Tool*) {}

}  // namespace

// Whatever is not a motion is read as a button event, so callers may pass only these two kinds.
PenSample pen_sample_from_event(GdkEvent* event) {
  PenSample s{};
  paint_core_event_axes(event, &s.pressure, &s.xtilt, &s.ytilt);
  if (event->type == GDK_MOTION_NOTIFY) {
    s.x = event->motion.x;
    s.y = event->motion.y;
    s.state = event->motion.state;
    s.time = event->motion.time;
  } else {
    s.x = event->button.x;
    s.y = event->button.y;
    s.state = event->button.state;
    s.time = event->button.time;
  }
  return s;
}

InkOptions* ink_tool_options() { return options; }

// Fills the record by hand. Handlers not assigned here stay null because the record is zeroed, and
// private_ must hold an InkTool, since the handlers cast it without a test.
Tool* tools_new_ink() {
  paint_tool_options(options, ink_options_new, INK, ink_options_reset);
  auto* ink = new InkTool{};
  ink->core = draw_core_new(ink_no_draw);
  auto* tool = g_new0(Tool, 1);
  tool->type = INK;
  tool->state = INACTIVE;
  tool->scroll_lock = FALSE;
  tool->auto_snap_to = TRUE;
  tool->preserve = TRUE;
  tool->private_ = ink;
  tool->button_press_func = ink_button_press;
  tool->button_release_func = ink_button_release;
  tool->motion_func = ink_motion;
  tool->arrow_keys_func = tools_standard_arrow_keys;
  tool->modifier_key_func = tools_standard_modifier_key;
  tool->cursor_update_func = ink_cursor_update;
  tool->control_func = ink_control;
  return tool;
}

// Stops the draw core before freeing it if a stroke is still running, and cleans up the stroke
// before the InkTool that contains it goes. The Tool record itself is not freed here.
void tools_free_ink(Tool* tool) {
  auto* ink = static_cast<InkTool*>(tool->private_);
  if (tool->state == ACTIVE) draw_core_stop(ink->core, tool);
  draw_core_free(ink->core);
  ink_cleanup(&ink->stroke);
  delete ink;
}

GdkPixmap* blob_pixmap(GdkColormap* colormap, GdkVisual* visual, BlobFunc function) {
  // With no drawable to copy them from, the depth must be given and the colormap set by hand.
  GdkPixmap* pm = gdk_pixmap_new(nullptr, 22, 21, visual->depth);
  gdk_drawable_set_colormap(pm, colormap);
  GdkGC* black = gdk_gc_new(pm);
  GdkGC* white = gdk_gc_new(pm);
  GdkColor c;
  gdk_color_black(colormap, &c);
  gdk_gc_set_foreground(black, &c);
  gdk_color_white(colormap, &c);
  gdk_gc_set_foreground(white, &c);
  // The filled rectangle covers 21 x 20 pixels and the outline reaches one further each way, so
  // together they cover the 22 x 21 pixmap and no pixel stays undefined.
  gdk_draw_rectangle(pm, white, TRUE, 0, 0, 21, 20);
  gdk_draw_rectangle(pm, black, FALSE, 0, 0, 21, 20);
  // Centre 10 and half-axes of 8 put the shape in rows and columns 2 to 18, inside the frame.
  Blob* b = function(10, 10, 8, 0, 0, 8);
  paint_blob(pm, black, b);
  blob_free(b);
  g_object_unref(black);
  g_object_unref(white);
  return pm;
}

void paint_blob(GdkDrawable* drawable, GdkGC* gc, const Blob* blob) {
  for (int i = 0; i < blob->height; i++) {
    const BlobSpan& s = blob->data()[i];
    // The far end is right + 1, so even a one-column span has length: left 4, right 4 is drawn
    // from 4 to 5. Empty rows draw nothing.
    if (s.left <= s.right) gdk_draw_line(drawable, gc, s.left, blob->y + i, s.right + 1, blob->y + i);
  }
}
