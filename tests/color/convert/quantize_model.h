// An independent model of the conversion to INDEXED, written from the rules
// of the palette and dithering steps on plain pixel arrays: histogram cells,
// the exact colours in the order of a 64 × 64 tile walk, the median cut over
// a list of occupied cells, nearest colours by brute force over the whole
// palette (the program's block cache with candidate pruning must give the
// same answer), and Floyd-Steinberg over serpentine rows.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace qmodel {

using RGB3 = std::array<int, 3>;

// Works out palettes and index images from plain pixels, for comparison with another
// implementation's result. quantize() first settles one palette from all layers together, then
// maps the layers one by one, by exact match, nearest entry or dithering. Colours are grouped into
// cells of 6, 6 and 5 bits; cell_of, centre, the box bounds and the nearest colour search all rest
// on that grid and must change together. No state is kept between calls.
struct Layer {
  int w, h;
  bool gray;   // one colour byte, else three
  bool alpha;  // a trailing alpha byte
  std::vector<uint8_t> px;
  int bytes() const { return (gray ? 1 : 3) + (alpha ? 1 : 0); }
  // Rows are packed without padding. With w = 10 and four bytes per pixel, pixel (3, 2) starts at
  // byte (2 * 10 + 3) * 4 = 92.
  const uint8_t* at(int x, int y) const { return &px[(size_t(y) * w + x) * bytes()]; }
  RGB3 rgb(int x, int y) const {
    const uint8_t* p = at(x, y);
    return gray ? RGB3{p[0], p[0], p[0]} : RGB3{p[0], p[1], p[2]};
  }
  // Alpha is the last byte of a pixel; 128 counts as opaque, 127 does not.
  bool opaque(int x, int y) const { return !alpha || at(x, y)[bytes() - 1] >= 128; }
};

enum { MAKE = 0, REUSE = 1, WEB = 2, MONO = 3, CUSTOM = 4 };

struct Result {
  // The position in this list is the index stored in out.
  std::vector<RGB3> palette;
  // Per layer: index and (with alpha) 0/255, row-major.
  std::vector<std::vector<uint8_t>> out;
};

// Drops the low 2, 2 and 3 bits. {255, 128, 7} becomes 63 * 2048 + 32 * 32 + 0 = 130048.
inline int cell_of(const RGB3& c) { return (c[0] >> 2) * 2048 + (c[1] >> 2) * 32 + (c[2] >> 3); }

// R, G and B are cell coordinates, up to 63, 63 and 31, not colour values; n is the number of
// pixels in the cell.
struct Cell {
  int R, G, B;
  uint64_t n;
};

// Bounds are cell coordinates and include both ends. err is the squared distance from the mean
// summed per axis, and split is the last coordinate that stays in the lower half.
struct Box {
  int lo[3], hi[3];
  bool spread;
  uint64_t err[3];
  int split[3];
};

// Middle of the values a cell covers: blue cells are 8 wide, the others 4, so red index 63 gives
// 254 and blue index 31 gives 252.
inline int centre(int axis, int index) { return axis == 2 ? 8 * index + 4 : 4 * index + 2; }

inline int cell_coord(const Cell& c, int axis) { return axis == 0 ? c.R : axis == 1 ? c.G : c.B; }

inline bool inside(const Box& b, const Cell& c) {
  for (int a = 0; a < 3; a++)
    if (cell_coord(c, a) < b.lo[a] || cell_coord(c, a) > b.hi[a]) return false;
  return true;
}

// Averages the cell centres by pixel count, not the original colours, and rounds to nearest. Three
// pixels at 2 and one at 6 give (12 + 2) / 4 = 3. A box without pixels gives black.
inline RGB3 mean_of(const std::vector<Cell>& cells, const Box& b) {
  uint64_t total = 0, s[3] = {0, 0, 0};
  for (const Cell& c : cells)
    if (inside(b, c)) {
      total += c.n;
      for (int a = 0; a < 3; a++) s[a] += uint64_t(centre(a, cell_coord(c, a))) * c.n;
    }
  if (!total) return {0, 0, 0};
  RGB3 m;
  for (int a = 0; a < 3; a++) m[a] = int((s[a] + total / 2) / total);
  return m;
}

// Tightens the box to its occupied cells, then derives err and split from the tightened box. It
// must run again after each change of bounds, or those values are stale.
inline void shrink(const std::vector<Cell>& cells, Box& b) {
  for (int a = 0; a < 3; a++) {
    int lo = 1 << 30, hi = -1;
    for (const Cell& c : cells)
      if (inside(b, c)) {
        lo = std::min(lo, cell_coord(c, a));
        hi = std::max(hi, cell_coord(c, a));
      }
    // hi is still -1 when no cell lies inside; an empty box keeps its bounds.
    if (hi >= 0) {
      b.lo[a] = lo;
      b.hi[a] = hi;
    }
  }
  b.spread = b.hi[0] > b.lo[0] || b.hi[1] > b.lo[1] || b.hi[2] > b.lo[2];
  const RGB3 m = mean_of(cells, b);
  for (int a = 0; a < 3; a++) {
    b.err[a] = 0;
    for (const Cell& c : cells)
      if (inside(b, c)) {
        const int64_t d = m[a] - centre(a, cell_coord(c, a));
        b.err[a] += c.n * uint64_t(d * d);
      }
  }
  // Split points: the cells in order with the axis outermost, then the
  // other two axes in R, G, B order.
  for (int a = 0; a < 3; a++) {
    // Cells on the upper bound are left out, so split stays below hi wherever the box has width
    // and the upper half keeps at least one cell.
    std::vector<Cell> order;
    for (const Cell& c : cells)
      if (inside(b, c) && cell_coord(c, a) < b.hi[a]) order.push_back(c);
    int o1 = a == 0 ? 1 : 0, o2 = a == 2 ? 1 : 2;
    // The order within one coordinate matters too: the sum can pass half in the middle of such a
    // group, and split names the group only if one of its cells was counted before.
    std::sort(order.begin(), order.end(), [&](const Cell& x, const Cell& y) {
      if (cell_coord(x, a) != cell_coord(y, a)) return cell_coord(x, a) < cell_coord(y, a);
      if (cell_coord(x, o1) != cell_coord(y, o1)) return cell_coord(x, o1) < cell_coord(y, o1);
      return cell_coord(x, o2) < cell_coord(y, o2);
    });
    b.split[a] = b.lo[a];
    uint64_t s = 0;
    for (const Cell& c : order) {
      const int64_t d = m[a] - centre(a, cell_coord(c, a));
      s += c.n * uint64_t(d * d);
      // Stops once more than half the error is passed. Single pixels at green 10, 11 and 20 have
      // centres 42, 46 and 82, mean 57 and errors 225, 121 and 625, 971 in all. 2 * 225 and 2 *
      // 346 both stay below 971, so split becomes 11.
      if (2 * s > b.err[a]) break;
      b.split[a] = cell_coord(c, a);
    }
  }
}

// Keeps cutting the box with the largest weighted error on one axis. The result has fewer than
// wanted entries when no box is left to cut.
inline std::vector<RGB3> median_cut_rgb(const std::vector<uint64_t>& hist, int wanted) {
  std::vector<Cell> cells;
  // Undoes cell_of: 130048 gives back 63, 32 and 0.
  for (int i = 0; i < int(hist.size()); i++)
    if (hist[i]) cells.push_back({i / 2048, (i / 32) % 64, i % 32, hist[i]});
  std::vector<Box> boxes(1);
  boxes[0] = {{0, 0, 0}, {63, 63, 31}, false, {0, 0, 0}, {0, 0, 0}};
  shrink(cells, boxes[0]);
  const uint64_t weight[3] = {30, 59, 11};
  while (int(boxes.size()) < wanted) {
    int pick = -1;
    // Starting from 0 with a strict comparison, a box without error is not picked, and among
    // equals the earliest box wins.
    uint64_t best = 0;
    for (int i = 0; i < int(boxes.size()); i++) {
      if (!boxes[i].spread) continue;
      for (int a : {1, 0, 2})
        if (boxes[i].err[a] * weight[a] > best) {
          best = boxes[i].err[a] * weight[a];
          pick = i;
        }
    }
    if (pick < 0) break;
    Box b1 = boxes[pick], b2 = boxes[pick];
    // Green wins ties, then red over blue.
    int axis = 1;
    uint64_t top = b1.err[1] * 59;
    if (b1.err[0] * 30 > top) {
      axis = 0;
      top = b1.err[0] * 30;
    }
    if (b1.err[2] * 11 > top) axis = 2;
    // The halves meet at split and split + 1, so a cell falls into exactly one. The lower half
    // keeps the old slot and the upper goes to the end, which fixes the palette order.
    b1.hi[axis] = b1.split[axis];
    b2.lo[axis] = b1.split[axis] + 1;
    shrink(cells, b1);
    shrink(cells, b2);
    boxes[pick] = b1;
    boxes.push_back(b2);
  }
  std::vector<RGB3> pal;
  for (const Box& b : boxes) pal.push_back(mean_of(cells, b));
  return pal;
}

// Works on all 256 levels and cuts the widest box at the middle of its range; pixel counts matter
// only for the final means.
inline std::vector<RGB3> median_cut_gray(const std::vector<uint64_t>& hist, int wanted) {
  struct G {
    int lo, hi;
  };
  auto shrunk = [&](G g) {
    int lo = -1, hi = -1;
    for (int v = g.lo; v <= g.hi; v++)
      if (hist[v]) {
        if (lo < 0) lo = v;
        hi = v;
      }
    if (lo >= 0) g = {lo, hi};
    return g;
  };
  std::vector<G> boxes{shrunk({0, 255})};
  while (int(boxes.size()) < wanted) {
    int pick = -1, best = 0;
    for (int i = 0; i < int(boxes.size()); i++) {
      const int s = (boxes[i].hi - boxes[i].lo) * (boxes[i].hi - boxes[i].lo);
      if (s > best) {
        best = s;
        pick = i;
      }
    }
    if (pick < 0) break;
    const G g = boxes[pick];
    // A box from 10 to 21 is cut into 10 to 15 and 16 to 21, each then tightened to the levels in
    // use.
    const int mid = (g.lo + g.hi) / 2;
    boxes[pick] = shrunk({g.lo, mid});
    boxes.push_back(shrunk({mid + 1, g.hi}));
  }
  std::vector<RGB3> pal;
  for (const G& g : boxes) {
    uint64_t total = 0, sum = 0;
    for (int v = g.lo; v <= g.hi; v++) {
      total += hist[v];
      sum += uint64_t(v) * hist[v];
    }
    const int m = total ? int((sum + total / 2) / total) : 0;
    pal.push_back({m, m, m});
  }
  return pal;
}

// Nearest palette entry to a cell's centre (weights 30, 59, 11), lowest
// index on ties.
inline int nearest_rgb(const std::vector<RGB3>& pal, const RGB3& c) {
  // The colour is first moved to the centre of its cell, so all colours of one cell get the same
  // entry.
  const int cc[3] = {centre(0, c[0] >> 2), centre(1, c[1] >> 2), centre(2, c[2] >> 3)};
  const int w[3] = {30, 59, 11};
  int best = 0;
  int64_t bd = INT64_MAX;
  for (int i = 0; i < int(pal.size()); i++) {
    int64_t d = 0;
    // The weights go in before squaring: a difference of 1 costs 3481 in green, 900 in red and 121
    // in blue.
    for (int a = 0; a < 3; a++) d += int64_t((cc[a] - pal[i][a]) * w[a]) * ((cc[a] - pal[i][a]) * w[a]);
    if (d < bd) {
      bd = d;
      best = i;
    }
  }
  return best;
}

// Reads only the first channel, which is enough for palettes whose entries are gray.
inline int nearest_gray(const std::vector<RGB3>& pal, int v) {
  int best = 0, bd = 1 << 30;
  for (int i = 0; i < int(pal.size()); i++) {
    const int d = (v - pal[i][0]) * (v - pal[i][0]);
    if (d < bd) {
      bd = d;
      best = i;
    }
  }
  return best;
}

// Rounds toward zero for both signs: -20 gives -1, where a shift by four bits would give -2.
inline int trunc_div16(int v) { return v / 16; }  // C++ division truncates

// Floyd-Steinberg over serpentine rows; channels 1 (gray lookup) or 3.
inline std::vector<uint8_t> dither(const Layer& l, const std::vector<RGB3>& pal, bool gray_lookup) {
  const int nch = gray_lookup ? 1 : 3;
  const int ob = l.alpha ? 2 : 1;
  std::vector<uint8_t> out(size_t(l.w) * l.h * ob);
  // One spare slot at each end lets errors run past the row without a bounds check; pixel x uses
  // slot x + 1.
  std::vector<std::vector<int>> cur(nch, std::vector<int>(l.w + 2, 0)), nxt = cur;
  for (int y = 0; y < l.h; y++) {
    const bool ltr = y % 2 == 0;
    const int d = ltr ? 1 : -1;
    const int first = ltr ? 0 : l.w - 1;
    // After the swap nxt still holds old errors. Only these two slots are added to before being
    // set; the others are first written by the plain assignment at the end of the pixel loop.
    for (int c = 0; c < nch; c++) nxt[c][first + 1 - d] = nxt[c][first + 1] = 0;
    for (int k = 0; k < l.w; k++) {
      const int x = ltr ? k : l.w - 1 - k;
      const RGB3 src = l.rgb(x, y);
      RGB3 v;
      for (int c = 0; c < nch; c++) {
        int e = cur[c][x + 1];
        // Carried errors are held to 200 either way before being added, and the sum is then
        // clamped to a byte.
        if (e > 199) e = 200;
        if (e < -199) e = -200;
        v[c] = std::clamp(src[c] + e, 0, 255);
      }
      const int idx = gray_lookup ? nearest_gray(pal, v[0]) : nearest_rgb(pal, v);
      out[(size_t(y) * l.w + x) * ob] = uint8_t(idx);
      // Transparent pixels also get an index and pass on their error here, unlike in the exact
      // case.
      if (l.alpha) out[(size_t(y) * l.w + x) * ob + 1] = l.opaque(x, y) ? 255 : 0;
      for (int c = 0; c < nch; c++) {
        // Measured from the clamped value itself, not from the cell centre used in the lookup.
        const int e = v[c] - pal[idx][c];
        // The fourth share is the remainder, so rounding loses nothing: an error of 20 splits into
        // 8, 3 and 6, and the last 3 go diagonally ahead in the next row.
        const int a = trunc_div16(7 * e), b = trunc_div16(3 * e), m = trunc_div16(5 * e);
        cur[c][x + 1 + d] += a;
        nxt[c][x + 1 - d] += b;
        nxt[c][x + 1] += m;
        nxt[c][x + 1 + d] = e - a - b - m;
      }
    }
    std::swap(cur, nxt);
  }
  return out;
}

// Maps each pixel on its own; transparent ones also get their nearest index, with alpha 0.
inline std::vector<uint8_t> plain(const Layer& l, const std::vector<RGB3>& pal, bool gray_lookup) {
  const int ob = l.alpha ? 2 : 1;
  std::vector<uint8_t> out(size_t(l.w) * l.h * ob);
  for (int y = 0; y < l.h; y++)
    for (int x = 0; x < l.w; x++) {
      const RGB3 c = l.rgb(x, y);
      out[(size_t(y) * l.w + x) * ob] =
          uint8_t(gray_lookup ? nearest_gray(pal, c[0]) : nearest_rgb(pal, c));
      if (l.alpha) out[(size_t(y) * l.w + x) * ob + 1] = l.opaque(x, y) ? 255 : 0;
    }
  return out;
}

// The conversion of all layers (list order) to INDEXED from a GRAY source
// (gray) or an RGB one.
inline Result quantize(const std::vector<Layer>& layers, bool gray_source, int wanted, bool fs,
                       int palette_type, const std::vector<RGB3>& custom = {}) {
  Result r;
  bool exact = false;
  if (palette_type == MAKE && gray_source) {
    // With 256 entries each gray level in use gets its own, so there is no error to spread.
    if (wanted == 256) fs = false;
    // Transparent pixels are counted here, while the colour branch skips them.
    std::vector<uint64_t> hist(256, 0);
    for (const Layer& l : layers)
      for (int y = 0; y < l.h; y++)
        for (int x = 0; x < l.w; x++) hist[l.rgb(x, y)[0]]++;
    r.palette = median_cut_gray(hist, wanted);
  } else if (palette_type == MAKE) {
    std::vector<uint64_t> hist(64 * 64 * 32, 0);
    std::vector<RGB3> seen;
    bool too_many = false;
    for (const Layer& l : layers)
      for (int ty = 0; ty < l.h; ty += 64)
        for (int tx = 0; tx < l.w; tx += 64)
          for (int y = ty; y < std::min(ty + 64, l.h); y++)
            for (int x = tx; x < std::min(tx + 64, l.w); x++) {
              if (!l.opaque(x, y)) continue;
              const RGB3 c = l.rgb(x, y);
              // Counting goes on after too many colours were seen, because the median cut needs
              // the counts of all opaque pixels.
              hist[cell_of(c)]++;
              if (!too_many && std::find(seen.begin(), seen.end(), c) == seen.end()) {
                if (int(seen.size()) + 1 > wanted)
                  too_many = true;
                else
                  seen.push_back(c);
              }
            }
    if (!too_many) {
      // Each opaque colour has its own entry, so the fs request has no effect on these layers.
      exact = true;
      r.palette = seen;
    } else {
      r.palette = median_cut_rgb(hist, wanted);
    }
  } else if (palette_type == WEB) {
    // A 6 by 6 by 6 cube running from white at 0 to black at 215, blue changing fastest: entry 1
    // is {255, 255, 204} and entry 36 is {204, 255, 255}.
    for (int i = 0; i < 216; i++) r.palette.push_back({255 - 51 * (i / 36), 255 - 51 * ((i / 6) % 6), 255 - 51 * (i % 6)});
  } else if (palette_type == CUSTOM) {
    r.palette = custom;
  } else {
    // Reached by MONO and also by REUSE: black is index 0, white index 1.
    r.palette = {{0, 0, 0}, {255, 255, 255}};
  }
  // A gray source with one of the other palettes goes through the colour lookup, since those
  // entries need not be gray.
  const bool gray_lookup = gray_source && (palette_type == MAKE || palette_type == REUSE);
  for (const Layer& l : layers) {
    if (exact) {
      std::vector<uint8_t> out(size_t(l.w) * l.h * (l.alpha ? 2 : 1), 0);
      const int ob = l.alpha ? 2 : 1;
      for (int y = 0; y < l.h; y++)
        for (int x = 0; x < l.w; x++) {
          if (!l.opaque(x, y)) continue;  // index 0, alpha 0
          const RGB3 c = l.rgb(x, y);
          // The search succeeds for each opaque pixel, because its colour was added to the palette
          // during the walk above.
          out[(size_t(y) * l.w + x) * ob] =
              uint8_t(std::find(r.palette.begin(), r.palette.end(), c) - r.palette.begin());
          if (l.alpha) out[(size_t(y) * l.w + x) * ob + 1] = 255;
        }
      r.out.push_back(out);
    } else {
      r.out.push_back(fs ? dither(l, r.palette, gray_lookup) : plain(l, r.palette, gray_lookup));
    }
  }
  return r;
}

}  // namespace qmodel
