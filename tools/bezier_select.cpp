#include "tools/bezier_select.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/intl.h"
#include "display/qdisplay.h"
#include "model/channel_ops.h"
#include "model/kesp_object.h"
#include "tools/select/scan_convert.h"

namespace {
int bezier_mode = BEZ_MODE_NEW_POINT;
// STAND-IN: the tool's record, as the real tool will keep it.
BezierSelect tool_curve = {};
bool tool_curve_made = false;

// The first point of the curve that ends at `last`: walk back until none
// or until the walk comes round.
BezierPoint* curve_first(BezierPoint* last) {
  BezierPoint* p = last;
  while (p->prev && p->prev != last) p = p->prev;
  return p;
}

void cubic(const BezierPoint* const q[4], double t, double* x, double* y) {
  double u = 1 - t;
  double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  *x = a * q[0]->x + b * q[1]->x + c * q[2]->x + d * q[3]->x;
  *y = a * q[0]->y + b * q[1]->y + c * q[2]->y + d * q[3]->y;
}
}  // namespace

void bezier_select_reset(BezierSelect* bezier_sel) {
  BezierPoint* p = bezier_sel->points;
  for (int i = 0; p && i < bezier_sel->num_points; i++) {
    BezierPoint* next = p->next_curve ? p->next_curve : p->next;
    g_free(p);
    p = next;
  }
  if (bezier_sel->mask) kesp_object_release(GTK_OBJECT(bezier_sel->mask));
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
  BezierPoint* first = curve_first(last);
  last->next = first;
  first->prev = last;
}

void bezier_select_set_mode(int mode) { bezier_mode = mode; }
int bezier_select_get_mode() { return bezier_mode; }

gboolean bezier_select_load(QDisplay*, BezierSelect* source) {
  if (!tool_curve_made) bezier_select_reset(&tool_curve);
  tool_curve_made = true;
  bezier_select_reset(&tool_curve);
  BezierPoint* p = source->points;
  bool new_curve = false;
  for (int i = 0; p && i < source->num_points; i++) {
    if (new_curve) {
      bezier_close_last_curve(&tool_curve);
      tool_curve.cur_anchor = tool_curve.cur_control = nullptr;
    }
    bezier_add_point(&tool_curve, new_curve ? BEZ_NEW_CURVE : p->type, p->x, p->y);
    new_curve = p->next_curve != nullptr;
    p = p->next_curve ? p->next_curve : p->next;
  }
  if (source->closed && tool_curve.points) {
    bezier_close_last_curve(&tool_curve);
    tool_curve.cur_anchor = tool_curve.points;
    tool_curve.cur_control = tool_curve.points->next;
    tool_curve.closed = TRUE;
  }
  if (tool_curve.points) {
    tool_curve.state = source->state;
    tool_curve.draw = BEZ_DRAW_CURVE | BEZ_DRAW_HANDLES;
  } else {
    tool_curve.draw = 0;
  }
  return TRUE;
}

BezierSelect* bezier_select_tool_curve() { return tool_curve_made ? &tool_curve : nullptr; }

void bezier_draw_curve(BezierSelect* bezier_sel, double scale,
                       void (*point)(double x, double y, gpointer data),
                       void (*end_curve)(gboolean solid, gpointer data), gpointer data) {
  BezierPoint* first = bezier_sel->points;
  int left = bezier_sel->num_points;
  std::vector<const BezierPoint*> curve;
  while (first && left > 0) {
    // One curve: from its first point along `next` until it comes round
    // (a ring) or a point leads on to the next curve.
    curve.clear();
    BezierPoint* next_first = nullptr;
    bool ring = false;
    for (BezierPoint* p = first; p && left > 0; p = p->next, left--) {
      curve.push_back(p);
      if (p->next_curve) { next_first = p->next_curve; left--; break; }
      if (p->next == first) { ring = true; left--; break; }
    }
    if (ring) curve.push_back(first);
    bool drew = false;
    for (size_t i = 0; i + 3 < curve.size(); i += 3) {
      const BezierPoint* q[4] = {curve[i], curve[i + 1], curve[i + 2], curve[i + 3]};
      // The control polygon is no shorter than the curve.
      double len = 0;
      for (int k = 0; k < 3; k++) len += std::hypot(q[k + 1]->x - q[k]->x, q[k + 1]->y - q[k]->y);
      const int steps = int(std::clamp(std::ceil(len * scale), 1.0, 1000.0));
      for (int s = drew ? 1 : 0; s <= steps; s++) {
        double x, y;
        cubic(q, double(s) / steps, &x, &y);
        point(x, y, data);
      }
      drew = true;
    }
    if (end_curve) end_curve(next_first != nullptr || bezier_sel->closed, data);
    first = next_first;
  }
}

void bezier_to_selection(BezierSelect* bezier_sel, QDisplay* display) {
  if (!bezier_sel->closed) {
    g_message("%s", _("Curve not closed"));
    return;
  }
  bezier_select_load(display, bezier_sel);
  if (!display || !display->image) return;
  std::vector<double> pts;
  bezier_draw_curve(
      bezier_sel, 1.0,
      [](double x, double y, gpointer d) {
        static_cast<std::vector<double>*>(d)->push_back(x);
        static_cast<std::vector<double>*>(d)->push_back(y);
      },
      nullptr, &pts);
  free_select(display->image, int(pts.size() / 2), pts.data(), REPLACE, TRUE, FALSE, 0);
}

void bezier_stroke(BezierSelect*, QDisplay*, int, int) {}

gboolean bezier_point_at_distance(BezierSelect*, int, double, int*, int*, double*) { return FALSE; }
