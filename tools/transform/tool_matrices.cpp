/*
 * Turns corner drags into tool parameters and parameters into matrices, holding no state between
 * calls. For scale and shear, a motion function edits the caller's info array and the matching
 * matrix function reads it; perspective starts from the four corners directly. Scale and shear
 * matrices move a reference point to the origin, act there, and move it to its final place.
 */
#include "tools/transform/tool_matrices.h"

#include <math.h>
#include <stdio.h>

namespace {

constexpr unsigned int kControl = 4, kAlt = 8;

// Which parameters a handle moves and the fixed ones opposite, with the
// directions in which the moving ones may not pass them.
struct Corner {
  int mx, my, fx, fy;  // indices into info
  // +1 when the moving coordinate must stay below the fixed one, -1 when it must stay above.
  int dirx, diry;
};

bool corner_of(int handle, Corner* c) {
  switch (handle) {
    case 1: *c = {SCALE_X1, SCALE_Y1, SCALE_X2, SCALE_Y2, +1, +1}; return true;
    case 2: *c = {SCALE_X2, SCALE_Y1, SCALE_X1, SCALE_Y2, -1, +1}; return true;
    case 3: *c = {SCALE_X1, SCALE_Y2, SCALE_X2, SCALE_Y1, +1, -1}; return true;
    case 4: *c = {SCALE_X2, SCALE_Y2, SCALE_X1, SCALE_Y1, -1, -1}; return true;
    default: return false;
  }
}

void keep_short(double* moving, double fixed, int dir) {
  // With fixed at 100 and dir +1, a drag to 104 is set back to 99.
  if (dir > 0 && *moving >= fixed) *moving = fixed - 1;
  if (dir < 0 && *moving <= fixed) *moving = fixed + 1;
}

}  // namespace

void scale_tool_motion(double info[4], const TransformBox& box, int handle, int dx, int dy,
                       unsigned int state) {
  Corner c;
  if (!corner_of(handle, &c)) return;
  const bool control = state & kControl, alt = state & kAlt;
  // Each modifier cancels a direction only when held alone; with both, dx and dy survive for the
  // aspect step below.
  if (alt && !control) dx = 0;
  if (control && !alt) dy = 0;
  info[c.mx] += dx;
  info[c.my] += dy;
  keep_short(&info[c.mx], info[c.fx], c.dirx);
  keep_short(&info[c.my], info[c.fy], c.diry);
  // A box without height has no aspect to keep.
  if (control && alt && box.y2 != box.y1) {
    // The side that is larger relative to the aspect wins and the other grows to match. For a 200
    // × 100 box r is 2, so a drag giving 150 × 50 becomes 150 × 75. The sizes are then laid off
    // from the fixed corner, which is why the edges were kept from crossing first.
    const double r = double(box.x2 - box.x1) / double(box.y2 - box.y1);
    double w = trunc(fabs(info[c.fx] - info[c.mx]));
    double h = trunc(fabs(info[c.fy] - info[c.my]));
    if (h * r < w)
      h = r != 0 ? trunc(w / r) : h;
    else
      w = trunc(h * r);
    info[c.my] = info[c.fy] - c.diry * h;
    info[c.mx] = info[c.fx] - c.dirx * w;
  }
}

void scale_tool_matrix(const double info[4], const TransformBox& box, int handle, Matrix3 m) {
  const int ix1 = int(info[SCALE_X1]), iy1 = int(info[SCALE_Y1]);
  const int ix2 = int(info[SCALE_X2]), iy2 = int(info[SCALE_Y2]);
  const double sx = box.x1 != box.x2 ? double(ix2 - ix1) / (box.x2 - box.x1) : 1.0;
  const double sy = box.y1 != box.y2 ? double(iy2 - iy1) / (box.y2 - box.y1) : 1.0;
  // These values also serve when there is no handle: the shift stays 0, so the result lands on the
  // new box only if its X1, Y1 equal the box's.
  int fx = ix1, fy = iy1, shx = 0, shy = 0;
  switch (handle) {
    case 1: fx = ix2; fy = iy2; shx = ix2 - box.x2; shy = iy2 - box.y2; break;
    case 2: fx = ix1; fy = iy2; shx = ix1 - box.x1; shy = iy2 - box.y2; break;
    case 3: fx = ix2; fy = iy1; shx = ix2 - box.x2; shy = iy1 - box.y1; break;
    case 4: fx = ix1; fy = iy1; shx = ix1 - box.x1; shy = iy1 - box.y1; break;
    default: break;
  }
  matrix3_identity(m);
  // The shift and fixed corner combine to minus the box's own fixed corner, which therefore sits
  // at the origin while scaling. Handle 1 with x from 10..20 to 0..20 has fx 20, shx 0 and sx 2,
  // so x = 10 goes to -10, -20 and finally 0.
  matrix3_translate(m, shx - fx, shy - fy);
  matrix3_scale(m, sx, sy);
  matrix3_translate(m, fx, fy);
}

void scale_tool_ratios(const double info[4], const TransformBox& box, double* rx, double* ry) {
  const int w = int(info[SCALE_X2]) - int(info[SCALE_X1]);
  const int h = int(info[SCALE_Y2]) - int(info[SCALE_Y1]);
  *rx = box.x2 != box.x1 ? double(w) / (box.x2 - box.x1) : 0.0;
  *ry = box.y2 != box.y1 ? double(h) / (box.y2 - box.y1) : 0.0;
}

void shear_tool_motion(double info[3], gboolean* undecided, int handle, int* curx, int* cury,
                       int lastx, int lasty) {
  int dx = *curx - lastx, dy = *cury - lasty;
  if (*undecided) {
    if (abs(dx) <= 5 && abs(dy) <= 5) {
      *curx = lastx;
      *cury = lasty;
      return;
    }
    // A tie such as (6, 6) counts as vertical. The amount of the direction not chosen is left as
    // it was, and shear_tool_matrix ignores it.
    if (abs(dx) > abs(dy)) {
      info[SHEAR_HORZ_OR_VERT] = 0;
      info[SHEAR_XSHEAR] = 0;
    } else {
      info[SHEAR_HORZ_OR_VERT] = 1;
      info[SHEAR_YSHEAR] = 0;
    }
    *undecided = FALSE;
  }
  const bool horizontal = int(info[SHEAR_HORZ_OR_VERT]) == 0;
  // The amount counts bottom against top (right against left), so a top
  // (left) corner moves it the other way.
  switch (handle) {
    case 1: info[horizontal ? SHEAR_XSHEAR : SHEAR_YSHEAR] -= horizontal ? dx : dy; break;
    // Corner 2 is at the top but on the right, so its two directions take opposite signs; corner 3
    // is the reverse.
    case 2:
      if (horizontal) info[SHEAR_XSHEAR] -= dx; else info[SHEAR_YSHEAR] += dy;
      break;
    case 3:
      if (horizontal) info[SHEAR_XSHEAR] += dx; else info[SHEAR_YSHEAR] -= dy;
      break;
    case 4: info[horizontal ? SHEAR_XSHEAR : SHEAR_YSHEAR] += horizontal ? dx : dy; break;
    default: break;
  }
}

void shear_tool_matrix(const double info[3], const TransformBox& box, Matrix3 m) {
  const float cx = float(box.x1 + box.x2) / 2.0f, cy = float(box.y1 + box.y2) / 2.0f;
  float width = float(box.x2 - box.x1), height = float(box.y2 - box.y1);
  if (width == 0) width = 1;
  if (height == 0) height = 1;
  matrix3_identity(m);
  // Shearing about the centre splits the amount between opposite edges: with height 100 and XSHEAR
  // 20 the factor is 0.2, so the bottom moves by +10 and the top by -10.
  matrix3_translate(m, -cx, -cy);
  if (info[SHEAR_HORZ_OR_VERT] == 0.0)
    matrix3_xshear(m, float(info[SHEAR_XSHEAR]) / height);
  else
    matrix3_yshear(m, float(info[SHEAR_YSHEAR]) / width);
  matrix3_translate(m, cx, cy);
}

gboolean perspective_find_transform(const double c[8], Matrix3 m) {
  const double x0 = c[0], y0 = c[1], x1 = c[2], y1 = c[3];
  const double x2 = c[4], y2 = c[5], x3 = c[6], y3 = c[7];
  const double dx1 = x1 - x3, dx2 = x2 - x3, dx3 = x0 - x1 + x3 - x2;
  const double dy1 = y1 - y3, dy2 = y2 - y3, dy3 = y0 - y1 + y3 - y2;
  m[2][2] = 1;
  // Both sums are 0 exactly when the corners form a parallelogram, and then an affine matrix is
  // enough.
  if (dx3 == 0 && dy3 == 0) {
    m[0][0] = x1 - x0;
    m[0][1] = x3 - x1;
    m[0][2] = x0;
    m[1][0] = y1 - y0;
    m[1][1] = y3 - y1;
    m[1][2] = y0;
    m[2][0] = 0;
    m[2][1] = 0;
    return TRUE;
  }
  // The cross product of the edges from corner 4 to corners 2 and 3, which is 0 when those three
  // lie on one line.
  const double d = dx1 * dy2 - dy1 * dx2;
  if (d == 0) {
    // No projective map: a finite matrix with no inverse, so nothing
    // downstream divides by zero and the commit is refused.
    m[0][0] = m[0][1] = m[1][0] = m[1][1] = m[2][0] = m[2][1] = 0;
    m[0][2] = x0;
    m[1][2] = y0;
    return FALSE;
  }
  // Corners (0, 0), (1, 0), (0, 1), (2, 2) give d = -3 and both terms -1/3, so w at (1, 1) is 1/3.
  m[2][0] = (dx3 * dy2 - dy3 * dx2) / d;
  m[2][1] = (dx1 * dy3 - dy1 * dx3) / d;
  // Solved from corner 2, where w is 1 + m[2][0]: the numerator must be x1 times that w.
  m[0][0] = x1 - x0 + m[2][0] * x1;
  m[0][1] = x2 - x0 + m[2][1] * x2;
  m[0][2] = x0;
  m[1][0] = y1 - y0 + m[2][0] * y1;
  m[1][1] = y2 - y0 + m[2][1] * y2;
  m[1][2] = y0;
  return TRUE;
}

gboolean perspective_tool_matrix(const double corners[8], const TransformBox& box, Matrix3 m) {
  Matrix3 p;
  const gboolean ok = perspective_find_transform(corners, p);
  const double sx = box.x1 != box.x2 ? 1.0 / (box.x2 - box.x1) : 1.0;
  const double sy = box.y1 != box.y2 ? 1.0 / (box.y2 - box.y1) : 1.0;
  matrix3_identity(m);
  matrix3_translate(m, -box.x1, -box.y1);
  matrix3_scale(m, sx, sy);
  // p must come last, since it expects unit-square coordinates; the product replaces m.
  matrix3_mult(p, m);
  return ok;
}

void perspective_tool_matrix_text(const Matrix3 m, char rows[3][40]) {
  // At three significant digits a double takes at most 10 characters, as in -1.23e+100, so a row
  // needs 30 and its terminator.
  for (int r = 0; r < 3; r++)
    snprintf(rows[r], 40, "%10.3g%10.3g%10.3g", m[r][0], m[r][1], m[r][2]);
}
