/*
 * Turns the nine colour-balance settings into one lookup table per channel, then maps regions
 * through them. The tables must be rebuilt after a setting changes, since the region function
 * reads only them and preserve_luminosity.
 */
#include "color/color_balance.h"

#include <string.h>

#include "color/color_transfer.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"

namespace {

void build_channel(guchar* lookup, const double settings[3]) {
  const double* pos[3] = {shadows_pos, midtones_pos, highlights_pos};
  const double* neg[3] = {shadows_neg, midtones_neg, highlights_neg};
  for (int i = 0; i < 256; i++) {
    int v = i;
    for (int range = SHADOWS; range <= HIGHLIGHTS; range++) {
      const double s = settings[range];
      const double* table = s > 0 ? pos[range] : neg[range];
      // A shadows setting of 100 takes 127 to 127 + 100 * 0.667 = 193.7, cut to 193, which then
      // indexes the midtones table. The clamp keeps that index within 0 to 255.
      v = int(v + s * table[v]);
      v = CLAMP(v, 0, 255);
    }
    lookup[i] = guchar(v);
  }
}

// Rows of src copied into dest as they are.
void copy_rows(PixelRegion* src, PixelRegion* dest) {
  for (int row = 0; row < src->h; row++)
    memcpy(dest->data + row * dest->rowstride, src->data + row * src->rowstride,
           size_t(src->w) * src->bytes);
}

}  // namespace

void color_balance_build_tables(ColorBalanceDialog* cb) {
  build_channel(cb->r_lookup, cb->cyan_red);
  build_channel(cb->g_lookup, cb->magenta_green);
  build_channel(cb->b_lookup, cb->yellow_blue);
}

void color_balance_region(PixelRegion* src, PixelRegion* dest, ColorBalanceDialog* cb) {
  if (src->bytes < 3) {
    copy_rows(src, dest);
    return;
  }
  const int alpha = src->bytes == 4;
  for (int row = 0; row < src->h; row++) {
    const guchar* s = src->data + row * src->rowstride;
    guchar* d = dest->data + row * dest->rowstride;
    for (int x = 0; x < src->w; x++, s += src->bytes, d += dest->bytes) {
      int r = cb->r_lookup[s[0]], g = cb->g_lookup[s[1]], b = cb->b_lookup[s[2]];
      if (cb->preserve_luminosity) {
        rgb_to_hls(&r, &g, &b);
        // After rgb_to_hls, g holds the lightness. Replacing it with the source's keeps the
        // balanced hue and saturation.
        g = rgb_to_lightness(s[0], s[1], s[2]);
        hls_to_rgb(&r, &g, &b);
      }
      d[0] = guchar(r);
      d[1] = guchar(g);
      d[2] = guchar(b);
      if (alpha) d[3] = s[3];
    }
  }
}
