/*
 * Reduces the pixels of layers to indices into a small palette. A Quantizer works in two stages:
 * the first pass fills cmap, from a fixed or given palette or by cutting up the histogram, and the
 * second pass turns one layer's pixels into indices. q->histogram serves both, first as counts and
 * then as a cache of nearest entries, so counting and the first pass must be finished before a
 * second pass wipes it. Counting RGB layers also gathers their exact colours, which lets an image
 * with few colours be mapped without loss. quantizer_new picks the pair of passes.
 */
#include "color/convert/quantize.h"

#include <string.h>

#include <array>
#include <vector>

#include "base/check.h"
#include "model/drawable.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "pixel/pixel_region.h"

// These three carry on from one convert_hist_add_rgb call to the next, so the colours of several
// layers add up. A new image has to start with the count at 0 and the flag at FALSE. When counting
// sets the flag, the count is one more than the number of colours stored here.
guchar convert_exact_colors[256][3];
int convert_exact_count = 0;
int convert_needs_quantize = FALSE;

namespace {

// The weights add up to 100. Box errors are multiplied by them once, while part() squares them
// together with the difference.
constexpr int R_WEIGHT = 30, G_WEIGHT = 59, B_WEIGHT = 11;

// R and G run over 0..63 and B over 0..31, which makes 64 * 64 * 32 = 131072 cells. The blue cells
// of one R, G pair lie side by side, so loops fetch a row at B = 0 and index it by B. Cell (1, 2,
// 3) is 2048 + 64 + 3 = 2115.
inline int cell_index(int R, int G, int B) { return R * 2048 + G * 32 + B; }

// How a layer's pixels hold their colour: gray (one colour byte) or RGB,
// with or without a trailing alpha byte.
struct SourceFormat {
  int bytes;
  bool alpha;
  bool gray;
};

SourceFormat source_format(KespLayer* layer) {
  KespDrawable* d = KESP_DRAWABLE(layer);
  SourceFormat f;
  f.bytes = d->bytes;
  f.alpha = layer_has_alpha(layer);
  // Counts the colour bytes without alpha: 2 bytes with alpha leave 1, which is gray, and 4 with
  // alpha leave 3, which is RGB.
  f.gray = f.bytes - (f.alpha ? 1 : 0) < 3;
  return f;
}

inline void pixel_rgb(const SourceFormat& f, const guchar* p, int* r, int* g, int* b) {
  if (f.gray) {
    *r = *g = *b = p[0];
  } else {
    *r = p[0];
    *g = p[1];
    *b = p[2];
  }
}

// INDEXED output has alpha 0 or 255 and nothing between, so the source alpha is cut in the middle:
// 127 is transparent, 128 opaque.
inline bool opaque(const SourceFormat& f, const guchar* p) {
  return !f.alpha || p[f.bytes - 1] >= 128;
}

// ---- Boxes of the median cut ----

struct ColorBox {
  // The bounds are inclusive and are cell indices, not colour values. A gray box uses just Rmin,
  // Rmax and spread, with R standing for the level 0..255. A split value is the last index that
  // stays in the lower half.
  int Rmin, Rmax, Rsplit;
  int Gmin, Gmax, Gsplit;
  int Bmin, Bmax, Bsplit;
  // Above 0 while the box can still be split: the squared range for gray, a plain 0 or 1 for RGB.
  int spread;
  guint64 rerror, gerror, berror;
};

// Pulls both ends in to occupied levels. A box without pixels keeps its range.
void convert_box_shrink_gray(const guint32* hist, ColorBox* box) {
  int min = box->Rmin, max = box->Rmax;
  if (min < max)
    for (int i = min; i <= max; i++)
      if (hist[i]) {
        box->Rmin = min = i;
        break;
      }
  if (min < max)
    for (int i = max; i >= min; i--)
      if (hist[i]) {
        box->Rmax = max = i;
        break;
      }
  box->spread = (max - min) * (max - min);
}

// Takes the widest box, the earlier one on a tie, and gives -1 when all boxes are down to one
// level.
int convert_box_pick_gray(const ColorBox* boxes, int count) {
  int best = -1, maxv = 0;
  for (int i = 0; i < count; i++)
    if (boxes[i].spread > maxv) {
      maxv = boxes[i].spread;
      best = i;
    }
  return best;
}

// Cuts at the middle of the range, whatever the counts are. Both ends of a shrunk box are
// occupied, so each half keeps at least one used level. With levels 0, 10 and 200 and 2 colours
// wanted, the box 0..200 is cut at 100; the halves shrink to 0..10 and 200..200. The array must
// have room for `wanted` boxes.
int convert_median_cut_gray(const guint32* hist, ColorBox* boxes, int count, int wanted) {
  while (count < wanted) {
    const int pick = convert_box_pick_gray(boxes, count);
    if (pick < 0) break;
    ColorBox* b1 = &boxes[pick];
    ColorBox* b2 = &boxes[count];
    b2->Rmin = b1->Rmin;
    b2->Rmax = b1->Rmax;
    const int mid = (b1->Rmin + b1->Rmax) / 2;
    b1->Rmax = mid;
    b2->Rmin = mid + 1;
    convert_box_shrink_gray(hist, b1);
    convert_box_shrink_gray(hist, b2);
    count++;
  }
  return count;
}

// The mean level weighted by pixel count; adding total / 2 rounds to nearest. One pixel of 10 and
// one of 11 give (21 + 1) / 2 = 11. A box without pixels gives 0.
void convert_box_color_gray(const guint32* hist, const ColorBox* box, int* out) {
  guint64 total = 0, sum = 0;
  for (int i = box->Rmin; i <= box->Rmax; i++) {
    total += hist[i];
    sum += guint64(i) * hist[i];
  }
  const int v = total ? int((sum + total / 2) / total) : 0;
  out[0] = out[1] = out[2] = v;
}

// A cell counts with the colour at its centre, 4 * R + 2 or 8 * B + 4, since the exact values
// inside it are not kept. White falls into cell (63, 63, 31), so a box with white alone gives 254,
// 254, 252.
void convert_box_color_rgb(const guint32* hist, const ColorBox* box, int* out) {
  guint64 total = 0, rt = 0, gt = 0, bt = 0;
  for (int R = box->Rmin; R <= box->Rmax; R++)
    for (int G = box->Gmin; G <= box->Gmax; G++) {
      const guint32* row = hist + cell_index(R, G, 0);
      for (int B = box->Bmin; B <= box->Bmax; B++) {
        const guint64 c = row[B];
        if (!c) continue;
        total += c;
        rt += guint64(4 * R + 2) * c;
        gt += guint64(4 * G + 2) * c;
        bt += guint64(8 * B + 4) * c;
      }
    }
  if (total) {
    out[0] = int((rt + total / 2) / total);
    out[1] = int((gt + total / 2) / total);
    out[2] = int((bt + total / 2) / total);
  } else {
    out[0] = out[1] = out[2] = 0;
  }
}

// Whether some cell of the box (with the given ranges) is occupied.
bool occupied(const guint32* hist, int r0, int r1, int g0, int g1, int b0, int b1) {
  for (int R = r0; R <= r1; R++)
    for (int G = g0; G <= g1; G++) {
      const guint32* row = hist + cell_index(R, G, 0);
      for (int B = b0; B <= b1; B++)
        if (row[B]) return true;
    }
  return false;
}

inline guint64 sq(int v) { return guint64(gint64(v) * v); }

// The split point of the box along one axis (0 red, 1 green, 2 blue): the
// last index whose cells, added in red-green-blue order of the other two
// axes, keep the running error within half of the axis error.
int split_along(const guint32* hist, const ColorBox* b, int axis, int mean, guint64 error) {
  const int lo[3] = {b->Rmin, b->Gmin, b->Bmin}, hi[3] = {b->Rmax, b->Gmax, b->Bmax};
  const int scale = axis == 2 ? 8 : 4;  // cell width along the axis
  // The two other axes in ascending order, so the cells are added in a fixed order; the split
  // depends on that order because the sum can pass the limit in the middle of an index.
  const int o1 = axis == 0 ? 1 : 0, o2 = axis == 2 ? 1 : 2;
  int split = lo[axis];
  guint64 s = 0;
  int at[3];
  // Stops short of the upper bound, so the second box gets at least one index. Take cells 10 and
  // 12 on the red axis with one pixel each: the centres are 42 and 50, the mean 46 and the axis
  // error 16 + 16 = 32. Index 10 adds 16, and 2 * 16 does not exceed 32, so the split is 10 and
  // the boxes are 10..10 and 11..12.
  for (at[axis] = lo[axis]; at[axis] < hi[axis]; at[axis]++) {
    const guint64 d = sq(mean - (scale * at[axis] + scale / 2));
    for (at[o1] = lo[o1]; at[o1] <= hi[o1]; at[o1]++)
      for (at[o2] = lo[o2]; at[o2] <= hi[o2]; at[o2]++) {
        const guint64 c = hist[cell_index(at[0], at[1], at[2])];
        if (!c) continue;
        s += c * d;
        if (2 * s > error) return split;
        // Moves on as soon as one cell of the index fits, so the index that passes the limit is
        // still kept in the lower half if an earlier cell of it fitted.
        split = at[axis];
      }
  }
  return split;
}


// Trims the box to its occupied cells, then computes what picking and splitting need. Each axis is
// searched within the ranges already trimmed, which shortens the later searches. It must run again
// after any change to a box's bounds, or the errors and split points describe the old box.
void convert_box_shrink_rgb(const guint32* hist, ColorBox* b) {
  if (b->Rmin < b->Rmax)
    for (int R = b->Rmin; R <= b->Rmax; R++)
      if (occupied(hist, R, R, b->Gmin, b->Gmax, b->Bmin, b->Bmax)) {
        b->Rmin = R;
        break;
      }
  if (b->Rmin < b->Rmax)
    for (int R = b->Rmax; R >= b->Rmin; R--)
      if (occupied(hist, R, R, b->Gmin, b->Gmax, b->Bmin, b->Bmax)) {
        b->Rmax = R;
        break;
      }
  if (b->Gmin < b->Gmax)
    for (int G = b->Gmin; G <= b->Gmax; G++)
      if (occupied(hist, b->Rmin, b->Rmax, G, G, b->Bmin, b->Bmax)) {
        b->Gmin = G;
        break;
      }
  if (b->Gmin < b->Gmax)
    for (int G = b->Gmax; G >= b->Gmin; G--)
      if (occupied(hist, b->Rmin, b->Rmax, G, G, b->Bmin, b->Bmax)) {
        b->Gmax = G;
        break;
      }
  if (b->Bmin < b->Bmax)
    for (int B = b->Bmin; B <= b->Bmax; B++)
      if (occupied(hist, b->Rmin, b->Rmax, b->Gmin, b->Gmax, B, B)) {
        b->Bmin = B;
        break;
      }
  if (b->Bmin < b->Bmax)
    for (int B = b->Bmax; B >= b->Bmin; B--)
      if (occupied(hist, b->Rmin, b->Rmax, b->Gmin, b->Gmax, B, B)) {
        b->Bmax = B;
        break;
      }

  // Only whether the spread is above 0 matters; 64 bits keep it exact.
  const guint64 spread = sq((b->Rmax - b->Rmin) * 120) + sq((b->Gmax - b->Gmin) * 236) +
                         sq((b->Bmax - b->Bmin) * 88);
  // The factors above are cell width times channel weight: 4 * 30 = 120, 4 * 59 = 236 and 8 * 11 =
  // 88.
  b->spread = spread > 0;

  int mean[3];
  convert_box_color_rgb(hist, b, mean);
  // The squared distances use the same rounded mean and the same cell centres as split_along, so
  // that its running sum can be compared with half of these totals.
  b->rerror = b->gerror = b->berror = 0;
  for (int R = b->Rmin; R <= b->Rmax; R++)
    for (int G = b->Gmin; G <= b->Gmax; G++) {
      const guint32* row = hist + cell_index(R, G, 0);
      for (int B = b->Bmin; B <= b->Bmax; B++) {
        const guint64 c = row[B];
        if (!c) continue;
        b->rerror += c * sq(mean[0] - (4 * R + 2));
        b->gerror += c * sq(mean[1] - (4 * G + 2));
        b->berror += c * sq(mean[2] - (8 * B + 4));
      }
    }

  // Split points: the last index along each axis before the running error
  // passes half of the axis error.
  b->Rsplit = split_along(hist, b, 0, mean[0], b->rerror);
  b->Gsplit = split_along(hist, b, 1, mean[1], b->gerror);
  b->Bsplit = split_along(hist, b, 2, mean[2], b->berror);
}

// Compares single weighted axis errors, not their sum: the box with the largest one wins, the
// earlier box on a tie. A box without pixels has a spread but no error, so it is not picked, and
// -1 ends the cutting.
int convert_box_pick_rgb(const ColorBox* boxes, int count) {
  int best = -1;
  guint64 maxv = 0;
  for (int i = 0; i < count; i++) {
    if (boxes[i].spread <= 0) continue;
    for (guint64 v : {boxes[i].gerror * G_WEIGHT, boxes[i].rerror * R_WEIGHT,
                      boxes[i].berror * B_WEIGHT})
      if (v > maxv) {
        maxv = v;
        best = i;
      }
  }
  return best;
}

// Cuts the picked box along its axis of largest weighted error. That error is above 0, so the axis
// holds at least two occupied indices, and as the split lies below the upper bound, both parts
// contain pixels. Fewer than `wanted` boxes come back when the remaining ones are single cells.
int median_cut_rgb(const guint32* hist, ColorBox* boxes, int count, int wanted) {
  while (count < wanted) {
    const int pick = convert_box_pick_rgb(boxes, count);
    if (pick < 0) break;
    ColorBox* b1 = &boxes[pick];
    ColorBox* b2 = &boxes[count];
    b2->Rmin = b1->Rmin;
    b2->Rmax = b1->Rmax;
    b2->Gmin = b1->Gmin;
    b2->Gmax = b1->Gmax;
    b2->Bmin = b1->Bmin;
    b2->Bmax = b1->Bmax;
    // Ties favour green, then red.
    guint64 maxv = b1->gerror * G_WEIGHT;
    int axis = 1;
    if (b1->rerror * R_WEIGHT > maxv) {
      maxv = b1->rerror * R_WEIGHT;
      axis = 0;
    }
    if (b1->berror * B_WEIGHT > maxv) axis = 2;
    switch (axis) {
      case 0:
        b1->Rmax = b1->Rsplit;
        b2->Rmin = b1->Rsplit + 1;
        break;
      case 1:
        b1->Gmax = b1->Gsplit;
        b2->Gmin = b1->Gsplit + 1;
        break;
      default:
        b1->Bmax = b1->Bsplit;
        b2->Bmin = b1->Bsplit + 1;
        break;
    }
    // Both halves need it: the loop's next pick reads their new errors and split points.
    convert_box_shrink_rgb(hist, b1);
    convert_box_shrink_rgb(hist, b2);
    count++;
  }
  return count;
}

// ---- First passes ----

void convert_pass1_mono(Quantizer* q) {
  // Entry 0 is black and entry 1 white.
  q->actual_number_of_colors = 2;
  q->cmap[0][0] = q->cmap[0][1] = q->cmap[0][2] = 0;
  q->cmap[1][0] = q->cmap[1][1] = q->cmap[1][2] = 255;
}

void convert_pass1_web(Quantizer* q) {
  q->actual_number_of_colors = 216;
  for (int i = 0; i < 216; i++) convert_web_color(i, &q->cmap[i][0], &q->cmap[i][1], &q->cmap[i][2]);
}

void convert_pass1_custom(Quantizer* q) {
  // An index is stored in one byte, so entries past 256 could not be addressed. Without
  // custom_colors the palette is empty, and the lookups then give index 0.
  const int n = CLAMP(q->custom_count, 0, 256);
  q->actual_number_of_colors = q->custom_colors ? n : 0;
  for (int i = 0; i < q->actual_number_of_colors; i++)
    for (int c = 0; c < 3; c++) q->cmap[i][c] = q->custom_colors[i * 3 + c];
}

// The median-cut palettes: up to `wanted` entries into cmap; the number made.
int convert_palette_make_gray(const guint32* hist, int wanted, int cmap[][3]) {
  // Box 0 is used whatever `wanted` is, so one box must exist and cmap needs room for at least one
  // entry.
  std::vector<ColorBox> boxes(size_t(MAX(wanted, 1)));
  boxes[0].Rmin = 0;
  boxes[0].Rmax = 255;
  convert_box_shrink_gray(hist, &boxes[0]);
  const int n = convert_median_cut_gray(hist, boxes.data(), 1, wanted);
  for (int i = 0; i < n; i++) convert_box_color_gray(hist, &boxes[i], cmap[i]);
  return n;
}

int convert_palette_make_rgb(const guint32* hist, int wanted, int cmap[][3]) {
  std::vector<ColorBox> boxes(size_t(MAX(wanted, 1)));
  // The first box spans the whole histogram: 64 red, 64 green and 32 blue cells.
  boxes[0].Rmin = 0;
  boxes[0].Rmax = 63;
  boxes[0].Gmin = 0;
  boxes[0].Gmax = 63;
  boxes[0].Bmin = 0;
  boxes[0].Bmax = 31;
  convert_box_shrink_rgb(hist, &boxes[0]);
  const int n = median_cut_rgb(hist, boxes.data(), 1, wanted);
  for (int i = 0; i < n; i++) convert_box_color_rgb(hist, &boxes[i], cmap[i]);
  return n;
}

// Reads the histogram as pixel counts, so it has to run after the layers are counted and before a
// second pass.
void convert_pass1_make_gray(Quantizer* q) {
  q->actual_number_of_colors =
      convert_palette_make_gray(q->histogram, q->desired_number_of_colors, q->cmap);
}

void convert_pass1_make_rgb(Quantizer* q) {
  q->actual_number_of_colors =
      convert_palette_make_rgb(q->histogram, q->desired_number_of_colors, q->cmap);
}

// ---- The nearest-colour cache ----

void convert_cache_fill_gray(const Quantizer* q, guint32* cache, int level) {
  int best = -1, best_dist = 65536;
  for (int i = 0; i < q->actual_number_of_colors; i++) {
    const int d = (level - q->cmap[i][0]) * (level - q->cmap[i][0]);
    if (d < best_dist) {
      best_dist = d;
      best = i;
    }
  }
  // Stored one higher because 0 means "not computed yet". With an empty palette best is -1 and the
  // cell stays 0.
  cache[level] = guint32(best + 1);
}

// A weighted squared difference. Three of them fit in 32 bits even for black against white: 7650²
// + 15045² + 2805² = 292742550.
inline gint32 part(int v, int w) {
  const gint32 t = v * w;
  return t * t;
}

// A block of 8 x 8 x 4 histogram cells and its bounds in colour values.
struct CacheBlock {
  int min[3], max[3], centre[3];
};

constexpr int channel_weights[3] = {R_WEIGHT, G_WEIGHT, B_WEIGHT};

// The palette entries that may be nearest to some cell of the block, in
// ascending order; their count.
int convert_nearby_colors(const Quantizer* q, const CacheBlock& block, int* candidates) {
  const int n = q->actual_number_of_colors;
  gint32 mindist[256];
  gint32 bound = 2147483647;
  for (int i = 0; i < n; i++) {
    gint32 nearest = 0, farthest = 0;
    for (int c = 0; c < 3; c++) {
      const int x = q->cmap[i][c], w = channel_weights[c];
      const int lo = block.min[c], hi = block.max[c];
      if (x < lo) {
        nearest += part(x - lo, w);
        farthest += part(x - hi, w);
      } else if (x > hi) {
        nearest += part(x - hi, w);
        farthest += part(x - lo, w);
      } else {
        // Inside the range the nearest distance is 0 on this axis, and the farther end is the one
        // across the centre.
        farthest += x <= block.centre[c] ? part(x - hi, w) : part(x - lo, w);
      }
    }
    mindist[i] = nearest;
    if (farthest < bound) bound = farthest;
  }
  int count = 0;
  for (int i = 0; i < n; i++)
    if (mindist[i] <= bound) candidates[count++] = i;
  return count;
}

// The nearest candidate for each cell of the block (the earlier one on a tie).
void convert_best_colors(const Quantizer* q, const CacheBlock& block, const int* candidates,
                         int count, int best[8][8][4]) {
  gint32 best_dist[8][8][4];
  for (auto& a : best_dist)
    for (auto& b : a)
      for (gint32& d : b) d = 2147483647;
  memset(best, 0, sizeof(int) * 8 * 8 * 4);
  for (int k = 0; k < count; k++) {
    const int i = candidates[k];
    gint32 dr[8], dg[8], db[4];
    for (int m = 0; m < 8; m++) {
      // Cell centres along an axis are 4 apart for red and green and 8 for blue. Working out the
      // parts once per axis leaves just additions for the 256 cells.
      dr[m] = part(block.min[0] + 4 * m - q->cmap[i][0], R_WEIGHT);
      dg[m] = part(block.min[1] + 4 * m - q->cmap[i][1], G_WEIGHT);
    }
    for (int m = 0; m < 4; m++) db[m] = part(block.min[2] + 8 * m - q->cmap[i][2], B_WEIGHT);
    for (int a = 0; a < 8; a++)
      for (int b = 0; b < 8; b++) {
        const gint32 drg = dr[a] + dg[b];
        for (int c = 0; c < 4; c++) {
          const gint32 d = drg + db[c];
          // The strict comparison, with candidates in ascending order, gives a tie to the lower
          // index.
          if (d < best_dist[a][b][c]) {
            best_dist[a][b][c] = d;
            best[a][b][c] = i;
          }
        }
      }
  }
}

void convert_cache_fill_rgb(const Quantizer* q, guint32* cache, int R, int G, int B) {
  // An empty palette leaves the block uncomputed; the passes then write 0.
  if (q->actual_number_of_colors == 0) return;
  // Rounds down to the first cell of the block. For R = 13 this is 8, and min[0] becomes 32 * 1 +
  // 2 = 34, the centre of cell 8. One miss fills all 256 cells of the block, so neighbouring
  // colours find their answer ready.
  const int R0 = R & ~7, G0 = G & ~7, B0 = B & ~3;
  CacheBlock block;
  block.min[0] = 32 * (R >> 3) + 2;
  block.max[0] = block.min[0] + 28;
  block.min[1] = 32 * (G >> 3) + 2;
  block.max[1] = block.min[1] + 28;
  block.min[2] = 32 * (B >> 2) + 4;
  block.max[2] = block.min[2] + 24;
  for (int c = 0; c < 3; c++) block.centre[c] = (block.min[c] + block.max[c]) >> 1;

  int candidates[256];
  const int count = convert_nearby_colors(q, block, candidates);
  int best[8][8][4];
  convert_best_colors(q, block, candidates, count, best);
  for (int a = 0; a < 8; a++)
    for (int b = 0; b < 8; b++)
      for (int c = 0; c < 4; c++)
        cache[cell_index(R0 + a, G0 + b, B0 + c)] = guint32(best[a][b][c] + 1);
}

inline int lookup_gray(const Quantizer* q, guint32* cache, int level) {
  if (!cache[level]) convert_cache_fill_gray(q, cache, level);
  return cache[level] ? int(cache[level]) - 1 : 0;
}

// The answer belongs to the centre of the cell, not to the exact colour, so all colours of a cell
// get the same index. A red of 200 falls into cell 50 and is compared as 202.
inline int lookup_rgb(const Quantizer* q, guint32* cache, int r, int g, int b) {
  const int R = r >> 2, G = g >> 2, B = b >> 3;
  guint32* cell = &cache[cell_index(R, G, B)];
  if (!*cell) convert_cache_fill_rgb(q, cache, R, G, B);
  return *cell ? int(*cell) - 1 : 0;
}

// ---- Second passes ----

// Calls fn(src pixel, dest pixel) for every pixel of the layer, portion by
// portion.
template <typename Fn>
void walk(KespLayer* layer, TileManager* new_tiles, Fn&& fn) {
  KespDrawable* d = KESP_DRAWABLE(layer);
  PixelRegion src, dest;
  pixel_region_init(&src, d->tiles, 0, 0, d->width, d->height, false);
  pixel_region_init(&dest, new_tiles, 0, 0, d->width, d->height, true);
  for (auto* it = pixel_regions_register(2, &src, &dest); it; it = pixel_regions_process(it))
    for (int row = 0; row < src.h; row++) {
      const guchar* s = src.data + row * src.rowstride;
      guchar* t = dest.data + row * dest.rowstride;
      for (int x = 0; x < src.w; x++, s += src.bytes, t += dest.bytes) fn(s, t);
    }
}

void convert_pass2_plain_gray(Quantizer* q, KespLayer* layer, TileManager* new_tiles) {
  const SourceFormat f = source_format(layer);
  guint32* cache = q->histogram;
  // The buffer may still hold pixel counts from the palette making. A left-over count of 5 would
  // be read as index 4, so it has to be cleared before the first lookup.
  memset(cache, 0, CONVERT_HIST_GRAY_SIZE * sizeof(guint32));
  walk(layer, new_tiles, [&](const guchar* s, guchar* t) {
    t[0] = guchar(lookup_gray(q, cache, s[0]));
    if (f.alpha) t[1] = opaque(f, s) ? 255 : 0;
  });
}

// Also serves gray layers when the palette may hold colours: pixel_rgb spreads their level over
// three channels, and the cache then needs the RGB size.
void convert_pass2_plain_rgb(Quantizer* q, KespLayer* layer, TileManager* new_tiles) {
  const SourceFormat f = source_format(layer);
  guint32* cache = q->histogram;
  convert_hist_clear_rgb(cache);
  walk(layer, new_tiles, [&](const guchar* s, guchar* t) {
    int r, g, b;
    pixel_rgb(f, s, &r, &g, &b);
    t[0] = guchar(lookup_rgb(q, cache, r, g, b));
    if (f.alpha) t[1] = opaque(f, s) ? 255 : 0;
  });
}

// Looks for an exact match, without the cache, so the histogram is left alone. The last colour
// found is kept, which spares the search over runs of equal pixels.
void convert_pass2_nondestructive(Quantizer* q, KespLayer* layer, TileManager* new_tiles) {
  const SourceFormat f = source_format(layer);
  bool have_last = false;
  int last[3] = {0, 0, 0}, last_index = 0;
  walk(layer, new_tiles, [&](const guchar* s, guchar* t) {
    if (!opaque(f, s)) {
      // Transparent: any index serves.
      t[0] = 0;
      // Reached for layers with alpha alone, as opaque() is true for the others, so the
      // destination has this second byte.
      t[1] = 0;
      return;
    }
    int c[3];
    pixel_rgb(f, s, &c[0], &c[1], &c[2]);
    if (!have_last || c[0] != last[0] || c[1] != last[1] || c[2] != last[2]) {
      int found = -1;
      for (int i = 0; i < q->actual_number_of_colors; i++)
        if (q->cmap[i][0] == c[0] && q->cmap[i][1] == c[1] && q->cmap[i][2] == c[2]) {
          found = i;
          break;
        }
      if (found < 0) {
        // The pixel takes the last index found, or 0 if there was none. The remembered colour is
        // not changed, so the next pixel of this colour is searched for and reported again.
        g_critical("Non-existant colour was expected to be in non-destructive colourmap.");
      } else {
        last_index = found;
        last[0] = c[0];
        last[1] = c[1];
        last[2] = c[2];
        have_last = true;
      }
    }
    t[0] = guchar(last_index);
    if (f.alpha) t[1] = 255;
  });
}

// The error limiter over -255..255, as a table indexed by e + 255; one per
// dithered layer.
std::array<int, 511> convert_error_limit_new() {
  std::array<int, 511> limit;
  for (int e = -255; e <= 255; e++) limit[size_t(e + 255)] = convert_error_limit(e);
  return limit;
}

// Floyd-Steinberg over serpentine rows, for one (gray) or three channels.
template <int CHANNELS>
void pass2_fs(Quantizer* q, KespLayer* layer, TileManager* new_tiles) {
  const SourceFormat f = source_format(layer);
  KespDrawable* d = KESP_DRAWABLE(layer);
  const int width = d->width, height = d->height;
  guint32* cache = q->histogram;
  if (CHANNELS == 1)
    memset(cache, 0, CONVERT_HIST_GRAY_SIZE * sizeof(guint32));
  else
    convert_hist_clear_rgb(cache);

  // Error parts as tables over -255..255.
  int parts[4][511];
  for (int e = -255; e <= 255; e++)
    convert_fs_parts(e, &parts[0][e + 255], &parts[1][e + 255], &parts[2][e + 255],
                     &parts[3][e + 255]);
  // Points at the entry for 0, so the tables can be indexed by negative errors.
  const int* e1 = parts[0] + 255;
  const int* e2 = parts[1] + 255;
  const int* e3 = parts[2] + 255;
  const int* e4 = parts[3] + 255;
  const std::array<int, 511> limit = convert_error_limit_new();
  const int* lim = limit.data() + 255;

  std::vector<int> rows[CHANNELS][2];
  // Pixel x uses element x + 1; the extra element at either end takes the parts that fall outside
  // the row and saves an edge test.
  for (int c = 0; c < CHANNELS; c++)
    for (auto& r : rows[c]) r.assign(size_t(width) + 2, 0);
  int* cur[CHANNELS];
  int* next[CHANNELS];
  for (int c = 0; c < CHANNELS; c++) {
    cur[c] = rows[c][0].data();
    next[c] = rows[c][1].data();
  }

  PixelRegion src, dest;
  pixel_region_init(&src, d->tiles, 0, 0, width, height, false);
  pixel_region_init(&dest, new_tiles, 0, 0, width, height, true);
  std::vector<guchar> in(size_t(width) * f.bytes), out(size_t(width) * new_tiles->bpp);
  const int out_bytes = new_tiles->bpp;

  for (int y = 0; y < height; y++) {
    pixel_region_get_row(&src, 0, y, width, in.data(), 1);
    const int dir = (y & 1) ? -1 : 1;
    const int x0 = dir > 0 ? 0 : width - 1;
    for (int c = 0; c < CHANNELS; c++) {
      // The row still holds old errors from two rows ago. Further elements are assigned when the
      // first part reaches them, but these two would only be added to, so they must start at 0.
      next[c][x0 + 1 - dir] = 0;
      next[c][x0 + 1] = 0;
    }
    for (int i = 0, x = x0; i < width; i++, x += dir) {
      const guchar* s = &in[size_t(x) * f.bytes];
      int v[CHANNELS];
      if constexpr (CHANNELS == 1)
        v[0] = s[0];
      else
        pixel_rgb(f, s, &v[0], &v[1], &v[2]);
      // The clamp keeps the value valid for the lookup and keeps e below within -255..255, the
      // range of the tables.
      for (int c = 0; c < CHANNELS; c++) v[c] = CLAMP(v[c] + lim[cur[c][x + 1]], 0, 255);
      int index;
      if constexpr (CHANNELS == 1)
        index = lookup_gray(q, cache, v[0]);
      else
        index = lookup_rgb(q, cache, v[0], v[1], v[2]);
      guchar* t = &out[size_t(x) * out_bytes];
      t[0] = guchar(index);
      if (f.alpha) t[1] = opaque(f, s) ? 255 : 0;
      for (int c = 0; c < CHANNELS; c++) {
        const int e = v[c] - q->cmap[index][c];
        cur[c][x + 1 + dir] += e1[e];
        next[c][x + 1 - dir] += e2[e];
        next[c][x + 1] += e3[e];
        // An assignment, not a sum: this pixel is the first to reach that element, and the next
        // two pixels add to it. Using += here would bring in stale errors.
        next[c][x + 1 + dir] = e4[e];
      }
    }
    // The errors gathered for the row below become the current ones, and the used row is recycled.
    for (int c = 0; c < CHANNELS; c++) std::swap(cur[c], next[c]);
    pixel_region_set_row(&dest, 0, y, width, out.data());
  }
}

void convert_pass2_fs_gray(Quantizer* q, KespLayer* layer, TileManager* new_tiles) {
  pass2_fs<1>(q, layer, new_tiles);
}

void convert_pass2_fs_rgb(Quantizer* q, KespLayer* layer, TileManager* new_tiles) {
  pass2_fs<3>(q, layer, new_tiles);
}

}  // namespace

// The divisions cut towards zero, and e4 takes what is left, so the four parts add up to e exactly
// and no error is lost. For e = 10 they are 4, 1, 3 and 2; for -10 the same with minus signs.
void convert_fs_parts(int e, int* e1, int* e2, int* e3, int* e4) {
  *e1 = 7 * e / 16;
  *e2 = 3 * e / 16;
  *e3 = 5 * e / 16;
  *e4 = e - *e1 - *e2 - *e3;
}

// Cuts off large collected errors, so that a pixel is shifted by at most 200: 230 becomes 200,
// while 150 stays.
int convert_error_limit(int e) {
  if (e >= 200) return 200;
  if (e <= -200) return -200;
  return e;
}

// Reads i, 0..215, as three base-6 digits, red first, each step lowering a channel by 51. Entry 0
// is white and 215 black; 40 has the digits 1, 0, 4 and gives 204, 255, 51.
void convert_web_color(int i, int* r, int* g, int* b) {
  *r = 255 - 51 * (i / 36);
  *g = 255 - 51 * ((i / 6) % 6);
  *b = 255 - 51 * (i % 6);
}

void convert_hist_clear_gray(guint32* histogram) {
  memset(histogram, 0, CONVERT_HIST_GRAY_SIZE * sizeof(guint32));
}

void convert_hist_clear_rgb(guint32* histogram) {
  memset(histogram, 0, CONVERT_HIST_RGB_SIZE * sizeof(guint32));
}

// Counts the first byte of every pixel, whatever its alpha, whereas the RGB count leaves
// transparent pixels out.
void convert_hist_add_gray(guint32* histogram, KespLayer* layer) {
  kesp_return_if_fail(histogram && layer);
  KespDrawable* d = KESP_DRAWABLE(layer);
  PixelRegion src;
  pixel_region_init(&src, d->tiles, 0, 0, d->width, d->height, false);
  for (auto* it = pixel_regions_register(1, &src); it; it = pixel_regions_process(it))
    for (int row = 0; row < src.h; row++) {
      const guchar* s = src.data + row * src.rowstride;
      for (int x = 0; x < src.w; x++, s += src.bytes) histogram[s[0]]++;
    }
}

// Adds the layer to the cell counts and, while the flag is FALSE, to the list of exact colours.
// With num_cols = 2 a third distinct colour raises the count to 3 and sets the flag; the cell
// counts go on, as the median cut needs them complete.
void convert_hist_add_rgb(guint32* histogram, KespLayer* layer, int num_cols) {
  kesp_return_if_fail(histogram && layer);
  const SourceFormat f = source_format(layer);
  KespDrawable* d = KESP_DRAWABLE(layer);
  PixelRegion src;
  pixel_region_init(&src, d->tiles, 0, 0, d->width, d->height, false);
  for (auto* it = pixel_regions_register(1, &src); it; it = pixel_regions_process(it))
    for (int row = 0; row < src.h; row++) {
      const guchar* s = src.data + row * src.rowstride;
      for (int x = 0; x < src.w; x++, s += src.bytes) {
        if (!opaque(f, s)) continue;
        int r, g, b;
        pixel_rgb(f, s, &r, &g, &b);
        histogram[cell_index(r >> 2, g >> 2, b >> 3)]++;
        if (convert_needs_quantize) continue;
        bool known = false;
        for (int i = 0; i < convert_exact_count && !known; i++)
          known = convert_exact_colors[i][0] == r && convert_exact_colors[i][1] == g &&
                  convert_exact_colors[i][2] == b;
        if (known) continue;
        // The second test guards the array of 256 entries when num_cols is larger than that.
        if (++convert_exact_count > num_cols || convert_exact_count > 256) {
          convert_needs_quantize = TRUE;
        } else {
          guchar* e = convert_exact_colors[convert_exact_count - 1];
          e[0] = guchar(r);
          e[1] = guchar(g);
          e[2] = guchar(b);
        }
      }
    }
}

// A request outside the accepted ranges gives null. For CUSTOM_PALETTE, custom_colors and
// custom_count have to be set before the first pass runs.
Quantizer* quantizer_new(int source_type, int num_cols, int dither_type, int palette_type) {
  kesp_return_val_if_fail(source_type == RGB || source_type == GRAY, nullptr);
  kesp_return_val_if_fail(palette_type >= MAKE_PALETTE && palette_type <= CUSTOM_PALETTE,
                          nullptr);
  kesp_return_val_if_fail(dither_type >= CONVERT_DITHER_NONE &&
                              dither_type <= CONVERT_DITHER_NONDESTRUCTIVE,
                          nullptr);
  // The exact lookup needs the image's own colours, which only RGB collects.
  kesp_return_val_if_fail(source_type == RGB || dither_type != CONVERT_DITHER_NONDESTRUCTIVE,
                          nullptr);

  Quantizer* q = g_new0(Quantizer, 1);
  // The small buffer suffices when both passes index by gray level. A gray source with a web, mono
  // or custom palette goes through the RGB cache and needs the full size.
  const bool gray_hist = source_type == GRAY && palette_type == MAKE_PALETTE;
  // g_new does not zero the memory, so it must be cleared before layers are counted into it. The
  // second passes that use it as a cache clear it themselves.
  q->histogram = g_new(guint32, gray_hist ? CONVERT_HIST_GRAY_SIZE : CONVERT_HIST_RGB_SIZE);
  q->desired_number_of_colors = num_cols;
  q->delete_func = quantizer_free;

  switch (palette_type) {
    case MAKE_PALETTE:
      q->first_pass = source_type == RGB ? convert_pass1_make_rgb : convert_pass1_make_gray;
      break;
    case WEB_PALETTE:
      q->first_pass = convert_pass1_web;
      break;
    case CUSTOM_PALETTE:
      q->first_pass = convert_pass1_custom;
      break;
    default:  // REUSE_PALETTE, MONO_PALETTE
      q->first_pass = convert_pass1_mono;
      break;
  }
  // A gray source keeps the gray passes while its palette is made of grays.
  const bool gray_passes =
      source_type == GRAY && (palette_type == MAKE_PALETTE || palette_type == REUSE_PALETTE);
  switch (dither_type) {
    case CONVERT_DITHER_NONE:
      q->second_pass = gray_passes ? convert_pass2_plain_gray : convert_pass2_plain_rgb;
      break;
    case CONVERT_DITHER_FS:
      q->second_pass = gray_passes ? convert_pass2_fs_gray : convert_pass2_fs_rgb;
      break;
    default:
      // The checks above leave just CONVERT_DITHER_NONDESTRUCTIVE here, with an RGB source.
      q->second_pass = convert_pass2_nondestructive;
      break;
  }
  return q;
}

// Null is accepted. custom_colors is not freed here.
void quantizer_free(Quantizer* q) {
  if (!q) return;
  g_free(q->histogram);
  g_free(q);
}
