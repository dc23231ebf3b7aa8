/*
 * Gathers colours from an image, a gradient or other palettes and appends them to a palette
 * through palette_add_color. For an image the order is fixed: count the pixels into a
 * PaletteBuckets, take its sorted copy, then turn those buckets into colours. The gradient and
 * merge paths need no buckets and add their colours directly.
 */
#include "resources/palette_import.h"

#include <stdio.h>

#include <algorithm>

#include "base/intl.h"
#include "model/image_projection.h"
#include "model/kesp_image.h"
#include "pixel/pixel_region.h"
#include "resources/gradients.h"
#include "resources/palettes.h"

// An interval below 1 becomes 1, since add divides by it.
PaletteBuckets::PaletteBuckets(int interval) : step_(std::max(1, interval)) {}

void PaletteBuckets::add(guchar r, guchar g, guchar b) {
  // Integer division rounds down to a multiple of the step: with step 16, a red of 200 becomes 192
  // and its offset is 8.
  const int qr = r / step_ * step_, qg = g / step_ * step_, qb = b / step_ * step_;
  const guint32 key = guint32(qr) << 16 | guint32(qg) << 8 | guint32(qb);
  auto it = index_.find(key);
  if (it == index_.end()) {
    // The limit stops only new colours; those already in a bucket go on being counted.
    if (buckets_.size() >= kPaletteImportMaxBuckets) return;
    // The first pixel's offsets are not counted, as the colour was always
    // made.
    index_.emplace(key, buckets_.size());
    buckets_.push_back({1, 0, 0, 0, guchar(qr), guchar(qg), guchar(qb)});
    return;
  }
  Bucket& bucket = buckets_[it->second];
  bucket.count++;
  bucket.red_sum += guint64(r - qr);
  bucket.green_sum += guint64(g - qg);
  bucket.blue_sum += guint64(b - qb);
}

std::vector<PaletteBuckets::Bucket> PaletteBuckets::sorted() const {
  std::vector<Bucket> out = buckets_;
  std::stable_sort(out.begin(), out.end(),
                   [](const Bucket& a, const Bucket& b) { return a.count > b.count; });
  return out;
}

void palette_import_add_buckets(Palette* palette, const std::vector<PaletteBuckets::Bucket>& buckets,
                                int max_colors) {
  for (const auto& b : buckets) {
    // The limit applies to the palette's total, so colours it held beforehand use up part of it.
    if (palette->n_colors >= max_colors) break;
    char name[128];
    snprintf(name, sizeof name, _("%s (occurs %llu)"), _("Untitled"),
             static_cast<unsigned long long>(b.count));
    // A bucket with red 192, count 2 and red_sum 10 gives 197; count is at least 1, so the
    // division is defined.
    palette_add_color(palette, name, int(b.red + b.red_sum / b.count),
                      int(b.green + b.green_sum / b.count), int(b.blue + b.blue_sum / b.count));
  }
}

void palette_import_count_image(KespImage* image, PaletteBuckets* buckets) {
  if (!image) return;
  TileManager* tiles = kesp_image_composite(image);
  const int type = kesp_image_composite_type(image);
  if (!tiles) return;
  PixelRegion pr;
  pixel_region_init(&pr, tiles, 0, 0, image->width, image->height, false);
  guchar rgb[3];
  for (auto* it = pixel_regions_register(1, &pr); it; it = pixel_regions_process(it)) {
    for (int y = 0; y < pr.h; ++y) {
      // Rows are found by rowstride, which may differ from the width times the bytes per pixel.
      const guchar* p = pr.data + size_t(y) * pr.rowstride;
      for (int x = 0; x < pr.w; ++x, p += pr.bytes) {
        kesp_image_get_color(image, type, rgb, p);
        buckets->add(rgb[0], rgb[1], rgb[2]);
      }
    }
  }
}

gboolean palette_import_add_gradient(Palette* palette, int n) {
  // Fewer than two samples would make the step below divide by zero or go negative, so the palette
  // is left untouched.
  if (!current_gradient || n < 2) return FALSE;
  const double step = 1.0 / (n - 1);
  double pos = 0;
  for (int i = 0; i < n; ++i, pos += step) {
    double r = 0, g = 0, b = 0, a = 0;
    grad_get_color_at(pos, &r, &g, &b, &a);
    // Channels are truncated, not rounded: 0.5 becomes 127.
    palette_add_color(palette, _("Untitled"), int(r * 255), int(g * 255), int(b * 255));
  }
  return TRUE;
}

void palette_merge_into(Palette* palette, const std::vector<Palette*>& sources) {
  for (Palette* source : sources)
    for (GSList* l = source->colors; l; l = l->next) {
      auto* c = static_cast<PaletteColor*>(l->data);
      palette_add_color(palette, c->name, c->red, c->green, c->blue);
    }
}
