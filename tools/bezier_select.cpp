/*
 * Runs the Bezier tool on a display, turning presses and drags into edits of the tool's record and
 * drawing that record on the canvas. A press starts, extends, closes or edits a curve according to
 * the record's state and the current mode; motion then moves the current points, and the release
 * recomputes the mask of a closed curve. That mask decides whether a later press inside turns the
 * curve into a selection. Changes to points on the screen are put between a pause and a resume of
 * the draw core, with the record's draw flags saying how much to draw. Curves can also be loaded
 * from elsewhere, which replaces the tool's own.
 */
#include "tools/bezier_select.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/errors.h"
#include "base/intl.h"
#include "display/cursor_util.h"
#include "display/display_handle.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "display/qdisplay_update.h"
#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/kesp_image.h"
#include "tools/draw_core.h"
#include "tools/selection_tool.h"
#include "tools/tool_options.h"
#include "tools/tools.h"
#include "tools/tools_ports.h"

namespace {

// Shared by all Bezier tools and kept when a tool is freed, so a new tool starts in the mode last
// chosen.
int bezier_mode = BEZ_MODE_NEW_POINT;
// Set up when the first tool is made; until then it is null, which bezier_to_sel_internal takes as
// no antialiasing and no feathering.
SelectionOptions* bezier_options = nullptr;
// The tool, record and display of the last press or the last tool made.
Tool* cur_tool = nullptr;
// Handed out by bezier_select_tool_curve. The tool owns the record, so the pointer is cleared when
// that tool is freed.
BezierSelect* cur_sel = nullptr;
QDisplay* cur_display = nullptr;
// Where the current drag was at its last motion, in image coordinates.
int drag_x = 0, drag_y = 0;

// Points of the screen are drawn only this far outside the canvas: the
// window system's coordinates are 16 bits wide.
constexpr int kScreenMargin = 64;
// Steps of a segment drawn on the screen: enough for a continuous line.
constexpr int kScreenSubdivisions = 1000;

void bezier_select_options_reset() { selection_options_reset(bezier_options); }

// Null once the tool has been freed by tools_free_bezier_select.
BezierSelect* record_of(Tool* tool) { return static_cast<BezierSelect*>(tool->private_); }

BezierPoint* walk_next(BezierPoint* p) { return bezier_walk_next(p); }

gboolean near(const BezierPoint* p, int x, int y, double halfwidth) {
  return bezier_point_near(p, x, y, halfwidth);
}

BezierPoint* back(BezierPoint* p, int n) {
  for (int i = 0; p && i < n; i++) p = p->prev;
  return p;
}

// --- The tool on a display ---

void image_coords(QDisplay* d, double ex, double ey, int* x, int* y) {
  // The event position is cut to whole screen pixels before it is converted to image pixels.
  qdisplay_untransform_coords(d, int(ex), int(ey), x, y, TRUE, FALSE);
}

// Four screen pixels measured in image pixels, so that points are equally easy to hit at any zoom:
// 2 image pixels at 200 %, 8 at 50 %.
double halfwidth_at(QDisplay* d, double ex, double ey) {
  double x0, y0, x1, y1;
  qdisplay_untransform_coords_f(d, ex, ey, &x0, &y0, FALSE);
  qdisplay_untransform_coords_f(d, ex + 4.0, ey, &x1, &y1, FALSE);
  return x1 - x0;
}

// Keeps motion and the release coming to the canvas when the pointer leaves it during a drag.
// Motion arrives as hints, so the handler asks for the actual position. The grab ends in
// bezier_select_button_release.
void grab_pointer(QDisplay* d, guint32 time) {
  gdk_pointer_grab(d->canvas->window, FALSE,
                   GdkEventMask(GDK_POINTER_MOTION_HINT_MASK | GDK_BUTTON1_MOTION_MASK |
                                GDK_BUTTON_RELEASE_MASK),
                   nullptr, nullptr, time);
}

// Comes before a change of points, and resume after it. A drawing uses up bs->draw and sets it
// back to curve and handles, so callers set the flags anew before each of the two.
void pause(BezierSelect* bs, Tool* tool) {
  if (bs->core) draw_core_pause(bs->core, tool);
}
void resume(BezierSelect* bs, Tool* tool) {
  if (bs->core) draw_core_resume(bs->core, tool);
}

// The first point of the open curve ending at last_point, or none after a
// message.
BezierPoint* open_curve_first(BezierSelect* bs) {
  if (bs->closed) {
    g_message("%s", _("Bezier path already closed."));
    return nullptr;
  }
  BezierPoint* p = bs->last_point;
  // Follows prev to the start of the curve. The count and the test for last_point keep damaged
  // links or a ring from running on for ever.
  for (int i = 0; p && p->prev && i <= bs->num_points; i++) {
    p = p->prev;
    if (p == bs->last_point) break;
  }
  // A proper start is an anchor with nothing before it, different from the last point, since an
  // open curve has at least an anchor and a control.
  if (!p || p == bs->last_point || p->type != BEZ_ANCHOR || p->prev) {
    g_message("%s", _("Corrupt curve"));
    return nullptr;
  }
  return p;
}

// No modifier gives ADD with replace set, shift ADD to the present selection, control SUB, and
// both together INTERSECT.
int selection_op_of(guint state, gboolean* replace) {
  const gboolean shift = (state & GDK_SHIFT_MASK) != 0, control = (state & GDK_CONTROL_MASK) != 0;
  *replace = !shift && !control;
  if (shift && control) return INTERSECT;
  if (control) return SUB;
  return ADD;
}

void bezier_select_button_press(Tool* tool, GdkEventButton* event, QDisplay* d) {
  BezierSelect* bs = record_of(tool);
  int x, y;
  image_coords(d, event->x, event->y, &x, &y);
  const double hw = halfwidth_at(d, event->x, event->y);
  tool->drawable = kesp_image_active_drawable(d->image);
  // A curve belongs to one display. A press on another one stops the drawing there and drops the
  // curve, so the switch below finds an empty record.
  if (tool->state == ACTIVE && tool->display != d) {
    draw_core_stop(bs->core, tool);
    bezier_select_reset(bs);
  }
  cur_tool = tool;
  cur_sel = bs;
  cur_display = d;
  tool->display = d;
  const int mode = bezier_mode;
  const gboolean shift = (event->state & GDK_SHIFT_MASK) != 0;
  gboolean grab = FALSE;

  // The dragging bit is left out, since it can be set together with a building or editing state.
  switch (bs->state & ~BEZ_STATE_DRAGGING) {
    case BEZ_STATE_EMPTY:
      if (mode != BEZ_MODE_NEW_POINT) return;
      tool->state = ACTIVE;
      bs->state = BEZ_STATE_BUILDING;
      bs->draw = BEZ_DRAW_CURRENT | BEZ_DRAW_HANDLES;
      // Both points start at the same place and become current as they are added, so the drag that
      // follows pulls the control out of the anchor.
      bezier_add_point(bs, BEZ_ANCHOR, x, y);
      bezier_add_point(bs, BEZ_CONTROL, x, y);
      draw_core_start(bs->core, d->canvas->window, tool);
      grab = TRUE;
      break;
    case BEZ_STATE_BUILDING:
      if (mode == BEZ_MODE_EDIT_POINT || mode == BEZ_MODE_DELETE_POINT) {
        bs->draw = BEZ_DRAW_CURVE | BEZ_DRAW_HANDLES;
        pause(bs, tool);
        // Nothing is current unless the check below hits a point, so a press beside the points
        // cannot leave an old one to be dragged.
        bs->cur_anchor = bs->cur_control = nullptr;
        const gboolean hit = bezier_check_points(bs, x, y, hw, mode, shift);
        bs->draw = BEZ_DRAW_CURVE | BEZ_DRAW_HANDLES;
        resume(bs, tool);
        // A deletion leaves nothing to drag, so the pointer is grabbed only for an edited point.
        if (hit && mode == BEZ_MODE_EDIT_POINT) grab_pointer(d, event->time);
        return;
      }
      if (mode == BEZ_MODE_ADD_POINT) {
        // An open curve of two anchors has 5 points and is the smallest with a segment to insert
        // into.
        if (bs->num_points < 5) return;
        bs->draw = BEZ_DRAW_CURVE | BEZ_DRAW_HANDLES;
        pause(bs, tool);
        grab = bezier_insert_on_curve(bs, x, y, hw);
        bs->draw = BEZ_DRAW_CURVE | BEZ_DRAW_HANDLES;
        resume(bs, tool);
        break;
      }
      grab = TRUE;
      // A press on the current anchor keeps the current control and drags it again; without this
      // test it would add another anchor on top. The two tests below take up one of the anchor's
      // controls in the same way.
      if (bs->cur_anchor && near(bs->cur_anchor, x, y, hw)) break;
      if (bs->cur_anchor && bs->cur_anchor->next && near(bs->cur_anchor->next, x, y, hw)) {
        bs->cur_control = bs->cur_anchor->next;
        break;
      }
      if (bs->cur_anchor && bs->cur_anchor->prev && near(bs->cur_anchor->prev, x, y, hw)) {
        bs->cur_control = bs->cur_anchor->prev;
        break;
      }
      {
        if (bs->closed) {
          g_message("%s", _("Bezier path already closed."));
          return;
        }
        BezierPoint* first = open_curve_first(bs);
        if (!first) return;
        if (!near(first, x, y, hw)) {
          // The anchor left behind is no longer the current one. The flag has the next partial
          // drawing show its filled handle.
          if (bs->cur_anchor) bs->cur_anchor->pointflags = 1;
          bs->draw = BEZ_DRAW_HANDLES;
          pause(bs, tool);
          // The incoming control, the anchor and its outgoing control, all at the pointer; 5
          // points become 8. The last two are current, and dragging the outgoing one mirrors the
          // incoming one.
          bezier_add_point(bs, BEZ_CONTROL, x, y);
          bezier_add_point(bs, BEZ_ANCHOR, x, y);
          bezier_add_point(bs, BEZ_CONTROL, x, y);
          bs->draw = BEZ_DRAW_CURRENT | BEZ_DRAW_HANDLES;
          resume(bs, tool);
        } else {
          bs->draw = BEZ_DRAW_CURVE | BEZ_DRAW_HANDLES;
          pause(bs, tool);
          // Closing needs the missing incoming control of the first anchor: 5 points become 6, and
          // the ring has its full 3 per anchor.
          bezier_add_point(bs, BEZ_CONTROL, x, y);
          bs->last_point->next = first;
          first->prev = bs->last_point;
          // The first anchor becomes current, so the drag after closing shapes both of its sides,
          // the new control being the mirrored one.
          bs->cur_anchor = first;
          bs->cur_control = first->next;
          bs->closed = TRUE;
          bs->state = BEZ_STATE_EDITING;
          resume(bs, tool);
        }
      }
      break;
    case BEZ_STATE_EDITING: {
      if (!bs->closed) kesp_fatal_error("tried to edit on open bezier curve in edit selection");
      bs->draw = BEZ_DRAW_CURVE | BEZ_DRAW_HANDLES;
      pause(bs, tool);
      // Cleared so that a press which hits nothing leaves no point for a later motion to move.
      bs->cur_anchor = bs->cur_control = nullptr;
      if (mode == BEZ_MODE_ADD_POINT)
        grab = bezier_insert_on_curve(bs, x, y, hw);
      else
        grab = bezier_check_points(bs, x, y, hw, mode, shift);
      // No point was hit, so a press inside the mask makes the selection. The mask dates from the
      // last release or load, when the curve was last converted.
      if (!grab && bs->mask && channel_value(bs->mask, x, y) != 0) {
        gboolean replace;
        const int op = selection_op_of(event->state, &replace);
        bezier_to_sel_internal(bs, d->image, op, replace);
      } else if (!grab && bs->num_points > 0) {
        // Marks the record open again before the further curve starts, because closed speaks of
        // the last curve alone.
        bs->closed = FALSE;
        bs->state = BEZ_STATE_BUILDING;
        bezier_add_point(bs, BEZ_NEW_CURVE, x, y);
        // The new curve's anchor is current, so that the drag that follows
        // moves its control as on the first curve.
        bs->cur_anchor = bs->last_point;
        bezier_add_point(bs, BEZ_CONTROL, x, y);
      }
      bs->draw = BEZ_DRAW_CURVE | BEZ_DRAW_HANDLES;
      resume(bs, tool);
      break;
    }
    default:
      return;
  }
  // Left out for a press inside the mask, which made a selection and has nothing to drag.
  if (grab) grab_pointer(d, event->time);
  if (bs->num_points > 0) tools_ports().paths.first_button_press(bs, d);
}

void bezier_select_button_release(Tool* tool, GdkEventButton* event, QDisplay*) {
  BezierSelect* bs = record_of(tool);
  // Ends the drag, so the next motion takes its own position as a new origin.
  bs->state &= ~BEZ_STATE_DRAGGING;
  gdk_pointer_ungrab(event->time);
  gdk_flush();
  // The display is looked up again, as it may have been closed between press and release.
  QDisplay* d = DisplayHandle::find(tool->display).get();
  if (!d) return;
  // Brings the mask up to date with the edit, without smooth edges, because here it serves to tell
  // inside from outside. bezier_to_sel_internal makes a smooth one when needed.
  if (bs->closed) bezier_convert(bs, d->image, 1000, FALSE);
  tools_ports().paths.newpoint_current(bs, d);
}

void bezier_select_motion(Tool* tool, GdkEventMotion* event, QDisplay* d) {
  BezierSelect* bs = record_of(tool);
  if (tool->state != ACTIVE || !bs->cur_anchor || !bs->cur_control) return;
  const gboolean alt = (event->state & GDK_MOD1_MASK) != 0;
  // Alt moves whole curves, so all of them are redrawn; otherwise the segments on either side of
  // the current anchor are enough.
  bs->draw = alt ? BEZ_DRAW_CURVE | BEZ_DRAW_HANDLES : BEZ_DRAW_CURRENT | BEZ_DRAW_HANDLES;
  pause(bs, tool);
  int sx, sy, x, y;
  tools_motion_pointer(event, d, &sx, &sy);
  image_coords(d, sx, sy, &x, &y);
  // The first motion has no earlier position, so it starts from itself and moves whole anchors or
  // curves by nothing. A lone control goes to the pointer all the same, as it follows the position
  // and not the difference.
  if (!(bs->state & BEZ_STATE_DRAGGING)) {
    bs->state |= BEZ_STATE_DRAGGING;
    drag_x = x;
    drag_y = y;
  }
  bezier_drag_step(bs, x, y, drag_x, drag_y, event->state);
  bs->draw = alt ? BEZ_DRAW_CURVE | BEZ_DRAW_HANDLES : BEZ_DRAW_CURRENT | BEZ_DRAW_HANDLES;
  resume(bs, tool);
  // Later steps move by the difference from here. Stored after every step, it keeps a distance
  // from being applied twice.
  drag_x = x;
  drag_y = y;
}

void bezier_select_cursor_update(Tool* tool, GdkEventMotion* event, QDisplay* d) {
  BezierSelect* bs = record_of(tool);
  // Without a curve drawn on this display there are no points to test, and the record's image
  // coordinates would not fit another display.
  if (d != tool->display || !bs->core || bs->core->draw_state == DRAW_OFF) {
    qdisplay_install_tool_cursor(d, 155);
    return;
  }
  int x, y;
  image_coords(d, event->x, event->y, &x, &y);
  const double hw = halfwidth_at(d, event->x, event->y);
  const int mode = bezier_mode;
  const gboolean on_point = bezier_point_type_at(bs, x, y, hw) != 0;
  const gboolean shift = (event->state & GDK_SHIFT_MASK) != 0;
  const gboolean control = (event->state & GDK_CONTROL_MASK) != 0;
  int cursor;
  // Follows the order of a press: inside the mask comes the selection cursor, unless a point, or
  // in add mode the curve itself, would take the press first.
  if (bs->mask && bs->closed && channel_value(bs->mask, x, y) != 0 && !on_point &&
      !(mode == BEZ_MODE_ADD_POINT && bezier_on_curve(bs, x, y, hw)))
    cursor = shift && control ? 159 : shift ? 164 : control ? 165 : 166;
  else if (event->state & GDK_MOD1_MASK)
    cursor = 163;
  else if (mode == BEZ_MODE_ADD_POINT)
    cursor = bezier_on_curve(bs, x, y, hw) ? 156 : 155;
  else if (mode == BEZ_MODE_EDIT_POINT)
    cursor = on_point ? 162 : 155;
  else if (mode == BEZ_MODE_DELETE_POINT)
    cursor = on_point ? 157 : 155;
  else
    cursor = on_point && bs->closed ? 162 : 161;
  qdisplay_install_tool_cursor(d, cursor);
}

void bezier_select_control(Tool* tool, int action, QDisplay*) {
  BezierSelect* bs = record_of(tool);
  if (!bs) return;
  switch (action) {
    case TOOL_PAUSE: draw_core_pause(bs->core, tool); break;
    case TOOL_RESUME: draw_core_resume(bs->core, tool); break;
    case TOOL_HALT:
      // The drawing is stopped while the points still exist; the reset then frees them.
      draw_core_stop(bs->core, tool);
      bezier_select_reset(bs);
      break;
    default: break;
  }
}

// Not on a display being closed, whose halt stops the drawing.
void draw_tool(Tool* tool) {
  if (QDisplay* d = DisplayHandle::find(tool->display).get()) bezier_select_draw(d, record_of(tool));
}

// --- Drawing ---

struct ScreenDraw {
  // What the drawing callbacks need, gathered once per drawing so that the window's size is not
  // asked for at each point.
  GdkWindow* win;
  GdkGC* gc;
  int width, height;
};

bool on_screen(const ScreenDraw* s, int x, int y) {
  // For a window 800 wide, x from -64 to 863 is kept.
  return x >= -kScreenMargin && y >= -kScreenMargin && x < s->width + kScreenMargin &&
         y < s->height + kScreenMargin;
}

void draw_points(BezierSelect*, GdkPoint* points, int n, gpointer data) {
  auto* s = static_cast<ScreenDraw*>(data);
  // Points far outside the window would wrap round in 16 bits.
  int kept = 0;
  // The kept points are moved to the front of the same array. kept never passes i, so no point is
  // overwritten before it has been looked at.
  for (int i = 0; i < n; i++)
    if (on_screen(s, points[i].x, points[i].y)) points[kept++] = points[i];
  if (kept) gdk_draw_points(s->win, s->gc, points, kept);
}

// The line clipped to the drawn area in 32 bits before the window system
// narrows it (Liang–Barsky).
void draw_line_clipped(const ScreenDraw* s, int x1, int y1, int x2, int y2) {
  const double lo_x = -kScreenMargin, lo_y = -kScreenMargin;
  const double hi_x = s->width + kScreenMargin, hi_y = s->height + kScreenMargin;
  double t0 = 0, t1 = 1;
  // Taken in double, so that far apart end points do not overflow an int.
  const double dx = double(x2) - x1, dy = double(y2) - y1;
  const double p[4] = {-dx, dx, -dy, dy};
  // Each of the four edges allows the part of the line where t * p[i] <= q[i], with t running from
  // 0 at the first end to 1 at the second.
  const double q[4] = {x1 - lo_x, hi_x - x1, y1 - lo_y, hi_y - y1};
  for (int i = 0; i < 4; i++) {
    // The line runs along this edge. It is either wholly beyond it and not drawn, or not limited
    // by it.
    if (p[i] == 0) {
      if (q[i] < 0) return;
      continue;
    }
    // An edge the line enters by raises t0, one it leaves by lowers t1. In a window 800 wide, a
    // level line from x = 0 to 1728 has p = 1728 and q = 864 at the right edge; t1 becomes 0.5 and
    // the line ends at x = 864.
    const double r = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, r);
    else
      t1 = std::min(t1, r);
    if (t0 > t1) return;
  }
  gdk_draw_line(s->win, s->gc, int(std::lround(x1 + t0 * dx)), int(std::lround(y1 + t0 * dy)),
                int(std::lround(x1 + t1 * dx)), int(std::lround(y1 + t1 * dy)));
}

void draw_handle(const ScreenDraw* s, const BezierPoint* p, bool circle, bool filled) {
  if (!on_screen(s, p->sx, p->sy)) return;
  // Handles reach 4 pixels to each side, the same distance at which halfwidth_at lets a press hit
  // them. GDK counts angles in 64ths of a degree, so 23040 is the full circle.
  if (circle)
    gdk_draw_arc(s->win, s->gc, filled, p->sx - 4, p->sy - 4, 8, 8, 0, 23040);
  else
    gdk_draw_rectangle(s->win, s->gc, FALSE, p->sx - 4, p->sy - 4, 8, 8);
}

// Walks all points and draws the current anchor hollow, with its controls and the lines to them.
// Other anchors are filled, either all of them or just those flagged.
void draw_handles(BezierSelect* bs, const ScreenDraw* s, bool all) {
  BezierPoint* p = bs->points;
  BezierPoint* curve_first = p;
  int index = 0;
  for (int i = 0; p && i < bs->num_points; i++) {
    if (index % 3 == 0 && p->type == BEZ_ANCHOR) {
      if (p == bs->cur_anchor) {
        draw_handle(s, p, true, false);
        // Either neighbour can be missing at the ends of an open curve.
        for (BezierPoint* c : {p->next, p->prev}) {
          if (!c) continue;
          draw_handle(s, c, false, false);
          draw_line_clipped(s, p->sx, p->sy, c->sx, c->sy);
        }
      } else if (all || p->pointflags == 1) {
        draw_handle(s, p, true, true);
        // The flag holds for one drawing; cleared here, the handle is left out of the next partial
        // one.
        p->pointflags = 0;
      }
    }
    BezierPoint* next = walk_next(p);
    if (p->next_curve) {
      // The anchor pattern starts anew with each curve, so the index does too.
      curve_first = next;
      index = 0;
    } else {
      index++;
    }
    // The last ring has come back to its start. Going on would draw its first handle a second
    // time.
    if (next == curve_first && !p->next_curve) break;
    p = next;
  }
}

gboolean draw_screen_segment(BezierPoint* first, gboolean, gpointer data) {
  auto* ctx = static_cast<std::pair<BezierSelect*, ScreenDraw*>*>(data);
  // The screen positions must be current here; bezier_select_draw computes them before it starts
  // the walk.
  bezier_draw_segment(ctx->first, first, kScreenSubdivisions, BEZ_SPACE_SCREEN, draw_points, ctx->second);
  return TRUE;
}

// Tells whether a whole segment starts at p when n is 3. bezier_segment_points treats a missing
// point as a fatal error, so this is asked first.
bool has_successors(BezierPoint* p, int n) {
  for (int i = 0; p && i < n; i++) p = p->next;
  return p != nullptr;
}

}  // namespace

// --- The tool ---

Tool* tools_new_bezier_select() {
  selection_tool_options(&bezier_options, BEZIER_SELECT, bezier_select_options_reset);
  auto* bs = g_new0(BezierSelect, 1);
  // Set before the reset, which keeps core while it clears the rest and gives the empty state and
  // draw flags.
  bs->core = draw_core_new(draw_tool);
  bezier_select_reset(bs);
  auto* tool = g_new0(Tool, 1);
  tool->type = BEZIER_SELECT;
  tool->state = INACTIVE;
  tool->scroll_lock = TRUE;
  tool->auto_snap_to = TRUE;
  tool->preserve = FALSE;
  tool->private_ = bs;
  tool->button_press_func = bezier_select_button_press;
  tool->button_release_func = bezier_select_button_release;
  tool->motion_func = bezier_select_motion;
  tool->arrow_keys_func = tools_standard_arrow_keys;
  tool->modifier_key_func = tools_standard_modifier_key;
  tool->cursor_update_func = bezier_select_cursor_update;
  tool->control_func = bezier_select_control;
  cur_tool = tool;
  cur_sel = bs;
  // No display is known until a press or a load names one.
  cur_display = nullptr;
  tools_ports().paths.new_bezier_select_tool();
  return tool;
}

void tools_free_bezier_select(Tool* tool) {
  BezierSelect* bs = record_of(tool);
  if (!bs) return;
  // The drawing is stopped first, while the core and the points it draws both exist. The core is
  // then freed separately, as a reset leaves it alone.
  if (tool->state == ACTIVE) draw_core_stop(bs->core, tool);
  draw_core_free(bs->core);
  bs->core = nullptr;
  bezier_select_reset(bs);
  g_free(bs);
  // Lets bezier_select_control, and a second call of this function, find that there is no record
  // left.
  tool->private_ = nullptr;
  // Another tool may have taken over since, and its pointers must stay.
  if (cur_tool == tool) {
    cur_tool = nullptr;
    cur_sel = nullptr;
    cur_display = nullptr;
  }
}

void bezier_select_set_mode(int mode) { bezier_mode = mode; }
int bezier_select_get_mode() { return bezier_mode; }

gboolean bezier_tool_is_active() {
  return active_tool && active_tool->type == BEZIER_SELECT && active_tool->state == ACTIVE;
}

// Null before the first tool is made and after the current one is freed. The record stays the
// tool's, so callers must not free it.
BezierSelect* bezier_select_tool_curve() { return cur_sel; }

void bezier_select_draw(QDisplay* display, BezierSelect* bezier_sel) {
  // Also reached from the draw core's callback, so a record with nothing to draw, or with no
  // window yet, is passed over.
  if (!bezier_sel->draw || !bezier_sel->core || !bezier_sel->core->win || !display) return;
  const int flags = bezier_sel->draw;
  // The flags hold for one drawing. A later one for which nobody sets them draws everything.
  bezier_sel->draw = BEZ_DRAW_CURVE | BEZ_DRAW_HANDLES;
  BezierPoint* p = bezier_sel->points;
  // Done for all points at each drawing, since scrolling or zooming changes the screen positions
  // while the image coordinates stay.
  for (int i = 0; p && i < bezier_sel->num_points; i++, p = walk_next(p))
    qdisplay_transform_coords(display, int(p->x), int(p->y), &p->sx, &p->sy, FALSE);
  ScreenDraw s = {bezier_sel->core->win, bezier_sel->core->gc, 0, 0};
  gdk_drawable_get_size(s.win, &s.width, &s.height);
  // The widest flag wins: the whole curve covers what the other two would draw.
  if (flags & BEZ_DRAW_CURVE) {
    std::pair<BezierSelect*, ScreenDraw*> ctx = {bezier_sel, &s};
    bezier_walk_segments(bezier_sel, draw_screen_segment, &ctx);
    draw_handles(bezier_sel, &s, true);
  } else if (flags & BEZ_DRAW_CURRENT) {
    BezierPoint* a = bezier_sel->cur_anchor;
    if (a) {
      // The segment that ends at the current anchor starts three points earlier. At the first
      // anchor of an open curve there is none and before is null.
      BezierPoint* before = back(a, 3);
      if (before && has_successors(before, 3))
        bezier_draw_segment(bezier_sel, before, kScreenSubdivisions, BEZ_SPACE_SCREEN, draw_points, &s);
      // In a ring with a single anchor, three steps back lead to the anchor itself; its one
      // segment has then been drawn already.
      if (has_successors(a, 3) && before != a)
        bezier_draw_segment(bezier_sel, a, kScreenSubdivisions, BEZ_SPACE_SCREEN, draw_points, &s);
    }
    draw_handles(bezier_sel, &s, false);
  } else if (flags & BEZ_DRAW_HANDLES) {
    draw_handles(bezier_sel, &s, false);
  }
}

namespace {

// Selects the Bezier tool through its toolbox button, as a click there
// would; FALSE when the change has to wait (a commit is running).
Tool* select_bezier_tool() {
  if (!active_tool || active_tool->type != BEZIER_SELECT) {
    // Setting the button keeps the toolbox in step with the tool. When there is no button, or
    // setting it did not change the tool, the tool is selected directly below.
    if (GtkWidget* button = tool_info[BEZIER_SELECT].tool_widget)
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), TRUE);
    if (!active_tool || active_tool->type != BEZIER_SELECT) tools_select(BEZIER_SELECT);
  }
  return active_tool && active_tool->type == BEZIER_SELECT ? active_tool : nullptr;
}

// The source keeps the anchor/control pattern: every third point of a
// curve an anchor, whole curves (3k points, 3k − 1 for an open last one),
// finite coordinates within reach of an int.
gboolean well_formed(BezierSelect* source) {
  BezierPoint* p = source->points;
  int index = 0;
  for (int i = 0; i < source->num_points; i++) {
    // The count promises more points than the links lead to.
    if (!p) return FALSE;
    // Infinite, undefined or very large values are refused, because drawing and conversion cut
    // coordinates to int.
    if (!std::isfinite(p->x) || !std::isfinite(p->y) || std::fabs(p->x) > 16777216.0 ||
        std::fabs(p->y) > 16777216.0)
      return FALSE;
    if (p->type != (index % 3 == 0 ? BEZ_ANCHOR : BEZ_CONTROL)) return FALSE;
    const bool last_of_all = i == source->num_points - 1;
    if (p->next_curve || last_of_all) {
      // A curve's length is checked at its last point. 6 points pass as a ring, and 5 pass for the
      // open last curve, since 5 % 3 is 2.
      const int n = index + 1;
      const bool open_end = last_of_all && !source->closed;
      if (open_end ? n % 3 != 2 : n % 3 != 0) return FALSE;
      index = 0;
    } else {
      index++;
    }
    p = walk_next(p);
  }
  return TRUE;
}

}  // namespace

gboolean bezier_select_load(QDisplay* display, BezierSelect* source) {
  if (!display || !source) return FALSE;
  // Checked before anything is changed, so a refused source leaves the tool's present curve in
  // place.
  if (!well_formed(source)) {
    g_message("%s", _("Corrupt curve"));
    return FALSE;
  }
  // The present curve goes before the tool is selected. source is still read further down, so it
  // must be a record other than the tool's.
  if (bezier_tool_is_active() && active_tool->private_) {
    draw_core_stop(record_of(active_tool)->core, active_tool);
    bezier_select_reset(record_of(active_tool));
  }
  Tool* tool = select_bezier_tool();
  if (!tool) return FALSE;
  BezierSelect* bs = record_of(tool);
  // Pauses counted for the earlier curve must not hold back the drawing of the new one.
  tool->paused_count = 0;
  tool->display = display;
  tool->drawable = kesp_image_active_drawable(display->image);
  // Repeated for the tool now selected, which need not be the one emptied above and may hold a
  // curve of its own.
  draw_core_stop(bs->core, tool);
  bezier_select_reset(bs);
  cur_tool = tool;
  cur_sel = bs;
  cur_display = display;
  BezierPoint* p = source->points;
  bool new_curve = false;
  for (int i = 0; p && i < source->num_points; i++) {
    // The curve before has to become a ring while last_point is still its end; once the new anchor
    // is added, last_point belongs to the new curve.
    if (new_curve) {
      bezier_close_last_curve(bs);
      bs->cur_anchor = bs->cur_control = nullptr;
    }
    // The points are copied, so the source keeps its own and can be freed or changed
    // independently.
    bezier_add_point(bs, new_curve ? BEZ_NEW_CURVE : p->type, p->x, p->y);
    new_curve = p->next_curve != nullptr;
    p = walk_next(p);
  }
  // Closes the last curve, the earlier ones having been closed in the loop. The mask can be made
  // only after that, as the conversion needs closed curves.
  if (source->closed && bs->points) {
    bezier_close_last_curve(bs);
    bs->cur_anchor = bs->points;
    bs->cur_control = bs->points->next;
    bs->closed = TRUE;
    bezier_convert(bs, display->image, 1000, FALSE);
  }
  // An empty source is a success, and leaves the tool inactive with nothing to draw.
  if (!bs->points) {
    bs->state = BEZ_STATE_EMPTY;
    bs->draw = 0;
    tool->state = INACTIVE;
    return TRUE;
  }
  // Taken over from the source, so an open curve can be built further and a closed one edited.
  bs->state = source->state;
  bs->draw = BEZ_DRAW_CURVE | BEZ_DRAW_HANDLES;
  tool->state = ACTIVE;
  // A display without a window yet gets the curve but no drawing.
  if (display->canvas && display->canvas->window)
    draw_core_start(bs->core, display->canvas->window, tool);
  return TRUE;
}

// Takes over the points in either case: they become the tool's, or are freed when FALSE is
// returned. The caller must not use or free them afterwards.
gboolean bezier_select_from_points(QDisplay* display, BezierPoint* ring, int count,
                                   gboolean closed) {
  Tool* tool = select_bezier_tool();
  if (!tool || !display) {
    // Nobody takes the points: they are freed here.
    BezierSelect lost = {};
    lost.points = ring;
    lost.num_points = count;
    // A record on the stack lends the points to the reset, which frees them by count and links.
    bezier_select_reset(&lost);
    return FALSE;
  }
  BezierSelect* bs = record_of(tool);
  draw_core_stop(bs->core, tool);
  bezier_select_reset(bs);
  tool->state = ACTIVE;
  tool->display = display;
  tool->drawable = kesp_image_active_drawable(display->image);
  cur_tool = tool;
  cur_sel = bs;
  cur_display = display;
  bs->points = ring;
  // In a ring the last point is the one before the first, so ring must be the first anchor and
  // already be linked through prev.
  bs->last_point = ring ? ring->prev : nullptr;
  bs->num_points = count;
  bs->closed = closed;
  bs->state = BEZ_STATE_EDITING;
  bs->draw = BEZ_DRAW_CURVE | BEZ_DRAW_HANDLES;
  // The mask is made now, so that a press inside the curve works before there has been a release.
  if (closed && ring) bezier_convert(bs, display->image, 1000, FALSE);
  if (display->canvas && display->canvas->window)
    draw_core_start(bs->core, display->canvas->window, tool);
  return TRUE;
}

void bezier_to_sel_internal(BezierSelect* bezier_sel, KespImage* image, int op,
                            gboolean replace) {
  const SelectionOptions* options = bezier_options;
  // The mask from the last release has hard edges. With antialiasing on it is made again with
  // partly covered edge pixels before it goes into the selection.
  if (options && options->antialias && bezier_sel->closed)
    bezier_convert(bezier_sel, image, 1000, TRUE);
  bezier_combine_mask(bezier_sel, image, op, replace, options && options->feather,
                      options ? options->feather_radius : 0.0);
  // The selection has changed, so the displays are brought up to date here and callers need not do
  // it.
  qdisplays_flush();
}

void bezier_to_selection(BezierSelect* bezier_sel, QDisplay* display) {
  if (!bezier_sel->closed) {
    g_message("%s", _("Curve not closed"));
    return;
  }
  // The curve is first loaded into the tool, which also makes its mask. From here on the tool's
  // copy is used, and the record passed in stays as it was.
  if (!display || !bezier_select_load(display, bezier_sel)) return;
  // Replaces the present selection, as a press inside the curve without modifiers does.
  if (BezierSelect* loaded = bezier_select_tool_curve())
    bezier_to_sel_internal(loaded, display->image, ADD, TRUE);
}

void bezier_stroke(BezierSelect* bezier_sel, QDisplay* display, int, int) {
  KespDrawable* drawable = display ? kesp_image_active_drawable(display->image) : nullptr;
  // The displays are flushed when at least one curve was stroked; if all runs failed, or there is
  // no drawable, nothing was painted.
  if (drawable && bezier_stroke_drawable(bezier_sel, drawable) > 0) qdisplays_flush();
}
