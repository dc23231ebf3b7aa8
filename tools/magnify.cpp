/*
 * Turns a click or a dragged rectangle into a new display scale and offset. Press stores the image
 * position and the direction, motion keeps a signed extent from there, and release converts the
 * extent to zoom steps and resizes the display. The handlers share the Magnify record with
 * magnify_draw, so it changes while the drawing core is stopped or paused.
 */
#include "tools/magnify.h"

#include <stdlib.h>

#include "base/intl.h"
#include "base/settings.h"
#include "display/cursor_util.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "display/qdisplay_scroll.h"
#include "tools/draw_core.h"
#include "tools/tools.h"

namespace {

MagnifyOptions* options = nullptr;

Magnify* magnify_of(Tool* tool) { return static_cast<Magnify*>(tool->private_); }

// Goes through the button, whose "toggled" handler writes the setting as well.
void magnify_options_reset() {
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(options->allow_resize_w),
                               options->allow_resize_d);
}

MagnifyOptions* magnify_options_new() {
  auto* o = g_new0(MagnifyOptions, 1);
  tool_options_init(&o->tool_options, _("Magnify Options"), magnify_options_reset);
  o->allow_resize_d = allow_resize_windows;
  o->allow_resize_w = gtk_check_button_new_with_label(_("Allow Window Resizing"));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->allow_resize_w), allow_resize_windows);
  // Connected after the button has its first value, so filling that in does not run the handler.
  g_signal_connect(o->allow_resize_w, "toggled", G_CALLBACK(tool_options_toggle_update),
                   &allow_resize_windows);
  gtk_box_pack_start(GTK_BOX(o->tool_options.main_vbox), o->allow_resize_w, FALSE, FALSE, 0);
  gtk_widget_show(o->allow_resize_w);
  return o;
}

void position(QDisplay* display, double ex, double ey, int* x, int* y) {
  qdisplay_untransform_coords(display, int(ex), int(ey), x, y, TRUE, FALSE);
}

// The press may be any corner of the rectangle: with x 100 and w -30 the edges are 70 and 100.
void magnify_draw(Tool* tool) {
  Magnify* m = magnify_of(tool);
  QDisplay* d = tool->display;
  if (!d) return;
  int x1, y1, x2, y2;
  qdisplay_transform_coords(d, MIN(m->x, m->x + m->w), MIN(m->y, m->y + m->h), &x1, &y1, FALSE);
  qdisplay_transform_coords(d, MAX(m->x, m->x + m->w), MAX(m->y, m->y + m->h), &x2, &y2, FALSE);
  gdk_draw_rectangle(m->core->win, m->core->gc, FALSE, x1, y1, x2 - x1, y2 - y1);
}

void magnify_button_press(Tool* tool, GdkEventButton* event, QDisplay* display) {
  Magnify* m = magnify_of(tool);
  position(display, event->x, event->y, &m->x, &m->y);
  m->w = m->h = 0;
  gdk_pointer_grab(display->canvas->window, FALSE,
                   GdkEventMask(GDK_POINTER_MOTION_HINT_MASK | GDK_BUTTON1_MOTION_MASK |
                                GDK_BUTTON_RELEASE_MASK),
                   nullptr, nullptr, event->time);
  tool->state = ACTIVE;
  tool->display = display;
  // The direction is settled here; letting go of Shift during the drag does not change it.
  m->op = (event->state & GDK_SHIFT_MASK) ? 1 : 0;
  draw_core_start(m->core, display->canvas->window, tool);
}

void magnify_motion(Tool* tool, GdkEventMotion* event, QDisplay* display) {
  if (tool->state != ACTIVE) return;
  Magnify* m = magnify_of(tool);
  draw_core_pause(m->core, tool);
  int px, py, x, y;
  tools_motion_pointer(event, display, &px, &py);
  position(display, px, py, &x, &y);
  m->w = x - m->x;
  m->h = y - m->y;
  draw_core_resume(m->core, tool);
}

void magnify_button_release(Tool* tool, GdkEventButton* event, QDisplay* display) {
  Magnify* m = magnify_of(tool);
  gdk_pointer_ungrab(event->time);
  gdk_flush();
  draw_core_stop(m->core, tool);
  tool->state = INACTIVE;
  // Button 3 held at release drops the zoom, once the grab, outline and state are cleared.
  if (event->state & GDK_BUTTON3_MASK) return;
  const int x1 = m->w < 0 ? m->x + m->w : m->x;
  const int y1 = m->h < 0 ? m->y + m->h : m->y;
  const int w = abs(m->w), h = abs(m->h);
  const int x2 = x1 + w, y2 = y1 + h;
  int src = display->scale & 255, dest = display->scale >> 8;
  const int W = display->disp_width, H = display->disp_height;
  // Image pixels that fit into the view. At 2:1 a 400 by 300 view shows 200 by 150, so a 50 by 40
  // rectangle gives MIN(4, 3) = 3 steps. A click has no extent and counts as one step, which also
  // keeps the divisions from a zero divisor.
  const int width = W * src / dest, height = H * src / dest;
  const int n = (w == 0 || h == 0) ? 1 : MIN(width / w, height / h);
  if (m->op == 0)
    magnify_zoom_in(&src, &dest, n);
  else
    magnify_zoom_out(&src, &dest, n);
  display->scale = dest * 256 + src;
  // Scales the rectangle's centre to screen pixels and takes off half the view. At 5:1, edges 100
  // and 150 in a 400 wide view give 125 * 5 / 1 - 200 = 425.
  display->offset_x = ((x1 + x2) / 2) * dest / src - W / 2;
  display->offset_y = ((y1 + y2) / 2) * dest / src - H / 2;
  qdisplay_resize(display, allow_resize_windows, TRUE);
}

void magnify_cursor_update(Tool*, GdkEventMotion*, QDisplay* display) {
  qdisplay_install_tool_cursor(display, GDK_TCROSS);
}

void magnify_control(Tool* tool, int action, QDisplay*) {
  Magnify* m = magnify_of(tool);
  switch (action) {
    case TOOL_PAUSE: draw_core_pause(m->core, tool); break;
    case TOOL_RESUME: draw_core_resume(m->core, tool); break;
    case TOOL_HALT: draw_core_stop(m->core, tool); break;
    default: break;
  }
}

}  // namespace

// Lowers the source to 1 before raising the destination, so the steps pass through 1:1. Written
// destination:source, two steps from 1:2 give 1:1, then 2:1; at 16:1 further steps change nothing.
void magnify_zoom_in(int* src, int* dest, int n) {
  for (int i = 0; i < n; i++) {
    if (*src > 1)
      (*src)--;
    else if (*dest <= 15)
      (*dest)++;
  }
}

// The mirror image: four steps from 3:1 give 2:1, 1:1, 1:2 and 1:3.
void magnify_zoom_out(int* src, int* dest, int n) {
  for (int i = 0; i < n; i++) {
    if (*dest > 1)
      (*dest)--;
    else if (*src <= 15)
      (*src)++;
  }
}

Tool* magnify_new() {
  if (!options) {
    options = magnify_options_new();
    tools_register(MAGNIFY, &options->tool_options);
  } else {
    tools_register(MAGNIFY, &options->tool_options);
  }
  auto* m = g_new0(Magnify, 1);
  m->core = draw_core_new(magnify_draw);
  auto* tool = g_new0(Tool, 1);
  tool->type = MAGNIFY;
  tool->state = INACTIVE;
  tool->scroll_lock = TRUE;
  tool->auto_snap_to = FALSE;
  tool->preserve = TRUE;
  tool->private_ = m;
  tool->button_press_func = magnify_button_press;
  tool->button_release_func = magnify_button_release;
  tool->motion_func = magnify_motion;
  tool->arrow_keys_func = tools_standard_arrow_keys;
  tool->modifier_key_func = tools_standard_modifier_key;
  tool->cursor_update_func = magnify_cursor_update;
  tool->control_func = magnify_control;
  return tool;
}

void magnify_free(Tool* tool) {
  Magnify* m = magnify_of(tool);
  if (!m) return;
  if (tool->state == ACTIVE) draw_core_stop(m->core, tool);
  draw_core_free(m->core);
  g_free(m);
  tool->private_ = nullptr;
}

MagnifyOptions* magnify_options() { return options; }
