/*
 * Builds and edits Bezier curves as linked points, and evaluates them with no display involved.
 * Segment work goes through bezier_walk_segments, which hands out the first point of a segment;
 * the callback then has bezier_evaluate step along it and report positions to drawing, preview or
 * hit testing. Editing relinks points directly, so num_points, last_point and the next_curve links
 * have to be kept in step with the chain, because later walks are bounded by the count and find
 * further curves through those links. An insertion or deletion ends the walk that found its place,
 * since the links behind it have changed.
 */
#include "tools/bezier/bezier_curve.h"

#include <algorithm>
#include <cmath>

#include "base/errors.h"
#include "base/intl.h"
#include "model/channel.h"

namespace {

constexpr int kBufferPoints = 256;

BezierPoint* walk_next(BezierPoint* p) { return bezier_walk_next(p); }

gboolean near(const BezierPoint* p, int x, int y, double halfwidth) {
  return bezier_point_near(p, x, y, halfwidth);
}

// The curve's last point: the end of its `next` run, or the point before
// its first in a ring.
BezierPoint* curve_last(BezierPoint* first) {
  // A ring is recognised by coming back to first itself, so the walk needs the point it started
  // from and not some other point of the ring.
  BezierPoint* p = first;
  while (p->next && p->next != first) p = p->next;
  return p;
}

gboolean curve_is_ring(BezierPoint* first) { return curve_last(first)->next == first; }

// Steps n points back along prev. The result is null when an open curve begins sooner; in a ring
// the steps wrap round, which the deletion of a first anchor relies on.
BezierPoint* back(BezierPoint* p, int n) {
  for (int i = 0; p && i < n; i++) p = p->prev;
  return p;
}

// Frees the points of one curve and takes their number off num_points. last_point is cleared when
// it was among them, which tells delete_whole_curve to look for a new one.
void free_curve(BezierSelect* bs, BezierPoint* first) {
  BezierPoint* p = first;
  int n = 0;
  while (p) {
    // The link is read before the point is freed, and a ring's way back to first is turned into
    // the end of the loop.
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
  // Whether the curve is open and what follows it are both read from its links, so this has to
  // happen before free_curve.
  const gboolean open = !curve_is_ring(first);
  BezierPoint* following = curve_last(first)->next_curve;
  if (prev_last)
    prev_last->next_curve = following;
  else
    bs->points = following;
  free_curve(bs, first);
  // With no curve left the whole record is emptied, which also drops the mask of the deleted
  // inside.
  if (bs->num_points <= 0 || !bs->points) {
    bezier_select_reset(bs);
    return;
  }
  // An open curve is the last one of the record. Once it is gone the remaining curves are rings,
  // so the record counts as closed and goes back to editing.
  if (open) {
    bs->closed = TRUE;
    bs->state = BEZ_STATE_EDITING;
  }
  bs->cur_anchor = bs->cur_control = nullptr;
  // The deleted curve held the last point. Walking num_points - 1 steps from the start finds the
  // new one, because the count has already been reduced.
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
  // Between two anchors lie an outgoing and an incoming control. A control followed by another
  // control is the outgoing one and belongs to the anchor before it; one followed by an anchor
  // belongs to that anchor.
  BezierPoint* anchor = point;
  if (point->type != BEZ_ANCHOR)
    anchor = point->next && point->next->type == BEZ_CONTROL ? point->prev : point->next;
  BezierPoint* cp = anchor->prev;
  BezierPoint* cn = anchor->next;
  BezierPoint* before = cp->prev;
  BezierPoint* after = cn->next;
  // The neighbours are joined across the group, while cp, anchor and cn keep their own links until
  // they are freed; the back() calls below still walk through them.
  before->next = after;
  if (after) after->prev = before;
  // In a ring the last point is the incoming control of the first anchor, so deleting that anchor
  // would lose the way to the next curve. With points 0 to 8 and anchor 0 deleted, cp is 8 and the
  // link moves to point 5, which is the new last point.
  BezierPoint* carried = cp->next_curve ? cp->next_curve : cn->next_curve;
  if (carried) {
    BezierPoint* to = back(cp, 3);
    if (to) to->next_curve = carried;
  }
  // The anchor before the deleted one becomes the first. In the ring of points 0 to 8 that is
  // point 6, giving the order 6, 7, 2, 3, 4, 5.
  if (anchor == first) {
    BezierPoint* new_first = back(anchor, 3);
    if (prev_last)
      prev_last->next_curve = new_first;
    else
      bs->points = new_first;
  }
  // The record's last point moves by the same three steps as the next_curve link, so both name the
  // same new end of the ring.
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
  // A control lying on its anchor can flatten the polygon to a line that contains no point.
  // Answering TRUE sends such a segment on to the full evaluation.
  if ((q[0]->x == q[1]->x && q[0]->y == q[1]->y) || (q[2]->x == q[3]->x && q[2]->y == q[3]->y))
    return TRUE;
  gboolean inside = FALSE;
  // j trails i by one and starts at 3, so the edge from the last point back to the first is
  // included.
  for (int i = 0, j = 3; i < 4; j = i++) {
    const double yi = q[i]->y, yj = q[j]->y, xi = q[i]->x, xj = q[j]->x;
    // The half-open ranges count a shared corner once and leave out horizontal edges, so yj - yi
    // is not zero in the division.
    if (((yi <= y && y < yj) || (yj <= y && y < yi)) &&
        x < (xj - xi) * (y - yi) / (yj - yi) + xi)
      inside = !inside;
  }
  return inside;
}

// State of one search for a position along a segment, filled in by hit_step. bezier_on_curve reads
// hit, edit_point_on_curve reads t.
struct HitTest {
  int x, y;
  double halfwidth;
  int last_x, last_y;
  bool have_last;
  double t;  // of the last point within reach
  bool hit;
  // Set once a step falls exactly on the pixel looked for; later steps are then ignored and t
  // stays at that step.
  bool stop;
};

void hit_step(int step, double fx, double fy, gpointer data) {
  auto* h = static_cast<HitTest*>(data);
  if (h->stop) return;
  // Rounds as buffer_step does, so the pixels tested are those a drawing in image space would
  // give. Step 0 is cut and later steps are rounded: 10.6 gives 10 at step 0 and 11 afterwards.
  const int px = step == 0 ? int(fx) : int(fx + 0.5), py = step == 0 ? int(fy) : int(fy + 0.5);
  // Steps that stay on the same pixel are skipped, so t names the step at which the curve came to
  // that pixel.
  if (h->have_last && px == h->last_x && py == h->last_y) return;
  h->have_last = true;
  h->last_x = px;
  h->last_y = py;
  if (std::abs(px - h->x) <= h->halfwidth && std::abs(py - h->y) <= h->halfwidth) {
    h->hit = true;
    // Depends on both callers evaluating with 1000 subdivisions: step 250 is t = 0.25. Without an
    // exact hit each later pixel within reach overwrites t, so the last one counts.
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
  // t stays 0 when nothing was within reach, and also when only step 0 was. In the second case the
  // press is on the starting anchor, where a split would give a segment of no length.
  if (!(t > 0)) return FALSE;
  BezierPoint* q[4];
  bezier_segment_points(anchor, q);
  // De Casteljau's construction: each level interpolates at t between neighbours of the level
  // before. With x at 0, 10, 20, 30 and t = 0.5 the first level is 5, 15, 25, the second 10, 20,
  // and the new anchor lies at 15.
  auto lerp = [t](double a, double b) { return a + t * (b - a); };
  const double m1x = std::trunc(lerp(q[0]->x, q[1]->x)), m1y = std::trunc(lerp(q[0]->y, q[1]->y));
  const double m2x = lerp(q[1]->x, q[2]->x), m2y = lerp(q[1]->y, q[2]->y);
  const double m3x = lerp(q[2]->x, q[3]->x), m3y = lerp(q[2]->y, q[3]->y);
  const double m12x = m1x + t * (m2x - m1x), m12y = m1y + t * (m2y - m1y);
  const double m23x = m2x + t * (m3x - m2x), m23y = m2y + t * (m3y - m2y);
  const double ax = m12x + t * (m23x - m12x), ay = m12y + t * (m23y - m12y);
  // The old controls are overwritten after the intermediate points have been worked out from them.
  // They become the outer controls of the two halves.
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
  // The three points go in between q[1] and q[2]. The curve's first and last points stay what they
  // were, so last_point needs no change.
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
  // The new anchor becomes current with its incoming control, so a drag following the insertion
  // shapes it at once.
  bs->cur_anchor = a;
  bs->cur_control = c1;
  return TRUE;
}

}  // namespace

// next_curve has to be looked at first, since the next of a ring's last point leads back to its
// own start. After the last ring the walk starts over, which is why callers count num_points
// steps.
BezierPoint* bezier_walk_next(BezierPoint* p) { return p->next_curve ? p->next_curve : p->next; }

gboolean bezier_point_near(const BezierPoint* p, int x, int y, double halfwidth) {
  // The bounds are cut to whole pixels: a point at 10.5 with a halfwidth of 2 is hit from 8 to 12.
  return int(p->x - halfwidth) <= x && x <= int(p->x + halfwidth) && int(p->y - halfwidth) <= y &&
         y <= int(p->y + halfwidth);
}

// --- The record ---

void bezier_select_reset(BezierSelect* bezier_sel) {
  BezierPoint* p = bezier_sel->points;
  BezierPoint* curve_first = p;
  // The links alone do not end this walk, since a ring has no null. The successor is worked out
  // before the point is freed.
  for (int i = 0; p && i < bezier_sel->num_points; i++) {
    BezierPoint* next;
    if (p->next_curve) {
      if (p->next && p->next != curve_first) g_warning("%s", _("Curve points out of sync"));
      next = p->next_curve;
      // Remembering where the present curve began lets the last ring be recognised as ended when
      // its next comes back there.
      curve_first = next;
    } else {
      next = p->next;
      if (next == curve_first) next = nullptr;
    }
    g_free(p);
    p = next;
  }
  if (bezier_sel->mask) channel_delete(bezier_sel->mask);
  // Clearing the record wipes every field, so core is carried across for the drawing to go on
  // with.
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
  // The new anchor gets no prev and the old last point keeps its next. A backward walk from a
  // later point therefore stops at the start of its own curve. cur_anchor is not changed here; a
  // caller wanting the new anchor current sets it.
  if (type == BEZ_NEW_CURVE && bezier_sel->last_point) {
    p->type = BEZ_ANCHOR;
    bezier_sel->last_point->next_curve = p;
    bezier_sel->last_point = p;
  } else {
    // A new curve in an empty record is simply its first anchor. type still says BEZ_NEW_CURVE
    // below, so this does not make it current either.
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

// Finds the start by following prev, then joins both ends. On a curve that is already a ring the
// walk stops at the point after last, and the same links are written again. The closed flag is
// left to the caller.
void bezier_close_last_curve(BezierSelect* bezier_sel) {
  BezierPoint* last = bezier_sel->last_point;
  if (!last) return;
  BezierPoint* first = last;
  while (first->prev && first->prev != last) first = first->prev;
  last->next = first;
  first->prev = last;
}

// Counts until the link back to first, leaving a ring's last point out. Null gives 0 and a lone
// point 1. Two anchors count 5 both open (5 points) and closed (6 points), three count 8 both
// ways, so one limit serves both kinds.
int bezier_count_points(BezierPoint* first) {
  int n = 0;
  for (BezierPoint* p = first; p && p->next != first; p = p->next) n++;
  return n;
}

// --- Walking and evaluation ---

void bezier_segment_points(BezierPoint* first, BezierPoint* q[4]) {
  BezierPoint* p = first;
  for (int i = 0; i < 4; i++) {
    // Checked before each of the four points but not after the fourth, which may be the end of an
    // open curve. In a ring's closing segment the fourth point is the ring's first.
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
    // A curve just begun, with one anchor and one control, counts 2 and has no segment; the walk
    // ends there.
    if (bezier_count_points(first) < 4) return;
    BezierPoint* following = nullptr;
    gboolean start = TRUE;
    for (BezierPoint* p = first; budget > 0;) {
      BezierPoint* q = p;
      int i = 0;
      // Three links lead from one anchor to the next. On the way the next_curve link is picked up:
      // a ring carries it on the control before its first anchor, inside the closing segment.
      for (; i < 3 && q->next; i++) {
        if (q->next_curve) following = q->next_curve;
        q = q->next;
      }
      if (q->next_curve) following = q->next_curve;
      // An open curve ends in a control after its last anchor, which is no segment.
      if (i < 3) break;
      // Nothing of the record is touched after a FALSE, because the callback may have changed the
      // links or freed points.
      if (!segment(p, start, data)) return;
      start = FALSE;
      // A segment uses up three points, since its end anchor is the start of the next one. A ring
      // of 9 points gives 3 segments and brings the budget to 0.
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
      // Three units to the pixel in both directions, so that a pixel covers 3 by 3 samples.
      case BEZ_SPACE_AA: gx[i] = q[i]->x * 3.0; gy[i] = q[i]->y * 3.0; break;
      // Reads the stored screen positions, which the caller must have brought up to date for the
      // present view.
      case BEZ_SPACE_SCREEN: gx[i] = q[i]->sx; gy[i] = q[i]->sy; break;
      default: kesp_fatal_error("unknown coordinate space: %d", space);
    }
  }
  // Turns the four points into the coefficients of t³, t², t and 1, in that order. For x at 0, 10,
  // 20, 30 they are 0, 0, 30, 0, that is x = 30t.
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
  // Gives the start value and its first, second and third differences for a step of d. With x =
  // 30t and 10 subdivisions they are 0, 3, 0, 0, and the steps run 0, 3, 6 up to 30.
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
    // Each value takes the old difference before that difference is itself advanced; another order
    // would give a different curve. Rounding errors add up over the steps, so the last one meets
    // the end anchor only closely.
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
// Collects the points of one segment between steps, so that the callback gets them in batches and
// not one by one.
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
  // Step 0 is kept whatever its position, since last_x and last_y hold no real point yet.
  if (step > 0 && px == b->last_x && py == b->last_y) return;
  b->last_x = px;
  b->last_y = py;
  b->pts[b->n++] = {px, py};
  // Emptied as soon as it is full, which keeps n below the array's size at the next store. The
  // callback may rewrite the points it is given, as they are not read again.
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
  // Hands over what the last full batch left: 1001 distinct points make three batches of 256 and a
  // rest of 233.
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
    // Another curve is starting, so the one before it has ended and is reported as solid. The last
    // curve has no successor to do this and is ended after the walk.
    if (curve_start && v->any && v->end_curve) v->end_curve(TRUE, v->data);
    v->any = true;
    BezierPoint* q[4];
    bezier_segment_points(first, q);
    double len = 0;
    for (int k = 0; k < 3; k++) len += std::hypot(q[k + 1]->x - q[k]->x, q[k + 1]->y - q[k]->y);
    // A control polygon of 30 pixels at scale 0.5 gives 15 steps. The lower limit keeps a segment
    // of no length from dividing by zero steps, the upper one bounds the work at large scales.
    const int steps = int(std::clamp(std::ceil(len * v->scale), 1.0, 1000.0));
    struct Step {
      Preview* v;
      // Step 0 of a later segment is the end of the segment before it and would be reported twice.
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
  // The first match in walk order decides, so where an anchor and its controls coincide the
  // earlier point gives the type.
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
    // A Bezier segment lies within the hull of its four points, so this quick test spares most of
    // the 1000 steps for segments far away.
    if (!in_segment_polygon(q, ht->x, ht->y)) return TRUE;
    // The last pixel belongs to the segment before, and must not make the first one of this
    // segment look like a repeat.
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
  // Deleting a curve or its first anchor has to redirect the link that leads there, which sits on
  // the last point of the curve before.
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
          // Refused under 8 counted points, but the point was hit: the
          // press must not go on to select or to start a curve there.
          if (count < 8) return TRUE;
          // The last anchor of an open curve and its two controls stay. The test below likewise
          // spares the first anchor and its outgoing control, which have no incoming control to
          // complete a group.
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
          // An incoming control is followed by its anchor. An outgoing one is followed by a
          // control, or by nothing at the end of an open curve, and belongs to the point before
          // it.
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
        // The first segment that passes within reach is split. Returning FALSE then ends the walk,
        // whose position in the chain is no longer valid.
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
    // Moves by whole pixels and keeps the fraction: a control at 10.4 dragged to 15 moves by 4 and
    // ends at 14.4.
    control->x += int(x - control->x);
    control->y += int(y - control->y);
    if (shift) return;
    // A control has its anchor on one side and another control, or nothing, on the other.
    BezierPoint* own = control->prev && control->prev->type == BEZ_ANCHOR ? control->prev
                                                                          : control->next;
    if (!own || own->type != BEZ_ANCHOR)
      kesp_fatal_error("Encountered orphaned bezier control point");
    BezierPoint* opposite = own->next == control ? own->prev : own->next;
    if (opposite && opposite != control) {
      // The opposite control is placed at the same whole-pixel distance beyond the anchor. With
      // the anchor at 20 and the control at 26.7 it goes to 14. The first anchor of an open curve
      // has no opposite and is left alone.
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
    // In a ring the walk comes back to anchor, so no point moves twice. In an open curve it runs
    // off the end, and the points before anchor are then moved in a second walk.
    do {
      move(p);
      p = p->next;
    } while (p && p != anchor && --budget > 0);
    if (!p)
      for (p = anchor->prev; p && budget-- > 0; p = p->prev) move(p);
  }
}

