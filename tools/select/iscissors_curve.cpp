/*
 * Snaps a closed hand-drawn outline to nearby image edges and turns the result into a mask or
 * Bezier points. iscissors_curve_calculate runs the stages in a fixed order, each filling fields
 * of IScissorsCurve that the next one reads: outline to kinks, kinks to spaced points, an edge
 * buffer around those points, a search that aims the normals, and a relaxation that moves the
 * positions. The mask and the Bezier array take only the relaxed positions from the points, so
 * either can be built again without repeating the calculation. Neighbour lookups wrap round
 * through mod, because outline and spline are both closed.
 */
#include "tools/select/iscissors_curve.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "base/errors.h"
#include "base/intl.h"
#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/kesp_image.h"
#include "pixel/pixel_region.h"
#include "pixel/temp_buf.h"
#include "tools/select/gradient_map.h"
#include "tools/select/scan_convert.h"

namespace {

// Kinkiness is the turn divided by π, so 0.33 asks for a turn of more than about 59 degrees; a
// right angle scores 0.5.
constexpr double kKinkThreshold = 0.33;
constexpr double kMinEdge = 4;
constexpr int kSearch = 24;  // pixels along the normal
// Must stay above the furthest search distance, kSearch - 1 = 23, or the search would sample
// pixels whose edge strength was not fetched.
constexpr int kBox = 24;     // half-size of a point's edge box
constexpr int kPointsStep = 1024;

// Rows are the powers t³, t², t and 1, columns the four control points. At t = 0 only the last row
// counts and gives the second point; at t = 1 the column sums are 0, 0, 1, 0 and give the third.
constexpr double kCatmullRom[4][4] = {
    {-0.5, 1.5, -1.5, 0.5}, {1.0, -2.5, 2.0, -0.5}, {-0.5, 0.0, 0.5, 0.0}, {0.0, 1.0, 0.0, 0.0}};
// The literal 0.16667, as the stored curves were always made with it.
constexpr double kCatmullRomToBezier[4][4] = {
    {0, 1, 0, 0}, {-0.16667, 1, 0.16667, 0}, {0, 0.16667, 1, -0.16667}, {0, 0, 1, 0}};

struct Vec {
  double x, y;
};
Vec sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
double len(Vec v) { return sqrt(v.x * v.x + v.y * v.y); }
// A zero vector stays zero.
Vec unit(Vec v) {
  double l = len(v);
  return l > 0 ? Vec{v.x / l, v.y / l} : v;
}
// The % operator keeps the sign of i, so the remainder is shifted to land in 0 … n - 1: mod(-1, 5)
// is 4. n must be positive.
int mod(int i, int n) { return ((i % n) + n) % n; }

Vec kink_pos(const IScissorsCurve* c, int i) {
  const IScissorsKink& k = c->kinks[mod(i, c->num_kinks)];
  return {double(k.x), double(k.y)};
}

// Steps from kink i in direction dir (±1) until the walked distance
// reaches r; never more than n steps, so that an outline of one repeated
// pixel ends too.
int walk(const IScissorsCurve* c, int i, int dir, double r) {
  const int n = c->num_kinks;
  int steps = 0;
  double remaining = r;
  while (remaining > 0 && steps < n) {
    remaining -= len(sub(kink_pos(c, i + (steps + 1) * dir), kink_pos(c, i + steps * dir)));
    steps++;
  }
  return steps * dir;
}

// Picks the Gaussian width at which the weight has dropped to 1e-5 at a distance of steps: 10
// steps give about 2.08. Zero steps would give a width of 0 and a division by zero in the weights,
// hence the fallback to 1.
double sigma_for(int steps) {
  double s = sqrt(-double(steps) * steps / (2 * log(1e-5)));
  return fabs(s) < 1e-5 ? 1.0 : s;
}

// Compares the averaged directions towards the outline before and after each kink. Both are unit
// vectors: on a straight stretch they are opposite (dot -1, kinkiness 0), at a reversal they
// coincide (dot 1, kinkiness 1). It reads the positions as drawn, so it has to run before
// mark_kinks clamps them.
void analyse_kinks(IScissorsCurve* c, double resolution) {
  const int n = c->num_kinks;
  const double r = double(int(resolution));
  for (int i = 0; i < n; i++) {
    const Vec p = kink_pos(c, i);
    const int left = walk(c, i, -1, r), right = walk(c, i, +1, r);
    const double sl = sigma_for(left), sr = sigma_for(right);
    Vec L{0, 0}, R{0, 0};
    for (int k = left; k <= -1; k++) {
      // The offset by one gives the direct neighbour, k = -1, the full weight of 1; the loop for
      // the other side mirrors this with k - 1.
      double w = exp(-double(k + 1) * (k + 1) / (2 * sl * sl));
      Vec u = unit(sub(kink_pos(c, i + k), p));
      L.x += w * u.x;
      L.y += w * u.y;
    }
    for (int k = 1; k <= right; k++) {
      double w = exp(-double(k - 1) * (k - 1) / (2 * sr * sr));
      Vec u = unit(sub(kink_pos(c, i + k), p));
      R.x += w * u.x;
      R.y += w * u.y;
    }
    L = unit(L);
    R = unit(R);
    // Rounding can push the product of two unit vectors just past ±1, where acos would return NaN.
    const double dot = std::clamp(L.x * R.x + L.y * R.y, -1.0, 1.0);
    c->kinks[i].kinkiness = (M_PI - acos(dot)) / M_PI;
    // The bisector of the two directions serves as normal. On a straight stretch they cancel out,
    // so the left direction turned by 90 degrees is used instead.
    Vec normal{(L.x + R.x) / 2, (L.y + R.y) / 2};
    if (fabs(normal.x) < 1e-5 && fabs(normal.y) < 1e-5) normal = {-L.y, L.x};
    normal = unit(normal);
    c->kinks[i].normal[0] = normal.x;
    c->kinks[i].normal[1] = normal.y;
  }
}

// Marks local maxima of kinkiness. The comparison is strict towards the previous kink and loose
// towards the next, so a run of equal values gets one mark, on its first kink, instead of none or
// several.
void mark_kinks(IScissorsCurve* c, int width, int height) {
  const int n = c->num_kinks;
  for (int i = 0; i < n; i++) {
    c->kinks[i].x = std::clamp(c->kinks[i].x, 0, width - 1);
    c->kinks[i].y = std::clamp(c->kinks[i].y, 0, height - 1);
  }
  for (int i = 0; i < n; i++) {
    const double k = c->kinks[i].kinkiness;
    c->kinks[i].is_kink = k > c->kinks[mod(i - 1, n)].kinkiness &&
                          k >= c->kinks[mod(i + 1, n)].kinkiness && k > kKinkThreshold;
  }
}

// Appends a point, growing the array by kPointsStep when it is full. Growing may move the array,
// so references into points must not be held across a call. The fields not set here, such as dir,
// stop and position, start at zero for the later stages.
void add_curve_point(IScissorsCurve* c, int x, int y, gboolean kink, const double* normal) {
  if (c->num_pts >= c->max_pts) {
    const int grown_to = c->max_pts + kPointsStep;
    auto* grown = g_try_renew(IScissorsPoint, c->points, grown_to);
    if (!grown) kesp_fatal_error("%s", _("Unable to reallocate points array in iscissors."));
    c->points = grown;
    c->max_pts = grown_to;
  }
  IScissorsPoint& p = c->points[c->num_pts++];
  memset(&p, 0, sizeof p);
  p.x = x;
  p.y = y;
  p.kink = kink;
  p.normal[0] = normal[0];
  p.normal[1] = normal[1];
}

// The kinks 0 … n, n being a sentinel repeating kink 0.
void resample(IScissorsCurve* c, double resolution) {
  const int n = c->num_kinks;
  auto pos = [&](int i) { return kink_pos(c, i == n ? 0 : i); };
  auto marked = [&](int i) { return i == n || c->kinks[i].is_kink; };
  // Kink 0 starts a segment whether or not it is marked, and the sentinel at n ends the last one,
  // so the inner search for a marked kink always stops.
  int i = 0;
  while (i < n) {
    int j = i + 1;
    while (!marked(j)) j++;
    double length = 0;
    for (int k = i; k < j; k++) length += len(sub(pos(k + 1), pos(k)));
    // Clamping can put all kinks of a segment on one pixel; such a segment adds no points.
    if (length > 0) {
      // The spacing is shrunk to divide the segment evenly: a length of 25 at resolution 10 gives
      // m = 2 and a step of 8.33. That makes the start point and two inner ones; the end point is
      // added as the start of the next segment.
      const int m = int(length / resolution);
      const double step = length / (m + 1);
      add_curve_point(c, c->kinks[i].x, c->kinks[i].y, TRUE, c->kinks[i].normal);
      for (int s = 1; s <= m; s++) {
        double rest = s * step;
        int k = i;
        // Walks to the outline piece that holds the distance. The k + 1 < j test keeps rounding
        // errors from running past the segment's end.
        while (k + 1 < j && rest - len(sub(pos(k + 1), pos(k))) > 0) {
          rest -= len(sub(pos(k + 1), pos(k)));
          k++;
        }
        const Vec a = pos(k), b = pos(k + 1);
        const double l = len(sub(b, a));
        const double t = l > 0 ? rest / l : 0;
        add_curve_point(c, int(a.x + t * (b.x - a.x)), int(a.y + t * (b.y - a.y)), FALSE,
                        c->kinks[k].normal);
      }
    }
    i = j;
  }
}

// Has the map compute the tiles around each point, then copies the union of the boxes into one
// buffer. edge_buf is overwritten without being freed, so the curve must have been reset before.
void make_edge_buffer(IScissorsCurve* c, GradientMap* map, KespDrawable* drawable) {
  const int w = kesp_drawable_width(drawable), h = kesp_drawable_height(drawable);
  // The bounds start inverted so that the first box replaces them. If they stay empty no buffer is
  // made, and iscissors_edge_value then answers 255 everywhere.
  int ux1 = w, uy1 = h, ux2 = 0, uy2 = 0;
  for (int i = 0; i < c->num_pts; i++) {
    const IScissorsPoint& p = c->points[i];
    const int x1 = std::clamp(p.x - kBox, 0, w), y1 = std::clamp(p.y - kBox, 0, h);
    const int x2 = std::clamp(p.x + kBox, 0, w), y2 = std::clamp(p.y + kBox, 0, h);
    gradient_map_ensure(map, drawable, x1, y1, x2 - x1, y2 - y1);
    ux1 = std::min(ux1, x1);
    uy1 = std::min(uy1, y1);
    ux2 = std::max(ux2, x2);
    uy2 = std::max(uy2, y2);
  }
  if (ux2 <= ux1 || uy2 <= uy1) return;
  const guchar zero = 0;
  c->edge_buf = temp_buf_new(ux2 - ux1, uy2 - uy1, 1, ux1, uy1, &zero);
  gradient_map_copy_to_edge_buffer(map, c->edge_buf);
}

double dist(const double* a, const double* b) {
  return sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]));
}

}  // namespace

void iscissors_curve_orient(IScissorsCurve* c, double threshold) {
  for (int i = 0; i < c->num_pts; i++) {
    IScissorsPoint& p = c->points[i];
    const double angle = atan2(p.normal[1], p.normal[0]);
    const int s = (angle > -3 * M_PI / 4 && angle < M_PI / 4) ? 1 : -1;
    double best = -1;
    int multiplier = 0, side = 0;
    for (int d = 0; d < kSearch; d++) {
      const double a = iscissors_edge_value(c, threshold, p.x + d * p.normal[0],
                                            p.y + d * p.normal[1], s);
      // The strict comparison lets the nearest of equally strong edges win, and the + side win a
      // tie at the same distance. Places outside the buffer read as 255, so a normal that leaves
      // it beats any weaker edge found earlier.
      if (a > best) {
        best = a;
        multiplier = 1;
        side = s;
      }
      const double b = iscissors_edge_value(c, threshold, p.x - d * p.normal[0],
                                            p.y - d * p.normal[1], -s);
      if (b > best) {
        best = b;
        multiplier = -1;
        side = -s;
      }
    }
    if (best > kMinEdge) {
      p.normal[0] *= multiplier;
      p.normal[1] *= multiplier;
      p.dir = side;
    } else {
      p.normal[0] = p.normal[1] = 0;
      p.dir = 0;
    }
  }
}

void iscissors_curve_relax(IScissorsCurve* c, const IScissorsParams& params) {
  const double threshold = params.threshold, elasticity = params.elasticity;
  const int n = c->num_pts;
  for (int i = 0; i < n; i++) {
    IScissorsPoint& p = c->points[i];
    // A point without an edge counts as stopped from the start, and one already on an edge never
    // moves.
    p.stop = p.dir == 0 ? TRUE : iscissors_edge_value(c, threshold, p.x, p.y, p.dir) > 0;
    p.position[0] = p.x;
    p.position[1] = p.y;
  }
  c->passes = 0;
  gboolean moved = TRUE;
  while (moved) {
    moved = FALSE;
    c->passes++;
    // Positions are updated in place, so a point sees where its predecessor went in this same pass
    // but where its successor was left by the previous one.
    for (int i = 0; i < n; i++) {
      IScissorsPoint& p = c->points[i];
      if (p.stop) continue;
      const double cand[2] = {p.position[0] + p.normal[0], p.position[1] + p.normal[1]};
      const double* prev = c->points[mod(i - 1, n)].position;
      const double* next = c->points[mod(i + 1, n)].position;
      // With neighbours 20 apart and elasticity 0.5 the candidate must be less than 15 from both.
      // At elasticity 0 the limit is half the gap, which no place can undercut on both sides, so
      // only kinks move, as they skip the test.
      const double limit = dist(prev, next) / 2 * (elasticity + 1);
      if ((dist(cand, prev) < limit && dist(cand, next) < limit) || p.kink) {
        // Only a real change of place counts: a point whose normal is (0, 0)
        // would otherwise "move" in every pass for ever.
        const gboolean changed = cand[0] != p.position[0] || cand[1] != p.position[1];
        p.position[0] = cand[0];
        p.position[1] = cand[1];
        p.stop = iscissors_edge_value(c, threshold, cand[0], cand[1], p.dir) > 0;
        // The loop ends because each counted move is a step along a fixed normal, and a point that
        // walks out of the buffer reads 255 and stops. A point held back by the limit stays
        // eligible, as its neighbours may still move.
        if (!p.stop && changed) moved = TRUE;
      }
    }
  }
  for (int i = 0; i < n; i++) {
    IScissorsPoint& p = c->points[i];
    // Points that reached an edge keep their place. The rest are those without an edge and those
    // still held back when the passes ended.
    if (p.dir != 0 && p.stop) continue;
    const IScissorsPoint& a = c->points[mod(i - 1, n)];
    const IScissorsPoint& b = c->points[mod(i + 1, n)];
    if (a.stop && b.stop) {
      p.position[0] = (a.position[0] + b.position[0]) / 2;
      p.position[1] = (a.position[1] + b.position[1]) / 2;
    }
  }
}

namespace {

// Segment i takes the points i - 3 … i, so its curve runs from point i - 2 to point i - 1. The
// offset is added before scaling and is therefore in unscaled pixels.
void segment_controls(const IScissorsCurve* c, int i, double scale, double ox, double oy,
                      double g[4][2]) {
  for (int k = 0; k < 4; k++) {
    const IScissorsPoint& p = c->points[mod(i - 3 + k, c->num_pts)];
    g[k][0] = (p.position[0] + ox) * scale;
    g[k][1] = (p.position[1] + oy) * scale;
  }
}

}  // namespace

void iscissors_spline_points(const double p[4][2], GArray* out) {
  double coef[4][2];
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 2; c++) {
      coef[r][c] = 0;
      for (int k = 0; k < 4; k++) coef[r][c] += kCatmullRom[r][k] * p[k][c];
    }
  const double d = 0.001, d2 = d * d, d3 = d2 * d;
  // Turns the cubic's coefficients into its value at t = 0 and its first, second and third
  // differences for a step of 0.001, so each further point costs three additions per coordinate.
  const double step[4][4] = {
      {0, 0, 0, 1}, {d3, d2, d, 0}, {6 * d3, 2 * d2, 0, 0}, {6 * d3, 0, 0, 0}};
  double fd[4][2];
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 2; c++) {
      fd[r][c] = 0;
      for (int k = 0; k < 4; k++) fd[r][c] += step[r][k] * coef[k][c];
    }
  int last[2] = {int(fd[0][0]), int(fd[0][1])};
  g_array_append_vals(out, last, 1);
  for (int i = 0; i < 1000; i++) {
    // The order matters: each difference must be added to the one above before it is advanced
    // itself.
    for (int c = 0; c < 2; c++) {
      fd[0][c] += fd[1][c];
      fd[1][c] += fd[2][c];
      fd[2][c] += fd[3][c];
    }
    const int pt[2] = {int(fd[0][0] + 0.5), int(fd[0][1] + 0.5)};
    if (pt[0] != last[0] || pt[1] != last[1]) {
      g_array_append_vals(out, pt, 1);
      last[0] = pt[0];
      last[1] = pt[1];
    }
  }
}

// Zeroing the record afterwards makes a second reset harmless. It also means a new record must be
// zeroed before its first use, as calculate resets it at once.
void iscissors_curve_reset(IScissorsCurve* curve) {
  g_free(curve->kinks);
  g_free(curve->points);
  if (curve->edge_buf) temp_buf_free(curve->edge_buf);
  if (curve->mask) channel_delete(curve->mask);
  memset(curve, 0, sizeof *curve);
}

double iscissors_edge_value(const IScissorsCurve* curve, double threshold, double x, double y,
                            int s) {
  const TempBuf* buf = curve->edge_buf;
  if (!buf) return 255;
  const int t = int(threshold);
  x -= buf->x;
  y -= buf->y;
  // Adding 2 before truncating rounds down for slightly negative values: -0.5 gives -1, where a
  // plain int() would give 0 and read a pixel inside the buffer.
  const int ix = int(x + 2) - 2, iy = int(y + 2) - 2;
  const int w = buf->width, h = buf->height;
  if (ix < 0 || iy < 0 || ix >= w || iy >= h) return 255;
  const guchar* data = buf->data;
  auto at = [&](int px, int py) {
    // A neighbour beyond the buffer is replaced by the base pixel, so blending at the rim does not
    // bring in a false edge.
    if (px < 0 || py < 0 || px >= w || py >= h) {
      px = ix;
      py = iy;
    }
    const int v = data[py * w + px];
    return v > t ? double(v) : 0.0;
  };
  double fx, fy;
  int nx;
  int ny;
  if (s > 0) {
    fx = x - ix;
    fy = y - iy;
    nx = ix + 1;
    ny = iy + 1;
  } else {
    // On this side the blend is with the previous pixel and the weights are mirrored. At x = 5.25
    // pixel 4 weighs 0.75 and pixel 5 0.25, while the other side gives pixel 5 0.75 and pixel 6
    // 0.25.
    fx = 1 - (x - ix);
    fy = 1 - (y - iy);
    nx = ix - 1;
    ny = iy - 1;
  }
  const double pixel = at(ix, iy), horizontal = at(nx, iy), vertical = at(ix, ny),
               diagonal = at(nx, ny);
  return (diagonal * fx + vertical * (1 - fx)) * fy + (horizontal * fx + pixel * (1 - fx)) * (1 - fy);
}

gboolean iscissors_curve_calculate(IScissorsCurve* curve, GradientMap* map, KespImage* image,
                                   KespDrawable* drawable, const double* outline, int n,
                                   const IScissorsParams& params) {
  iscissors_curve_reset(curve);
  curve->kinks = g_new0(IScissorsKink, size_t(MAX(n, 1)));
  for (int i = 0; i < n; i++) {
    const int x = int(outline[2 * i]), y = int(outline[2 * i + 1]);
    // Successive samples that truncate to the same pixel are merged, since they would only add
    // steps of zero length.
    if (curve->num_kinks) {
      const IScissorsKink& kept = curve->kinks[curve->num_kinks - 1];
      if (kept.x == x && kept.y == y) continue;
    }
    curve->kinks[curve->num_kinks].x = x;
    curve->kinks[curve->num_kinks].y = y;
    curve->num_kinks++;
  }
  // A scribble inside one or two pixels (a small one at a far zoom) has no
  // inside to snap, and its kink walks would find no length.
  int distinct = 1;
  for (int i = 1; i < curve->num_kinks && distinct < 3; i++) {
    bool fresh = true;
    for (int k = 0; k < i && fresh; k++)
      fresh = curve->kinks[k].x != curve->kinks[i].x || curve->kinks[k].y != curve->kinks[i].y;
    distinct += fresh;
  }
  if (distinct < 3) {
    iscissors_curve_reset(curve);
    return FALSE;
  }
  const int width = kesp_drawable_width(drawable), height = kesp_drawable_height(drawable);
  // At least 1, so that the kink walks take a step and resample does not divide by zero.
  const double resolution = MAX(params.resolution, 1.0);
  analyse_kinks(curve, resolution);
  mark_kinks(curve, width, height);
  resample(curve, resolution);
  // Happens when clamping moved the whole outline onto one pixel, as for a scribble beyond a
  // corner of the drawable.
  if (curve->num_pts == 0) {
    iscissors_curve_reset(curve);
    return FALSE;
  }
  make_edge_buffer(curve, map, drawable);
  iscissors_curve_orient(curve, params.threshold);
  iscissors_curve_relax(curve, params);
  iscissors_curve_make_mask(curve, image, drawable, FALSE);
  return TRUE;
}

void iscissors_curve_make_mask(IScissorsCurve* curve, KespImage* image, KespDrawable* drawable,
                               gboolean antialias) {
  if (curve->mask) channel_delete(curve->mask);
  const int W = image->width, H = image->height;
  curve->mask = channel_new_mask(image, W, H);
  if (curve->num_pts == 0) return;
  int ox = 0, oy = 0;
  kesp_drawable_offsets(drawable, &ox, &oy);
  const int f = antialias ? 3 : 1;
  const int rw = W * f, rh = H * f;
  // The crossings are kept in drawable coordinates, times f; the drawable's offsets are added only
  // when runs are written to the mask.
  std::vector<std::vector<int>> rows(static_cast<size_t>(rh));
  GArray* pts = g_array_new(FALSE, FALSE, sizeof(int) * 2);
  for (int i = 0; i < curve->num_pts; i++) {
    double g[4][2];
    segment_controls(curve, i, f, 0, 0, g);
    iscissors_spline_points(g, pts);
  }
  const int* xy = reinterpret_cast<const int*>(pts->data);
  const int np = int(pts->len);
  // The last point is joined to the first, which closes the outline. The repeated point where two
  // segments meet is harmless, as an edge within one row adds no crossing.
  for (int i = 0; i < np; i++) {
    const int j = (i + 1) % np;
    scan_convert_add_edge(rows, xy[2 * i], xy[2 * i + 1], xy[2 * j], xy[2 * j + 1]);
  }
  g_array_free(pts, TRUE);

  std::vector<int> acc(antialias ? size_t(rw) : 0);
  std::vector<guchar> out(antialias ? size_t(W) : 0);
  PixelRegion pr;
  pixel_region_init(&pr, kesp_drawable_data(KESP_DRAWABLE(curve->mask)), 0, 0, W, H, true);
  for (int r = 0; r < rh; r++) {
    if (antialias && r % 3 == 0) std::fill(acc.begin(), acc.end(), 0);
    std::vector<int>& row = rows[size_t(r)];
    std::sort(row.begin(), row.end());
    // Between the first and second crossing of a sorted row is inside, between the second and
    // third outside, and so on; a last one without a partner is dropped.
    for (size_t k = 0; k + 1 < row.size(); k += 2) {
      if (antialias) {
        const int x1 = std::clamp(row[k], 0, rw), x2 = std::clamp(row[k + 1], 0, rw);
        for (int x = x1; x < x2; x++) acc[size_t(x)] += 255;
      } else {
        const int y = r + oy;
        const int x1 = std::clamp(row[k] + ox, 0, W), x2 = std::clamp(row[k + 1] + ox, 0, W);
        if (y >= 0 && y < H && x2 > x1) channel_add_segment(curve->mask, x1, y, x2 - x1, 255);
      }
    }
    if (antialias && r % 3 == 2) {
      const int y = r / 3 + oy;
      if (y < 0 || y >= H) continue;
      // Each pixel sums nine subpixels of 0 or 255: with four covered, 1020 / 9 gives 113.
      for (int j = 0; j < W; j++)
        out[size_t(j)] =
            guchar((acc[size_t(3 * j)] + acc[size_t(3 * j + 1)] + acc[size_t(3 * j + 2)]) / 9);
      // Only the part of the shifted row that lies in the image is copied. With ox = -10 and W =
      // 100, out[10] … out[99] go to columns 0 … 89.
      const int x1 = std::max(ox, 0), x2 = std::min(ox + W, W);
      if (x2 > x1) pixel_region_set_row(&pr, x1, y, x2 - x1, &out[size_t(x1 - ox)]);
    }
  }
  channel_pixels_changed(curve->mask);
}

double* iscissors_curve_to_bezier(const IScissorsCurve* curve, int off_x, int off_y) {
  if (curve->num_pts < 4) return nullptr;
  auto* out = g_new(double, size_t(curve->num_pts) * 6);
  for (int i = 0; i < curve->num_pts; i++) {
    double g[4][2];
    segment_controls(curve, i, 1.0, off_x, off_y, g);
    // The matrix's fourth row is left out because it is the segment's end point, which the next
    // segment writes as its anchor. The first anchor is therefore point num_pts - 2, not point 0.
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 2; c++) {
        double v = 0;
        for (int k = 0; k < 4; k++) v += kCatmullRomToBezier[r][k] * g[k][c];
        out[size_t(i) * 6 + size_t(r) * 2 + size_t(c)] = v;
      }
  }
  return out;
}
