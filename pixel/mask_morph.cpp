// Mask grow, shrink and border: column histories over a ring of rows, and a
// window search that reuses the last extreme.
#include "pixel/mask_morph.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "pixel/pixel_region.h"

// Grows, shrinks or outlines a mask region in place, row by row. Source rows sit in small buffers
// whose pointers are rotated rather than their pixels copied. Grow and shrink share one template
// that keeps vertical extremes per column, then searches an elliptical window across them. The
// border path marks edge pixels, tracks the nearest marked row in each column and searches a
// similar window for the highest density. Both read ahead of the row they write, so the order of
// rotating, reading, updating and writing matters.
void rotate_row_pointers(guchar** rows, int n) {
  if (n <= 1) return;
  guchar* first = rows[0];
  memmove(rows, rows + 1, size_t(n - 1) * sizeof(guchar*));
  rows[n - 1] = first;
}

// Entry k + rx says how many rows the ellipse reaches above and below its centre at column offset
// k. With rx = ry = 3 the result is 2 3 3 3 3 3 2. No entry exceeds ry, so morph_region can use
// each one as an index into its ry + 1 histories.
std::vector<int> compute_ellipse_half_heights(int rx, int ry) {
  std::vector<int> h(size_t(2) * std::max(rx, 0) + 1, 0);
  if (rx <= 0) return h;
  for (int k = -rx; k <= rx; k++) {
    // Measuring to the near side of the column keeps the outermost one from collapsing: for rx =
    // ry = 3 and k = 3, d = 2.5 gives 1.66, rounded to 2, where d = 3 would give 0.
    double d = k == 0 ? 0.0 : fabs(double(k)) - 0.5;
    h[k + rx] = int(rint(sqrt(double(rx) * rx - d * d) * (double(ry) / rx)));
  }
  return h;
}

// Marks with 255 the pixels of 128 or more that have a neighbour below 128, diagonals included.
// Columns past either end are not consulted, so the row's ends are no edge in themselves. The
// output must not share memory with the inputs, since row[x - 1] is read after transition[x - 1]
// is written.
void compute_transition_row(guchar* transition, const guchar* prev, const guchar* row,
                            const guchar* next, int width) {
  if (width <= 0) return;
  if (width == 1) {
    transition[0] = (row[0] >= 128 && (prev[0] < 128 || next[0] < 128)) ? 255 : 0;
    return;
  }
  for (int x = 0; x < width; x++) {
    transition[x] = 0;
    if (row[x] < 128) continue;
    int lo = x > 0 ? x - 1 : x, hi = x + 1 < width ? x + 1 : x;
    for (int i = lo; i <= hi; i++) {
      if (prev[i] < 128 || row[i] < 128 || next[i] < 128) {
        transition[x] = 255;
        break;
      }
    }
  }
}

namespace {

// Grow (is_max) or shrink over the region, as the header describes.
template <bool is_max>
void morph_region(PixelRegion* region, int rx, int ry, bool edge_lock) {
  const int w = region->w, height = region->h;
  if (w <= 0 || height <= 0) return;
  // What rows and columns outside the region read as.
  const guchar neutral = is_max ? 0 : 255;
  // Without edge_lock a shrink also eats inwards from the region's sides; with it, the columns
  // beyond them read as full and have no effect.
  const guchar outside_col = is_max ? 0 : (edge_lock ? 255 : 0);
  const bool repeat_rows = !is_max && edge_lock;
  auto better = [](int a, int b) { return is_max ? a > b : a < b; };
  auto pick = [](guchar a, guchar b) -> guchar { return is_max ? std::max(a, b) : std::min(a, b); };

  std::vector<int> half = compute_ellipse_half_heights(rx, ry);
  const int* h = half.data() + rx;

  // While row y is processed, b[c] holds source row y + c; rows above y survive only inside the
  // histories.
  std::vector<guchar> ring_mem(size_t(ry + 1) * w);
  std::vector<guchar*> b(ry + 1);
  for (int c = 0; c <= ry; c++) b[c] = ring_mem.data() + size_t(c) * w;

  auto read_row = [&](int row, guchar* dest) {
    if (row >= 0 && row < height) {
      pixel_region_get_row(region, region->x, region->y + row, w, dest, 1);
    } else if (repeat_rows) {
      pixel_region_get_row(region, region->x, region->y + (row < 0 ? 0 : height - 1), w, dest, 1);
    } else {
      memset(dest, 0, w);
    }
  };

  // Sets up the state for y = -1, so that the first pass of the main loop can rotate and update
  // like any other.
  read_row(-1, b[0]);
  for (int c = 1; c <= ry; c++) read_row(c - 1, b[c]);

  // hist[c][x]: extreme of column x over rows y - c … y + c, one line per c
  // so that a row's update runs along memory. Each line is padded with rx
  // columns of the outside value on both sides.
  const size_t line = size_t(w) + 2 * size_t(rx);
  std::vector<guchar> hist_mem(line * (ry + 1), outside_col);
  std::vector<guchar*> hist(ry + 1);
  for (int c = 0; c <= ry; c++) hist[c] = hist_mem.data() + c * line + rx;
  memcpy(hist[0], b[0], w);
  for (int c = 1; c <= ry; c++)
    for (int x = 0; x < w; x++) hist[c][x] = pick(hist[c - 1][x], b[c][x]);

  std::vector<guchar> out(w);
  for (int y = 0; y < height; y++) {
    // The oldest row's buffer moves to the end, where the newly read row y + ry overwrites it.
    rotate_row_pointers(b.data(), ry + 1);
    read_row(y + ry, b[ry]);

    // Descending c reads hist[c - 1] before it is updated.
    for (int c = ry; c >= 1; c--) {
      guchar* hc = hist[c];
      const guchar* hp = hist[c - 1];
      const guchar* bc = b[c];
      const guchar* bp = b[c - 1];
      // The old hist[c - 1] was centred one row higher, so two rows complete the new span. For y =
      // 10 and c = 2 it covers rows 8 to 10, and b[1] and b[2] add 11 and 12.
      for (int x = 0; x < w; x++) hc[x] = pick(pick(bc[x], bp[x]), hp[x]);
    }
    memcpy(hist[0], b[0], w);

    // Window search: n is the offset of the last extreme from x. Columns
    // whose full-height history is the neutral value cannot change a
    // result, so a stretch of them is skipped as a whole.
    const guchar* tall = hist[ry];
    // A grow can begin with a search to the right only, because the left padding is 0. A shrink
    // drops to -1 at the first column and scans fully, as its left padding may hold the minimum.
    int n = is_max ? 1 : 0;
    int last = neutral;
    int next_active = -1;
    for (int x = 0; x < w; x++) {
      n--;
      int best, best_k;
      if (n < 0) {
        best = neutral;
        best_k = 0;
        // The last extreme now lies left of x, where the ellipse gets shorter as x moves on, so
        // its value may no longer hold and the whole window is searched.
        for (int k = rx; k >= -rx; k--) {
          int v = hist[h[k]][x + k];
          if (better(v, best)) {
            best = v;
            best_k = k;
          }
        }
        n = best_k;
      } else if (last == (is_max ? 255 : 0)) {
        // Nothing can beat a saturated value, and its column is still at or right of x, where the
        // ellipse only gets taller as it nears the centre.
        best = last;
      } else {
        best = neutral;
        best_k = n;
        // Columns left of x can be left out: each was in the previous window with at least the
        // same height, so none can beat the last extreme, which is itself still among the offsets
        // searched.
        for (int k = rx; k >= 0; k--) {
          int v = hist[h[k]][x + k];
          if (better(v, best)) {
            best = v;
            best_k = k;
          }
        }
        n = best_k;
      }
      last = best;
      out[x] = guchar(best);
      if (best == neutral) {
        if (next_active <= x) {
          next_active = x + 1;
          while (next_active < w && tall[next_active] == neutral) next_active++;
        }
        if (next_active - x > rx) {
          // With x = 10, rx = 3 and next_active = 20, stop is 17: columns 10 to 16 are filled, and
          // column 17 is the first whose window touches column 20.
          int stop = std::min(next_active - rx, w);
          memset(out.data() + x, neutral, size_t(stop - x));
          x = stop - 1;
          n = rx + 1;  // lowered to rx at the next column
          last = neutral;
        }
      }
    }
    // Row y can be overwritten now because later passes read only rows further down.
    pixel_region_set_row(region, region->x, region->y + y, w, out.data());
  }
}

void clear_region(PixelRegion* region) {
  if (region->w <= 0) return;
  std::vector<guchar> zero(size_t(region->w) * std::max(region->bytes, 1), 0);
  for (int y = 0; y < region->h; y++)
    pixel_region_set_row(region, region->x, region->y + y, region->w, zero.data());
}

}  // namespace

// If either radius is zero or negative the mask stays as it is, unlike border_region, where a zero
// radius clears it.
void grow_region(PixelRegion* region, int16_t rx, int16_t ry) {
  if (rx <= 0 || ry <= 0) return;
  morph_region<true>(region, rx, ry, false);
}

void shrink_region(PixelRegion* region, int16_t rx, int16_t ry, gboolean edge_lock) {
  if (rx <= 0 || ry <= 0) return;
  morph_region<false>(region, rx, ry, edge_lock);
}

void border_region(PixelRegion* region, int16_t rx_in, int16_t ry_in) {
  const int rx = rx_in, ry = ry_in;
  if (rx < 0 || ry < 0) {
    g_warning("border_region: negative radius specified.");
    return;
  }
  if (rx == 0 || ry == 0) {
    clear_region(region);
    return;
  }
  const int w = region->w, height = region->h;
  if (w <= 0 || height <= 0) return;

  auto get = [&](int row, guchar* dest) {
    pixel_region_get_row(region, region->x, region->y + row, w, dest, 1);
  };
  auto put = [&](int row, const guchar* src) {
    pixel_region_set_row(region, region->x, region->y + row, w, src);
  };

  std::vector<guchar> src_mem(size_t(3) * w);
  guchar* source[3] = {src_mem.data(), src_mem.data() + w, src_mem.data() + 2 * size_t(w)};
  // Rows -1, 0 and 1 of the window, the edge rows repeated outside the region.
  auto prime_window = [&] {
    get(0, source[0]);
    // Row 0 stands in for the row above it, so the region's top does not count as a transition.
    memcpy(source[1], source[0], w);
    if (height > 1)
      get(1, source[2]);
    else
      memcpy(source[2], source[1], w);
  };

  // At radius 1 in both directions the border is just the transition pixels at full value, so no
  // density or distance tracking is needed.
  if (rx == 1 && ry == 1) {
    std::vector<guchar> trans(w);
    prime_window();
    for (int y = 0; y < height; y++) {
      compute_transition_row(trans.data(), source[0], source[1], source[2], w);
      put(y, trans.data());
      rotate_row_pointers(source, 3);
      if (y + 2 < height)
        get(y + 2, source[2]);
      else
        memcpy(source[2], source[1], w);
    }
    return;
  }

  // density[i * (ry + 1) + j] for |column offset| i and |row offset| j.
  std::vector<guchar> density(size_t(rx + 1) * (ry + 1));
  for (int i = 0; i <= rx; i++) {
    for (int j = 0; j <= ry; j++) {
      double e = i == 0 ? 0.0 : i - 0.5;
      double f = j == 0 ? 0.0 : j - 0.5;
      double l = e * e / (double(rx) * rx) + f * f / (double(ry) * ry);
      // Density falls from 255 at the centre to 0 at the ellipse's rim. For rx = ry = 2, offset
      // (1, 0) gives l = 0.0625 and 191, while (2, 2) gives l = 1.125 and 0.
      density[size_t(i) * (ry + 1) + j] = l < 1.0 ? guchar(int((1.0 - sqrt(l)) * 255.0)) : 0;
    }
  }
  density[0] = 255;

  std::vector<guchar> trans_mem(size_t(ry + 1) * w, 0);
  std::vector<guchar*> T(ry + 1);
  for (int c = 0; c <= ry; c++) T[c] = trans_mem.data() + size_t(c) * w;

  prime_window();
  compute_transition_row(T[1], source[1], source[1], source[2], w);
  for (int i = 1; i < ry && i + 1 < height; i++) {
    rotate_row_pointers(source, 3);
    get(i + 1, source[2]);
    compute_transition_row(T[i + 1], source[0], source[1], source[2], w);
  }

  // Nearest-transition offsets, padded by rx columns that never count.
  const int far = -ry - 1;
  // m[x] is the signed row offset from y to the nearest transition in column x, negative when it
  // lies above. The start value is beyond -ry, which means none in reach.
  std::vector<int> m_mem(size_t(w) + 2 * rx, -(ry + 7));
  int* m = m_mem.data() + rx;
  for (int x = 0; x < w; x++) {
    for (int c = 1; c <= ry; c++) {
      if (T[c][x]) {
        m[x] = c;
        break;
      }
    }
  }

  std::vector<guchar> out(w);
  for (int y = 0; y < height; y++) {
    rotate_row_pointers(source, 3);
    rotate_row_pointers(T.data(), ry + 1);
    if (y + ry + 1 < height) {
      get(y + ry + 1, source[2]);
      compute_transition_row(T[ry], source[0], source[1], source[2], w);
    } else {
      memcpy(T[ry], T[ry - 1], w);
    }

    for (int x = 0; x < w; x++) {
      int v = m[x];
      // A transition below comes one row closer with each step, and was already the nearest, so
      // nothing else needs checking.
      if (v >= 1) {
        v--;
      } else if (v > -ry) {
        // A transition above moves one row away, so one below may now be as near or nearer. From v
        // = -2, the old one is 3 rows up; rows y + 2 and y + 3 are tried before settling on -3.
        if (T[-v][x])
          v = -v;
        else if (T[-v + 1][x])
          v = -v + 1;
        else
          v--;
      } else {
        // Whatever was above is now out of reach, and nearer rows below were ruled out earlier, so
        // only the row just entering the window can match.
        if (T[ry][x])
          v = ry;
        else
          v--;
      }
      // The clamp stops a column without transitions from counting down further with every row.
      m[x] = std::max(v, far);
    }

    auto value = [&](int x, int k) -> int {
      int mv = m[x + k];
      if (mv < -ry || mv > ry) return 0;
      return density[size_t(k < 0 ? -k : k) * (ry + 1) + (mv < 0 ? -mv : mv)];
    };

    int n = 1;
    int last = 0;
    int next_active = -1;
    for (int x = 0; x < w; x++) {
      n--;
      int best = 0, best_k;
      if (n < 0) {
        best_k = 0;
        for (int k = rx; k >= -rx; k--) {
          int v = value(x, k);
          if (v > best) {
            best = v;
            best_k = k;
          }
        }
        n = best_k;
      } else if (last == 255) {
        best = 255;
      } else {
        best_k = n;
        // As in morph_region, columns left of x only lose density as x advances, so the search can
        // stop at offset 0 while the last best column is not behind x.
        for (int k = rx; k >= 0; k--) {
          int v = value(x, k);
          if (v > best) {
            best = v;
            best_k = k;
          }
        }
        n = best_k;
      }
      last = best;
      out[x] = guchar(best);
      if (best == 0) {
        // Skip columns with no transition in reach.
        if (next_active <= x) {
          next_active = x + 1;
          while (next_active < w && m[next_active] < -ry) next_active++;
        }
        const int i = next_active;
        if (i - x > rx) {
          int stop = std::min(i - rx, w);
          for (int z = x; z < stop; z++) out[z] = 0;
          // The loop's own increment then lands on stop, the first column whose window reaches
          // next_active.
          x = stop - 1;
          n = rx + 1;  // lowered to rx at the next column
          last = 0;
        }
      }
    }
    put(y, out.data());
  }
}
