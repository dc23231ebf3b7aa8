/*
 * Turns pen events into blobs and composites them on a drawable as one stroke. ink_init starts an
 * InkStroke; for each event ink_motion_velocity yields a smoothed speed, ink_pen_ellipse shapes
 * the tip and ink_paste renders and composites it. ink_finish then hands over the undo tiles, and
 * ink_cleanup frees what remains. Blob coordinates are in eighths of a pixel, everything else in
 * pixels. The stroke's coverage and undo tiles are shared by its pastes, so overlapping tips do
 * not build up opacity.
 */
#include "paint/ops/ink.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "model/drawable.h"
#include "model/image_projection.h"
#include "paint/dab/buffer_region.h"
#include "paint/ops/stroke_tiles.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"
#include "pixel/temp_buf.h"
#include "pixel/tile.h"
#include "pixel/tile_manager.h"

Blob* ink_pen_ellipse(const InkPen& pen, double x, double y, double pressure, double xtilt,
                      double ytilt, double velocity) {
  // Pressure 0.5 leaves the size as set; with sensitivity 1, pressure 0 gives zero and pressure 1
  // doubles it.
  double size = pen.size * (1.0 + pen.sensitivity * (2.0 * pressure - 1.0));
  velocity = std::max(velocity, 3.0);
  const double vs = pen.vel_sensitivity;
  // Only the vs share of the size reacts to speed. With vs 0.8, speed 3 leaves about 0.82 of the
  // size and speed 10 about 0.41. The next two lines keep the result between one eighth of a pixel
  // and the full-pressure size.
  size = vs * 4.5 * size / (1.0 + 2.0 * vs * velocity) + (1.0 - vs) * size;
  size = std::min(size, (1.0 + pen.sensitivity) * pen.size);
  if (size * 8 < 1) size = 0.125;

  const double t = pen.tilt_sensitivity * 10.0;
  const double tcos = t * std::cos(pen.tilt_angle * G_PI / 180.0);
  const double tsin = t * std::sin(pen.tilt_angle * G_PI / 180.0);
  // The pen's own axis and the tilt are added as vectors: the sum's direction turns the tip and
  // its length becomes the elongation a.
  const double ax = pen.aspect * std::cos(pen.angle) + xtilt * tcos - ytilt * tsin;
  const double ay = pen.aspect * std::sin(pen.angle) + ytilt * tcos + xtilt * tsin;
  double a = std::sqrt(ax * ax + ay * ay);
  double ca, sa;
  // Aspect and tilt can cancel out; the pen angle then gives the direction, avoiding a division by
  // zero.
  if (a == 0.0) {
    ca = std::cos(pen.angle);
    sa = std::sin(pen.angle);
  } else {
    ca = ax / a;
    sa = ay / a;
  }
  a = std::clamp(a, 1.0, 10.0);
  // The long half axis stays size * 8 and elongation narrows the short one: size 4.4 with a 2
  // gives 35.2 by 17.6 eighths. At the floor of 1 the long axis becomes a instead.
  const double rmin = std::max(size * 8 / a, 1.0);
  return pen.function(8 * x, 8 * y, rmin * a * ca, rmin * a * sa, -rmin * sa, rmin * ca);
}

void ink_cleanup(InkStroke* s) {
  if (s->undo_tiles) tile_manager_destroy(s->undo_tiles);
  if (s->coverage_tiles) tile_manager_destroy(s->coverage_tiles);
  if (s->canvas) temp_buf_free(s->canvas);
  if (s->last_blob) blob_free(s->last_blob);
  // The pointers are cleared so that a repeated call, such as the one opening ink_init, frees
  // nothing twice.
  s->undo_tiles = s->coverage_tiles = nullptr;
  s->canvas = nullptr;
  s->last_blob = nullptr;
  s->drawable = nullptr;
}

void ink_init(InkStroke* s, KespDrawable* drawable, double x, double y, guint32 time) {
  ink_cleanup(s);
  const int w = kesp_drawable_width(drawable), h = kesp_drawable_height(drawable);
  s->undo_tiles = tile_manager_new_sparse(w, h, kesp_drawable_bytes(drawable));
  s->coverage_tiles = tile_manager_new_sparse(w, h, 1);
  s->drawable = drawable;
  s->x1 = s->x2 = int(x);
  s->y1 = s->y2 = int(y);
  // Filled with the press time, since zeros would drag the first averages far below it.
  std::fill(std::begin(s->ts_buf), std::end(s->ts_buf), time);
  s->ts_index = 0;
  s->last_time = time;
  std::fill(std::begin(s->dt_buf), std::end(s->dt_buf), 0.0);
  s->dt_index = 0;
  s->init_velocity = true;
  s->last_x = x;
  s->last_y = y;
}

double ink_motion_velocity(InkStroke* s, double x, double y, guint32 time) {
  const double previous = s->last_time;
  s->ts_buf[s->ts_index] = time;
  s->ts_index = (s->ts_index + 1) % 10;
  // Ten 32-bit stamps can exceed 32 bits, hence the wider sum. With ten stamps of 1000, a new one
  // of 1020 moves the average to 1002, so dt is 2.
  uint64_t sum = 0;
  for (guint32 t : s->ts_buf) sum += t;
  const double now = double(sum / 10);
  s->last_time = now;
  // Time stamps from two devices, or a wrapped server clock, can go back.
  const double dt = std::max(now - previous, 1.0);

  double d = std::hypot(s->last_x - x, s->last_y - y);
  if (s->init_velocity) {
    // The first distance fills the whole ring, otherwise the zeros in it would make the average a
    // tenth of the real value. A first distance of 8 with dt 2 returns 20.
    std::fill(std::begin(s->dt_buf), std::end(s->dt_buf), d);
    s->dt_index = 0;
    s->init_velocity = false;
  } else {
    s->dt_buf[s->dt_index] = d;
    s->dt_index = (s->dt_index + 1) % 10;
    double total = 0;
    for (double v : s->dt_buf) total += v;
    d = total / 10;
  }
  s->last_x = x;
  s->last_y = y;
  return 10.0 * std::sqrt(d / dt);
}

void ink_paste(InkStroke* s, KespDrawable* drawable, const Blob* blob, int opacity,
               int paint_mode) {
  KespImage* image = kesp_drawable_qimage(drawable);
  if (!image || drawable != s->drawable || !s->undo_tiles) return;
  const int dw = kesp_drawable_width(drawable), dh = kesp_drawable_height(drawable);
  int bx, by, bw, bh;
  blob_bounds(blob, &bx, &by, &bw, &bh);
  // From eighths to whole pixels, with a margin for partly covered edges; x2 and y2 are exclusive.
  // Bounds starting at 80 and 16 wide give columns 9 to 13.
  const int x1 = std::clamp(bx / 8 - 1, 0, dw), y1 = std::clamp(by / 8 - 1, 0, dh);
  const int x2 = std::clamp((bx + bw) / 8 + 2, 0, dw), y2 = std::clamp((by + bh) / 8 + 2, 0, dh);
  // A tip wholly outside the drawable paints nothing: the canvas of an
  // earlier paste would lie elsewhere, perhaps outside this drawable.
  if (x1 == x2 || y1 == y2) return;

  const int bytes = kesp_drawable_bytes(drawable) + (kesp_drawable_has_alpha(drawable) ? 0 : 1);
  if (s->canvas)
    s->canvas = temp_buf_resize(s->canvas, bytes, x1, y1, x2 - x1, y2 - y1);
  else
    s->canvas = temp_buf_new(x2 - x1, y2 - y1, bytes, x1, y1, nullptr);

  guchar col[4] = {0, 0, 0, 0};
  kesp_image_get_foreground(image, drawable, col);
  // The canvas has alpha even if the drawable has none. It starts opaque, so the coverage mask
  // alone shapes it.
  col[bytes - 1] = 255;
  color_pixels(temp_buf_data(s->canvas), col, (x2 - x1) * (y2 - y1), bytes);

  // Has to come before the drawable is written below, as undo_tiles must hold its pixels from
  // before the stroke.
  paint_save_stroke_tiles(s->undo_tiles, kesp_drawable_data(drawable), x1, y1, x2 - x1, y2 - y1);
  paint_clear_stroke_tiles(s->coverage_tiles, x1, y1, x2 - x1, y2 - y1);

  PixelRegion cover;
  pixel_region_init(&cover, s->coverage_tiles, x1, y1, x2 - x1, y2 - y1, true);
  render_blob(&cover, blob);

  PixelRegion canvas;
  paint_buffer_region(&canvas, s->canvas);
  // Set up again, now for reading, because render_blob's iteration has moved the region.
  pixel_region_init(&cover, s->coverage_tiles, x1, y1, x2 - x1, y2 - y1, false);
  apply_mask_to_region(&canvas, &cover, 255);

  paint_buffer_region(&canvas, s->canvas);
  // Compositing starts from undo_tiles rather than the current pixels, so a second tip over the
  // same spot replaces the first result instead of adding to it. No undo step is pushed here;
  // ink_finish does that once.
  kesp_image_apply_image(image, drawable, &canvas, FALSE, opacity, paint_mode, s->undo_tiles, x1, y1);

  s->x1 = std::min(s->x1, x1);
  s->y1 = std::min(s->y1, y1);
  s->x2 = std::max(s->x2, x2);
  s->y2 = std::max(s->y2, y2);
  drawable_update(drawable, x1, y1, x2 - x1, y2 - y1);
}

void ink_finish(InkStroke* s, KespDrawable* drawable) {
  if (!s->undo_tiles || drawable != s->drawable) return;
  drawable_push_undo(drawable, s->x1, s->y1, s->x2, s->y2, s->undo_tiles, TRUE);
  // The undo step has the tiles now; clearing the pointer keeps ink_cleanup from destroying them
  // and makes later pastes return early.
  s->undo_tiles = nullptr;
  kesp_drawable_invalidate_preview(drawable);
}

void render_blob(PixelRegion* region, const Blob* blob) {
  for (PixelRegionIterator* it = pixel_regions_register(1, region); it;
       it = pixel_regions_process(it)) {
    guchar* row = region->data;
    for (int j = 0; j < region->h; j++, row += region->rowstride)
      render_blob_line(blob, row, region->x, region->y + j, region->w);
  }
}

namespace {

// One end of a blob span, in eighths of a pixel; left opens the span, otherwise it closes.
struct Edge {
  int pos;
  bool left;
};

// Keeps the maximum, so a later blob never lowers coverage left by an earlier one.
inline void raise(guchar* p, int v) {
  if (v > *p) *p = guchar(v);
}

}  // namespace

void render_blob_line(const Blob* blob, guchar* dest, int x, int y, int width) {
  // Eight sub-rows with two edges each fill at most 16 entries.
  Edge e[16];
  int n = 0;
  for (int j = 0; j < 8; j++) {
    const int i = 8 * y - blob->y + j;
    if (i < 0 || i >= blob->height) continue;
    const BlobSpan& sp = blob->data()[i];
    if (sp.right < sp.left) continue;
    // Insertion keeps equal positions in the order they came.
    for (Edge edge : {Edge{sp.left, true}, Edge{sp.right, false}}) {
      int k = n++;
      while (k > 0 && e[k - 1].pos > edge.pos) {
        e[k] = e[k - 1];
        k--;
      }
      e[k] = edge;
    }
  }
  // depth counts the sub-rows whose span is open. Edges left of the row only set its starting
  // value, and those beyond the right end are dropped.
  int depth = 0, start = 0, end = n;
  while (start < end && e[start].pos < 8 * x) depth += e[start++].left ? 1 : -1;
  while (end > start && e[end - 1].pos >= 8 * (x + width)) end--;

  int last = 0;
  for (int i = start; i < end;) {
    const int p = e[i].pos / 8 - x;
    if (depth != 0 && p != last) {
      const int v = 255 * depth / 8;
      for (int k = last; k < p; k++) raise(dest + k, v);
    }
    // Covered sub-pixels out of 64: open spans count 8 each, then every edge adds or removes the
    // part from itself to the pixel's end. A single sub-row from 3 to 13 gives 5 in pixel 0 and 8
    // - 3 = 5 in pixel 1, both stored as 19.
    int sum = 8 * depth;
    for (; i < end && e[i].pos / 8 - x == p; i++) {
      const int part = 8 * (p + x + 1) - e[i].pos;
      if (e[i].left) {
        depth++;
        sum += part;
      } else {
        depth--;
        sum -= part;
      }
    }
    raise(dest + p, sum * 255 / 64);
    last = p + 1;
  }
  // Spans still open had their right edges dropped above, so they cover the rest of the row.
  if (depth != 0) {
    const int v = 255 * depth / 8;
    for (int k = last; k < width; k++) raise(dest + k, v);
  }
}
