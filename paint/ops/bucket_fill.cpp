#include "paint/ops/bucket_fill.h"

#include <algorithm>
#include <cstring>

#include "base/intl.h"
#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/image_projection.h"
#include "model/kesp_image.h"
#include "model/model_ports.h"
#include "model/undo_types.h"
#include "pixel/pixel_region.h"
#include "pixel/temp_buf.h"
#include "pixel/tile_manager.h"
#include "resources/patterns.h"
#include "tools/select/fuzzy_region.h"

namespace {

// The colour of N bytes, then the mask's byte as alpha when there is one.
template <int N>
void fill_line_color(guchar* dest, const guchar* mask, const guchar* color, int has_alpha,
                     int width) {
  if (!has_alpha) {
    for (int i = 0; i < width; i++, dest += N) memcpy(dest, color, N);
  } else if (mask && N == 3) {
    // Whole four-byte pixels: the colour with the mask byte put in.
    const guchar pixel[4] = {color[0], color[1 % N], color[2 % N], 0};
    guint32 base;
    memcpy(&base, pixel, 4);
    const int shift = G_BYTE_ORDER == G_LITTLE_ENDIAN ? 24 : 0;
    for (int i = 0; i < width; i++, dest += 4) {
      const guint32 v = base | guint32(mask[i]) << shift;
      memcpy(dest, &v, 4);
    }
  } else if (mask) {
    for (int i = 0; i < width; i++, dest += N + 1) {
      memcpy(dest, color, N);
      dest[N] = mask[i];
    }
  } else {
    guchar pixel[N + 1];
    memcpy(pixel, color, N);
    pixel[N] = 255;
    for (int i = 0; i < width; i++, dest += N + 1) memcpy(dest, pixel, N + 1);
  }
}

}  // namespace

void bucket_fill_line_color(guchar* dest, const guchar* mask, const guchar* color, int has_alpha,
                            int bytes, int width) {
  const int colour_bytes = has_alpha ? bytes - 1 : bytes;
  switch (colour_bytes) {
    case 1: return fill_line_color<1>(dest, mask, color, has_alpha, width);
    case 2: return fill_line_color<2>(dest, mask, color, has_alpha, width);
    case 3: return fill_line_color<3>(dest, mask, color, has_alpha, width);
  }
  for (int i = 0; i < width; i++, dest += bytes) {
    for (int b = 0; b < colour_bytes; b++) dest[b] = color[b];
    if (has_alpha) dest[colour_bytes] = mask ? *mask++ : 255;
  }
}

void bucket_fill_line_pattern(guchar* dest, const guchar* mask, TempBuf* pattern, int has_alpha,
                              int bytes, int x, int y, int width) {
  const int colour_bytes = has_alpha ? bytes - 1 : bytes;
  const guchar* row = temp_buf_data(pattern) +
                      size_t(y % pattern->height) * pattern->width * pattern->bytes;
  for (int i = 0; i < width; i++, dest += bytes) {
    const guchar* p = row + size_t((x + i) % pattern->width) * pattern->bytes;
    for (int b = 0; b < colour_bytes; b++) dest[b] = p[b];
    if (has_alpha) dest[colour_bytes] = mask ? *mask++ : 255;
  }
}

void bucket_fill_region(int fill_mode, PixelRegion* dest, PixelRegion* mask, const guchar* color,
                        TempBuf* pattern, int x, int y, int has_alpha) {
  for (PixelRegionIterator* it = pixel_regions_register(2, dest, mask); it;
       it = pixel_regions_process(it)) {
    guchar* d = dest->data;
    const guchar* m = mask ? mask->data : nullptr;
    for (int row = 0; row < dest->h; row++) {
      if (fill_mode == PATTERN_BUCKET_FILL)
        bucket_fill_line_pattern(d, m, pattern, has_alpha, dest->bytes, x + dest->x,
                                 y + dest->y + row, dest->w);
      else
        bucket_fill_line_color(d, m, color, has_alpha, dest->bytes, dest->w);
      d += dest->rowstride;
      if (m) m += mask->rowstride;
    }
  }
}

namespace {

// The pattern in the drawable's format: itself when the formats agree,
// else a converted copy (*owned set).
TempBuf* pattern_for(KespImage* image, KespDrawable* drawable, TempBuf* pat, bool* owned) {
  const bool rgb = kesp_drawable_color(drawable), gray = kesp_drawable_gray(drawable);
  *owned = false;
  if ((pat->bytes == 3 && rgb) || (pat->bytes == 1 && gray)) return pat;
  const int bytes = (pat->bytes == 1 && rgb) ? 3 : 1;
  TempBuf* copy = temp_buf_new(pat->width, pat->height, bytes, 0, 0, nullptr);
  const guchar* s = temp_buf_data(pat);
  guchar* d = temp_buf_data(copy);
  const size_t n = size_t(pat->width) * pat->height;
  for (size_t i = 0; i < n; i++, s += pat->bytes, d += bytes)
    kesp_image_transform_color(image, drawable, s, d, pat->bytes == 3 ? 0 : 1);
  *owned = true;
  return copy;
}

// A seed fill, a tile of the drawable at a time: the fill of one tile is
// made in a one-tile buffer and combined at once, so it stays in cache and
// no buffer of the whole area is made, written and read back. The combine
// goes pixel by pixel (layer modes by the drawable's coordinates), so the
// bytes are those of combining the whole area in one call. Without a
// selection the area lies inside the drawable and its undo step is the one
// that call would push. The buffer has alpha (the mask's), which
// every drawable type combines with.
void fill_through_seed(KespImage* image, KespDrawable* drawable, const PixelRegion* maskPR,
                       int fill_mode, int paint_mode, int opacity, const guchar* color,
                       TempBuf* pattern, int bytes, int x1, int y1, int x2, int y2) {
  undo_push_image(image, drawable, x1, y1, x2, y2);
  // The mask's pixel of drawable pixel (x1, y1) is at the region's corner.
  const int mask_dx = maskPR->x - x1, mask_dy = maskPR->y - y1;
  TileManager* piece = tile_manager_new(TILE_WIDTH, TILE_HEIGHT, bytes);
  for (int y = y1; y < y2;) {
    const int h = std::min(y2, (y / TILE_HEIGHT + 1) * TILE_HEIGHT) - y;
    for (int x = x1; x < x2;) {
      const int w = std::min(x2, (x / TILE_WIDTH + 1) * TILE_WIDTH) - x;
      PixelRegion bufPR, pieceMaskPR;
      pixel_region_init(&bufPR, piece, 0, 0, w, h, true);
      pixel_region_init(&pieceMaskPR, maskPR->tiles, x + mask_dx, y + mask_dy, w, h, false);
      bucket_fill_region(fill_mode, &bufPR, &pieceMaskPR, color, pattern, x, y, TRUE);
      pixel_region_init(&bufPR, piece, 0, 0, w, h, false);
      kesp_image_apply_image(image, drawable, &bufPR, FALSE, opacity, paint_mode, nullptr, x, y);
      x += w;
    }
    y += h;
  }
  tile_manager_destroy(piece);
}

}  // namespace

gboolean bucket_fill(KespImage* image, KespDrawable* drawable, int fill_mode, int paint_mode,
                     double opacity, double threshold, int sample_merged, double x, double y) {
  guchar color[4] = {0, 0, 0, 0};
  TempBuf* pattern = nullptr;
  bool pattern_owned = false;
  if (fill_mode == FG_BUCKET_FILL) {
    kesp_image_get_foreground(image, drawable, color);
  } else if (fill_mode == BG_BUCKET_FILL) {
    kesp_image_get_background(image, drawable, color);
  } else {
    Pattern* active = patterns_get_active();
    if (!active) {
      g_message(_("No available patterns for this operation."));
      return FALSE;
    }
    pattern = pattern_for(image, drawable, active->mask, &pattern_owned);
  }

  model_ports().display.add_busy_cursors();
  int bytes = kesp_drawable_bytes(drawable);
  int has_alpha = kesp_drawable_has_alpha(drawable);

  KespChannel* seed = nullptr;
  PixelRegion maskPR;
  int x1, y1, x2, y2;
  if (!kesp_drawable_mask_bounds(drawable, &x1, &y1, &x2, &y2)) {
    seed = fuzzy_select_find_region(image, drawable, TRUE, int(threshold), int(x), int(y),
                                    sample_merged);
    channel_bounds(seed, &x1, &y1, &x2, &y2);
    if (sample_merged) {
      int offx, offy;
      kesp_drawable_offsets(drawable, &offx, &offy);
      const int w = kesp_drawable_width(drawable), h = kesp_drawable_height(drawable);
      x1 = std::clamp(x1, offx, offx + w);
      y1 = std::clamp(y1, offy, offy + h);
      x2 = std::clamp(x2, offx, offx + w);
      y2 = std::clamp(y2, offy, offy + h);
      pixel_region_init(&maskPR, KESP_DRAWABLE(seed)->tiles, x1, y1, x2 - x1, y2 - y1, false);
      x1 -= offx;
      x2 -= offx;
      y1 -= offy;
      y2 -= offy;
    } else {
      pixel_region_init(&maskPR, KESP_DRAWABLE(seed)->tiles, x1, y1, x2 - x1, y2 - y1, false);
    }
    // The seed mask's antialiased edge travels as alpha.
    if (!has_alpha) {
      bytes++;
      has_alpha = TRUE;
    }
  }

  // A seed region that misses the layer (sample merged) fills nothing.
  if (x2 > x1 && y2 > y1) {
    const int op = int(opacity * 255 / 100);
    if (seed && qimage_mask_is_empty(image)) {
      fill_through_seed(image, drawable, &maskPR, fill_mode, paint_mode, op, color, pattern,
                        bytes, x1, y1, x2, y2);
    } else {
      TileManager* buf = tile_manager_new(x2 - x1, y2 - y1, bytes);
      PixelRegion bufPR;
      pixel_region_init(&bufPR, buf, 0, 0, x2 - x1, y2 - y1, true);
      bucket_fill_region(fill_mode, &bufPR, seed ? &maskPR : nullptr, color, pattern, x1, y1,
                         has_alpha);
      pixel_region_init(&bufPR, buf, 0, 0, x2 - x1, y2 - y1, false);
      kesp_image_apply_image(image, drawable, &bufPR, TRUE, op, paint_mode, nullptr, x1, y1);
      tile_manager_destroy(buf);
    }
    drawable_update(drawable, x1, y1, x2 - x1, y2 - y1);
  }

  if (seed) channel_delete(seed);
  if (pattern_owned) temp_buf_free(pattern);
  model_ports().display.remove_busy_cursors();
  return TRUE;
}
