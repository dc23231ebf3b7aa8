/*
 * Selects the pixels whose colour lies near a given one. A mask of the source's size is filled row
 * by row, from either the merged image or one drawable, then combined into the image's selection
 * and deleted. Rows go through an unrolled loop where the layout allows it and through
 * by_color_pixel_value otherwise, and both must score a pixel alike. The functions at the end turn
 * modifier keys into an operation and work out the size and sampling step of a preview.
 */
#include "tools/select/by_color.h"

#include <gdk/gdktypes.h>
#include <stdlib.h>

#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/image_projection.h"
#include "model/kesp_image.h"
#include "pixel/pixel_region.h"
#include "tools/select/select_ops.h"

namespace {

gboolean alpha_type(int type) {
  return type == RGBA_GIMAGE || type == GRAYA_GIMAGE || type == INDEXEDA_GIMAGE;
}

// One row of the mask: `c` compared bytes per pixel (alpha last when
// has_alpha), read straight from the source or through the colormap.
void mask_row(const guchar* src, int src_bytes, guchar* out, int w, const guchar* colour,
              gboolean antialias, int threshold, int c, gboolean has_alpha, const guchar* cmap) {
  guchar rgb[4];
  for (int i = 0; i < w; i++, src += src_bytes) {
    const guchar* p = src;
    if (cmap) {
      // The colormap holds three bytes for each entry, so index 5 starts at byte 15.
      const guchar* e = cmap + 3 * src[0];
      rgb[0] = e[0];
      rgb[1] = e[1];
      rgb[2] = e[2];
      // Alpha is not in the colormap and comes from the pixel's last byte. Here c is 4, so it
      // lands in rgb[3], behind the three colours.
      if (has_alpha) rgb[c - 1] = src[src_bytes - 1];
      p = rgb;
    }
    out[i] = guchar(by_color_pixel_value(colour, p, antialias, threshold, c, has_alpha));
  }
}

// The same for direct sources of N compared bytes, the count known to the
// compiler so that the difference loop unrolls.
template <int N, bool ALPHA>
void direct_row(const guchar* src, guchar* out, int w, const guchar* colour, gboolean antialias,
                int threshold) {
  for (int i = 0; i < w; i++, src += N) {
    // A fully transparent pixel is never selected, whatever colour its other bytes hold.
    if (ALPHA && src[N - 1] == 0) {
      out[i] = 0;
      continue;
    }
    int d = 0;
    // The distance is the largest difference in one channel, not a sum: (100, 50, 0) against (110,
    // 45, 0) gives 10. Alpha is left out.
    for (int b = 0; b < (ALPHA ? N - 1 : N); b++) {
      const int diff = abs(int(colour[b]) - int(src[b]));
      d = diff > d ? diff : d;
    }
    out[i] = guchar(select_threshold_value(d, antialias, threshold));
  }
}

using RowFunc = void (*)(const guchar*, guchar*, int, const guchar*, gboolean, int);

RowFunc direct_row_for(int bytes, gboolean has_alpha) {
  // Packs both facts into one number: 4 bytes with alpha give 9, 3 bytes without give 6. Other
  // layouts get no direct loop and fall back to mask_row.
  switch (bytes * 2 + (has_alpha ? 1 : 0)) {
    case 2: return direct_row<1, false>;
    case 5: return direct_row<2, true>;
    case 6: return direct_row<3, false>;
    case 9: return direct_row<4, true>;
    default: return nullptr;
  }
}

}  // namespace

int by_color_pixel_value(const guchar* colour, const guchar* pixel, gboolean antialias,
                         int threshold, int bytes, gboolean has_alpha) {
  // The bytes parameter counts alpha, which sits last, so n is both the number of colour bytes and
  // the index of alpha.
  const int n = has_alpha ? bytes - 1 : bytes;
  if (has_alpha && pixel[n] == 0) return 0;
  int d = 0;
  for (int i = 0; i < n; i++) {
    const int diff = abs(int(colour[i]) - int(pixel[i]));
    if (diff > d) d = diff;
  }
  return select_threshold_value(d, antialias, threshold);
}

KespChannel* by_color_select_mask(KespImage* image, KespDrawable* drawable, const guchar* colour,
                                  gboolean antialias, int threshold, gboolean merged) {
  TileManager* src;
  int type, width, height;
  // The merged source covers the whole image; a single drawable has its own size, and its mask
  // starts at the drawable's corner.
  if (merged) {
    src = kesp_image_composite(image);
    type = kesp_image_composite_type(image);
    width = image->width;
    height = image->height;
  } else {
    src = kesp_drawable_data(drawable);
    type = kesp_drawable_type(drawable);
    width = kesp_drawable_width(drawable);
    height = kesp_drawable_height(drawable);
  }
  const gboolean has_alpha = alpha_type(type);
  const gboolean indexed = type == INDEXED_GIMAGE || type == INDEXEDA_GIMAGE;
  // Indexed pixels are compared as RGB after the lookup, so the count is not the source's bytes
  // per pixel, and the given colour must hold three bytes.
  const int c = indexed ? (has_alpha ? 4 : 3) : src->bpp;
  // An indexed image without a colormap compares black, as its pixels show.
  static const guchar black_map[768] = {};
  const guchar* cmap = indexed ? (image->cmap ? image->cmap : black_map) : nullptr;

  const RowFunc direct = cmap ? nullptr : direct_row_for(src->bpp, has_alpha);
  KespChannel* mask = channel_new_mask(image, width, height);
  PixelRegion srcPR, maskPR;
  pixel_region_init(&srcPR, src, 0, 0, width, height, false);
  pixel_region_init(&maskPR, kesp_drawable_data(KESP_DRAWABLE(mask)), 0, 0, width, height, true);
  // The two regions are registered together and advance in step, so one width and height serve
  // both; each still has its own row stride.
  for (auto* pr = pixel_regions_register(2, &srcPR, &maskPR); pr; pr = pixel_regions_process(pr)) {
    const guchar* s = srcPR.data;
    guchar* m = maskPR.data;
    for (int row = 0; row < srcPR.h; row++, s += srcPR.rowstride, m += maskPR.rowstride) {
      if (direct)
        direct(s, m, srcPR.w, colour, antialias, threshold);
      else
        mask_row(s, srcPR.bytes, m, srcPR.w, colour, antialias, threshold, c, has_alpha, cmap);
    }
  }
  // Reported once, after the last row has been written.
  channel_pixels_changed(mask);
  return mask;
}

void by_color_select(KespImage* image, KespDrawable* drawable, const guchar* colour, int threshold,
                     int op, gboolean antialias, gboolean feather, double feather_radius,
                     gboolean merged) {
  // Without a drawable nothing is selected, even when the merged image would be the source.
  if (!drawable) return;
  KespChannel* mask = by_color_select_mask(image, drawable, colour, antialias, threshold, merged);
  int off_x = 0, off_y = 0;
  // A drawable's mask has to be shifted to its place in the image. The merged mask is in image
  // coordinates already and keeps an offset of 0.
  if (!merged) kesp_drawable_offsets(drawable, &off_x, &off_y);
  select_combine_channel(image, mask, op, feather, feather_radius, off_x, off_y);
  // The mask is only needed for the combination and belongs to this function.
  channel_delete(mask);
}

int by_color_operation(guint state, int dialog_op) {
  const bool shift = state & GDK_SHIFT_MASK, control = state & GDK_CONTROL_MASK;
  // Both keys are tested first, since either of the single tests below would also match.
  if (shift && control) return INTERSECT;
  if (shift) return ADD;
  if (control) return SUB;
  return dialog_op;
}

void by_color_preview_size(int mw, int mh, int* width, int* height, gboolean* scaled) {
  *scaled = mw > 256 || mh > 256;
  // The longer side is brought to 256 and the other follows: 1024 x 512 becomes 256 x 128. The
  // product is formed in 64 bits so that large images do not overflow it.
  if (!*scaled) {
    *width = mw;
    *height = mh;
  } else if (double(mh) / 256.0 < double(mw) / 256.0) {
    *width = 256;
    *height = int(gint64(mh) * 256 / mw);
  } else {
    *width = int(gint64(mw) * 256 / mh);
    *height = 256;
  }
}

int by_color_preview_step(int mw, int mh, int width, int height) {
  // Finds the largest step that still leaves more than two samples for each preview pixel on both
  // axes, or 1. For 2048 x 2048 shown at 256 x 256, steps 2 and 3 pass, but 4 would need more than
  // 2048, so the result is 3. At least one preview side must be positive for the loop to end.
  int s = 1;
  while (gint64(mw) > 2 * gint64(s + 1) * width && gint64(mh) > 2 * gint64(s + 1) * height) s++;
  return s;
}
