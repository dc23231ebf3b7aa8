#include "tools/bezier_select.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/errors.h"
#include "base/intl.h"
#include "display/cursor_util.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "display/qdisplay_update.h"
#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/kesp_image.h"
#include "tools/bezier_walk.h"
#include "tools/draw_core.h"
#include "tools/selection_tool.h"
#include "tools/tool_options.h"
#include "tools/tools.h"
#include "tools/tools_ports.h"

namespace {

int bezier_mode = BEZ_MODE_NEW_POINT;
SelectionOptions* bezier_options = nullptr;
// The tool, record and display of the last press or the last tool made.
Tool* cur_tool = nullptr;
BezierSelect* cur_sel = nullptr;
QDisplay* cur_display = nullptr;
// Where the current drag was at its last motion, in image coordinates.
int drag_x = 0, drag_y = 0;

constexpr int kBufferPoints = 256;
// Points of the screen are drawn only this far outside the canvas: the
// window system's coordinates are 16 bits wide.
constexpr int kScreenMargin = 64;

void bezier_select_options_reset() { selection_options_reset(bezier_options); }

BezierSelect* record_of(Tool* tool) { return static_cast<BezierSelect*>(tool->private_); }

// The next point of the walk over all points.
BezierPoint* walk_next(BezierPoint* p) { return p->next_curve ? p->next_curve : p->next; }

gboolean near(const BezierPoint* p, int x, int y, double halfwidth) {
  return int(p->x - halfwidth) <= x && x <= int(p->x + halfwidth) && int(p->y - halfwidth) <= y &&
         y <= int(p->y + halfwidth);
}

// The curve's last point: the end of its `next` run, or the point before
// its first in a ring.
BezierPoint* curve_last(BezierPoint* first) {
  BezierPoint* p = first;
  while (p->next && p->next != first) p = p->next;
  return p;
}

gboolean curve_is_ring(BezierPoint* first) { return curve_last(first)->next == first; }

BezierPoint* back(BezierPoint* p, int n) {
  for (int i = 0; p && i < n; i++) p = p->prev;
  return p;
}

void free_curve(BezierSelect* bs, BezierPoint* first) {
  BezierPoint* p = first;
  int n = 0;
  while (p) {
    BezierPoint* next = p->next == first ? nullptr : p->next;
    if (p == bs->last_point) bs->last_point = nullptr;
    g_free(p);
    n++;
    p = next;
  }
  bs->num_points -= n;
}

// Deletes the curve from first; prev_last is the last point of the curve
// before it, none for the first curve.
void delete_whole_curve(BezierSelect* bs, BezierPoint* first, BezierPoint* prev_last) {
  const gboolean open = !curve_is_ring(first);
  BezierPoint* following = curve_last(first)->next_curve;
  if (prev_last)
    prev_last->next_curve = following;
  else
    bs->points = following;
  free_curve(bs, first);
  if (bs->num_points <= 0 || !bs->points) {
    bezier_select_reset(bs);
    return;
  }
  if (open) {
    bs->closed = TRUE;
    bs->state = BEZ_STATE_EDITING;
  }
  bs->cur_anchor = bs->cur_control = nullptr;
  if (!bs->last_point) {
    BezierPoint* p = bs->points;
    for (int i = 1; i < bs->num_points; i++) p = walk_next(p);
    bs->last_point = p;
  }
}

// Removes the anchor group of point (anchor with both controls) from its
// curve, which starts at first and is led to by prev_last.
void delete_anchor_group(BezierSelect* bs, BezierPoint* point, BezierPoint* first,
                         BezierPoint* prev_last) {
  BezierPoint* anchor = point;
  if (point->type != BEZ_ANCHOR)
    anchor = point->next && point->next->type == BEZ_CONTROL ? point->prev : point->next;
  BezierPoint* cp = anchor->prev;
  BezierPoint* cn = anchor->next;
  BezierPoint* before = cp->prev;
  BezierPoint* after = cn->next;
  before->next = after;
  if (after) after->prev = before;
  BezierPoint* carried = cp->next_curve ? cp->next_curve : cn->next_curve;
  if (carried) {
    BezierPoint* to = back(cp, 3);
    if (to) to->next_curve = carried;
  }
  if (anchor == first) {
    BezierPoint* new_first = back(anchor, 3);
    if (prev_last)
      prev_last->next_curve = new_first;
    else
      bs->points = new_first;
  }
  if (bs->last_point == cp || bs->last_point == anchor || bs->last_point == cn)
    bs->last_point = back(cp, 3);
  g_free(cp);
  g_free(anchor);
  g_free(cn);
  bs->num_points -= 3;
  bs->cur_anchor = bs->cur_control = nullptr;
}

// The segment's polygon contains (x, y) by the crossing-number rule, or is
// degenerate.
gboolean in_segment_polygon(BezierPoint* q[4], int x, int y) {
  if ((q[0]->x == q[1]->x && q[0]->y == q[1]->y) || (q[2]->x == q[3]->x && q[2]->y == q[3]->y))
    return TRUE;
  gboolean inside = FALSE;
  for (int i = 0, j = 3; i < 4; j = i++) {
    const double yi = q[i]->y, yj = q[j]->y, xi = q[i]->x, xj = q[j]->x;
    if (((yi <= y && y < yj) || (yj <= y && y < yi)) &&
        x < (xj - xi) * (y - yi) / (yj - yi) + xi)
      inside = !inside;
  }
  return inside;
}

struct HitTest {
  int x, y;
  double halfwidth;
  int last_x, last_y;
  bool have_last;
  double t;  // of the last point within reach
  bool hit;
  bool stop;
};

void hit_step(int step, double fx, double fy, gpointer data) {
  auto* h = static_cast<HitTest*>(data);
  if (h->stop) return;
  const int px = step == 0 ? int(fx) : int(fx + 0.5), py = step == 0 ? int(fy) : int(fy + 0.5);
  if (h->have_last && px == h->last_x && py == h->last_y) return;
  h->have_last = true;
  h->last_x = px;
  h->last_y = py;
  if (std::abs(px - h->x) <= h->halfwidth && std::abs(py - h->y) <= h->halfwidth) {
    h->hit = true;
    h->t = step / 1000.0;
    if (px == h->x && py == h->y) h->stop = true;
  }
}

// Splits the segment from anchor at (x, y) when the curve passes there.
gboolean edit_point_on_curve(BezierSelect* bs, BezierPoint* anchor, int x, int y,
                             double halfwidth) {
  HitTest h = {x, y, halfwidth, 0, 0, false, 0.0, false, false};
  bezier_evaluate(anchor, 1000, BEZ_SPACE_IMAGE, hit_step, &h);
  const double t = h.t;
  if (!(t > 0)) return FALSE;
  BezierPoint* q[4];
  bezier_segment_points(anchor, q);
  auto lerp = [t](double a, double b) { return a + t * (b - a); };
  const double m1x = std::trunc(lerp(q[0]->x, q[1]->x)), m1y = std::trunc(lerp(q[0]->y, q[1]->y));
  const double m2x = lerp(q[1]->x, q[2]->x), m2y = lerp(q[1]->y, q[2]->y);
  const double m3x = lerp(q[2]->x, q[3]->x), m3y = lerp(q[2]->y, q[3]->y);
  const double m12x = m1x + t * (m2x - m1x), m12y = m1y + t * (m2y - m1y);
  const double m23x = m2x + t * (m3x - m2x), m23y = m2y + t * (m3y - m2y);
  const double ax = m12x + t * (m23x - m12x), ay = m12y + t * (m23y - m12y);
  q[1]->x = m1x;
  q[1]->y = m1y;
  q[2]->x = m3x;
  q[2]->y = m3y;
  auto make = [](int type, double px, double py) {
    auto* p = g_new0(BezierPoint, 1);
    p->type = type;
    p->x = px;
    p->y = py;
    return p;
  };
  BezierPoint* c1 = make(BEZ_CONTROL, m12x, m12y);
  BezierPoint* a = make(BEZ_ANCHOR, ax, ay);
  BezierPoint* c2 = make(BEZ_CONTROL, m23x, m23y);
  c1->prev = q[1];
  c1->next = a;
  a->prev = c1;
  a->next = c2;
  c2->prev = a;
  c2->next = q[2];
  q[1]->next = c1;
  q[2]->prev = c2;
  c2->next_curve = q[1]->next_curve;
  q[1]->next_curve = nullptr;
  bs->num_points += 3;
  bs->cur_anchor = a;
  bs->cur_control = c1;
  return TRUE;
}

// --- The tool on a display ---

void image_coords(QDisplay* d, double ex, double ey, int* x, int* y) {
  qdisplay_untransform_coords(d, int(ex), int(ey), x, y, TRUE, FALSE);
}

double halfwidth_at(QDisplay* d, double ex, double ey) {
  double x0, y0, x1, y1;
  qdisplay_untransform_coords_f(d, ex, ey, &x0, &y0, FALSE);
  qdisplay_untransform_coords_f(d, ex + 4.0, ey, &x1, &y1, FALSE);
  return x1 - x0;
}

void grab_pointer(QDisplay* d, guint32 time) {
  gdk_pointer_grab(d->canvas->window, FALSE,
                   GdkEventMask(GDK_POINTER_MOTION_HINT_MASK | GDK_BUTTON1_MOTION_MASK |
                                GDK_BUTTON_RELEASE_MASK),
                   nullptr, nullptr, time);
}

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
  for (int i = 0; p && p->prev && i <= bs->num_points; i++) {
    p = p->prev;
    if (p == bs->last_point) break;
  }
  if (!p || p == bs->last_point || p->type != BEZ_ANCHOR || p->prev) {
    g_message("%s", _("Corrupt curve"));
    return nullptr;
  }
  return p;
}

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

  switch (bs->state & ~BEZ_STATE_DRAGGING) {
    case BEZ_STATE_EMPTY:
      if (mode != BEZ_MODE_NEW_POINT) return;
      tool->state = ACTIVE;
      bs->state = BEZ_STATE_BUILDING;
      bs->draw = BEZ_DRAW_CURRENT | BEZ_DRAW_HANDLES;
      bezier_add_point(bs, BEZ_ANCHOR, x, y);
      bezier_add_point(bs, BEZ_CONTROL, x, y);
      draw_core_start(bs->core, d->canvas->window, tool);
      grab = TRUE;
      break;
    case BEZ_STATE_BUILDING:
      if (mode == BEZ_MODE_EDIT_POINT || mode == BEZ_MODE_DELETE_POINT) {
        bs->draw = BEZ_DRAW_CURVE | BEZ_DRAW_HANDLES;
        pause(bs, tool);
        bs->cur_anchor = bs->cur_control = nullptr;
        const gboolean hit = bezier_check_points(bs, x, y, hw, mode, shift);
        bs->draw = BEZ_DRAW_CURVE | BEZ_DRAW_HANDLES;
        resume(bs, tool);
        if (hit && mode == BEZ_MODE_EDIT_POINT) grab_pointer(d, event->time);
        return;
      }
      if (mode == BEZ_MODE_ADD_POINT) {
        if (bs->num_points < 5) return;
        bs->draw = BEZ_DRAW_CURVE | BEZ_DRAW_HANDLES;
        pause(bs, tool);
        grab = bezier_insert_on_curve(bs, x, y, hw);
        bs->draw = BEZ_DRAW_CURVE | BEZ_DRAW_HANDLES;
        resume(bs, tool);
        break;
      }
      grab = TRUE;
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
          if (bs->cur_anchor) bs->cur_anchor->pointflags = 1;
          bs->draw = BEZ_DRAW_HANDLES;
          pause(bs, tool);
          bezier_add_point(bs, BEZ_CONTROL, x, y);
          bezier_add_point(bs, BEZ_ANCHOR, x, y);
          bezier_add_point(bs, BEZ_CONTROL, x, y);
          bs->draw = BEZ_DRAW_CURRENT | BEZ_DRAW_HANDLES;
          resume(bs, tool);
        } else {
          bs->draw = BEZ_DRAW_CURVE | BEZ_DRAW_HANDLES;
          pause(bs, tool);
          bezier_add_point(bs, BEZ_CONTROL, x, y);
          bs->last_point->next = first;
          first->prev = bs->last_point;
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
      bs->cur_anchor = bs->cur_control = nullptr;
      if (mode == BEZ_MODE_ADD_POINT)
        grab = bezier_insert_on_curve(bs, x, y, hw);
      else
        grab = bezier_check_points(bs, x, y, hw, mode, shift);
      if (!grab && bs->mask && channel_value(bs->mask, x, y) != 0) {
        gboolean replace;
        const int op = selection_op_of(event->state, &replace);
        bezier_to_sel_internal(bs, d->image, op, replace);
      } else if (!grab && bs->num_points > 0) {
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
  if (grab) grab_pointer(d, event->time);
  if (bs->num_points > 0) tools_ports().paths.first_button_press(bs, d);
}

void bezier_select_button_release(Tool* tool, GdkEventButton* event, QDisplay*) {
  BezierSelect* bs = record_of(tool);
  bs->state &= ~BEZ_STATE_DRAGGING;
  gdk_pointer_ungrab(event->time);
  gdk_flush();
  QDisplay* d = tool->display;
  if (!d || !tools_display_alive(d)) return;
  if (bs->closed) bezier_convert(bs, d->image, 1000, FALSE);
  tools_ports().paths.newpoint_current(bs, d);
}

void bezier_select_motion(Tool* tool, GdkEventMotion* event, QDisplay* d) {
  BezierSelect* bs = record_of(tool);
  if (tool->state != ACTIVE || !bs->cur_anchor || !bs->cur_control) return;
  const gboolean alt = (event->state & GDK_MOD1_MASK) != 0;
  bs->draw = alt ? BEZ_DRAW_CURVE | BEZ_DRAW_HANDLES : BEZ_DRAW_CURRENT | BEZ_DRAW_HANDLES;
  pause(bs, tool);
  int sx, sy, x, y;
  tools_motion_pointer(event, d, &sx, &sy);
  image_coords(d, sx, sy, &x, &y);
  if (!(bs->state & BEZ_STATE_DRAGGING)) {
    bs->state |= BEZ_STATE_DRAGGING;
    drag_x = x;
    drag_y = y;
  }
  bezier_drag_step(bs, x, y, drag_x, drag_y, event->state);
  bs->draw = alt ? BEZ_DRAW_CURVE | BEZ_DRAW_HANDLES : BEZ_DRAW_CURRENT | BEZ_DRAW_HANDLES;
  resume(bs, tool);
  drag_x = x;
  drag_y = y;
}

void bezier_select_cursor_update(Tool* tool, GdkEventMotion* event, QDisplay* d) {
  BezierSelect* bs = record_of(tool);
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
      draw_core_stop(bs->core, tool);
      bezier_select_reset(bs);
      break;
    default: break;
  }
}

void draw_tool(Tool* tool) {
  if (tool->display && tools_display_alive(tool->display))
    bezier_select_draw(tool->display, record_of(tool));
}

// --- Drawing ---

struct ScreenDraw {
  GdkWindow* win;
  GdkGC* gc;
  int width, height;
};

bool on_screen(const ScreenDraw* s, int x, int y) {
  return x >= -kScreenMargin && y >= -kScreenMargin && x < s->width + kScreenMargin &&
         y < s->height + kScreenMargin;
}

void draw_points(BezierSelect*, GdkPoint* points, int n, gpointer data) {
  auto* s = static_cast<ScreenDraw*>(data);
  // Points far outside the window would wrap round in 16 bits.
  int kept = 0;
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
  const double dx = double(x2) - x1, dy = double(y2) - y1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x1 - lo_x, hi_x - x1, y1 - lo_y, hi_y - y1};
  for (int i = 0; i < 4; i++) {
    if (p[i] == 0) {
      if (q[i] < 0) return;
      continue;
    }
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
  if (circle)
    gdk_draw_arc(s->win, s->gc, filled, p->sx - 4, p->sy - 4, 8, 8, 0, 23040);
  else
    gdk_draw_rectangle(s->win, s->gc, FALSE, p->sx - 4, p->sy - 4, 8, 8);
}

void draw_handles(BezierSelect* bs, const ScreenDraw* s, bool all) {
  BezierPoint* p = bs->points;
  BezierPoint* curve_first = p;
  int index = 0;
  for (int i = 0; p && i < bs->num_points; i++) {
    if (index % 3 == 0 && p->type == BEZ_ANCHOR) {
      if (p == bs->cur_anchor) {
        draw_handle(s, p, true, false);
        for (BezierPoint* c : {p->next, p->prev}) {
          if (!c) continue;
          draw_handle(s, c, false, false);
          draw_line_clipped(s, p->sx, p->sy, c->sx, c->sy);
        }
      } else if (all || p->pointflags == 1) {
        draw_handle(s, p, true, true);
        p->pointflags = 0;
      }
    }
    BezierPoint* next = walk_next(p);
    if (p->next_curve) {
      curve_first = next;
      index = 0;
    } else {
      index++;
    }
    if (next == curve_first && !p->next_curve) break;
    p = next;
  }
}

gboolean draw_screen_segment(BezierPoint* first, gboolean, gpointer data) {
  auto* ctx = static_cast<std::pair<BezierSelect*, ScreenDraw*>*>(data);
  bezier_draw_segment(ctx->first, first, 10, BEZ_SPACE_SCREEN, draw_points, ctx->second);
  return TRUE;
}

bool has_successors(BezierPoint* p, int n) {
  for (int i = 0; p && i < n; i++) p = p->next;
  return p != nullptr;
}

}  // namespace

// --- The record ---

void bezier_select_reset(BezierSelect* bezier_sel) {
  BezierPoint* p = bezier_sel->points;
  BezierPoint* curve_first = p;
  for (int i = 0; p && i < bezier_sel->num_points; i++) {
    BezierPoint* next;
    if (p->next_curve) {
      if (p->next && p->next != curve_first) g_warning("%s", _("Curve points out of sync"));
      next = p->next_curve;
      curve_first = next;
    } else {
      next = p->next;
      if (next == curve_first) next = nullptr;
    }
    g_free(p);
    p = next;
  }
  if (bezier_sel->mask) channel_delete(bezier_sel->mask);
  DrawCore* core = bezier_sel->core;
  *bezier_sel = BezierSelect{};
  bezier_sel->core = core;
  bezier_sel->state = BEZ_STATE_EMPTY;
  bezier_sel->draw = BEZ_DRAW_CURVE | BEZ_DRAW_HANDLES;
}

void bezier_add_point(BezierSelect* bezier_sel, int type, double x, double y) {
  auto* p = g_new0(BezierPoint, 1);
  p->x = x;
  p->y = y;
  if (type == BEZ_NEW_CURVE && bezier_sel->last_point) {
    p->type = BEZ_ANCHOR;
    bezier_sel->last_point->next_curve = p;
    bezier_sel->last_point = p;
  } else {
    p->type = type == BEZ_NEW_CURVE ? BEZ_ANCHOR : type;
    if (!bezier_sel->points) {
      bezier_sel->points = p;
    } else {
      bezier_sel->last_point->next = p;
      p->prev = bezier_sel->last_point;
    }
    bezier_sel->last_point = p;
    if (type == BEZ_ANCHOR) bezier_sel->cur_anchor = p;
    if (type == BEZ_CONTROL) bezier_sel->cur_control = p;
  }
  bezier_sel->num_points++;
}

void bezier_close_last_curve(BezierSelect* bezier_sel) {
  BezierPoint* last = bezier_sel->last_point;
  if (!last) return;
  BezierPoint* first = last;
  while (first->prev && first->prev != last) first = first->prev;
  last->next = first;
  first->prev = last;
}

int bezier_count_points(BezierPoint* first) {
  int n = 0;
  for (BezierPoint* p = first; p && p->next != first; p = p->next) n++;
  return n;
}

// --- Walking and evaluation ---

void bezier_segment_points(BezierPoint* first, BezierPoint* q[4]) {
  BezierPoint* p = first;
  for (int i = 0; i < 4; i++) {
    if (!p) kesp_fatal_error("bad bezier segment");
    q[i] = p;
    p = p->next;
  }
}

void bezier_walk_segments(BezierSelect* bezier_sel,
                          gboolean (*segment)(BezierPoint* first, gboolean curve_start,
                                              gpointer data),
                          gpointer data) {
  if (bezier_sel->num_points < 4) return;
  BezierPoint* first = bezier_sel->points;
  // Bounded by the points there are, whatever the links say.
  int budget = bezier_sel->num_points;
  while (first && budget > 0) {
    if (bezier_count_points(first) < 4) return;
    BezierPoint* following = nullptr;
    gboolean start = TRUE;
    for (BezierPoint* p = first; budget > 0;) {
      BezierPoint* q = p;
      int i = 0;
      for (; i < 3 && q->next; i++) {
        if (q->next_curve) following = q->next_curve;
        q = q->next;
      }
      if (q->next_curve) following = q->next_curve;
      if (i < 3) break;
      if (!segment(p, start, data)) return;
      start = FALSE;
      budget -= 3;
      if (q == first) break;
      p = q;
    }
    first = following;
  }
}

void bezier_evaluate(BezierPoint* first, int subdivisions, int space,
                     void (*point)(int step, double x, double y, gpointer data), gpointer data) {
  BezierPoint* q[4];
  bezier_segment_points(first, q);
  double gx[4], gy[4];
  for (int i = 0; i < 4; i++) {
    switch (space) {
      case BEZ_SPACE_IMAGE: gx[i] = q[i]->x; gy[i] = q[i]->y; break;
      case BEZ_SPACE_AA: gx[i] = q[i]->x * 3.0; gy[i] = q[i]->y * 3.0; break;
      case BEZ_SPACE_SCREEN: gx[i] = q[i]->sx; gy[i] = q[i]->sy; break;
      default: kesp_fatal_error("unknown coordinate space: %d", space);
    }
  }
  static const double basis[4][4] = {{-1, 3, -3, 1}, {3, -6, 3, 0}, {-3, 3, 0, 0}, {1, 0, 0, 0}};
  double cx[4], cy[4];
  for (int r = 0; r < 4; r++) {
    cx[r] = cy[r] = 0;
    for (int k = 0; k < 4; k++) {
      cx[r] += basis[r][k] * gx[k];
      cy[r] += basis[r][k] * gy[k];
    }
  }
  const double d = 1.0 / subdivisions, d2 = d * d, d3 = d2 * d;
  const double step[4][4] = {{0, 0, 0, 1}, {d3, d2, d, 0}, {6 * d3, 2 * d2, 0, 0}, {6 * d3, 0, 0, 0}};
  double fx[4], fy[4];
  for (int r = 0; r < 4; r++) {
    fx[r] = fy[r] = 0;
    for (int k = 0; k < 4; k++) {
      fx[r] += step[r][k] * cx[k];
      fy[r] += step[r][k] * cy[k];
    }
  }
  double x = fx[0], y = fy[0];
  point(0, x, y, data);
  for (int i = 1; i <= subdivisions; i++) {
    x += fx[1];
    fx[1] += fx[2];
    fx[2] += fx[3];
    y += fy[1];
    fy[1] += fy[2];
    fy[2] += fy[3];
    point(i, x, y, data);
  }
}

namespace {
struct SegmentBuffer {
  BezierSelect* bs;
  void (*point)(BezierSelect*, GdkPoint*, int, gpointer);
  gpointer data;
  GdkPoint pts[kBufferPoints];
  int n;
  int last_x, last_y;
};

void buffer_step(int step, double x, double y, gpointer data) {
  auto* b = static_cast<SegmentBuffer*>(data);
  const int px = step == 0 ? int(x) : int(x + 0.5), py = step == 0 ? int(y) : int(y + 0.5);
  if (step > 0 && px == b->last_x && py == b->last_y) return;
  b->last_x = px;
  b->last_y = py;
  b->pts[b->n++] = {px, py};
  if (b->n == kBufferPoints) {
    b->point(b->bs, b->pts, b->n, b->data);
    b->n = 0;
  }
}
}  // namespace

void bezier_draw_segment(BezierSelect* bezier_sel, BezierPoint* first, int subdivisions,
                         int space,
                         void (*point)(BezierSelect* bezier_sel, GdkPoint* points, int n,
                                       gpointer data),
                         gpointer data) {
  auto* b = g_new(SegmentBuffer, 1);
  b->bs = bezier_sel;
  b->point = point;
  b->data = data;
  b->n = 0;
  b->last_x = b->last_y = 0;
  bezier_evaluate(first, subdivisions, space, buffer_step, b);
  if (b->n) point(bezier_sel, b->pts, b->n, data);
  g_free(b);
}

void bezier_draw_curve(BezierSelect* bezier_sel, double scale,
                       void (*point)(double x, double y, gpointer data),
                       void (*end_curve)(gboolean solid, gpointer data), gpointer data) {
  struct Preview {
    double scale;
    void (*point)(double, double, gpointer);
    void (*end_curve)(gboolean, gpointer);
    gpointer data;
    bool any;
  } pv = {scale, point, end_curve, data, false};
  // Each segment flattened into steps of about a pixel at the scale; the
  // control polygon is no shorter than the curve.
  auto segment = [](BezierPoint* first, gboolean curve_start, gpointer d) -> gboolean {
    auto* v = static_cast<Preview*>(d);
    if (curve_start && v->any && v->end_curve) v->end_curve(TRUE, v->data);
    v->any = true;
    BezierPoint* q[4];
    bezier_segment_points(first, q);
    double len = 0;
    for (int k = 0; k < 3; k++) len += std::hypot(q[k + 1]->x - q[k]->x, q[k + 1]->y - q[k]->y);
    const int steps = int(std::clamp(std::ceil(len * v->scale), 1.0, 1000.0));
    struct Step {
      Preview* v;
      bool skip_first;
    } st = {v, !curve_start};
    bezier_evaluate(first, steps, BEZ_SPACE_IMAGE,
                    [](int i, double x, double y, gpointer sd) {
                      auto* s = static_cast<Step*>(sd);
                      if (i == 0 && s->skip_first) return;
                      s->v->point(x, y, s->v->data);
                    },
                    &st);
    return TRUE;
  };
  bezier_walk_segments(bezier_sel, segment, &pv);
  if (pv.any && end_curve) end_curve(bezier_sel->closed, data);
}

// --- Editing ---

int bezier_point_type_at(BezierSelect* bezier_sel, int x, int y, double halfwidth) {
  BezierPoint* p = bezier_sel->points;
  for (int i = 0; p && i < bezier_sel->num_points; i++, p = walk_next(p))
    if (near(p, x, y, halfwidth)) return p->type;
  return 0;
}

gboolean bezier_on_curve(BezierSelect* bezier_sel, int x, int y, double halfwidth) {
  HitTest h = {x, y, halfwidth, 0, 0, false, 0.0, false, false};
  auto segment = [](BezierPoint* first, gboolean, gpointer d) -> gboolean {
    auto* ht = static_cast<HitTest*>(d);
    BezierPoint* q[4];
    bezier_segment_points(first, q);
    if (!in_segment_polygon(q, ht->x, ht->y)) return TRUE;
    ht->have_last = false;
    bezier_evaluate(first, 1000, BEZ_SPACE_IMAGE, hit_step, ht);
    return !ht->hit;
  };
  bezier_walk_segments(bezier_sel, segment, &h);
  return h.hit;
}

gboolean bezier_check_points(BezierSelect* bezier_sel, int x, int y, double halfwidth, int mode,
                             gboolean shift) {
  BezierPoint* first = bezier_sel->points;
  BezierPoint* prev_last = nullptr;
  int budget = bezier_sel->num_points;
  while (first && budget > 0) {
    const int count = bezier_count_points(first);
    const gboolean ring = curve_is_ring(first);
    BezierPoint* last = curve_last(first);
    for (BezierPoint* p = first; p && budget > 0; budget--) {
      if (near(p, x, y, halfwidth)) {
        if (mode == BEZ_MODE_DELETE_POINT) {
          if (shift) {
            delete_whole_curve(bezier_sel, first, prev_last);
            return TRUE;
          }
          if (count < 8) return FALSE;
          const gboolean in_last_three =
              !ring && (p == last || p == last->prev || p == last->prev->prev);
          if (p->prev && p->prev->prev && !in_last_three)
            delete_anchor_group(bezier_sel, p, first, prev_last);
          return TRUE;
        }
        if (p->type == BEZ_ANCHOR) {
          bezier_sel->cur_anchor = p;
          bezier_sel->cur_control = p->next;
        } else {
          bezier_sel->cur_control = p;
          bezier_sel->cur_anchor =
              p->next && p->next->type == BEZ_ANCHOR ? p->next : p->prev;
        }
        return TRUE;
      }
      if (p == last) break;
      p = p->next;
    }
    prev_last = last;
    first = last->next_curve;
  }
  return FALSE;
}

gboolean bezier_insert_on_curve(BezierSelect* bezier_sel, int x, int y, double halfwidth) {
  struct Insert {
    BezierSelect* bs;
    int x, y;
    double halfwidth;
    gboolean done;
  } in = {bezier_sel, x, y, halfwidth, FALSE};
  bezier_walk_segments(
      bezier_sel,
      [](BezierPoint* first, gboolean, gpointer d) -> gboolean {
        auto* i = static_cast<Insert*>(d);
        i->done = edit_point_on_curve(i->bs, first, i->x, i->y, i->halfwidth);
        return !i->done;
      },
      &in);
  return in.done;
}

void bezier_drag_step(BezierSelect* bezier_sel, int x, int y, int ox, int oy, guint state) {
  BezierPoint* anchor = bezier_sel->cur_anchor;
  BezierPoint* control = bezier_sel->cur_control;
  if (!anchor || !control) return;
  const gboolean alt = (state & GDK_MOD1_MASK) != 0;
  const gboolean ctrl = (state & GDK_CONTROL_MASK) != 0;
  const gboolean shift = (state & GDK_SHIFT_MASK) != 0;
  const int dx = x - ox, dy = y - oy;
  auto move = [dx, dy](BezierPoint* p) {
    if (!p) return;
    p->x += dx;
    p->y += dy;
  };
  if (!alt && !ctrl) {
    control->x += int(x - control->x);
    control->y += int(y - control->y);
    if (shift) return;
    BezierPoint* own = control->prev && control->prev->type == BEZ_ANCHOR ? control->prev
                                                                          : control->next;
    if (!own || own->type != BEZ_ANCHOR)
      kesp_fatal_error("Encountered orphaned bezier control point");
    BezierPoint* opposite = own->next == control ? own->prev : own->next;
    if (opposite && opposite != control) {
      opposite->x = own->x - int(control->x - own->x);
      opposite->y = own->y - int(control->y - own->y);
    }
  } else if (!alt) {
    move(anchor);
    move(anchor->prev);
    move(anchor->next);
  } else if (!shift) {
    BezierPoint* p = bezier_sel->points;
    for (int i = 0; p && i < bezier_sel->num_points; i++, p = walk_next(p)) move(p);
  } else {
    BezierPoint* p = anchor;
    int budget = bezier_sel->num_points;
    do {
      move(p);
      p = p->next;
    } while (p && p != anchor && --budget > 0);
    if (!p)
      for (p = anchor->prev; p && budget-- > 0; p = p->prev) move(p);
  }
}

// --- The tool ---

Tool* tools_new_bezier_select() {
  selection_tool_options(&bezier_options, BEZIER_SELECT, bezier_select_options_reset);
  auto* bs = g_new0(BezierSelect, 1);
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
  cur_display = nullptr;
  tools_ports().paths.new_bezier_select_tool();
  return tool;
}

void tools_free_bezier_select(Tool* tool) {
  BezierSelect* bs = record_of(tool);
  if (!bs) return;
  if (tool->state == ACTIVE) draw_core_stop(bs->core, tool);
  draw_core_free(bs->core);
  bs->core = nullptr;
  bezier_select_reset(bs);
  g_free(bs);
  tool->private_ = nullptr;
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

BezierSelect* bezier_select_tool_curve() { return cur_sel; }

const SelectionOptions* bezier_select_options() { return bezier_options; }

void bezier_select_draw(QDisplay* display, BezierSelect* bezier_sel) {
  if (!bezier_sel->draw || !bezier_sel->core || !bezier_sel->core->win || !display) return;
  const int flags = bezier_sel->draw;
  bezier_sel->draw = BEZ_DRAW_CURVE | BEZ_DRAW_HANDLES;
  BezierPoint* p = bezier_sel->points;
  for (int i = 0; p && i < bezier_sel->num_points; i++, p = walk_next(p))
    qdisplay_transform_coords(display, int(p->x), int(p->y), &p->sx, &p->sy, FALSE);
  ScreenDraw s = {bezier_sel->core->win, bezier_sel->core->gc, 0, 0};
  gdk_drawable_get_size(s.win, &s.width, &s.height);
  if (flags & BEZ_DRAW_CURVE) {
    std::pair<BezierSelect*, ScreenDraw*> ctx = {bezier_sel, &s};
    bezier_walk_segments(bezier_sel, draw_screen_segment, &ctx);
    draw_handles(bezier_sel, &s, true);
  } else if (flags & BEZ_DRAW_CURRENT) {
    BezierPoint* a = bezier_sel->cur_anchor;
    if (a) {
      BezierPoint* before = back(a, 3);
      if (before && has_successors(before, 3))
        bezier_draw_segment(bezier_sel, before, 10, BEZ_SPACE_SCREEN, draw_points, &s);
      if (has_successors(a, 3) && before != a)
        bezier_draw_segment(bezier_sel, a, 10, BEZ_SPACE_SCREEN, draw_points, &s);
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
    if (!p) return FALSE;
    if (!std::isfinite(p->x) || !std::isfinite(p->y) || std::fabs(p->x) > 16777216.0 ||
        std::fabs(p->y) > 16777216.0)
      return FALSE;
    if (p->type != (index % 3 == 0 ? BEZ_ANCHOR : BEZ_CONTROL)) return FALSE;
    const bool last_of_all = i == source->num_points - 1;
    if (p->next_curve || last_of_all) {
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
  if (!well_formed(source)) {
    g_message("%s", _("Corrupt curve"));
    return FALSE;
  }
  if (bezier_tool_is_active() && active_tool->private_) {
    draw_core_stop(record_of(active_tool)->core, active_tool);
    bezier_select_reset(record_of(active_tool));
  }
  Tool* tool = select_bezier_tool();
  if (!tool) return FALSE;
  BezierSelect* bs = record_of(tool);
  tool->paused_count = 0;
  tool->display = display;
  tool->drawable = kesp_image_active_drawable(display->image);
  draw_core_stop(bs->core, tool);
  bezier_select_reset(bs);
  cur_tool = tool;
  cur_sel = bs;
  cur_display = display;
  BezierPoint* p = source->points;
  bool new_curve = false;
  for (int i = 0; p && i < source->num_points; i++) {
    if (new_curve) {
      bezier_close_last_curve(bs);
      bs->cur_anchor = bs->cur_control = nullptr;
    }
    bezier_add_point(bs, new_curve ? BEZ_NEW_CURVE : p->type, p->x, p->y);
    new_curve = p->next_curve != nullptr;
    p = walk_next(p);
  }
  if (source->closed && bs->points) {
    bezier_close_last_curve(bs);
    bs->cur_anchor = bs->points;
    bs->cur_control = bs->points->next;
    bs->closed = TRUE;
    bezier_convert(bs, display->image, 1000, FALSE);
  }
  if (!bs->points) {
    bs->state = BEZ_STATE_EMPTY;
    bs->draw = 0;
    tool->state = INACTIVE;
    return TRUE;
  }
  bs->state = source->state;
  bs->draw = BEZ_DRAW_CURVE | BEZ_DRAW_HANDLES;
  tool->state = ACTIVE;
  if (display->canvas && display->canvas->window)
    draw_core_start(bs->core, display->canvas->window, tool);
  return TRUE;
}

gboolean bezier_select_from_points(QDisplay* display, BezierPoint* ring, int count,
                                   gboolean closed) {
  Tool* tool = select_bezier_tool();
  if (!tool || !display) {
    // Nobody takes the points: they are freed here.
    BezierSelect lost = {};
    lost.points = ring;
    lost.num_points = count;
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
  bs->last_point = ring ? ring->prev : nullptr;
  bs->num_points = count;
  bs->closed = closed;
  bs->state = BEZ_STATE_EDITING;
  bs->draw = BEZ_DRAW_CURVE | BEZ_DRAW_HANDLES;
  if (closed && ring) bezier_convert(bs, display->image, 1000, FALSE);
  if (display->canvas && display->canvas->window)
    draw_core_start(bs->core, display->canvas->window, tool);
  return TRUE;
}
