// The paint tools' shared tool: press, drag and release on an image window,
// Shift lines with their outline, colour picking, cursors, halting.
#include <stddef.h>

#include "base/settings.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "display/qdisplay_update.h"
#include "display/cursor_util.h"
#include "display/selection_outline.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "paint/paint_core.h"
#include "tools/draw_core.h"
#include "tools/tools.h"

namespace {

constexpr int kPickerCursor = 160;

// Undo records swap their point with the core's last point in place.
static_assert(offsetof(PaintCore, lasty) == offsetof(PaintCore, lastx) + sizeof(double) &&
              offsetof(PaintCore, lastpressure) == offsetof(PaintCore, lastx) + 2 * sizeof(double) &&
              offsetof(PaintCore, lastxtilt) == offsetof(PaintCore, lastx) + 3 * sizeof(double) &&
              offsetof(PaintCore, lastytilt) == offsetof(PaintCore, lastx) + 4 * sizeof(double) &&
              sizeof(KespPaintPoint) == 5 * sizeof(double));

// Null once paint_core_free has run, because that clears private_.
PaintCore* core_of(Tool* tool) { return static_cast<PaintCore*>(tool->private_); }

void arrow_keys_nothing(Tool*, GdkEventKey*, QDisplay*) {}
void modifier_key_nothing(Tool*, GdkEventKey*, QDisplay*) {}

// The pointer of a motion event in drawable coordinates (a hint asks the
// window where the pointer is now).
void motion_point(GdkEventMotion* event, QDisplay* display, double* x, double* y) {
  double ex = event->x, ey = event->y;
  // With motion hints GDK holds back further motion events until the pointer is queried, so this
  // call both finds the current position and lets the next event come.
  if (event->is_hint && display->canvas && display->canvas->window) {
    int px, py;
    gdk_window_get_pointer(display->canvas->window, &px, &py, nullptr);
    ex = px;
    ey = py;
  }
  qdisplay_untransform_coords_f(display, ex, ey, x, y, TRUE);
}

// Fills in pressure, tilts and modifier state only; the caller must already have set curx and
// cury, or must do so before painting.
void take_axes(PaintCore* pc, GdkEvent* event, int state) {
  paint_core_event_axes(event, &pc->curpressure, &pc->curxtilt, &pc->curytilt);
  pc->state = state;
}

}  // namespace

// v is read only when the axis exists, hence the fallbacks. A mouse's 0.5 is the neutral pressure:
// the pressure mask scales by pressure / 0.5, which leaves the brush mask as it is.
void paint_core_event_axes(GdkEvent* event, double* pressure, double* xtilt, double* ytilt) {
  double v;
  *pressure = gdk_event_get_axis(event, GDK_AXIS_PRESSURE, &v) ? CLAMP(v, 0.0, 1.0) : 0.5;
  *xtilt = gdk_event_get_axis(event, GDK_AXIS_XTILT, &v) ? v : 0.0;
  *ytilt = gdk_event_get_axis(event, GDK_AXIS_YTILT, &v) ? v : 0.0;
}

void paint_core_constrain(double lastx, double lasty, int state, double* curx, double* cury) {
  const bool alt = (state & GDK_MOD1_MASK) != 0;
  const bool control = (state & GDK_CONTROL_MASK) != 0;
  if (alt && control) {
    const double dx = *curx - lastx, dy = *cury - lasty;
    // m is the larger signed offset, not the larger magnitude. Offsets (10, 4) give m = 10 and the
    // end point (+10, +10). With mixed signs m is the positive one and the other axis takes its
    // negative, so (-10, 4) gives (-4, +4) and the line keeps its quadrant.
    const double m = dx > dy ? dx : dy;
    *curx = (dx < 0 && dy > 0) ? lastx - m : lastx + m;
    *cury = (dy < 0 && dx > 0) ? lasty - m : lasty + m;
  } else if (alt) {
    *curx = lastx;
  } else if (control) {
    *cury = lasty;
  }
}

Tool* paint_core_new(int tool_type) {
  // The braces zero every field, so paint_func is null until the caller sets it; that is why the
  // handlers test it before calling.
  auto* pc = new PaintCore{};
  pc->core = draw_core_new(paint_core_draw);
  pc->pick_colors = FALSE;
  auto* tool = g_new0(Tool, 1);
  tool->type = tool_type;
  tool->state = INACTIVE;
  tool->scroll_lock = FALSE;
  tool->auto_snap_to = TRUE;
  tool->preserve = TRUE;
  // A null display also means that a Shift press before the first stroke cannot count as a line,
  // as there is no last point to start from.
  tool->display = nullptr;
  tool->drawable = nullptr;
  tool->private_ = pc;
  tool->button_press_func = paint_core_button_press;
  tool->button_release_func = paint_core_button_release;
  tool->motion_func = paint_core_motion;
  tool->arrow_keys_func = arrow_keys_nothing;
  tool->modifier_key_func = modifier_key_nothing;
  tool->cursor_update_func = paint_core_cursor_update;
  tool->control_func = paint_core_control;
  return tool;
}

void paint_core_free(Tool* tool) {
  PaintCore* pc = core_of(tool);
  if (!pc) return;
  // The outline is drawn through paint_core_draw, which reaches the core through private_, so it
  // has to stop before the core is deleted and private_ cleared.
  if (tool->state == ACTIVE) draw_core_stop(pc->core, tool);
  draw_core_free(pc->core);
  paint_core_cleanup(pc);
  delete pc;
  tool->private_ = nullptr;
}

void paint_core_button_press(Tool* tool, GdkEventButton* event, QDisplay* display) {
  PaintCore* pc = core_of(tool);
  // The Shift-line outline comes off the screen before the line is painted
  // under it (its geometry changes now): a redraw of the painted area would
  // otherwise leave the half under the paint inverted when it is erased.
  if (pc->core->draw_state == DRAW_ON) draw_core_stop(pc->core, tool);
  KespImage* image = display->image;
  KespDrawable* drawable = kesp_image_active_drawable(image);
  if (!drawable) return;
  double x, y;
  qdisplay_untransform_coords_f(display, event->x, event->y, &x, &y, TRUE);
  // Nothing in this function sets curx and cury otherwise: the code below relies on this call to
  // place them at (x, y).
  if (!paint_core_init(pc, drawable, x, y)) return;

  const int state = int(event->state);
  take_axes(pc, reinterpret_cast<GdkEvent*>(event), state);
  const bool shift = (state & GDK_SHIFT_MASK) != 0;
  // tool->display still names the display of the previous stroke here, so this must be worked out
  // before it is overwritten below. A last point is only a sensible line start in the display it
  // was painted in.
  const bool line = shift && tool->display == display;
  if (!line) {
    pc->startx = pc->lastx = pc->curx;
    pc->starty = pc->lasty = pc->cury;
    pc->startpressure = pc->lastpressure = pc->curpressure;
    pc->startxtilt = pc->lastxtilt = pc->curxtilt;
    pc->startytilt = pc->lastytilt = pc->curytilt;
  } else {
    // A line starts where the previous stroke ended; last stays untouched so that the
    // interpolation below covers the whole way to the constrained current point.
    pc->startx = pc->lastx;
    pc->starty = pc->lasty;
    pc->startpressure = pc->lastpressure;
    pc->startxtilt = pc->lastxtilt;
    pc->startytilt = pc->lastytilt;
    paint_core_constrain(pc->lastx, pc->lasty, state, &pc->curx, &pc->cury);
  }

  tool->state = ACTIVE;
  tool->display = display;
  // Motion and release paint on this drawable, even if another one becomes active during the drag.
  tool->drawable = drawable;
  tool->paused_count = 0;
  qdisplays_selection_visibility(image, 3);  // pause the outline

  int mask = GDK_BUTTON1_MOTION_MASK | GDK_BUTTON_RELEASE_MASK;
  // Hints trade intermediate positions for fewer events; motion_point then asks for the pointer
  // itself.
  if (!perfectmouse) mask |= GDK_POINTER_MOTION_HINT_MASK;
  if (display->canvas && display->canvas->window)
    gdk_pointer_grab(display->canvas->window, FALSE, GdkEventMask(mask), nullptr, nullptr,
                     event->time);

  if (pc->paint_func) pc->paint_func(pc, drawable, PAINT_INIT);

  // With Shift down, Control and Alt constrain the line instead, so picking needs Shift up. The
  // stroke has been started but no dab is painted; pick_state makes the following motion events
  // sample too.
  if (pc->pick_colors && !shift && (state & (GDK_CONTROL_MASK | GDK_MOD1_MASK))) {
    paint_core_sample_color(drawable, int(pc->curx), int(pc->cury), state);
    pc->pick_state = TRUE;
    return;
  }

  if (line) {
    paint_core_interpolate(pc, drawable);
    pc->lastx = pc->curx;
    pc->lasty = pc->cury;
    pc->lastpressure = pc->curpressure;
    pc->lastxtilt = pc->curxtilt;
    pc->lastytilt = pc->curytilt;
  } else if (pc->paint_func) {
    // A plain press paints its one dab directly, because start, last and current point coincide
    // and leave no length to interpolate.
    pc->paint_func(pc, drawable, PAINT_MOTION);
  }
  qdisplay_flush_now(display);
}

void paint_core_button_release(Tool* tool, GdkEventButton* event, QDisplay* display) {
  PaintCore* pc = core_of(tool);
  KespImage* image = display->image;
  KespDrawable* drawable = tool->drawable ? tool->drawable : kesp_image_active_drawable(image);
  qdisplays_selection_visibility(image, 4);  // resume the outline
  gdk_pointer_ungrab(event->time);
  gdk_flush();
  // The tool finishes first, while the stroke's buffers still exist and before paint_core_finish
  // below hands the pre-stroke tiles to the undo system.
  if (drawable && pc->paint_func) pc->paint_func(pc, drawable, PAINT_FINISH);
  draw_core_stop(pc->core, tool);
  tool->state = INACTIVE;
  pc->pick_state = FALSE;
  if (drawable) paint_core_finish(pc, drawable, tool->id);
  qdisplays_flush();
}

void paint_core_motion(Tool* tool, GdkEventMotion* event, QDisplay* display) {
  PaintCore* pc = core_of(tool);
  if (tool->state != ACTIVE) return;
  KespDrawable* drawable = tool->drawable;
  if (!drawable) return;
  motion_point(event, display, &pc->curx, &pc->cury);
  // Returning here keeps a picking drag from painting and leaves last at the press point. The
  // event's own state is passed on, so pressing or releasing Control during the drag switches
  // between foreground and background.
  if (pc->pick_state) {
    paint_core_sample_color(drawable, int(pc->curx), int(pc->cury), int(event->state));
    return;
  }
  take_axes(pc, reinterpret_cast<GdkEvent*>(event), int(event->state));
  paint_core_interpolate(pc, drawable);
  qdisplay_flush_now(display);
  // Last moves only after the segment is painted, since paint_core_interpolate works from last to
  // cur; the next segment then joins on exactly.
  pc->lastx = pc->curx;
  pc->lasty = pc->cury;
  pc->lastpressure = pc->curpressure;
  pc->lastxtilt = pc->curxtilt;
  pc->lastytilt = pc->curytilt;
}

void paint_core_cursor_update(Tool* tool, GdkEventMotion* event, QDisplay* display) {
  PaintCore* pc = core_of(tool);
  DrawCore* core = pc->core;
  // Only an outline on screen is taken off (a pause draws unconditionally).
  if (core->draw_state == DRAW_ON) draw_core_pause(core, tool);
  KespImage* image = display->image;
  KespLayer* layer = kesp_image_get_active_layer(image);
  if (!layer) return;

  const int state = int(event->state);
  const bool shift = (state & GDK_SHIFT_MASK) != 0;
  int cursor;
  if (tool->display == display && shift) {
    qdisplay_untransform_coords_f(display, event->x, event->y, &pc->curx, &pc->cury, TRUE);
    // The same constraint as in the button press, so the outline shows the line that a click would
    // paint.
    paint_core_constrain(pc->lastx, pc->lasty, state, &pc->curx, &pc->cury);
    if (core->paused_count > 0) {
      // However many pauses have piled up, the count is cut to one so that this single resume is
      // enough to show the outline again.
      core->paused_count = 1;
      draw_core_resume(core, tool);
    } else if (display->canvas && display->canvas->window) {
      draw_core_start(core, display->canvas->window, tool);
    }
    cursor = GDK_PENCIL;
  } else if (pc->pick_colors && !shift && (state & (GDK_CONTROL_MASK | GDK_MOD1_MASK))) {
    cursor = kPickerCursor;
  } else {
    int x, y;
    // These are image coordinates, unlike curx and cury, because they are compared with the
    // layer's offsets and looked up in the selection mask.
    qdisplay_untransform_coords(display, int(event->x), int(event->y), &x, &y, FALSE, FALSE);
    KespDrawable* d = KESP_DRAWABLE(layer);
    const bool inside = x >= d->offset_x && y >= d->offset_y && x < d->offset_x + d->width &&
                        y < d->offset_y + d->height;
    const bool selected = qimage_mask_is_empty(image) || qimage_mask_value(image, x, y) != 0;
    cursor = inside && selected ? GDK_PENCIL : GDK_TOP_LEFT_ARROW;
  }
  qdisplay_install_tool_cursor(display, cursor);
}

void paint_core_control(Tool* tool, int action, QDisplay* display) {
  if (action != TOOL_HALT) return;
  PaintCore* pc = core_of(tool);
  KespDrawable* drawable = tool->drawable;
  // A halt can come before any press has stored a drawable; the display's active one stands in
  // then.
  if (!drawable && display) drawable = kesp_image_active_drawable(display->image);
  if (drawable && pc->paint_func) pc->paint_func(pc, drawable, PAINT_FINISH);
  draw_core_stop(pc->core, tool);
  // Without a call to paint_core_finish the pre-stroke tiles are still the core's, and are freed
  // here instead of becoming an undo step.
  paint_core_cleanup(pc);
}

// Drawing the same figure a second time erases it, so last and cur must not change while it is on
// screen. The button press stops the outline, and the cursor update pauses it, before touching
// them.
void paint_core_draw(Tool* tool) {
  PaintCore* pc = core_of(tool);
  DrawCore* core = pc->core;
  QDisplay* display = tool->display;
  if (!display || !core->win || !core->gc) return;
  int lx, ly, cx, cy;
  qdisplay_transform_coords(display, int(pc->lastx), int(pc->lasty), &lx, &ly, TRUE);
  qdisplay_transform_coords(display, int(pc->curx), int(pc->cury), &cx, &cy, TRUE);
  // Arm length in window pixels, so the crosses keep their size at every zoom.
  constexpr int kHalf = 7;
  gdk_draw_line(core->win, core->gc, lx - kHalf, ly, lx + kHalf, ly);
  gdk_draw_line(core->win, core->gc, lx, ly - kHalf, lx, ly + kHalf);
  gdk_draw_line(core->win, core->gc, cx - kHalf, cy, cx + kHalf, cy);
  gdk_draw_line(core->win, core->gc, cx, cy - kHalf, cx, cy + kHalf);
  gdk_draw_line(core->win, core->gc, lx, ly, cx, cy);
}

KespPaintPoint* paint_core_tool_last_point(int tool_ID) {
  if (!active_tool || active_tool->id != tool_ID || !active_tool->private_) return nullptr;
  // private_ holds a PaintCore only for paint tools; the type is checked before the cast because
  // other tools keep other records there. The returned pointer views the five doubles from lastx
  // on as one point, which the layout assertion above guarantees, so a swap through it moves the
  // start of the next Shift line.
  switch (active_tool->type) {
    case PENCIL: case PAINTBRUSH: case ERASER: case AIRBRUSH: case CLONE: case CONVOLVE:
      return reinterpret_cast<KespPaintPoint*>(&core_of(active_tool)->lastx);
    default:
      return nullptr;
  }
}
