/*
 * Settings become integer tables once, so mapping a pixel takes just two colour conversions and
 * three table reads. Building must come first: the region mapping and the swatch read the record's
 * tables without checking them. A pixel's hue picks its sector, while the swatch is told its own.
 */
#include "color/hue_saturation.h"

#include <string.h>

#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"

int hue_saturation_sector(int h) {
  if (h <= 42) return 0;
  if (h <= 84) return 1;
  if (h <= 127) return 2;
  if (h <= 170) return 3;
  if (h <= 212) return 4;
  return 5;
}

void hue_saturation_build_tables(HueSaturationDialog* hs) {
  for (int i = 0; i < 6; i++) {
    const int k = i + 1;
    // The hue circle is 255 units long here: wrapping adds or takes 255.
    const int hv = int((hs->hue[0] + hs->hue[k]) * 255.0 / 360.0);
    int lv = int((hs->lightness[0] + hs->lightness[k]) * 127.0 / 100.0);
    lv = CLAMP(lv, -255, 255);
    int sv = int((hs->saturation[0] + hs->saturation[k]) * 255.0 / 100.0);
    sv = CLAMP(sv, -255, 255);
    for (int j = 0; j < 256; j++) {
      const int n = j + hv;
      // With settings in range hv stays within -255..255, so one wrap is enough: two hues of 180
      // give hv 255, and j = 200 becomes 455 - 255 = 200.
      hs->hue_transfer[i][j] = n < 0 ? n + 255 : n > 255 ? n - 255 : n;
      // A negative lv scales toward 0, a positive one closes part of the gap to 255: at lv 127, j
      // = 100 becomes 100 + 155 * 127 / 255 = 177.
      const int l = lv < 0 ? j * (255 + lv) / 255 : j + (255 - j) * lv / 255;
      hs->lightness_transfer[i][j] = l & 0xff;
      // At sv 255 this doubles j, hence the clamp (200 gives 400, stored as 255); at -255 it gives
      // 0.
      const int s = j * (255 + sv) / 255;
      hs->saturation_transfer[i][j] = CLAMP(s, 0, 255);
    }
  }
}

void hue_saturation_region(PixelRegion* src, PixelRegion* dest, HueSaturationDialog* hs) {
  if (src->bytes < 3) {
    for (int row = 0; row < src->h; row++)
      memcpy(dest->data + row * dest->rowstride, src->data + row * src->rowstride,
             size_t(src->w) * src->bytes);
    return;
  }
  const int alpha = src->bytes == 4;
  for (int row = 0; row < src->h; row++) {
    const guchar* s = src->data + row * src->rowstride;
    guchar* d = dest->data + row * dest->rowstride;
    for (int x = 0; x < src->w; x++, s += src->bytes, d += dest->bytes) {
      int h = s[0], l = s[1], sat = s[2];
      rgb_to_hls(&h, &l, &sat);
      // Taken from the original hue, before h is overwritten, so a shifted hue still uses its old
      // sector's lightness and saturation.
      const int sector = hue_saturation_sector(h);
      h = hs->hue_transfer[sector][h];
      l = hs->lightness_transfer[sector][l];
      sat = hs->saturation_transfer[sector][sat];
      hls_to_rgb(&h, &l, &sat);
      d[0] = guchar(h);
      d[1] = guchar(l);
      d[2] = guchar(sat);
      if (alpha) d[3] = s[3];
    }
  }
}

void hue_saturation_swatch_color(const HueSaturationDialog* hs, int sector, guchar rgb[3]) {
  static const guchar primaries[6][3] = {{255, 0, 0},   {255, 255, 0}, {0, 255, 0},
                                         {0, 255, 255}, {0, 0, 255},   {255, 0, 255}};
  int h = primaries[sector][0], l = primaries[sector][1], s = primaries[sector][2];
  rgb_to_hls(&h, &l, &s);
  h = hs->hue_transfer[sector][h];
  l = hs->lightness_transfer[sector][l];
  s = hs->saturation_transfer[sector][s];
  hls_to_rgb(&h, &l, &s);
  rgb[0] = guchar(h);
  rgb[1] = guchar(l);
  rgb[2] = guchar(s);
}
