// The gradient editor's preview, zoom buttons and control strip: the
// widget side of the segment engine (gradient_segments.h).
#include <string.h>

#include "base/intl.h"
#include "resources/gradient_editor.h"
#include "resources/gradient_editor_parts.h"
#include "resources/gradient_segments.h"
#include "resources/palettes.h"

namespace {

// Turns GTK events on the preview and the control strip into calls on the segment engine, and
// paints both widgets from the result. Event handlers read the pointer column, map it to a
// gradient position through the scroll adjustment, and hand the engine copies of the selection and
// drag state kept in GradientEditor. Changed copies are stored back before ed_refresh is asked for
// a redraw. A press starts a drag, motions feed it, and the release ends it as either a drag or a
// click, depending on the time held.
constexpr guint32 kClickTime = 149;  // ms; a longer press is a drag

double view_value(GradientEditor* ed) { return GTK_ADJUSTMENT(ed->scroll)->value; }
double view_page(GradientEditor* ed) { return GTK_ADJUSTMENT(ed->scroll)->page_size; }

// Reads the adjustment on each call, so the same column maps to another position after a scroll or
// zoom; a position must not be kept as a column across one.
double x_to_pos(GradientEditor* ed, int x) {
  return control_x_to_pos(view_value(ed), view_page(ed), x);
}
int pos_to_x(GradientEditor* ed, double pos) {
  return control_pos_to_x(view_value(ed), view_page(ed), pos);
}

void show_hint_printf(GradientEditor* ed, const char* format, ...) G_GNUC_PRINTF(2, 3);
void show_hint_printf(GradientEditor* ed, const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* text = g_strdup_vprintf(format, args);
  va_end(args);
  // The cut counts bytes; index 255 lies inside the buffer because the string is longer than that.
  if (strlen(text) > 255) text[255] = '\0';
  // Already translated: shown as it is.
  gtk_label_set_text(GTK_LABEL(ed->hint), text);
  gdk_flush();
  g_free(text);
}

ControlDrag drag_of(GradientEditor* ed) {
  // The braces fill ControlDrag by position, so this order has to follow the order of its fields.
  // The result is a copy: changes to it reach the editor only through store_drag.
  return {ed->drag_mode, ed->drag_segment, ed->compress, ed->drag_pos, ed->press_pos};
}
void store_drag(GradientEditor* ed, const ControlDrag& d) {
  ed->drag_mode = d.mode;
  ed->drag_segment = d.segment;
  ed->compress = d.compress;
  ed->drag_pos = d.drag_pos;
  ed->press_pos = d.press_pos;
}
void store_selection(GradientEditor* ed, const SegmentRun& sel) {
  ed->sel_first = sel.first;
  ed->sel_last = sel.last;
}

// The pointer's x: with motion hints the event's position may be stale.
int pointer_x(GtkWidget* widget, GdkEvent* event, int* y) {
  // Asking for the pointer also tells the X server that the next motion hint may be sent. Without
  // the query, motion events would stop until a button or key changes or the pointer leaves the
  // window.
  if (event->type == GDK_MOTION_NOTIFY && event->motion.is_hint) {
    int px = 0, py = 0;
    gdk_window_get_pointer(widget->window, &px, &py, nullptr);
    *y = py;
    return px;
  }
  switch (event->type) {
    case GDK_MOTION_NOTIFY: *y = int(event->motion.y); return int(event->motion.x);
    case GDK_BUTTON_PRESS:
    case GDK_BUTTON_RELEASE: *y = int(event->button.y); return int(event->button.x);
    default: *y = 0; return 0;
  }
}

void ed_preview_hint(GradientEditor* ed, int x) {
  const double pos = x_to_pos(ed, x);
  double r, g, b, a;
  grad_get_color_at(pos, &r, &g, &b, &a);
  // The conversion works in place: h, s and v go in holding red, green and blue. Hue comes back as
  // a fraction of a turn, so 0.5 is shown as 180.
  double h = r, s = g, v = b;
  hsv_from_rgb_double(&h, &s, &v);
  show_hint_printf(ed,
                   _("Position: %0.6f    RGB (%0.3f, %0.3f, %0.3f)    HSV (%0.3f, %0.3f, %0.3f)    "
                     "Opacity: %0.3f"),
                   pos, r, g, b, h * 360.0, s, v, a);
}

void ed_preview_pick_foreground(GradientEditor* ed, int x) {
  double r, g, b, a;
  grad_get_color_at(x_to_pos(ed, x), &r, &g, &b, &a);
  // Truncates rather than rounds: 0.5 gives 127, and 255 needs a full 1.0. The hint shows these
  // integers beside the exact values.
  const int br = int(255.0 * r), bg = int(255.0 * g), bb = int(255.0 * b);
  palette_set_foreground(br, bg, bb);
  show_hint_printf(ed, _("Foreground color set to RGB (%d, %d, %d) <-> (%0.3f, %0.3f, %0.3f)"), br,
                   bg, bb, r, g, b);
}

void control_paint_triangle(GdkDrawable* pixmap, GdkGC* fill, GdkGC* border, int x, int h) {
  // Row i reaches i / 2 pixels to each side of x, so the tip is at the top. With h = 8 the rows
  // are 1, 1, 3, 3, 5, 5, 7 and 7 pixels wide, and half below is 3, which puts the outline on the
  // edge of the last row.
  for (int i = 0; i < h; i++) gdk_draw_line(pixmap, fill, x - i / 2, i, x + i / 2, i);
  const int half = (h - 1) / 2;
  gdk_draw_line(pixmap, border, x, 0, x - half, h - 1);
  gdk_draw_line(pixmap, border, x, 0, x + half, h - 1);
  gdk_draw_line(pixmap, border, x - half, h - 1, x + half, h - 1);
}

void paint_handle(GradientEditor* ed, int h, double pos, bool end) {
  GtkStyle* style = ed->control->style;
  control_paint_triangle(ed->control_pixmap,
                         end ? style->black_gc : style->bg_gc[GTK_STATE_PRELIGHT], style->black_gc,
                         pos_to_x(ed, pos), h);
}

void control_paint(GradientEditor* ed, int h) {
  GtkStyle* style = ed->control->style;
  gdk_draw_rectangle(ed->control_pixmap, style->bg_gc[GTK_STATE_NORMAL], TRUE, 0, 0,
                     kGradientEditorWidth, h);
  // Both selection ends are dereferenced here, so the selection must be valid first;
  // control_refresh sees to that. The band goes down before the handles, which would otherwise be
  // hidden under it.
  const int x1 = pos_to_x(ed, ed->sel_first->left);
  const int x2 = pos_to_x(ed, ed->sel_last->right);
  // Both end columns belong to the band, hence the + 1: columns 10 to 20 are 11 pixels wide.
  gdk_draw_rectangle(ed->control_pixmap, style->dark_gc[GTK_STATE_NORMAL], TRUE, x1, 0,
                     x2 - x1 + 1, h);
  for (GradientSegment* s = current_gradient->segments; s; s = s->next) {
    paint_handle(ed, h, s->left, true);
    paint_handle(ed, h, s->middle, false);
    // A segment's right end is drawn as the left handle of the next one, so only the last segment
    // needs its own. Three segments give seven handles.
    if (!s->next) paint_handle(ed, h, s->right, true);
  }
  // The handle nearest the pointer on top of its neighbours.
  GradientSegment* seg = nullptr;
  int handle = 0;
  control_nearest_handle(current_gradient, view_value(ed), view_page(ed), ed->control_x, &seg,
                         &handle);
  // Handle 1 with no segment stands for the right end of the whole gradient, which is no segment's
  // left end.
  if (handle == 1)
    paint_handle(ed, h, seg ? seg->left : seg_find_last(current_gradient->segments)->right, true);
  else if (handle == 2 && seg)
    paint_handle(ed, h, seg->middle, false);
}

}  // namespace

SegmentRun ed_selection(GradientEditor* ed) { return {ed->sel_first, ed->sel_last}; }

gboolean ed_selection_valid(GradientEditor* ed) {
  if (!current_gradient || !ed->sel_first || !ed->sel_last) return FALSE;
  bool in = false;
  for (GradientSegment* s = current_gradient->segments; s; s = s->next) {
    // Testing the first end before the last lets a run of one segment pass, while a run whose last
    // end comes earlier in the chain fails. Only addresses are compared, so the stored pointers
    // are not followed even if their segments are gone.
    if (s == ed->sel_first) in = true;
    if (s == ed->sel_last) return in;
  }
  return FALSE;
}

void ed_scroll_changed(GtkAdjustment* adjustment, gpointer data) {
  auto* ed = static_cast<GradientEditor*>(data);
  show_hint_printf(ed, _("Zoom factor: %d:1    Displaying [%0.6f, %0.6f]"), ed->zoom,
                   adjustment->value, adjustment->value + adjustment->page_size);
  ed_refresh(ed, REDRAW_PREVIEW | REDRAW_CONTROL);
}

namespace {

ZoomRange zoom_of(GradientEditor* ed) {
  GtkAdjustment* adj = GTK_ADJUSTMENT(ed->scroll);
  return {ed->zoom, adj->value, adj->page_size, adj->step_increment, adj->page_increment};
}

void set_zoom(GradientEditor* ed, const ZoomRange& z) {
  GtkAdjustment* adj = GTK_ADJUSTMENT(ed->scroll);
  ed->zoom = z.zoom;
  adj->value = z.value;
  adj->page_size = z.page;
  adj->step_increment = z.step;
  adj->page_increment = z.page_step;
  // Assigning the fields emits nothing. The single signal comes after all of them and ed->zoom are
  // set, so a handler that reads zoom and range together, as ed_scroll_changed does, sees a
  // matching pair.
  gtk_adjustment_changed(adj);
}

}  // namespace

void ed_zoom_reset_callback(GtkWidget*, gpointer data) {
  auto* ed = static_cast<GradientEditor*>(data);
  ZoomRange z = zoom_of(ed);
  zoom_range_all(&z);
  set_zoom(ed, z);
}

void ed_zoom_minus_callback(GtkWidget*, gpointer data) {
  auto* ed = static_cast<GradientEditor*>(data);
  ZoomRange z = zoom_of(ed);
  // When the engine refuses the step, nothing is stored and no signal goes out.
  if (zoom_range_minus(&z)) set_zoom(ed, z);
}

void ed_zoom_plus_callback(GtkWidget*, gpointer data) {
  auto* ed = static_cast<GradientEditor*>(data);
  ZoomRange z = zoom_of(ed);
  zoom_range_plus(&z);
  set_zoom(ed, z);
}

void ed_instant_toggle_callback(GtkWidget* widget, gpointer data) {
  auto* ed = static_cast<GradientEditor*>(data);
  ed->instant_update = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget));
  // The flag also steers control_motion: when it is off, the preview is left alone during a handle
  // drag, just as the scrollbar then reports its moves with a delay.
  gtk_range_set_update_policy(GTK_RANGE(ed->scrollbar),
                              ed->instant_update ? GTK_UPDATE_CONTINUOUS : GTK_UPDATE_DELAYED);
}

void ed_preview_render(GradientEditor* ed, int width, int height, double left, double right) {
  gradient_preview_rows(current_gradient, width, left, right, ed->preview_rows[0],
                        ed->preview_rows[1]);
  for (int y = 0; y < height; y++)
    gtk_preview_draw_row(GTK_PREVIEW(ed->preview), ed->preview_rows[(y / 8) % 2], 0, y, width);
}

namespace {

// The preview refresh without the list row when nothing was recomputed: an
// exposure repaints from the kept rows and tells no popup anything.
gboolean preview_update(GradientEditor* ed, gboolean recompute) {
  if (!current_gradient || !GTK_WIDGET_VISIBLE(ed->preview) || !GTK_WIDGET_MAPPED(ed->preview))
    return FALSE;
  GtkPreview* preview = GTK_PREVIEW(ed->preview);
  if (!ed->preview_rows[0] || preview->buffer_width != GRAD_PREVIEW_WIDTH ||
      preview->buffer_height != GRAD_PREVIEW_HEIGHT) {
    g_free(ed->preview_rows[0]);
    g_free(ed->preview_rows[1]);
    gtk_preview_size(preview, GRAD_PREVIEW_WIDTH, GRAD_PREVIEW_HEIGHT);
    ed->preview_rows[0] = g_new(guchar, 3 * GRAD_PREVIEW_WIDTH);
    ed->preview_rows[1] = g_new(guchar, 3 * GRAD_PREVIEW_WIDTH);
    // Fresh rows hold no pixels yet, so they have to be filled even if the caller asked for no
    // recomputation.
    recompute = TRUE;
  }
  if (recompute) {
    ed_preview_render(ed, GRAD_PREVIEW_WIDTH, GRAD_PREVIEW_HEIGHT, view_value(ed),
                      view_value(ed) + view_page(ed));
    // The redraw comes back as an expose event, which calls preview_update with FALSE; the rows
    // exist by then, so nothing is recomputed and the cycle ends.
    gtk_widget_queue_draw(ed->preview);
  }
  return recompute;
}

}  // namespace

void ed_preview_refresh(GradientEditor* ed, gboolean recompute) {
  if (!current_gradient || !GTK_WIDGET_VISIBLE(ed->preview) || !GTK_WIDGET_MAPPED(ed->preview))
    return;
  // The result is ignored here: a requested refresh updates the list row even if the kept rows
  // were good enough, whereas an exposure does so only after a recomputation.
  preview_update(ed, recompute);
  ed_update_current_row(ed);
}

gint ed_preview_event_handler(GtkWidget* widget, GdkEvent* event, gpointer data) {
  auto* ed = static_cast<GradientEditor*>(data);
  if (!current_gradient) return FALSE;
  int y = 0;
  switch (event->type) {
    case GDK_EXPOSE:
      if (preview_update(ed, FALSE)) ed_update_current_row(ed);
      break;
    case GDK_MOTION_NOTIFY: {
      const int x = pointer_x(widget, event, &y);
      // Only the column matters to the colour, so purely vertical motion is skipped.
      if (x != ed->preview_x) {
        ed->preview_x = x;
        if (ed->preview_pressed)
          ed_preview_pick_foreground(ed, x);
        else
          ed_preview_hint(ed, x);
      }
      break;
    }
    case GDK_BUTTON_PRESS:
      if (event->button.button == 1) {
        ed->preview_x = pointer_x(widget, event, &y);
        ed->preview_pressed = 1;
        ed_preview_pick_foreground(ed, ed->preview_x);
      } else if (event->button.button == 3) {
        segment_menu_popup(ed, event->button.button, event->button.time);
      }
      break;
    case GDK_BUTTON_RELEASE:
      if (ed->preview_pressed) {
        ed->preview_x = pointer_x(widget, event, &y);
        ed->preview_pressed = 0;
        ed_preview_pick_foreground(ed, ed->preview_x);
      }
      break;
    case GDK_LEAVE_NOTIFY: ed_show_hint(ed, ""); break;
    default: break;
  }
  // FALSE lets GTK carry on with its own handling, which the preview widget needs to put its
  // buffer on the screen.
  return FALSE;
}

void control_refresh(GradientEditor* ed, gboolean reset) {
  if (!current_gradient) return;
  // The selection follows the gradient also while the strip is hidden, so
  // that it never points into another gradient.
  if (reset || !ed_selection_valid(ed)) {
    ed->sel_first = ed->sel_last = current_gradient->segments;
  }
  // The checks come after the selection repair and before the pixmap, which needs the strip's
  // window.
  if (!GTK_WIDGET_VISIBLE(ed->control) || !GTK_WIDGET_MAPPED(ed->control)) return;
  const int h = ed->control->allocation.height;
  int pw = 0, ph = 0;
  if (ed->control_pixmap) gdk_drawable_get_size(ed->control_pixmap, &pw, &ph);
  // The pixmap is kept between calls and replaced when it is missing or the strip's height has
  // changed. It is painted in full before being copied to the window, so half-drawn handles are
  // not seen.
  if (!ed->control_pixmap || pw != kGradientEditorWidth || ph != h) {
    if (ed->control_pixmap) g_object_unref(ed->control_pixmap);
    ed->control_pixmap = gdk_pixmap_new(ed->control->window, kGradientEditorWidth, h, -1);
    ed->sel_first = ed->sel_last = current_gradient->segments;
  }
  control_paint(ed, h);
  gdk_draw_drawable(ed->control->window, ed->control->style->black_gc, ed->control_pixmap, 0, 0, 0,
                    0, kGradientEditorWidth, h);
}

gboolean control_button_press(GradientEditor* ed, int x, int y, guint button, guint state,
                              guint32 time) {
  if (button == 3) {
    segment_menu_popup(ed, button, time);
    return FALSE;
  }
  if (button != 1 || !ed_selection_valid(ed)) return FALSE;
  SegmentRun sel = ed_selection(ed);
  ControlDrag drag = drag_of(ed);
  const ControlPress result = control_press(current_gradient, view_value(ed), view_page(ed), x, y,
                                            (state & GDK_SHIFT_MASK) != 0, &sel, &drag);
  // Both copies are stored whatever the result, since a press that starts a drag has to leave its
  // mode and segment for the motions that follow.
  store_selection(ed, sel);
  store_drag(ed, drag);
  if (result == CONTROL_PRESS_SELECTED) ed_refresh(ed, REDRAW_CONTROL);
  return result == CONTROL_PRESS_DRAG;
}

void control_motion(GradientEditor* ed, int x) {
  SegmentRun sel = ed_selection(ed);
  ControlDrag drag = drag_of(ed);
  // The engine moves the handles in the gradient itself and returns the number for the hint, a
  // distance or a position depending on the mode. Only the drag state is stored back afterwards.
  const double shown = control_drag_to(current_gradient, &sel, &drag, x_to_pos(ed, x));
  store_drag(ed, drag);
  if (drag.mode == CONTROL_DRAG_SEGMENT)
    show_hint_printf(ed, _("Distance: %0.6f"), shown);
  else
    show_hint_printf(ed, _("Handle position: %0.6f"), shown);
  current_gradient->dirty = TRUE;
  // Without instant update only the strip follows the pointer; the preview catches up when the
  // button release asks for its redraw.
  ed_refresh(ed, ed->instant_update ? REDRAW_PREVIEW | REDRAW_CONTROL : REDRAW_CONTROL);
}

void control_do_hint(GradientEditor* ed, int x, int y) {
  const char* text = control_hint(current_gradient, view_value(ed), view_page(ed), x, y);
  // No text means the hint already showing stays.
  if (text) ed_show_hint(ed, text);
}

namespace {

// A drag whose segment left the current gradient (another one became
// current meanwhile) ends: its segment may be freed with its gradient.
void drop_stale_drag(GradientEditor* ed, guint32 time) {
  if (ed->drag_mode == CONTROL_DRAG_NONE) return;
  for (GradientSegment* s = current_gradient->segments; s; s = s->next)
    if (s == ed->drag_segment) return;
  // The grab belongs to the drag, so it must go with it; the later release finds no drag and
  // returns before its own ungrab.
  gdk_pointer_ungrab(time);
  ed->drag_mode = CONTROL_DRAG_NONE;
  ed->drag_segment = nullptr;
  ed->compress = 0;
}

}  // namespace

gint control_event_handler(GtkWidget* widget, GdkEvent* event, gpointer data) {
  auto* ed = static_cast<GradientEditor*>(data);
  if (!current_gradient) return FALSE;
  // Runs ahead of the switch so that no case below follows a drag segment that has left the
  // gradient. Events that carry no time, such as an exposure, yield the current-time constant.
  drop_stale_drag(ed, gdk_event_get_time(event));
  int y = 0;
  switch (event->type) {
    case GDK_EXPOSE: control_refresh(ed, FALSE); break;
    case GDK_BUTTON_PRESS: {
      // Leaving early keeps press_time and control_x of the press that began the drag, on which
      // the click test depends.
      if (ed->drag_mode != CONTROL_DRAG_NONE) break;  // a press during a drag
      const int x = pointer_x(widget, event, &y);
      ed->control_x = x;
      ed->press_time = event->button.time;
      if (control_button_press(ed, x, y, event->button.button, event->button.state,
                               event->button.time))
        gdk_pointer_grab(widget->window, FALSE,
                         GdkEventMask(GDK_BUTTON_RELEASE_MASK | GDK_BUTTON1_MOTION_MASK |
                                      GDK_POINTER_MOTION_HINT_MASK),
                         nullptr, nullptr, event->button.time);
      break;
    }
    case GDK_MOTION_NOTIFY: {
      const int x = pointer_x(widget, event, &y);
      if (x == ed->control_x) break;
      ed->control_x = x;
      if (ed->drag_mode != CONTROL_DRAG_NONE) {
        // Unsigned subtraction survives the wrap of the millisecond clock: a press at 4294967290
        // and a motion at 60 are 66 ms apart, still a click. At 149 ms nothing moves yet; at 150
        // the handle does.
        if (guint32(event->motion.time - ed->press_time) > kClickTime) control_motion(ed, x);
      } else {
        // The strip is repainted on plain motion too, because control_x decides which handle is
        // drawn on top.
        ed_refresh(ed, REDRAW_CONTROL);
        control_do_hint(ed, x, y);
      }
      break;
    }
    case GDK_BUTTON_RELEASE: {
      ed_show_hint(ed, "");
      if (ed->drag_mode == CONTROL_DRAG_NONE) break;
      const int x = pointer_x(widget, event, &y);
      gdk_pointer_ungrab(event->button.time);
      // The same limit as for motions, so a press treated as a click here has not moved a handle.
      // A longer one needs only the preview redrawn, the strip having been kept up by the motions.
      if (guint32(event->button.time - ed->press_time) > kClickTime) {
        ed_refresh(ed, REDRAW_PREVIEW);
      } else {
        SegmentRun sel = ed_selection(ed);
        const ControlDrag drag = drag_of(ed);
        control_click(&sel, &drag, x_to_pos(ed, x));
        store_selection(ed, sel);
        ed_refresh(ed, REDRAW_CONTROL);
      }
      // Cleared only now because the click branch reads the drag state; until the mode is reset,
      // further presses are ignored.
      ed->drag_mode = CONTROL_DRAG_NONE;
      ed->drag_segment = nullptr;
      ed->compress = 0;
      control_do_hint(ed, x, y);
      break;
    }
    case GDK_LEAVE_NOTIFY: ed_show_hint(ed, ""); break;
    default: break;
  }
  return FALSE;
}
