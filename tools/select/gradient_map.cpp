/*
 * Computes an edge-strength map of a drawable tile by tile, on demand, and copies parts of it into
 * an edge buffer. gradient_map_ensure fills the missing tiles of an area through
 * gradient_map_tile, and gradient_map_copy_to_edge_buffer then collects whatever tiles exist. Each
 * tile is smoothed and differentiated in x and y, reduced to one gradient per pixel, and thinned
 * so that only local maxima along the gradient keep their strength. The intermediate images live
 * in one shared work area that the next computed tile overwrites, so calls must not overlap.
 */
#include "tools/select/gradient_map.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "model/drawable.h"
#include "pixel/pixel_region.h"
#include "pixel/temp_buf.h"

namespace {

// σ = 1, three taps beside the centre, truncated to integers.
constexpr int kGauss[7] = {2, 34, 154, 255, 154, 34, 2};
// The sum of the taps, so a flat area keeps its value: 200 × 635 / 635 = 200.
constexpr int kGaussNorm = 635;
constexpr int kDeriv[7] = {-8, -69, -154, 0, 154, 69, 8};
// Twice the sum of the positive taps (231). The steepest step, 0 to 255, gives 255 × 231 / 462 =
// 127 after truncation, so the result with its bias of 128 stays in 1..255.
constexpr int kDerivNorm = 462;

// The working images, reused for every tile.
struct Work {
  std::vector<guchar> src, tmp, dx, dy;
  std::vector<int> gx, gy;
  std::vector<int> mag;  // (w + 2) × (h + 2)
  std::vector<guchar> gradients;
  int w, h;
};

// Vectors keep their capacity between calls, so tiles of equal size need no new allocation.
// gradient_map_last_gradients exposes part of this state.
Work work;

// One pass along x or y of every channel: taps beyond the tile repeat its
// edge pixel. Pixels three away from both ends read no clamped tap.
void convolve(const guchar* in, guchar* out, int w, int h, int bytes, bool along_y,
              const int* kernel, int norm, bool derivative) {
  // Channels are interleaved, so both directions share one loop and differ only in strides. in and
  // out must be different buffers, since later taps still need the unfiltered values.
  const int stride = w * bytes;
  const int n = along_y ? h : w;                  // length of a line
  const int lines = along_y ? w : h;
  const int step = along_y ? stride : bytes;      // between taps
  const int line_step = along_y ? bytes : stride;  // between lines
  // Stores signed slopes in bytes: 128 means no slope, more means values rising along the line,
  // less means falling.
  const int bias = derivative ? 128 : 0;
  for (int line = 0; line < lines; line++)
    for (int c = 0; c < bytes; c++) {
      const guchar* src = in + line * line_step + c;
      guchar* dst = out + line * line_step + c;
      for (int i = 0; i < n; i++) {
        int sum = 0;
        if (i >= 3 && i + 3 < n) {
          const guchar* p = src + (i - 3) * step;
          for (int k = 0; k < 7; k++) sum += kernel[k] * p[k * step];
        } else {
          // Near an end the index is clamped: at i = 1 the taps -2, -1 and 0 all read pixel 0.
          for (int k = -3; k <= 3; k++) sum += kernel[k + 3] * src[std::clamp(i + k, 0, n - 1) * step];
        }
        dst[i * step] = guchar(std::clamp(sum / norm + bias, 0, 255));
      }
    }
}

// The signed value of the channel farthest from 128, the first on ties.
int strongest(const guchar* px, int bytes) {
  // For bytes 120, 136, 140 the differences are -8, 8 and 12, so the result is 12; for 120, 136
  // alone it is -8.
  int best = px[0] - 128;
  for (int c = 1; c < bytes; c++)
    if (abs(px[c] - 128) > abs(best)) best = px[c] - 128;
  return best;
}

}  // namespace

GradientMap* gradient_map_new(int tile_width, int tile_height, int width, int height) {
  auto* map = g_new0(GradientMap, 1);
  map->tile_width = tile_width;
  map->tile_height = tile_height;
  map->width = width;
  map->height = height;
  // Rounded up so a partial tile covers the remainder: width 300 with tiles of 64 gives 5 columns,
  // the last 44 wide.
  map->columns = (width + tile_width - 1) / tile_width;
  map->rows = (height + tile_height - 1) / tile_height;
  // Zeroed, because a null entry is what marks a tile as not made yet.
  map->tiles = g_new0(TempBuf*, size_t(MAX(map->columns * map->rows, 1)));
  return map;
}

void gradient_map_free(GradientMap* map) {
  if (!map) return;
  for (int i = 0; i < map->columns * map->rows; i++)
    if (map->tiles[i]) temp_buf_free(map->tiles[i]);
  g_free(map->tiles);
  g_free(map);
}

// Returns a new one-byte-per-pixel buffer owned by the caller, placed at the area clipped to the
// drawable, or null if nothing remains. In the null case the work area keeps the previous tile's
// data.
TempBuf* gradient_map_tile(KespDrawable* drawable, int x, int y, int width, int height) {
  const int dw = kesp_drawable_width(drawable), dh = kesp_drawable_height(drawable);
  const int x1 = std::clamp(x, 0, dw), y1 = std::clamp(y, 0, dh);
  const int x2 = std::clamp(x + width, 0, dw), y2 = std::clamp(y + height, 0, dh);
  const int w = x2 - x1, h = y2 - y1;
  if (w <= 0 || h <= 0) return nullptr;
  const int bytes = kesp_drawable_bytes(drawable);
  const size_t n = size_t(w) * size_t(h);

  Work& wk = work;
  wk.w = w;
  wk.h = h;
  wk.gradients.resize(2 * n);
  wk.src.resize(n * size_t(bytes));
  wk.tmp.resize(n * size_t(bytes));
  wk.dx.resize(n * size_t(bytes));
  wk.dy.resize(n * size_t(bytes));
  wk.gx.resize(n);
  wk.gy.resize(n);
  wk.mag.assign(size_t(w + 2) * size_t(h + 2), 0);

  PixelRegion pr;
  pixel_region_init(&pr, kesp_drawable_data(drawable), x1, y1, w, h, false);
  for (int row = 0; row < h; row++)
    pixel_region_get_row(&pr, x1, y1 + row, w, &wk.src[size_t(row) * size_t(w * bytes)], 1);

  // Smoothing runs across the direction of each derivative. tmp serves both pairs, so dx must be
  // finished before the third pass overwrites it, while src has to stay intact until then.
  convolve(wk.src.data(), wk.tmp.data(), w, h, bytes, true, kGauss, kGaussNorm, false);
  convolve(wk.tmp.data(), wk.dx.data(), w, h, bytes, false, kDeriv, kDerivNorm, true);
  convolve(wk.src.data(), wk.tmp.data(), w, h, bytes, true, kDeriv, kDerivNorm, true);
  convolve(wk.tmp.data(), wk.dy.data(), w, h, bytes, false, kGauss, kGaussNorm, false);

  const int mw = w + 2;
  // Shifts by one so that col may run from -1 to w and row from -1 to h, reaching the border
  // around the magnitudes.
  auto M = [&](int col, int row) -> int& { return wk.mag[size_t(row + 1) * size_t(mw) + size_t(col + 1)]; };
  for (int row = 0; row < h; row++)
    for (int col = 0; col < w; col++) {
      const size_t i = size_t(row) * size_t(w) + size_t(col);
      const int gx = strongest(&wk.dx[i * size_t(bytes)], bytes);
      const int gy = strongest(&wk.dy[i * size_t(bytes)], bytes);
      wk.gx[i] = gx;
      wk.gy[i] = gy;
      wk.gradients[2 * i] = guchar(gx + 128);
      wk.gradients[2 * i + 1] = guchar(gy + 128);
      // Both components lie within ±127, so the magnitude is at most 179 and later fits a byte.
      M(col, row) = int(sqrt(double(gx * gx + gy * gy)));
    }
  // Fills the border so the thinning needs no bounds checks. The side columns come first because
  // the rows below copy the corners from them.
  for (int row = 0; row < h; row++) {
    M(-1, row) = M(0, row);
    M(w, row) = M(w - 1, row);
  }
  for (int col = -1; col <= w; col++) {
    M(col, -1) = M(col, 0);
    M(col, h) = M(col, h - 1);
  }

  TempBuf* out = temp_buf_new(w, h, 1, x1, y1, nullptr);
  guchar* dst = temp_buf_data(out);
  for (int row = 0; row < h; row++)
    for (int col = 0; col < w; col++) {
      const size_t i = size_t(row) * size_t(w) + size_t(col);
      const int m = M(col, row);
      // Compares the magnitude with values interpolated one gradient vector, in units of 128,
      // behind and ahead of the pixel. For gx = 64, gy = 0, fx is 0.5 and behind is the mean of m
      // and its left neighbour. A zero component has weight 0, so its sign does not matter.
      double fx = wk.gx[i] / 128.0, fy = wk.gy[i] / 128.0;
      const int sx = fx > 0 ? 1 : -1, sy = fy > 0 ? 1 : -1;
      fx = fabs(fx);
      fy = fabs(fy);
      const double behind = (M(col - sx, row - sy) * fx + M(col, row - sy) * (1 - fx)) * fy +
                            (M(col - sx, row) * fx + m * (1 - fx)) * (1 - fy);
      const double ahead = (M(col + sx, row + sy) * fx + M(col, row + sy) * (1 - fx)) * fy +
                           (M(col + sx, row) * fx + m * (1 - fx)) * (1 - fy);
      // The comparison is strict, so pixels on a plateau of equal strength are kept.
      dst[i] = (m < behind || m < ahead) ? 0 : guchar(m);
    }
  return out;
}

// Gives the x and y slopes of the latest computed tile as byte pairs, each plus 128, row by row.
// The pointer belongs to the work area: use it before computing another tile, and do not free it.
const guchar* gradient_map_last_gradients(int* width, int* height) {
  *width = work.w;
  *height = work.h;
  return work.gradients.data();
}

void gradient_map_ensure(GradientMap* map, KespDrawable* drawable, int x, int y, int width,
                         int height) {
  if (width <= 0 || height <= 0) return;
  // With tiles of 64, x = 60 and width 10 span columns 0 to 69 / 64 = 1. Areas beyond the map are
  // cut off by the limits, leaving an empty loop if nothing overlaps.
  const int c1 = std::max(x / map->tile_width, 0);
  const int r1 = std::max(y / map->tile_height, 0);
  const int c2 = std::min((x + width - 1) / map->tile_width, map->columns - 1);
  const int r2 = std::min((y + height - 1) / map->tile_height, map->rows - 1);
  for (int r = r1; r <= r2; r++)
    for (int c = c1; c <= c2; c++) {
      TempBuf*& tile = map->tiles[r * map->columns + c];
      // An existing tile is kept as it is, even if the drawable's pixels have changed since.
      if (tile) continue;
      const int tx = c * map->tile_width, ty = r * map->tile_height;
      tile = gradient_map_tile(drawable, tx, ty, std::min(map->tile_width, map->width - tx),
                               std::min(map->tile_height, map->height - ty));
      map->tiles_made++;
    }
}

void gradient_map_copy_to_edge_buffer(const GradientMap* map, TempBuf* edge_buf) {
  const int bx1 = edge_buf->x, by1 = edge_buf->y;
  const int bx2 = bx1 + edge_buf->width, by2 = by1 + edge_buf->height;
  guchar* dst = temp_buf_data(edge_buf);
  // Parts of the buffer with no finished tile keep their old contents, so ensure the area first.
  // The buffer must have one byte per pixel.
  for (int i = 0; i < map->columns * map->rows; i++) {
    TempBuf* tile = map->tiles[i];
    if (!tile) continue;
    // Overlap in drawable coordinates: a buffer at x = 50 of width 30 and a tile at 64 share
    // 64..79, so 16 bytes go from tile column 0 to buffer column 14.
    const int x1 = std::max(bx1, tile->x), y1 = std::max(by1, tile->y);
    const int x2 = std::min(bx2, tile->x + tile->width), y2 = std::min(by2, tile->y + tile->height);
    if (x2 <= x1 || y2 <= y1) continue;
    const guchar* src = temp_buf_data(tile);
    for (int y = y1; y < y2; y++)
      memcpy(dst + size_t(y - by1) * size_t(edge_buf->width) + size_t(x1 - bx1),
             src + size_t(y - tile->y) * size_t(tile->width) + size_t(x1 - tile->x),
             size_t(x2 - x1));
  }
}
