// A Bezier record's inside as a mask, its stroke with the paintbrush and
// the point at a distance along it.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "base/errors.h"
#include "base/intl.h"
#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/image_mask.h"
#include "model/kesp_image.h"
#include "pdb/procedural_db.h"
#include "tools/bezier/bezier_curve.h"
#include "tools/select/scan_convert.h"

namespace {

using Crossings = std::vector<std::vector<int>>;

// Carried from batch to batch, so an edge also joins the last point of one batch to the first of
// the next. While have_last is false the next point only becomes the starting end, which keeps
// separate curves from being linked by a stray edge.
struct Polyline {
  Crossings* rows;
  bool have_last;
  int last_x, last_y;
};

void polyline_batch(BezierSelect*, GdkPoint* points, int n, gpointer data) {
  auto* pl = static_cast<Polyline*>(data);
  for (int i = 0; i < n; i++) {
    if (pl->have_last)
      scan_convert_add_edge(*pl->rows, pl->last_x, pl->last_y, points[i].x, points[i].y);
    pl->have_last = true;
    pl->last_x = points[i].x;
    pl->last_y = points[i].y;
  }
}

struct ConvertWalk {
  BezierSelect* bs;
  int subdivisions;
  int space;
  Polyline pl;
};

// --- The stroke ---

// One curve's stroke: (x, y) pairs, grown by 32 pairs at a time. A list
// that could not grow keeps no points.
struct BezierStroke {
  double* points;
  int num_points;
  // Counted in pairs, so points has room for 2 * capacity doubles.
  int capacity;
  BezierStroke* next;
};

constexpr int kStrokeStep = 32;

// A failed point allocation leaves capacity at 0, so the first stroke_add takes its failure path
// instead of writing through null.
BezierStroke* stroke_new() {
  auto* s = g_new0(BezierStroke, 1);
  s->points = g_try_new(double, 2 * kStrokeStep);
  s->capacity = s->points ? kStrokeStep : 0;
  return s;
}

// Skips a point equal to the last one stored, such as the joint that two neighbouring segments
// both deliver. The 33rd distinct point grows the list from 32 to 64 pairs, that is 128 doubles.
void stroke_add(BezierStroke* s, int x, int y) {
  if (s->num_points > 0 && s->points[2 * s->num_points - 2] == x &&
      s->points[2 * s->num_points - 1] == y)
    return;
  if (s->num_points >= s->capacity) {
    auto* grown = s->points ? g_try_renew(double, s->points, 2 * size_t(s->capacity + kStrokeStep))
                            : nullptr;
    if (!grown) {
      // A failed g_try_renew leaves the old block allocated, so it is freed here. With null points
      // and zero counts every later add ends here too, and bezier_stroke_drawable passes over the
      // list as empty.
      g_free(s->points);
      s->points = nullptr;
      s->num_points = s->capacity = 0;
      return;
    }
    s->points = grown;
    s->capacity += kStrokeStep;
  }
  s->points[2 * s->num_points] = x;
  s->points[2 * s->num_points + 1] = y;
  s->num_points++;
}

// (a, b) and (c, d) point the same way within ratio.
bool same_direction(int a, int b, int c, int d, double ratio) {
  if (a == c && b == d) return true;
  // Zero components are settled before the slopes are compared, so none of the divisions below has
  // a zero divisor.
  if (a == 0 || c == 0) return a == 0 && c == 0 && ((b >= 0) == (d >= 0));
  if (b == 0 || d == 0) return b == 0 && d == 0 && ((a > 0 && c > 0) || (a < 0 && c < 0));
  if (!((a > 0 && c > 0) || (a < 0 && c < 0))) return false;
  // Dividing by the larger component of the first vector keeps its slope within -1 to 1. With
  // ratio 0.02, (100, 10) and (50, 8) give 0.1 and 0.16, which is too far apart.
  if (std::abs(a) > std::abs(b)) return std::fabs(double(b) / a - double(d) / c) <= ratio;
  return std::fabs(double(a) / b - double(c) / d) <= ratio;
}

// Appends the points after start up to and including end; p[start] must already be in the list.
// Runs of up to 32 steps are kept whole, and longer ones are either replaced by their end point or
// halved.
void simplify(BezierStroke* s, const GdkPoint* p, int start, int end, double ratio) {
  if (end - start < 2) {
    stroke_add(s, p[end].x, p[end].y);
    return;
  }
  if (end - start <= 32) {
    for (int i = start + 1; i <= end; i++) stroke_add(s, p[i].x, p[i].y);
    return;
  }
  const int mid = (start + end) / 2;
  const int vx = p[end].x - p[start].x, vy = p[end].y - p[start].y;
  // Both halves must follow the chord from start to end before the points between are dropped.
  if (same_direction(vx, vy, p[mid].x - p[start].x, p[mid].y - p[start].y, ratio) &&
      same_direction(vx, vy, p[end].x - p[mid].x, p[end].y - p[mid].y, ratio)) {
    stroke_add(s, p[end].x, p[end].y);
    return;
  }
  // First half before second, since the stroke is painted in list order. A bent run 0..100 splits
  // at 50, and each half splits again into runs of 25, which are copied point by point.
  simplify(s, p, start, mid, ratio);
  simplify(s, p, mid, end, ratio);
}

// data points to the caller's current-list pointer, not to a list, so batches follow when
// bezier_stroke_drawable moves on to a new one.
void stroke_batch(BezierSelect*, GdkPoint* p, int n, gpointer data) {
  auto* s = *static_cast<BezierStroke**>(data);
  if (n < 1) return;
  // A batch of one point (a segment's last) is still its end.
  if (n == 1) {
    stroke_add(s, p[0].x, p[0].y);
    return;
  }
  int min_x = p[0].x, max_x = p[0].x, min_y = p[0].y, max_y = p[0].y;
  for (int i = 1; i < n; i++) {
    min_x = std::min(min_x, p[i].x);
    max_x = std::max(max_x, p[i].x);
    min_y = std::min(min_y, p[i].y);
    max_y = std::max(max_y, p[i].y);
  }
  // Two pixels over the larger extent: a batch 200 pixels wide tolerates a slope difference of
  // 0.01. The inner max avoids dividing by zero when all points coincide.
  const double ratio = 2.0 / std::max(1, std::max(max_x - min_x, max_y - min_y));
  stroke_add(s, p[0].x, p[0].y);
  simplify(s, p, 0, n - 1, ratio);
}

// --- The distance ---

struct DistanceSearch {
  bool first;
  double walked;
  double sought;
  int* x;
  int* y;
  double* gradient;
  double last_x, last_y;
  bool found;
};

void distance_step(int, double x, double y, gpointer data) {
  auto* d = static_cast<DistanceSearch*>(data);
  // bezier_evaluate may go on delivering points of the segment after the hit; they must not
  // overwrite the result.
  if (d->found) return;
  if (d->first) {
    d->first = false;
  } else {
    d->walked += std::hypot(x - d->last_x, y - d->last_y);
    // The answer is the rounded middle of the step that reaches the distance. A step from (10, 20)
    // to (12, 21) gives (11, 21) and gradient 0.5; a vertical step gives DBL_MAX.
    if (d->walked >= d->sought) {
      *d->x = int((d->last_x + x) / 2 + 0.5);
      *d->y = int((d->last_y + y) / 2 + 0.5);
      const double run = d->last_x - x;
      *d->gradient = run == 0 ? DBL_MAX : (d->last_y - y) / run;
      d->found = true;
      return;
    }
  }
  d->last_x = x;
  d->last_y = y;
}

}  // namespace

void bezier_convert(BezierSelect* bezier_sel, KespImage* image, int subdivisions,
                    gboolean antialias) {
  if (!bezier_sel->closed) kesp_fatal_error("tried to convert an open bezier curve");
  if (bezier_sel->mask) {
    channel_delete(bezier_sel->mask);
    bezier_sel->mask = nullptr;
  }
  // Antialiasing works on three rows per image row, so a mask 100 high collects crossings in 300
  // rows. The BEZ_SPACE_AA points below have to match this factor.
  const int factor = antialias ? 3 : 1;
  bezier_sel->mask = channel_new_mask(image, image->width, image->height);
  channel_ref(bezier_sel->mask);
  Crossings rows(size_t(std::max(0, image->height * factor)));
  bezier_sel->scanlines = &rows;
  ConvertWalk walk = {bezier_sel, subdivisions, antialias ? BEZ_SPACE_AA : BEZ_SPACE_IMAGE,
                      {&rows, false, 0, 0}};
  bezier_walk_segments(
      bezier_sel,
      [](BezierPoint* first, gboolean curve_start, gpointer d) -> gboolean {
        auto* w = static_cast<ConvertWalk*>(d);
        if (curve_start) w->pl.have_last = false;
        bezier_draw_segment(w->bs, first, w->subdivisions, w->space, polyline_batch, &w->pl);
        return TRUE;
      },
      &walk);
  scan_convert_fill(bezier_sel->mask, rows, image->width, image->height, antialias, FALSE);
  // rows is local, so the record must not keep its address after the return.
  bezier_sel->scanlines = nullptr;
  channel_invalidate_bounds(bezier_sel->mask);
}

// Needs the mask from bezier_convert; without one the selection is left as it was.
void bezier_combine_mask(BezierSelect* bezier_sel, KespImage* image, int op, gboolean replace,
                         gboolean feather, double feather_radius) {
  if (!bezier_sel->mask) return;
  if (replace)
    qimage_mask_clear(image);
  else
    qimage_mask_undo(image);
  KespChannel* selection = kesp_image_get_mask(image);
  if (feather)
    channel_feather(bezier_sel->mask, selection, feather_radius, feather_radius, op, 0, 0);
  else
    channel_combine_mask(selection, bezier_sel->mask, op, 0, 0);
}

// Paints each curve as a separate paintbrush call and returns how many succeeded, so a failed
// curve does not stop the others.
int bezier_stroke_drawable(BezierSelect* bezier_sel, KespDrawable* drawable) {
  BezierStroke* head = stroke_new();
  BezierStroke* current = head;
  struct StrokeWalk {
    BezierSelect* bs;
    BezierStroke** current;
  } walk = {bezier_sel, &current};
  bezier_walk_segments(
      bezier_sel,
      [](BezierPoint* first, gboolean curve_start, gpointer d) -> gboolean {
        auto* w = static_cast<StrokeWalk*>(d);
        BezierStroke* cur = *w->current;
        // A further curve gets a list of its own.
        if (curve_start && cur->num_points > 0) {
          cur->next = stroke_new();
          *w->current = cur->next;
        }
        bezier_draw_segment(w->bs, first, 1000, BEZ_SPACE_IMAGE, stroke_batch, w->current);
        return TRUE;
      },
      &walk);
  int off_x, off_y;
  kesp_drawable_offsets(drawable, &off_x, &off_y);
  int done = 0;
  for (BezierStroke* s = head; s;) {
    if (s->num_points > 0) {
      for (int i = 0; i < s->num_points; i++) {
        // From image to drawable coordinates: x 100 on a drawable offset by 30 becomes 70.
        // Changing the points in place is fine because the list is freed below.
        s->points[2 * i] -= off_x;
        s->points[2 * i + 1] -= off_y;
      }
      int nvalues = 0;
      Argument* values = procedural_db_run_proc(
          "kesp_paintbrush", &nvalues, PDB_DRAWABLE, drawable_ID(drawable), PDB_FLOAT, 0.0,
          PDB_INT32, 2 * s->num_points, PDB_FLOATARRAY, s->points, PDB_INT32, 0, PDB_FLOAT, 0.0,
          PDB_END);
      if (!values || values[0].value.pdb_int != PDB_SUCCESS)
        g_message("%s", _("Paintbrush operation failed."));
      else
        done++;
      procedural_db_destroy_args(values, nvalues + 1);
    }
    BezierStroke* next = s->next;
    g_free(s->points);
    g_free(s);
    s = next;
  }
  return done;
}

// The unnamed int is ignored. When the curve is shorter than distance the result is FALSE and x, y
// and gradient stay unwritten.
gboolean bezier_point_at_distance(BezierSelect* bezier_sel, int, double distance, int* x, int* y,
                                  double* gradient) {
  DistanceSearch d = {true, 0.0, distance, x, y, gradient, 0.0, 0.0, false};
  bezier_walk_segments(
      bezier_sel,
      [](BezierPoint* first, gboolean, gpointer data) -> gboolean {
        bezier_evaluate(first, 1000, BEZ_SPACE_IMAGE, distance_step, data);
        // FALSE ends the walk once the point is found.
        return !static_cast<DistanceSearch*>(data)->found;
      },
      &d);
  return d.found;
}
