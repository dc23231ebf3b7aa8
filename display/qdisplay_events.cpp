/*
 * Turns the events of a display's canvas, shell and rulers into tool calls, scrolling, redraws and
 * the pointer-position readout. qdisplay_canvas_event completes the display on its first event,
 * passes buttons, motion and keys to helpers that hand back the pointer position and an adjusted
 * modifier state, then sends the tool a cursor update and refreshes the readout. The key swallower
 * and the middle-button drag last from press to release and are shared by all displays. The
 * readout's format is built per display and must exist before a position is printed with it.
 */
#include "display/qdisplay_events.h"

#include <math.h>
#include <string.h>

#include <gdk/gdkkeysyms.h>

#include "base/kespunit.h"
#include "display/cursor_util.h"
#include "display/display_handle.h"
#include "display/qdisplay_guides.h"
#include "model/drawable.h"
#include "model/kesp_image.h"

#include "base/settings.h"
#include "display/display_ports.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "display/qdisplay_scroll.h"
#include "display/qdisplay_update.h"
#include "display/selection_outline.h"
#include "widgets/widgets_ports.h"


// Finishes what had to wait for a realized canvas: the outline, the GC and the canvas size. The
// outline stored in d->select also marks the display as complete, as qdisplay_canvas_event tests
// it. The window may be null, and then there is no scroll GC.
void qdisplay_complete(QDisplay* d, GdkWindow* window, int width, int height) {
  d->select = selection_outline_new(window, d, marching_speed);
  d->disp_width = width;
  d->disp_height = height;
  if (window) {
    d->scroll_gc = gdk_gc_new(window);
    // Copying with this GC then reports source parts that were covered by other windows, so that
    // they can be redrawn.
    gdk_gc_set_exposures(d->scroll_gc, TRUE);
  }
  if (d->hsbdata)
    g_signal_connect(d->hsbdata, "value_changed", G_CALLBACK(qdisplay_hscrollbar_update), d);
  if (d->vsbdata)
    g_signal_connect(d->vsbdata, "value_changed", G_CALLBACK(qdisplay_vscrollbar_update), d);
  // A new view may come with offsets of another: bounded before any block
  // is rendered from them.
  qdisplay_bound_offsets(d);
  qdisplay_setup_scrollbars_and_rulers(d);
}

namespace {

// While one of these is held, qdisplay_canvas_event sends the tool no cursor updates.
constexpr guint kButtonMasks = GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK;
// The same cursor that qdisplay_new sets at first.
constexpr int kArrowCursor = 132;
constexpr int kLabelSize = 256;
// Digits beyond this add nothing a screen can show and would not fit the
// 32-byte format.
constexpr int kMaxDigits = 6;

// The key-swallowing handler while button 1 is held (0: none), and the
// middle-button drag.
gulong key_swallower = 0;
// Kept apart from the event's button mask: that mask may also be set by a press that went to
// another window, which must not scroll here.
gboolean middle_drag = FALSE;

// TRUE ends the emission, so the canvas's own key handling is not reached.
gboolean swallow_key(GtkWidget*, GdkEventKey*, gpointer) { return TRUE; }

gboolean has_layers(QDisplay* d) { return !kesp_image_is_empty(d->image); }

// Fills tool as a side effect; callers read it only when this returns TRUE. The move tool is the
// one type let through on an image without layers.
gboolean tool_may_work(QDisplay* d, QDisplayTool* tool) {
  if (!display_ports().active_tool(tool)) return FALSE;
  return tool->type == kMoveToolType || has_layers(d);
}

// Snaps the event position to the guides for a tool that wants it.
void snap_event(QDisplay* d, double* x, double* y) {
  double tx, ty;
  qdisplay_snap_point(d, *x, *y, &tx, &ty);
  *x = tx;
  *y = ty;
}

// Asks for the pointer's present place, for key events, which carry no position, and for motion
// hints.
void pointer_position(QDisplay* d, double* x, double* y) {
  int px = 0, py = 0;
  gdk_window_get_pointer(d->canvas->window, &px, &py, nullptr);
  *x = px;
  *y = py;
}

// An event's state is the one from just before it, so the press adds its own button's bit here and
// button_release takes it off. Without that, the cursor update after a press would go out as if no
// button were held.
void button_press(QDisplay* d, GtkWidget* canvas, GdkEventButton* bevent, guint* state,
                  double* px, double* py, gboolean* p_valid, gboolean* result) {
  QDisplayTool tool;
  switch (bevent->button) {
    case 1:
      *state |= GDK_BUTTON1_MASK;
      // Keeps events coming to the canvas until button_release removes the grab.
      gtk_grab_add(canvas);
      // At most one swallower is connected, since a second would overwrite the only id by which
      // the first can be disconnected.
      if (!key_swallower)
        key_swallower = g_signal_connect(canvas, "key_press_event", G_CALLBACK(swallow_key), nullptr);
      if (tool_may_work(d, &tool)) {
        if (tool.auto_snap) {
          // Changes the event itself, so the tool receives the snapped position; px and py repeat
          // it for the readout.
          snap_event(d, &bevent->x, &bevent->y);
          *px = bevent->x;
          *py = bevent->y;
          *p_valid = TRUE;
        }
        KespDrawable* active = kesp_image_active_drawable(d->image);
        // A tool bound to the active drawable goes on as it is. Otherwise one without preserve is
        // started afresh, one with preserve but no drawable is given the active one, and one with
        // preserve and another drawable keeps that.
        if (!tool.drawable || tool.drawable != active) {
          if (!tool.preserve)
            display_ports().tool_initialize(d);
          else if (!tool.drawable)
            display_ports().tool_set_drawable(active);
        }
        // The tool may close the display here, so nothing of d is read afterwards.
        display_ports().tool_event(QDISPLAY_TOOL_BUTTON_PRESS,
                                   reinterpret_cast<GdkEvent*>(bevent), d);
      }
      break;
    case 2:
      *state |= GDK_BUTTON2_MASK;
      middle_drag = TRUE;
      gtk_grab_add(canvas);
      // The grab lets the drag go on when the pointer leaves the canvas; qdisplay_drag_scroll_end
      // finishes it on release.
      qdisplay_drag_scroll_start(d, bevent);
      break;
    case 3:
      *state |= GDK_BUTTON3_MASK;
      if (d->popup)
        gtk_menu_popup(GTK_MENU(d->popup), nullptr, nullptr, nullptr, nullptr, 3, bevent->time);
      *result = TRUE;
      break;
    default:
      break;
  }
}

void button_release(QDisplay* d, GtkWidget* canvas, GdkEventButton* bevent, guint* state,
                    double* px, double* py, gboolean* p_valid) {
  QDisplayTool tool;
  switch (bevent->button) {
    case 1:
      *state &= ~GDK_BUTTON1_MASK;
      // The id is cleared after disconnecting, because qdisplay_canvas_event takes a nonzero id to
      // mean that button 1 is still held.
      if (key_swallower) g_signal_handler_disconnect(canvas, key_swallower);
      key_swallower = 0;
      gtk_grab_remove(canvas);
      // Also ends the explicit pointer grab that ruler_press takes when a guide is pulled from a
      // ruler.
      gdk_pointer_ungrab(bevent->time);
      // A tool that stopped being active while the button was down gets no release event.
      if (tool_may_work(d, &tool) && tool.state == kToolStateActive) {
        if (tool.auto_snap) snap_event(d, &bevent->x, &bevent->y);
        *px = bevent->x;
        *py = bevent->y;
        *p_valid = TRUE;
        display_ports().tool_event(QDISPLAY_TOOL_BUTTON_RELEASE,
                                   reinterpret_cast<GdkEvent*>(bevent), d);
      }
      break;
    case 2:
      *state &= ~GDK_BUTTON2_MASK;
      middle_drag = FALSE;
      gtk_grab_remove(canvas);
      qdisplay_drag_scroll_end(d, bevent);
      break;
    case 3:
      *state &= ~GDK_BUTTON3_MASK;
      break;
    default:
      break;
  }
}

void motion(QDisplay* d, GdkEventMotion* mevent, guint state, double* px, double* py) {
  // After a hint GDK sends no further motion until the pointer is asked for, so pointer_position
  // also keeps the events coming.
  if (mevent->is_hint)
    pointer_position(d, px, py);
  else {
    *px = mevent->x;
    *py = mevent->y;
  }
  // Leaving the canvas or the tablet's range clears this flag, so the first motion afterwards
  // finds out again whether the device needs a drawn cursor.
  if (!d->proximity) {
    d->proximity = TRUE;
    qdisplay_check_device_cursor(d);
  }
  QDisplayTool tool;
  if (tool_may_work(d, &tool) && (state & GDK_BUTTON1_MASK)) {
    if (tool.state == kToolStateActive) {
      // Scrolls when the pointer is beyond the canvas, unless the tool forbids it: on a canvas 400
      // wide, x = 401 scrolls and x = 400 does not.
      if (!tool.scroll_lock && (mevent->x < 0 || mevent->y < 0 || mevent->x > d->disp_width ||
                                mevent->y > d->disp_height))
        qdisplay_scroll_to_pointer(d, mevent);
      // Snapped after the scroll test, so a guide's position cannot decide whether to scroll.
      if (tool.auto_snap) snap_event(d, &mevent->x, &mevent->y);
      display_ports().tool_event(QDISPLAY_TOOL_MOTION, reinterpret_cast<GdkEvent*>(mevent), d);
    }
  } else if ((state & GDK_BUTTON2_MASK) && middle_drag) {
    qdisplay_drag_scroll_motion(d, mevent);
  }
}

// Returns TRUE when the tool was told of the key. The position put in px and py serves the cursor
// update that follows.
gboolean modifier_key(QDisplay* d, GdkEventKey* kevent, double* px, double* py) {
  QDisplayTool tool;
  if (!display_ports().active_tool(&tool) || !has_layers(d)) return FALSE;
  pointer_position(d, px, py);
  display_ports().tool_event(QDISPLAY_TOOL_MODIFIER_KEY, reinterpret_cast<GdkEvent*>(kevent), d);
  return TRUE;
}

gboolean key_press(QDisplay* d, GdkEventKey* kevent, guint* state, double* px, double* py) {
  QDisplayTool tool;
  switch (kevent->keyval) {
    case GDK_Left:
    case GDK_Up:
    case GDK_Right:
    case GDK_Down:
      if (display_ports().active_tool(&tool) && has_layers(d))
        display_ports().tool_event(QDISPLAY_TOOL_ARROW_KEYS,
                                   reinterpret_cast<GdkEvent*>(kevent), d);
      // Taken even when no tool can use them; otherwise GTK would move the keyboard focus with the
      // arrow keys.
      return TRUE;
    case GDK_Tab:
      // Alt+Tab asks for a step of 1 and Ctrl+Tab for a step of -1.
      if ((*state & GDK_MOD1_MASK) && has_layers(d))
        display_ports().layer_select_open(d->image, 1, kevent->time);
      if ((*state & GDK_CONTROL_MASK) && has_layers(d))
        display_ports().layer_select_open(d->image, -1, kevent->time);
      // The state must be exactly 0, so Shift+Tab, for one, leaves the dialogs alone.
      if (*state == 0) widgets_ports().dialogs.toggle_all();
      return TRUE;
    case GDK_Shift_L:
    case GDK_Shift_R:
    case GDK_Control_L:
    case GDK_Control_R:
    case GDK_Alt_L:
    case GDK_Alt_R:
      *state |= modifier_key_mask(kevent->keyval);
      // The key's bit was added to state by hand just above, as the event's own state does not
      // hold it yet; the later cursor update then carries it.
      return modifier_key(d, kevent, px, py);
    default:
      return FALSE;
  }
}

void key_release(QDisplay* d, GdkEventKey* kevent, guint* state, double* px, double* py) {
  guint mask = modifier_key_mask(kevent->keyval);
  // A mask of 0 means that the key is no modifier, and the tool is not told.
  if (!mask) return;
  *state &= ~mask;
  modifier_key(d, kevent, px, py);
}

// The symbol as it may stand in a format: every "%" doubled, cut at a whole
// character so that the format keeps within size bytes with what precedes.
void append_symbol(char* format, size_t size, const char* symbol) {
  size_t n = strlen(format);
  for (const char* s = symbol; *s; s++) {
    size_t need = *s == '%' ? 2 : 1;
    // Using >= leaves a byte for the terminator: with size 32 and n at 30, a plain character still
    // fits, but a "%", which needs two bytes, ends the copy.
    if (n + need >= size) break;
    format[n++] = *s;
    if (*s == '%') format[n++] = '%';
  }
  format[n] = '\0';
}

// A unit without a factor (the pixel) shows pixels like dot-for-dot.
gboolean readout_in_pixels(QDisplay* d) {
  // Decides both how the format is built and which argument types are printed with it, so the two
  // must agree. After a change of dot_for_dot or the unit, qdisplay_resize_cursor_label has to run
  // before the next readout, or doubles would be passed for "%d".
  return d->dot_for_dot || !(kesp_unit_get_factor(d->image->unit) > 0.0);
}

// The same 72 dpi fallback as in the zoom factors; it also rules out a division by zero.
double usable(double r) { return (r > 0.0 && isfinite(r)) ? r : 72.0; }

}  // namespace

// Left and right keys share a mask. Other keys give 0, which key_release uses as its test.
guint modifier_key_mask(guint keyval) {
  switch (keyval) {
    case GDK_Shift_L:
    case GDK_Shift_R:
      return GDK_SHIFT_MASK;
    case GDK_Control_L:
    case GDK_Control_R:
      return GDK_CONTROL_MASK;
    case GDK_Alt_L:
    case GDK_Alt_R:
      return GDK_MOD1_MASK;
    default:
      return 0;
  }
}

// The crosshair is wanted when the device shows no cursor of its own. If the current device is not
// in GDK's list, draw_cursor keeps its value.
void qdisplay_check_device_cursor(QDisplay* d) {
  GdkDevice* current = display_ports().current_device();
  for (GList* l = gdk_devices_list(); l; l = l->next) {
    auto* device = static_cast<GdkDevice*>(l->data);
    if (device == current) {
      d->draw_cursor = !gdk_device_get_has_cursor(device);
      break;
    }
  }
}

gboolean qdisplay_canvas_event(GtkWidget* canvas, GdkEvent* event) {
  auto* d = static_cast<QDisplay*>(gtk_object_get_user_data(GTK_OBJECT(canvas)));
  // Events can arrive before the canvas is realized or has its display attached; they are passed
  // over.
  if (!d || !canvas->window) return FALSE;
  // What the tool does may close the display.
  const DisplayHandle self(d);
  // The first event is the first moment when both the window and its allocated size are known.
  if (!d->select)
    qdisplay_complete(d, canvas->window, canvas->allocation.width, canvas->allocation.height);

  GdkModifierType event_state;
  guint state = gdk_event_get_state(event, &event_state) ? guint(event_state) : 0;
  double px = 0, py = 0;
  // Tells whether px and py are a place the readout should follow. Modifier keys fill them for the
  // cursor update alone and leave this FALSE.
  gboolean p_valid = FALSE;
  gboolean result = FALSE;
  // Input from another device brings that device's tool settings.
  if (display_ports().device_check_change(event)) qdisplay_check_device_cursor(d);

  switch (event->type) {
    case GDK_EXPOSE: {
      const GdkRectangle& r = event->expose.area;
      qdisplay_expose_clamped(d, r.x, r.y, r.width, r.height);
      // Drawn now: waiting for some unrelated flush would leave a new or
      // uncovered window blank.
      qdisplay_flush(d);
      break;
    }
    case GDK_CONFIGURE:
      // A configure event may come without a change of size, which needs no new layout.
      if (canvas->allocation.width != d->disp_width || canvas->allocation.height != d->disp_height) {
        d->disp_width = canvas->allocation.width;
        d->disp_height = canvas->allocation.height;
        qdisplay_resize(d, FALSE, FALSE);
        // The centring may have moved the image: nothing else redraws it.
        qdisplay_expose_full(d);
        qdisplay_flush(d);
      }
      break;
    case GDK_LEAVE_NOTIFY:
      qdisplay_update_pointer_info(d, 0, 0);
      // Emptied after the call above, because that call writes a label for point 0, 0.
      if (d->cursor_label) gtk_label_set_text(GTK_LABEL(d->cursor_label), "");
      d->proximity = FALSE;
      break;
    case GDK_PROXIMITY_OUT:
      d->proximity = FALSE;
      break;
    case GDK_BUTTON_PRESS:
      button_press(d, canvas, &event->button, &state, &px, &py, &p_valid, &result);
      break;
    case GDK_BUTTON_RELEASE:
      button_release(d, canvas, &event->button, &state, &px, &py, &p_valid);
      break;
    case GDK_MOTION_NOTIFY:
      motion(d, &event->motion, state, &px, &py);
      p_valid = TRUE;
      break;
    case GDK_KEY_PRESS:
      // The swallower on "key_press_event" comes after this "event"
      // handler: keys while button 1 is held must stop here.
      if (key_swallower)
        result = TRUE;
      else
        result = key_press(d, &event->key, &state, &px, &py);
      break;
    case GDK_KEY_RELEASE:
      key_release(d, &event->key, &state, &px, &py);
      // Releases are taken as handled even for keys that key_release ignores.
      result = TRUE;
      break;
    default:
      break;
  }

  // With the display gone, d points to freed memory; result is a local and can still be returned.
  if (!self.get()) return result;
  if (!no_cursor_updating) {
    QDisplayTool tool;
    // With a button down the tool follows the motion events themselves, so no extra update is
    // made.
    if (display_ports().active_tool(&tool) && has_layers(d) && !(state & kButtonMasks)) {
      GdkEvent* update = gdk_event_new(GDK_MOTION_NOTIFY);
      // gdk_event_free drops a reference on the event's window, so one is added here; without it
      // the canvas window would lose a reference at each update.
      update->motion.window = GDK_WINDOW(g_object_ref(canvas->window));
      update->motion.x = px;
      update->motion.y = py;
      update->motion.state = state;
      display_ports().tool_event(QDISPLAY_TOOL_CURSOR_UPDATE, update, d);
      gdk_event_free(update);
    } else if (!has_layers(d)) {
      // Reached for an image without layers. With layers and a button held, neither branch runs
      // and the cursor stays as it is.
      qdisplay_install_tool_cursor(d, kArrowCursor);
    }
  }
  if (p_valid) qdisplay_update_pointer_info(d, (int)px, (int)py);
  return result;
}

// Moves the drawn crosshair and the readout to a canvas point. The old crosshair's area is queued
// for redraw first, while cursor_x and cursor_y still hold its place.
void qdisplay_update_pointer_info(QDisplay* d, int x, int y) {
  gboolean show = d->draw_cursor && d->proximity;
  if (d->have_cursor && (!show || x != d->cursor_x || y != d->cursor_y)) {
    // Covers the crosshair's reach of 7 pixels each way: at x = 100 that is 93 to 107, which makes
    // 15 columns.
    qdisplay_add_display_area(d, d->cursor_x - 7, d->cursor_y - 7, 15, 15);
    if (!show) {
      d->have_cursor = FALSE;
      // Flushed here because the flush at the end runs only when the crosshair is shown.
      qdisplay_flush(d);
    }
  }
  int tx, ty;
  // Rounded, and relative to the active drawable, so the readout counts from the drawable's corner
  // and not the image's.
  qdisplay_untransform_coords(d, x, y, &tx, &ty, TRUE, TRUE);
  if (KespDrawable* drawable = kesp_image_active_drawable(d->image)) {
    char label[kLabelSize] = "";
    // Outside the drawable the label stays empty and so clears the last readout.
    if (tx >= 0 && ty >= 0 && tx < kesp_drawable_width(drawable) && ty < kesp_drawable_height(drawable))
      qdisplay_format_pointer_text(d, label, kLabelSize, "", tx, ty);
    if (d->cursor_label) gtk_label_set_text(GTK_LABEL(d->cursor_label), label);
  }
  d->have_cursor = show;
  d->cursor_x = x;
  d->cursor_y = y;
  // Comes after the new position is stored, since qdisplay_draw_crosshair reads it from these
  // fields.
  if (show) qdisplay_flush(d);
}

// Black lines edged with white show up on dark and light images alike. The arms must not reach
// beyond 7 pixels unless the area queued in qdisplay_update_pointer_info grows too, or traces
// would be left behind.
void qdisplay_draw_crosshair(QDisplay* d) {
  if (!d->canvas || !d->canvas->window) return;
  GdkWindow* win = d->canvas->window;
  GdkGC* white = d->canvas->style->white_gc;
  GdkGC* black = d->canvas->style->black_gc;
  int cx = d->cursor_x, cy = d->cursor_y;
  gdk_draw_line(win, white, cx - 7, cy - 1, cx + 7, cy - 1);
  gdk_draw_line(win, black, cx - 7, cy, cx + 7, cy);
  gdk_draw_line(win, white, cx - 7, cy + 1, cx + 7, cy + 1);
  gdk_draw_line(win, white, cx - 1, cy - 7, cx - 1, cy + 7);
  gdk_draw_line(win, black, cx, cy - 7, cx, cy + 7);
  gdk_draw_line(win, white, cx + 1, cy - 7, cx + 1, cy + 7);
}

// A click or key anywhere in the window makes its display the user's current one. FALSE lets the
// event go on to the widget it was meant for.
gboolean qdisplay_shell_event(GtkWidget*, GdkEvent* event, QDisplay* d) {
  if (event->type == GDK_BUTTON_PRESS || event->type == GDK_KEY_PRESS)
    display_ports().set_user_display(d);
  return FALSE;
}

gboolean qdisplay_origin_press(GtkWidget* w, GdkEventButton* event, QDisplay* d) {
  if (event->button == 1 && d->popup)
    gtk_menu_popup(GTK_MENU(d->popup), nullptr, nullptr, nullptr, nullptr, 1, event->time);
  // Keeps the widget's own press handler from running after the menu has been opened.
  g_signal_stop_emission_by_name(w, "button_press_event");
  return FALSE;
}

// With 2 digits and the symbol "mm" the format is "%s%.2f%s%.2f mm", and a symbol "%" is written
// as "%%". The slots are prefix, x, separator and y, in the order in which
// qdisplay_format_pointer_text passes them.
void qdisplay_build_cursor_format(QDisplay* d, char* format, size_t size) {
  if (readout_in_pixels(d)) {
    g_strlcpy(format, "%s%d%s%d", size);
    return;
  }
  int digits = CLAMP(kesp_unit_get_digits(d->image->unit), 0, kMaxDigits);
  g_snprintf(format, size, "%%s%%.%df%%s%%.%df ", digits, digits);
  append_symbol(format, size, kesp_unit_get_symbol(d->image->unit));
}

void qdisplay_resize_cursor_label(QDisplay* d) {
  // Must come first: the sample below is printed with this format.
  qdisplay_build_cursor_format(d, d->cursor_format_str, sizeof d->cursor_format_str);
  if (d->cursor_label) {
    char sample[kLabelSize];
    // The bottom right corner has the largest coordinates, so its text is the sample for the width
    // the label needs.
    qdisplay_format_pointer_text(d, sample, kLabelSize, "", d->image->width, d->image->height);
    PangoLayout* layout = gtk_widget_create_pango_layout(d->cursor_label, sample);
    int width = 0;
    pango_layout_get_pixel_size(layout, &width, nullptr);
    g_object_unref(layout);
    GtkWidget* parent = d->cursor_label->parent;
    // What the parent has around the label is kept: a parent of 110 around a label of 100 has 10
    // extra, so a new text width of 80 makes the parent 90.
    int extra = parent ? parent->allocation.width - d->cursor_label->allocation.width : 0;
    gtk_widget_set_size_request(d->cursor_label, width, -1);
    if (parent && extra > 0) gtk_widget_set_size_request(parent, width + extra, -1);
  }
  // Writes the readout again at the last known position, now in the new format.
  qdisplay_update_pointer_info(d, d->cursor_x, d->cursor_y);
}

void qdisplays_resize_cursor_label(KespImage* image) {
  for (GSList* l = qdisplay_list(); l; l = l->next) {
    auto* d = static_cast<QDisplay*>(l->data);
    if (d->image == image) qdisplay_resize_cursor_label(d);
  }
}

namespace {

// Starts a guide and moves the pointer to the canvas while the button is still down, so motion and
// button_release there carry the drag through to its end. The orientation is simply passed on.
gboolean ruler_press(GdkEventButton* event, QDisplay* d, int orientation) {
  if (event->button != 1) return FALSE;
  display_ports().start_guide(orientation, d);
  // The drag goes on through the canvas's motion and release events.
  if (d->canvas && d->canvas->window)
    gdk_pointer_grab(d->canvas->window, FALSE,
                     GdkEventMask(GDK_POINTER_MOTION_HINT_MASK | GDK_BUTTON1_MOTION_MASK |
                                  GDK_BUTTON_RELEASE_MASK),
                     nullptr, nullptr, event->time);
  return FALSE;
}

}  // namespace

gboolean qdisplay_hruler_press(GtkWidget*, GdkEventButton* event, QDisplay* d) {
  return ruler_press(event, d, 1);
}
gboolean qdisplay_vruler_press(GtkWidget*, GdkEventButton* event, QDisplay* d) {
  return ruler_press(event, d, 2);
}

void qdisplay_format_pointer_text(QDisplay* d, char* buf, int size, const char* prefix, double x,
                                  double y) {
  // The format is ours: built from the unit with every "%" doubled.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  if (readout_in_pixels(d)) {
    // The casts are needed: the pixel format has "%d" slots and the coordinates come in as
    // doubles.
    g_snprintf(buf, size, d->cursor_format_str, prefix, (int)x, ", ", (int)y);
  } else {
    double f = kesp_unit_get_factor(d->image->unit);
    // Pixels over resolution give inches, and the factor turns those into the unit: 150 pixels at
    // 300 dpi with a factor of 25.4 show as 12.7. Each axis uses its own resolution.
    g_snprintf(buf, size, d->cursor_format_str, prefix, x * f / usable(d->image->xresolution), ", ",
               y * f / usable(d->image->yresolution));
  }
#pragma GCC diagnostic pop
}
