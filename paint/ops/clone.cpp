/*
 * Fills a dab's canvas with colours converted to the painted drawable's format, alpha in the last
 * byte. For a source drawable, clone_source_rect first finds the rectangle that lies inside the
 * source; clone_fill_from_source then takes a region over that rectangle and converts it row by
 * row through clone_line_image. For a pattern, clone_fill_from_pattern writes the full canvas
 * through clone_line_pattern, wrapping at the pattern's edges. No state is kept between calls.
 */
#include "paint/ops/clone.h"

#include <algorithm>
#include <cstring>

#include "model/drawable.h"
#include "model/image_projection.h"
#include "pixel/pixel_region.h"
#include "pixel/temp_buf.h"
#include "resources/patterns.h"

void clone_line_image(KespImage* dest_image, KespImage* src_image, KespDrawable* drawable,
                      KespDrawable* src_drawable, const guchar* s, guchar* d, int has_alpha,
                      int src_bytes, int dest_bytes, int width) {
  const int src_type = kesp_drawable_type(src_drawable);
  guchar rgb[3];
  for (int i = 0; i < width; i++, s += src_bytes, d += dest_bytes) {
    kesp_image_get_color(src_image, src_type, rgb, s);
    // RGB is the common step between the two drawables' formats. The alpha byte is stored after
    // this, so dest_bytes must count it.
    kesp_image_transform_color(dest_image, drawable, rgb, d, 0);
    d[dest_bytes - 1] = has_alpha ? s[src_bytes - 1] : 255;
  }
}

void clone_line_pattern(KespImage* dest_image, KespDrawable* drawable, const Pattern* pattern,
                        guchar* d, int x, int y, int dest_bytes, int width) {
  TempBuf* pat = pattern->mask;
  const int pw = pat->width, ph = pat->height, pb = pat->bytes;
  // Whole pattern sizes added until not negative, as a remainder.
  x = ((x % pw) + pw) % pw;
  y = ((y % ph) + ph) % ph;
  // A pattern swapped out to disk has no data until read back.
  const guchar* row = temp_buf_data(pat) + size_t(y) * pw * pb;
  // x is now in 0..pw-1, so one remainder wraps x + i: with pw 16 and x 14 the columns run 14, 15,
  // 0, 1.
  for (int i = 0; i < width; i++, d += dest_bytes) {
    const guchar* p = row + size_t((x + i) % pw) * pb;
    kesp_image_transform_color(dest_image, drawable, p, d, pb == 3 ? 0 : 1);
    d[dest_bytes - 1] = 255;
  }
}

gboolean clone_source_rect(const TempBuf* canvas, KespDrawable* src, int offset_x, int offset_y,
                           int* x1, int* y1, int* x2, int* y2) {
  const int w = kesp_drawable_width(src), h = kesp_drawable_height(src);
  *x1 = std::clamp(canvas->x + offset_x, 0, w);
  *y1 = std::clamp(canvas->y + offset_y, 0, h);
  *x2 = std::clamp(canvas->x + offset_x + canvas->width, 0, w);
  *y2 = std::clamp(canvas->y + offset_y + canvas->height, 0, h);
  // Without overlap both ends clamp to the same edge: a canvas moved to 120..140 over a source 100
  // wide gives 100 and 100.
  return *x1 < *x2 && *y1 < *y2;
}

void clone_fill_from_source(KespDrawable* drawable, KespDrawable* src, PixelRegion* srcPR,
                            TempBuf* canvas, int offset_x, int offset_y, int x1, int y1) {
  guchar* data = temp_buf_data(canvas);
  const int cb = canvas->bytes;
  std::memset(data, 0, size_t(canvas->width) * canvas->height * cb);
  // Where the clipped rectangle starts inside the canvas. A canvas at x 10 with offset -15 begins
  // at source column -5; x1 is then 0 and col 5, so the five columns before it stay transparent.
  const int col = x1 - (canvas->x + offset_x), row = y1 - (canvas->y + offset_y);
  KespImage* dest_image = kesp_drawable_qimage(drawable);
  KespImage* src_image = kesp_drawable_qimage(src);
  const int has_alpha = kesp_drawable_has_alpha(src);
  // Taken before the iteration starts, because srcPR->x and srcPR->y then move with each portion.
  const int base_x = srcPR->x, base_y = srcPR->y;
  for (PixelRegionIterator* it = pixel_regions_register(1, srcPR); it;
       it = pixel_regions_process(it)) {
    // The portion's place inside the source rectangle.
    const int px = srcPR->x - base_x, py = srcPR->y - base_y;
    const guchar* s = srcPR->data;
    for (int j = 0; j < srcPR->h; j++, s += srcPR->rowstride) {
      guchar* d = data + (size_t(row + py + j) * canvas->width + col + px) * cb;
      clone_line_image(dest_image, src_image, drawable, src, s, d, has_alpha, srcPR->bytes, cb,
                       srcPR->w);
    }
  }
}

void clone_fill_from_pattern(KespDrawable* drawable, const Pattern* pattern, TempBuf* canvas,
                             int offset_x, int offset_y) {
  guchar* data = temp_buf_data(canvas);
  KespImage* image = kesp_drawable_qimage(drawable);
  for (int j = 0; j < canvas->height; j++)
    clone_line_pattern(image, drawable, pattern,
                       data + size_t(j) * canvas->width * canvas->bytes, canvas->x + offset_x,
                       canvas->y + j + offset_y, canvas->bytes, canvas->width);
}
