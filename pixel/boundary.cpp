// Mask outlines: segment generation from run lists, and chaining.
#include "pixel/boundary.h"

#include <limits.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "base/check.h"
#include "base/errors.h"
#include "base/intl.h"
#include "pixel/pixel_region.h"
#include "pixel/tile_manager.h"

namespace {

constexpr int kSegmentStep = 2048;
constexpr int kRunEnd = INT_MAX;

// Module state, reused by every call; results are copied out.
struct BoundaryState {
  BoundarySegment* segs = nullptr;
  int num_segs = 0;
  int max_segs = 0;
  std::vector<int> vert_segs;  // pending vertical start per column, -1 = none
  // Run lists of the previous, current and next scanline. A list holds the
  // leading 0, one entry per state change, the end column of a row that
  // ends "in" and the end mark: a row of width w needs w + 3 entries.
  std::vector<int> runs[3];
  std::vector<guchar> row;
};

BoundaryState state;

void ensure_runs(int width) {
  size_t need = size_t(width) + 3;
  for (auto& r : state.runs) {
    if (r.size() < need) {
      try {
        r.resize(need);
      } catch (const std::bad_alloc&) {
        kesp_fatal_error("%s", _("Unable to reallocate empty segments array for mask boundary."));
      }
    }
  }
}

void push_segment(int x1, int y1, int x2, int y2, int open) {
  if (state.num_segs >= state.max_segs) {
    // Grow in whole steps, but geometrically: constant steps would make
    // outlines of millions of segments quadratic in copying.
    int extra = std::max(kSegmentStep, state.max_segs / 2);
    extra = (extra + kSegmentStep - 1) / kSegmentStep * kSegmentStep;
    auto* grown = static_cast<BoundarySegment*>(
        g_try_realloc(state.segs, (size_t(state.max_segs) + extra) * sizeof(BoundarySegment)));
    if (!grown)
      kesp_fatal_error("%s", _("Unable to reallocate segments array for mask boundary."));
    state.segs = grown;
    state.max_segs += extra;
  }
  BoundarySegment& s = state.segs[state.num_segs++];
  s.x1 = x1;
  s.y1 = y1;
  s.x2 = x2;
  s.y2 = y2;
  s.open = open;
  s.visited = 0;
}

// Reads columns [x, x + width) of row y of the mask into state.row, one
// locked tile at a time; returns the bytes per pixel.
const guchar* read_row(TileManager* tm, int x, int y, int width) {
  int bpp = tm->bpp;
  state.row.resize(size_t(width) * bpp);
  guchar* out = state.row.data();
  int end = x + width;
  while (x < end) {
    TileLock tile = tile_manager_lock_tile(tm, x, y, false);
    int tx = x % TILE_WIDTH;
    int n = std::min(end - x, tile_ewidth(tile.get()) - tx);
    memcpy(out, tile_data_pointer(tile.get(), tx, y % TILE_HEIGHT), size_t(n) * bpp);
    out += size_t(n) * bpp;
    x += n;
  }
  return state.row.data();
}

// The empty-run list of one scanline; returns the number of entries.
int find_empty_segs(PixelRegion* maskPR, int scanline, int* empty, BoundaryType type, int x1,
                    int y1, int x2, int y2) {
  int num = 0;
  bool outside_rows = scanline < maskPR->y || scanline >= maskPR->y + maskPR->h;
  if (type == BOUNDARY_INSIDE_RECT && (scanline < y1 || scanline >= y2)) outside_rows = true;
  if (outside_rows) {
    empty[0] = 0;
    empty[1] = kRunEnd;
    return 2;
  }

  int start, end;
  // Columns inside [rx1, rx2) count as out on this row.
  int rx1 = 0, rx2 = 0;
  if (type == BOUNDARY_INSIDE_RECT) {
    start = std::max(x1, maskPR->x);
    end = std::min(x2, maskPR->x + maskPR->w);
  } else {
    start = maskPR->x;
    end = maskPR->x + maskPR->w;
    if (scanline >= y1 && scanline < y2) {
      rx1 = x1;
      rx2 = x2;
    }
  }

  empty[num++] = 0;
  if (end > start) {
    TileManager* tm = maskPR->tiles;
    int bpp = tm->bpp;
    const guchar* row = read_row(tm, start, scanline, end - start) + (bpp - 1);
    bool in = false;
    for (int x = start; x < end; x++, row += bpp) {
      bool v = *row >= 128 && !(x >= rx1 && x < rx2);
      if (v != in) {
        empty[num++] = x;
        in = v;
      }
    }
    if (in) empty[num++] = end;
  }
  empty[num++] = kRunEnd;
  return num;
}

// Emits the edge [a, b) on grid line y.
void emit_edge(int a, int b, int y, int top) {
  int* vs = state.vert_segs.data();
  if (vs[a] != -1) {
    push_segment(a, vs[a], a, y, 1 - top);
    vs[a] = -1;
  } else {
    vs[a] = y;
  }
  if (vs[b] != -1) {
    push_segment(b, vs[b], b, y, top);
    vs[b] = -1;
  } else {
    vs[b] = y;
  }
  push_segment(a, y, b, y, top);
}

// Edges of the full runs of `line` against the empty runs of `neighbour`,
// on grid line y. The empty runs are sorted and disjoint, so only those that
// overlap a full run can give an edge; the walk skips the rest in order.
void process_edges(const int* line, int num_line, const int* neighbour, int num_nb, int y,
                   int top) {
  int j = 0;
  for (int i = 1; i < num_line - 1; i += 2) {
    int a = line[i], b = line[i + 1];
    // Skip empty runs ending at or before a: they cannot touch [a, b) nor
    // any later full run.
    while (j < num_nb - 1 && neighbour[j + 1] <= a) j += 2;
    for (int k = j; k < num_nb - 1; k += 2) {
      int e1 = neighbour[k], e2 = neighbour[k + 1];
      if (e1 >= b) break;
      if (e1 <= a && b <= e2)
        emit_edge(a, b, y, top);
      else if ((a < e1 && e1 < b) || (a < e2 && e2 < b))
        emit_edge(std::max(a, e1), std::min(b, e2), y, top);
    }
  }
}

}  // namespace

BoundarySegment* find_mask_boundary(PixelRegion* maskPR, int* num_elems, BoundaryType type,
                                    int x1, int y1, int x2, int y2) {
  kesp_return_val_if_fail(num_elems != nullptr, nullptr);
  *num_elems = 0;
  kesp_return_val_if_fail(maskPR != nullptr && maskPR->tiles != nullptr, nullptr);

  int start, end;
  if (type == BOUNDARY_INSIDE_RECT) {
    start = y1;
    end = y2;
  } else {
    start = maskPR->y;
    end = maskPR->y + maskPR->h;
  }

  state.num_segs = 0;
  state.vert_segs.assign(size_t(std::max(0, maskPR->x + maskPR->w)) + 1, -1);
  ensure_runs(std::max(maskPR->w, 0));

  int* prev = state.runs[0].data();
  int* cur = state.runs[1].data();
  int* next = state.runs[2].data();
  int num_prev = find_empty_segs(maskPR, start - 1, prev, type, x1, y1, x2, y2);
  int num_cur = find_empty_segs(maskPR, start, cur, type, x1, y1, x2, y2);
  for (int y = start; y < end; y++) {
    int num_next = find_empty_segs(maskPR, y + 1, next, type, x1, y1, x2, y2);
    process_edges(cur, num_cur, prev, num_prev, y, 1);
    process_edges(cur, num_cur, next, num_next, y + 1, 0);
    std::swap(prev, cur);
    std::swap(cur, next);
    num_prev = num_cur;
    num_cur = num_next;
  }

  if (state.num_segs == 0) return nullptr;
  *num_elems = state.num_segs;
  return static_cast<BoundarySegment*>(
      g_memdup2(state.segs, size_t(state.num_segs) * sizeof(BoundarySegment)));
}

namespace {

// For every grid point, the indices of the segments that end there, in
// ascending order. Dense over the segments' bounding box when that is not
// much larger than the number of segments; otherwise bucketed by row with
// each row's entries sorted by column and index.
class EndpointIndex {
 public:
  EndpointIndex(const BoundarySegment* segs, int n) {
    minx_ = maxx_ = segs[0].x1;
    miny_ = maxy_ = segs[0].y1;
    for (int i = 0; i < n; i++) {
      minx_ = std::min({minx_, segs[i].x1, segs[i].x2});
      maxx_ = std::max({maxx_, segs[i].x1, segs[i].x2});
      miny_ = std::min({miny_, segs[i].y1, segs[i].y2});
      maxy_ = std::max({maxy_, segs[i].y1, segs[i].y2});
    }
    width_ = int64_t(maxx_) - minx_ + 1;
    int64_t rows = int64_t(maxy_) - miny_ + 1;
    dense_ = width_ * rows <= 8 * int64_t(n) + 65536;
    int64_t buckets = dense_ ? width_ * rows : rows;
    // Counting sort by bucket. After the fill, end_[b] is the end of bucket
    // b and end_[b - 1] its start.
    end_.assign(size_t(buckets) + 1, 0);
    uint32_t* end = end_.data() + 1;
    for (int i = 0; i < n; i++) {
      end[bucket(segs[i].x1, segs[i].y1)]++;
      end[bucket(segs[i].x2, segs[i].y2)]++;
    }
    uint32_t sum = 0;
    for (int64_t b = 0; b < buckets; b++) {
      uint32_t count = end[b];
      end[b] = sum;
      sum += count;
    }
    entries_.resize(size_t(2) * n);
    for (int i = 0; i < n; i++) {
      entries_[end[bucket(segs[i].x1, segs[i].y1)]++] = Entry{segs[i].x1, i};
      entries_[end[bucket(segs[i].x2, segs[i].y2)]++] = Entry{segs[i].x2, i};
    }
    if (!dense_) {
      for (int64_t b = 0; b < buckets; b++)
        std::sort(entries_.begin() + end_[b], entries_.begin() + end_[b + 1],
                  [](const Entry& l, const Entry& r) {
                    return l.x != r.x ? l.x < r.x : l.index < r.index;
                  });
    }
  }

  // The lowest unvisited segment index with an end point at (x, y), or -1.
  int lowest_unvisited(const BoundarySegment* segs, int x, int y) const {
    if (x < minx_ || x > maxx_ || y < miny_ || y > maxy_) return -1;
    const int64_t k = bucket(x, y);
    const Entry* b = entries_.data() + end_[k];
    const Entry* e = entries_.data() + end_[k + 1];
    if (!dense_)
      b = std::lower_bound(b, e, x, [](const Entry& en, int v) { return en.x < v; });
    for (; b < e && b->x == x; b++)
      if (!segs[b->index].visited) return b->index;
    return -1;
  }

 private:
  struct Entry {
    int x;
    int index;
  };
  int64_t bucket(int x, int y) const {
    return dense_ ? (int64_t(y) - miny_) * width_ + (int64_t(x) - minx_) : int64_t(y) - miny_;
  }

  int minx_, maxx_, miny_, maxy_;
  int64_t width_;
  bool dense_;
  std::vector<uint32_t> end_;  // 2 × count entries fit: count is an int
  std::vector<Entry> entries_;
};

}  // namespace

BoundarySegment* sort_boundary(BoundarySegment* segs, int num_segs, int* num_groups) {
  kesp_return_val_if_fail(num_groups != nullptr, nullptr);
  *num_groups = 0;
  if (num_segs <= 0 || segs == nullptr) return nullptr;

  for (int i = 0; i < num_segs; i++) segs[i].visited = 0;

  EndpointIndex index(segs, num_segs);
  // At most one terminator per segment; pages past the end are never touched.
  auto* out = static_cast<BoundarySegment*>(g_malloc(sizeof(BoundarySegment) * 2 * size_t(num_segs)));
  size_t num_out = 0;

  int first_unvisited = 0;
  for (;;) {
    while (first_unvisited < num_segs && segs[first_unvisited].visited) first_unvisited++;
    if (first_unvisited == num_segs) break;

    BoundarySegment& s0 = segs[first_unvisited];
    s0.visited = 1;
    out[num_out++] = s0;
    int startx = s0.x1, starty = s0.y1;
    int curx = s0.x2, cury = s0.y2;

    int i;
    while ((i = index.lowest_unvisited(segs, curx, cury)) != -1) {
      BoundarySegment& s = segs[i];
      s.visited = 1;
      if (s.x1 == curx && s.y1 == cury) {
        out[num_out++] = s;
        curx = s.x2;
        cury = s.y2;
      } else {
        out[num_out++] = BoundarySegment{s.x2, s.y2, s.x1, s.y1, s.open, 1};
        curx = s.x1;
        cury = s.y1;
      }
    }

    if (curx != startx || cury != starty)
      g_message("%s", _("sort_boundary(): Unconnected boundary group!"));
    (*num_groups)++;
    out[num_out++] = BoundarySegment{-1, -1, -1, -1, 0, 0};
  }

  return static_cast<BoundarySegment*>(g_realloc(out, num_out * sizeof(BoundarySegment)));
}
