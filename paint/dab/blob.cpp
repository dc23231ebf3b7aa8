/*
 * Builds and combines convex shapes row by row. The shape makers note in a flags array, parallel
 * to the rows, which left and right ends they have set; blob_fill supplies the rest, so their
 * spans are complete only after it has run. A union adds one step: blob_convexify clears the marks
 * of ends that dent the outline, and the fill then draws straight edges across them. A blob cannot
 * grow, so each maker works out its row range first. blob_line stands apart and widens spans that
 * are already valid.
 */
#include "paint/dab/blob.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

// Header and spans share one block, so a single g_free releases both. A negative height counts as
// 0. g_malloc ends the program when memory runs out, so there is no null result to test for.
Blob* blob_new(int y, int height) {
  height = std::max(height, 0);
  auto* blob = static_cast<Blob*>(g_malloc(sizeof(Blob) + sizeof(BlobSpan) * size_t(height)));
  blob->y = y;
  blob->height = height;
  return blob;
}

void blob_free(Blob* blob) { g_free(blob); }

namespace {

// Floor and ceiling of n / d for d > 0.
int64_t floor_div(int64_t n, int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }
// Plain integer division cuts toward zero, which would round negative slopes the wrong way for one
// side: floor_div(-7, 2) is -4, ceil_div(-7, 2) is -3.
int64_t ceil_div(int64_t n, int64_t d) { return -floor_div(-n, d); }

// Interpolates one side (bit `mask` of the flags) between known ends,
// rounding up for the left side and down for the right.
void fill_side(Blob* b, const int* flags, int r0, int mask, bool left) {
  BlobSpan* s = b->data();
  auto value = [&](int row) -> int& { return left ? s[row].left : s[row].right; };
  int k = r0;
  // A gap needs at least one row between two known ends, so the search is over two rows before the
  // end.
  while (k < b->height - 2) {
    if (flags[k + 1] & mask) {
      k++;
      continue;
    }
    int l = k + 2;
    while (l < b->height && !(flags[l] & mask)) l++;
    if (l >= b->height) break;
    // Left ends 10 and 15 three rows apart give D = 5 and d = 3, so the rows between get 12 and
    // 14; on the right the same ends give 11 and 13. Both sides round into the shape, and 64 bits
    // keep D * j from overflowing.
    const int64_t d = l - k, D = int64_t(value(l)) - value(k);
    for (int j = 1; j < d; j++)
      value(k + j) = value(k) + int(left ? ceil_div(D * j, d) : floor_div(D * j, d));
    k = l;
  }
}

// Gives the first and last flagged rows both ends, so that fill_side has an anchor to start from
// and one to stop at. In the rows between, a missing end is interpolated instead.
void complete_row(BlobSpan& span, int& flag) {
  if (flag == BLOB_RIGHT) span.left = span.right;
  if (flag == BLOB_LEFT) span.right = span.left;
  flag = BLOB_BOTH;
}

}  // namespace

void blob_fill(Blob* b, int* flags) {
  BlobSpan* s = b->data();
  int r0 = 0;
  while (r0 < b->height && !flags[r0]) {
    s[r0].left = 0;
    s[r0].right = -1;
    r0++;
  }
  if (r0 == b->height) return;
  complete_row(s[r0], flags[r0]);
  // The search needs no lower bound: row r0 is flagged and stops it.
  int r1 = b->height - 1;
  while (!flags[r1]) {
    s[r1].left = 0;
    s[r1].right = -1;
    r1--;
  }
  complete_row(s[r1], flags[r1]);
  fill_side(b, flags, r0, BLOB_LEFT, true);
  fill_side(b, flags, r0, BLOB_RIGHT, false);
}

namespace {

// Monotone chain over one side: an end is dropped while the outline would
// bend inward at it (cross product of the wrong sign).
void convexify_side(Blob* b, int* flags, int r0, bool left) {
  BlobSpan* s = b->data();
  const int mask = left ? BLOB_LEFT : BLOB_RIGHT;
  auto end = [&](int row) -> int64_t { return left ? s[row].left : s[row].right; };
  // Stands for a level edge along the first row, pointing outward. With py = 0 the cross product
  // has the accepted sign or is 0, so the first end is never dropped and the inner loop stops
  // there at the latest.
  const int64_t start_x = left ? int64_t(s[r0].left) - s[r0].right : int64_t(s[r0].right) - s[r0].left;
  int64_t px = start_x, py = 0;
  int last = r0, before = -1;
  auto previous_flagged = [&](int row) {
    for (int r = row - 1; r >= r0; r--)
      if (flags[r] & mask) return r;
    return -1;
  };
  for (int i = r0 + 1; i < b->height; i++) {
    if (!(flags[i] & mask)) continue;
    int64_t nx = end(i) - end(last), ny = i - last;
    // Take left ends 5, 9, 0 in rows 0 to 2. At row 2 the cross product is -9 * 1 - 4 * 1 = -13,
    // so row 1 loses its mark; measured from row 0 the test then passes. The old 9 stays in the
    // span until the fill replaces it with 3.
    for (;;) {
      const int64_t cross = nx * py - px * ny;
      if (left ? cross >= 0 : cross <= 0) break;
      flags[last] &= ~mask;
      last = before;
      before = previous_flagged(last);
      if (before < 0) {
        px = start_x;
        py = 0;
      } else {
        px = end(last) - end(before);
        py = last - before;
      }
      nx = end(i) - end(last);
      ny = i - last;
    }
    before = last;
    last = i;
    px = nx;
    py = ny;
  }
}

}  // namespace

void blob_convexify(Blob* b, int* flags) {
  int r0 = 0;
  while (r0 < b->height && !flags[r0]) r0++;
  if (r0 < b->height) {
    convexify_side(b, flags, r0, true);
    convexify_side(b, flags, r0, false);
  }
  blob_fill(b, flags);
}

Blob* blob_convex_union(const Blob* a, const Blob* b) {
  const int y0 = std::min(a->y, b->y);
  const int y1 = std::max(a->y + a->height, b->y + b->height);
  if (y1 <= y0) return blob_new(y0, 0);
  Blob* r = blob_new(y0, y1 - y0);
  std::vector<int> flags(size_t(r->height), 0);
  BlobSpan* rs = r->data();
  for (int i = 0; i < a->height; i++) {
    const BlobSpan& sp = a->data()[i];
    if (sp.right < sp.left) continue;
    const int row = a->y + i - y0;
    rs[row] = sp;
    flags[size_t(row)] = BLOB_BOTH;
  }
  for (int i = 0; i < b->height; i++) {
    const BlobSpan& sp = b->data()[i];
    if (sp.right < sp.left) continue;
    const int row = b->y + i - y0;
    if (flags[size_t(row)]) {
      rs[row].left = std::min(rs[row].left, sp.left);
      rs[row].right = std::max(rs[row].right, sp.right);
    } else {
      rs[row] = sp;
      flags[size_t(row)] = BLOB_BOTH;
    }
  }
  blob_convexify(r, flags.data());
  return r;
}

Blob* blob_polygon(const BlobPoint* points, int n) {
  int ymin = points[0].y, ymax = points[0].y;
  for (int i = 1; i < n; i++) {
    ymin = std::min(ymin, points[i].y);
    ymax = std::max(ymax, points[i].y);
  }
  Blob* b = blob_new(ymin, ymax - ymin + 1);
  std::vector<int> flags(size_t(b->height), 0);
  BlobSpan* s = b->data();
  for (int i = 0; i < n; i++) {
    const BlobPoint& p = points[i];
    const BlobPoint& prev = points[i == 0 ? n - 1 : i - 1];
    const BlobPoint& next = points[i == n - 1 ? 0 : i + 1];
    const int row = p.y - ymin;
    int& f = flags[size_t(row)];
    // An edge running upward through the vertex puts it on the right side, one running downward on
    // the left, and a top or bottom tip gets both. A level edge marks neither by itself. Several
    // vertices can share a row, so the outermost column is kept.
    if (prev.y > p.y || next.y < p.y) {
      s[row].right = (f & BLOB_RIGHT) ? std::max(s[row].right, p.x) : p.x;
      f |= BLOB_RIGHT;
    }
    if (prev.y < p.y || next.y > p.y) {
      s[row].left = (f & BLOB_LEFT) ? std::min(s[row].left, p.x) : p.x;
      f |= BLOB_LEFT;
    }
  }
  blob_fill(b, flags.data());
  return b;
}

namespace {

// Negating q only reverses the direction in which the outline is traversed, and that direction is
// how blob_polygon and blob_ellipse tell left from right.
void orient(double xp, double yp, double& xq, double& yq) {
  if (xp * yq - yp * xq < 0) {
    xq = -xq;
    yq = -yq;
  }
}

}  // namespace

Blob* blob_square(double xc, double yc, double xp, double yp, double xq, double yq) {
  orient(xp, yp, xq, yq);
  const BlobPoint pts[4] = {
      {int(xc + xp + xq), int(yc + yp + yq)},
      {int(xc + xp - xq), int(yc + yp - yq)},
      {int(xc - xp - xq), int(yc - yp - yq)},
      {int(xc - xp + xq), int(yc - yp + yq)},
  };
  return blob_polygon(pts, 4);
}

Blob* blob_diamond(double xc, double yc, double xp, double yp, double xq, double yq) {
  orient(xp, yp, xq, yq);
  const BlobPoint pts[4] = {
      {int(xc + xp), int(yc + yp)},
      {int(xc - xq), int(yc - yq)},
      {int(xc - xp), int(yc - yp)},
      {int(xc + xq), int(yc + yq)},
  };
  return blob_polygon(pts, 4);
}

namespace {

// The sine in units of 1/16384 at 256 steps of the full turn.
const int* sine_table() {
  static const std::vector<int> table = [] {
    std::vector<int> t(256);
    for (int i = 0; i < 256; i++) t[size_t(i)] = int(16384.0 * std::sin(i * 2.0 * G_PI / 256) + 0.5);
    return t;
  }();
  return table.data();
}

}  // namespace

Blob* blob_ellipse(double xc, double yc, double xp, double yp, double xq, double yq) {
  const int* sine = sine_table();
  orient(xp, yp, xq, yq);
  // The two heights added are at least the true extent; rows this leaves over stay unmarked and
  // become empty in the fill.
  const int ymin = int(std::floor(yc - std::fabs(yp) - std::fabs(yq)));
  const int ymax = int(std::ceil(yc + std::fabs(yp) + std::fabs(yq)));
  Blob* b = blob_new(ymin, ymax - ymin + 1);
  std::vector<int> flags(size_t(b->height), 0);
  BlobSpan* s = b->data();

  const double r = std::max(std::hypot(xp, yp), std::hypot(xq, yq));
  // Halves the step until there are at least 4 * r samples or all 256: r = 8 ends at step 8, which
  // is 32 points. Rows that no sample hits are interpolated.
  int step = 256;
  while (step > 1 && 256 / step < 4 * r) step /= 2;

  // 16.16 fixed point held in 64 bits: 8 x a pixel coordinate of a large
  // image times 65536 does not fit 32.
  const int64_t cx = int64_t(xc * 65536 + 0.5), cy = int64_t(yc * 65536 + 0.5);
  // Quarter units times the table's 16384 make 65536, the scale of cx and cy, so the products can
  // be added to them directly.
  const int64_t px = int64_t(xp * 4 + 0.5), py = int64_t(yp * 4 + 0.5);
  const int64_t qx = int64_t(xq * 4 + 0.5), qy = int64_t(yq * 4 + 0.5);
  for (int i = 0; i < 256; i += step) {
    // The cosine comes from the sine table as sin(64 - i), 64 steps being a quarter turn; the
    // extra 256 keeps the index from going negative.
    const int64_t sn = sine[i], cs = sine[(320 - i) % 256];
    const int x = int((cx + cs * px + sn * qx + 32768) >> 16);
    const int row = int((cy + cs * py + sn * qy + 32768) >> 16) - ymin;
    if (row < 0 || row >= b->height) continue;
    // Tells how y changes as the angle grows: downward is the right side, upward the left, and 0,
    // at a top or bottom point, marks both.
    const int64_t t = cs * qy - sn * py;
    int& f = flags[size_t(row)];
    if (t <= 0) {
      s[row].left = (f & BLOB_LEFT) ? std::min(s[row].left, x) : x;
      f |= BLOB_LEFT;
    }
    if (t >= 0) {
      s[row].right = (f & BLOB_RIGHT) ? std::max(s[row].right, x) : x;
      f |= BLOB_RIGHT;
    }
  }
  blob_fill(b, flags.data());
  return b;
}

void blob_bounds(const Blob* b, int* x, int* y, int* width, int* height) {
  const BlobSpan* s = b->data();
  int i = 0;
  while (i < b->height && s[i].right < s[i].left) i++;
  if (i == b->height) {
    *x = *y = *width = *height = 0;
    return;
  }
  int x0 = s[i].left, x1 = s[i].right + 1, j = i;
  for (; j < b->height && s[j].left <= s[j].right; j++) {
    x0 = std::min(x0, s[j].left);
    x1 = std::max(x1, s[j].right + 1);
  }
  *x = x0;
  *y = b->y + i;
  *width = x1 - x0;
  *height = j - i;
}

namespace {

// An empty row has to be told apart first, or its left 0 would stretch the span to column 0.
void add_pixel(Blob* b, int x, int y) {
  BlobSpan& sp = b->data()[y - b->y];
  if (sp.right < sp.left) {
    sp.left = sp.right = x;
  } else {
    sp.left = std::min(sp.left, x);
    sp.right = std::max(sp.right, x);
  }
}

}  // namespace

// Steps along the longer axis and moves on the other when err is above 0. From (0, 0) to (4, 1)
// err runs -2, 0, 2, -4, -2, so y changes after x = 2 and the two rows get 0..2 and 3..4.
void blob_line(Blob* b, int x0, int y0, int x1, int y1) {
  const int dx = x1 - x0, dy = y1 - y0;
  const int adx = std::abs(dx), ady = std::abs(dy);
  const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  int x = x0, y = y0;
  if (ady < adx) {
    int err = 2 * ady - adx;
    for (int i = 0; i <= adx; i++) {
      add_pixel(b, x, y);
      if (err > 0) {
        y += sy;
        err += 2 * ady - 2 * adx;
      } else {
        err += 2 * ady;
      }
      x += sx;
    }
  } else {
    int err = 2 * adx - ady;
    for (int i = 0; i <= ady; i++) {
      add_pixel(b, x, y);
      if (err > 0) {
        x += sx;
        err += 2 * adx - 2 * ady;
      } else {
        err += 2 * adx;
      }
      y += sy;
    }
  }
}
