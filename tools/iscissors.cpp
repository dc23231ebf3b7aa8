/*
 * Turns a freehand outline into a closed spline fitted with the help of an edge map, then into a
 * selection or a Bezier path. The first press and drag collect screen segments while the record's
 * state is 0; the release closes them, calculates the curve and sets state to 1, leaving the tool
 * ACTIVE. The next press combines the curve's mask into the selection, whereas the options' button
 * converts the curve instead. iscissors_reset ends each of these paths, dropping the shared edge
 * map and the curve.
 */
#include "tools/iscissors.h"

#include <string.h>

#include "base/errors.h"
#include "base/glib_ptr.h"
#include "base/intl.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "display/qdisplay_update.h"
#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/image_mask.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "tools/bezier_select.h"
#include "tools/draw_core.h"
#include "tools/edit_selection.h"
#include "tools/select/gradient_map.h"
#include "tools/tool_options.h"
#include "tools/tools.h"

namespace {

// One slider's number: value is what the calculation reads, fallback is what a reset restores.
struct Setting {
  double value, fallback;
  GtkObject* adjustment;
};

struct IScissorsOptions {
  SelectionOptions selection;
  Setting resolution, threshold, elasticity;
};

constexpr int kSegsStep = 1024;
constexpr int kDrawBatch = 256;

IScissorsOptions* iscissors_options = nullptr;
// The tool "Convert to Bezier Curve" works on: none while an outline is
// drawn and after a conversion.
Tool* current_iscissors = nullptr;
// One edge map at a time, for the outline under way.
GradientMap* gradient_map = nullptr;

IScissors* record_of(Tool* tool) { return static_cast<IScissors*>(tool->private_); }

void reset_setting(Setting& s) {
  if (s.adjustment) gtk_adjustment_set_value(GTK_ADJUSTMENT(s.adjustment), s.fallback);
  // Also assigned directly, so the value is right even when there is no adjustment to pass it on.
  s.value = s.fallback;
}

void iscissors_options_reset() {
  selection_options_reset(&iscissors_options->selection);
  reset_setting(iscissors_options->resolution);
  reset_setting(iscissors_options->threshold);
  reset_setting(iscissors_options->elasticity);
}

void convert_clicked(GtkWidget*, gpointer) {
  // While an outline is being drawn, or after a conversion, there is nothing to convert and the
  // click is ignored.
  if (!current_iscissors) return;
  current_iscissors->state = INACTIVE;
  iscissors_to_bezier(current_iscissors);
}

void add_heading(GtkWidget* table, const char* text, int row) {
  GtkWidget* label = gtk_label_new(text);
  gtk_misc_set_alignment(GTK_MISC(label), 0.0, 0.5);
  gtk_table_attach(GTK_TABLE(table), label, 0, 2, row, row + 1, GTK_FILL, GTK_FILL, 0, 2);
  gtk_widget_show(label);
}

// The signal keeps the address of s.value, so s must live as long as the slider; it sits in the
// options record, which is kept for the rest of the run.
void add_scale(GtkWidget* table, const char* text, int row, Setting& s, double fallback,
               double lower, double upper, double step, int digits) {
  s.value = s.fallback = fallback;
  GtkWidget* label = gtk_label_new(text);
  gtk_misc_set_alignment(GTK_MISC(label), 1.0, 1.0);
  gtk_table_attach(GTK_TABLE(table), label, 0, 1, row, row + 1, GTK_FILL, GTK_FILL, 2, 0);
  gtk_widget_show(label);
  s.adjustment = gtk_adjustment_new(fallback, lower, upper, step, step, 0);
  GtkWidget* scale = gtk_hscale_new(GTK_ADJUSTMENT(s.adjustment));
  gtk_scale_set_value_pos(GTK_SCALE(scale), GTK_POS_TOP);
  gtk_scale_set_digits(GTK_SCALE(scale), digits);
  // With the delayed policy the value is updated once the slider rests, not at every step of a
  // drag.
  gtk_range_set_update_policy(GTK_RANGE(scale), GTK_UPDATE_DELAYED);
  gtk_table_attach(GTK_TABLE(table), scale, 1, 2, row, row + 1,
                   GtkAttachOptions(GTK_EXPAND | GTK_FILL), GTK_FILL, 0, 0);
  g_signal_connect(s.adjustment, "value_changed",
                   G_CALLBACK(tool_options_double_adjustment_update), &s.value);
  gtk_widget_show(scale);
}

IScissorsOptions* iscissors_options_new() {
  auto* o = g_new0(IScissorsOptions, 1);
  selection_options_init(&o->selection, ISCISSORS, iscissors_options_reset);
  GtkWidget* vbox = o->selection.tool_options.main_vbox;
  // Rows 0 and 2 hold the headings, rows 1, 3 and 4 the sliders; a new row needs a larger table.
  GtkWidget* table = gtk_table_new(5, 2, FALSE);
  gtk_table_set_col_spacings(GTK_TABLE(table), 2);
  gtk_box_pack_start(GTK_BOX(vbox), table, FALSE, FALSE, 0);
  add_heading(table, _("Curve"), 0);
  add_scale(table, _("Resolution:"), 1, o->resolution, 40.0, 1, 200, 1, 0);
  add_heading(table, _("Edge Detect "), 2);
  add_scale(table, _("Threshold:"), 3, o->threshold, 15.0, 1, 255, 1, 0);
  add_scale(table, _("Elasticity:"), 4, o->elasticity, 0.3, 0, 1, 0.05, 2);
  gtk_widget_show(table);
  GtkWidget* button = gtk_button_new_with_label(_("Convert to Bezier Curve"));
  gtk_box_pack_start(GTK_BOX(vbox), button, FALSE, FALSE, 0);
  g_signal_connect(button, "clicked", G_CALLBACK(convert_clicked), nullptr);
  gtk_widget_show(button);
  return o;
}

// The first point is just remembered; each later one adds a segment from the point before it, so
// four points make three segments. The array grows by 1024 segments when full and is kept between
// outlines.
void add_outline_point(IScissors* is, int x, int y) {
  if (is->new_outline) {
    is->new_outline = FALSE;
  } else {
    if (is->num_segs >= is->max_segs) {
      const int n = is->max_segs + kSegsStep;
      auto* grown = g_try_renew(GdkSegment, is->segs, n);
      if (!grown) kesp_fatal_error("%s", _("Unable to reallocate segment array in iscissors."));
      is->segs = grown;
      is->max_segs = n;
    }
    is->segs[is->num_segs++] = {gint16(is->last_x), gint16(is->last_y), gint16(x), gint16(y)};
  }
  is->last_x = x;
  is->last_y = y;
}

gboolean floating(KespImage* image) {
  KespLayer* layer = kesp_image_get_active_layer(image);
  return layer && layer_is_floating_sel(layer);
}

// Screen points of the spline, only those on the canvas: far outside it at
// a deep zoom they would wrap in the server's 16-bit coordinates.
void draw_curve(Tool* tool, IScissors* is) {
  QDisplay* d = tool->display;
  const IScissorsCurve& c = is->curve;
  if (!d || c.num_pts == 0) return;
  GArray* pts = g_array_new(FALSE, FALSE, sizeof(GdkPoint));
  // Each piece is drawn from four consecutive points, wrapping round the closed curve. With five
  // points, piece 0 uses points 2, 3, 4 and 0.
  for (int i = 0; i < c.num_pts; i++) {
    double g[4][2];
    for (int k = 0; k < 4; k++) {
      const IScissorsPoint& p = c.points[(i - 3 + k + c.num_pts) % c.num_pts];
      qdisplay_transform_coords_f(d, int(p.position[0]), int(p.position[1]), &g[k][0], &g[k][1],
                                  TRUE);
    }
    // Empties the array but keeps its storage for the next piece.
    g_array_set_size(pts, 0);
    iscissors_spline_points(g, pts);
    auto* all = reinterpret_cast<GdkPoint*>(pts->data);
    int kept = 0;
    // Packs the visible points to the front in place; kept cannot pass k, so no unread point is
    // overwritten.
    for (guint k = 0; k < pts->len; k++)
      if (all[k].x >= 0 && all[k].y >= 0 && all[k].x < d->disp_width && all[k].y < d->disp_height)
        all[kept++] = all[k];
    // Sends the points in batches of 256: 600 points go as 256, 256 and 88.
    for (int k = 0; k < kept; k += kDrawBatch)
      gdk_draw_points(is->core->win, is->core->gc, all + k, MIN(kDrawBatch, kept - k));
  }
  g_array_free(pts, TRUE);
}

// Must draw what the current state stands for, so state, segments and curve may change just while
// the draw core is stopped or paused.
void iscissors_draw(Tool* tool) {
  IScissors* is = record_of(tool);
  if (is->state == 0) {
    if (is->num_segs) gdk_draw_segments(is->core->win, is->core->gc, is->segs, is->num_segs);
  } else {
    draw_curve(tool, is);
  }
}

// Begins an outline or a move of the selection in state 0, and in state 1 uses the finished curve
// as a selection.
void iscissors_button_press(Tool* tool, GdkEventButton* event, QDisplay* d) {
  IScissors* is = record_of(tool);
  current_iscissors = tool;
  // A curve left waiting on another display is given up. The reset puts state back to 0, so this
  // press then begins afresh on the new display.
  if (tool->state == ACTIVE && tool->display != d) {
    draw_core_stop(is->core, tool);
    iscissors_reset(is);
  }
  KespImage* image = d->image;
  const gboolean shift = (event->state & GDK_SHIFT_MASK) != 0;
  const gboolean control = (event->state & GDK_CONTROL_MASK) != 0;
  if (is->state == 0) {
    tool->state = ACTIVE;
    tool->display = d;
    tool->drawable = kesp_image_active_drawable(image);
    current_iscissors = nullptr;
    // Motion hints report that the pointer moved without sending every position; the motion
    // handler asks tools_motion_pointer for the coordinates.
    gdk_pointer_grab(d->canvas->window, FALSE,
                     GdkEventMask(GDK_POINTER_MOTION_HINT_MASK | GDK_BUTTON1_MOTION_MASK |
                                  GDK_BUTTON_RELEASE_MASK),
                     nullptr, nullptr, event->time);
    // With Alt held, the press moves the selection outline instead. The drag installs its own
    // handlers, so no outline is begun here.
    if (event->state & GDK_MOD1_MASK) {
      edit_select_start(tool, d, event, EDIT_MOVE_MASK);
      return;
    }
    // A plain press where the mask is above 127 floats the selected pixels and moves them. Shift
    // or Control means combining, so those presses draw an outline even inside the selection.
    if (!shift && !control && !floating(image) &&
        qdisplay_mask_value(d, int(event->x), int(event->y)) > 127) {
      iscissors_reset(is);
      edit_select_start(tool, d, event, EDIT_FLOAT_AND_MOVE);
      return;
    }
    KespDrawable* drawable = tool->drawable;
    // Sized to the drawable, so the map must be dropped before another drawable is used;
    // iscissors_reset does that.
    if (!gradient_map && drawable)
      gradient_map = gradient_map_new(64, 64, kesp_drawable_width(drawable),
                                      kesp_drawable_height(drawable));
    is->num_segs = 0;
    is->new_outline = TRUE;
    add_outline_point(is, int(event->x), int(event->y));
    draw_core_start(is->core, d->canvas->window, tool);
    return;
  }

  // Shift with Control intersects, Control subtracts and Shift adds. With neither, the selection
  // is cleared first, so ADD amounts to replacing it.
  const int op = shift && control ? INTERSECT : control ? SUB : ADD;
  const gboolean replace = !shift && !control;
  tool->state = INACTIVE;
  // The curve belongs to the display it was drawn on, so the selection of that display's image is
  // changed.
  QDisplay* on = tool->display ? tool->display : d;
  // Without antialiasing, the mask already held by the curve is used.
  if (iscissors_options->selection.antialias) iscissors_make_mask(is, on, TRUE);
  // Stopped while the curve and state still exist, because the draw handler reads them; the reset
  // waits until the mask has been combined.
  draw_core_stop(is->core, tool);
  KespImage* target = on->image;
  if (replace)
    qimage_mask_clear(target);
  else
    qimage_mask_undo(target);
  if (is->curve.mask) {
    KespChannel* selection = kesp_image_get_mask(target);
    const SelectionOptions& so = iscissors_options->selection;
    if (so.feather)
      channel_feather(is->curve.mask, selection, so.feather_radius, so.feather_radius, op, 0, 0);
    else
      channel_combine_mask(selection, is->curve.mask, op, 0, 0);
  }
  iscissors_reset(is);
  qdisplays_flush();
}

void iscissors_motion(Tool* tool, GdkEventMotion* event, QDisplay* d) {
  IScissors* is = record_of(tool);
  // Motion counts just while an outline is under way and has its first point. The latter also
  // ensures that a segment exists after add_outline_point.
  if (tool->state != ACTIVE || is->state != 0 || is->new_outline) return;
  int x, y;
  tools_motion_pointer(event, d, &x, &y);
  add_outline_point(is, x, y);
  const GdkSegment& s = is->segs[is->num_segs - 1];
  gdk_draw_line(is->core->win, is->core->gc, s.x1, s.y1, s.x2, s.y2);
}

void iscissors_button_release(Tool* tool, GdkEventButton* event, QDisplay*) {
  IScissors* is = record_of(tool);
  // Makes the tool available to the conversion button again after the press had cleared it.
  current_iscissors = tool;
  gdk_pointer_ungrab(event->time);
  gdk_flush();
  draw_core_stop(is->core, tool);
  // Button 3 held at the release cancels the outline. After a press that used the curve, the reset
  // has left no segments, so the release falls through to the end.
  if (!(event->state & GDK_BUTTON3_MASK)) {
    if (is->state == 0) {
      // Closes the outline with a segment back to its first point: three drawn segments become
      // four.
      if (!is->new_outline && is->num_segs > 0)
        add_outline_point(is, is->segs[0].x1, is->segs[0].y1);
      // At least three segments are needed to enclose an area; fewer, or a failed calculation,
      // drop the outline.
      if (is->num_segs > 2 && iscissors_calculate(tool)) {
        // Set before drawing resumes, so that the curve is drawn rather than the segments.
        // Returning here keeps the tool ACTIVE for the next press.
        is->state = 1;
        draw_core_resume(is->core, tool);
        return;
      }
    } else {
      is->state = 0;
    }
  }
  is->new_outline = TRUE;
  is->num_segs = 0;
  tool->state = INACTIVE;
}

void iscissors_control(Tool* tool, int action, QDisplay*) {
  IScissors* is = record_of(tool);
  switch (action) {
    case TOOL_PAUSE: draw_core_pause(is->core, tool); break;
    case TOOL_RESUME: draw_core_resume(is->core, tool); break;
    case TOOL_HALT:
      // Stopping comes first, since the draw handler still needs the curve and segments that the
      // reset discards.
      draw_core_stop(is->core, tool);
      iscissors_reset(is);
      break;
    default: break;
  }
}

}  // namespace

Tool* iscissors_current_tool() { return current_iscissors; }

// Discards the outline, its curve and the edge map, and returns to state 0. The segment array and
// max_segs stay, so the next outline reuses the storage. It does not touch the screen: drawing
// must be stopped before.
void iscissors_reset(IScissors* is) {
  gradient_map_free(gradient_map);
  gradient_map = nullptr;
  iscissors_curve_reset(&is->curve);
  is->state = 0;
  is->num_segs = 0;
  is->new_outline = TRUE;
}

// Needs tool->display and a closed outline in the record. Returns FALSE without an active
// drawable, and otherwise whatever the curve calculation reports.
gboolean iscissors_calculate(Tool* tool) {
  IScissors* is = record_of(tool);
  QDisplay* d = tool->display;
  KespImage* image = d->image;
  KespDrawable* drawable = kesp_image_active_drawable(image);
  if (!drawable) return FALSE;
  if (!gradient_map)
    gradient_map = gradient_map_new(64, 64, kesp_drawable_width(drawable),
                                    kesp_drawable_height(drawable));
  GPtr<double[]> outline(g_new(double, 2 * size_t(MAX(is->num_segs, 1))));
  // Just the start of each segment is taken: as the outline is closed, the last segment's end is
  // the first point again. Points are converted to the drawable's coordinates.
  for (int i = 0; i < is->num_segs; i++)
    qdisplay_untransform_coords_f(d, is->segs[i].x1, is->segs[i].y1, &outline[2 * i],
                                  &outline[2 * i + 1], TRUE);
  const IScissorsParams params = {iscissors_options->resolution.value,
                                  iscissors_options->threshold.value,
                                  iscissors_options->elasticity.value};
  return iscissors_curve_calculate(&is->curve, gradient_map, image, drawable, outline.get(),
                                   is->num_segs, params);
}

// With no active drawable, the curve's mask stays as it was.
void iscissors_make_mask(IScissors* is, QDisplay* d, gboolean antialias) {
  KespDrawable* drawable = kesp_image_active_drawable(d->image);
  if (drawable) iscissors_curve_make_mask(&is->curve, d->image, drawable, antialias);
}

void iscissors_to_bezier(Tool* tool) {
  IScissors* is = record_of(tool);
  draw_core_stop(is->core, tool);
  QDisplay* d = tool->display;
  // Too few points leave the curve in the record; the drawing is stopped by then.
  if (is->curve.num_pts < 4 || !d) {
    g_message("%s", _("Boundary contains < 4 points!  Cannot bezierify."));
    return;
  }
  // The curve is in the drawable's coordinates and Bezier points are in the image's, so the
  // layer's offset is passed to the conversion.
  int ox = 0, oy = 0;
  if (KespDrawable* drawable = kesp_image_active_drawable(d->image))
    kesp_drawable_offsets(drawable, &ox, &oy);
  // Each curve point gives one anchor and two controls, as x, y pairs. Four curve points make 12
  // Bezier points, with anchors at 0, 3, 6 and 9.
  const int count = 3 * is->curve.num_pts;
  double* xy = iscissors_curve_to_bezier(&is->curve, ox, oy);
  BezierPoint* first = nullptr;
  BezierPoint* last = nullptr;
  for (int i = 0; i < count; i++) {
    auto* p = g_new0(BezierPoint, 1);
    p->type = i % 3 == 0 ? BEZ_ANCHOR : BEZ_CONTROL;
    p->x = xy[2 * i];
    p->y = xy[2 * i + 1];
    p->prev = last;
    if (last) last->next = p;
    else first = p;
    last = p;
  }
  g_free(xy);
  // Joins the ends into a ring. The check for four points ensures that first and last are set.
  last->next = first;
  first->prev = last;
  // Selecting the Bezier tool frees this one: the record is done with
  // before, and nothing of it is touched after.
  iscissors_reset(is);
  tool->state = INACTIVE;
  current_iscissors = nullptr;
  // The ring is handed over here and not freed by this function.
  bezier_select_from_points(d, first, count, TRUE);
}

Tool* tools_new_iscissors() {
  if (!iscissors_options) iscissors_options = iscissors_options_new();
  tools_register(ISCISSORS, &iscissors_options->selection.tool_options);
  // Zeroed, so the segment array starts null with max_segs at 0 and the first segment allocates
  // it.
  auto* is = g_new0(IScissors, 1);
  Tool* tool = selection_tool_new(ISCISSORS, is, iscissors_draw, FALSE, iscissors_button_press,
                                  iscissors_button_release, iscissors_motion);
  tool->auto_snap_to = FALSE;
  // Installs a handler of its own because a halt must also discard the curve and edge map, not
  // just stop the drawing.
  tool->control_func = iscissors_control;
  current_iscissors = tool;
  iscissors_reset(is);
  return tool;
}

void tools_free_iscissors(Tool* tool) {
  IScissors* is = record_of(tool);
  // A tool already freed has no record left, so a second call does nothing.
  if (!is) return;
  // An active tool may still have its outline on the screen, so drawing ends before the core, the
  // curve and the segments are released.
  if (tool->state == ACTIVE) draw_core_stop(is->core, tool);
  draw_core_free(is->core);
  iscissors_reset(is);
  g_free(is->segs);
  g_free(is);
  tool->private_ = nullptr;
  // Otherwise the conversion button would reach a tool that is gone.
  if (current_iscissors == tool) current_iscissors = nullptr;
}
