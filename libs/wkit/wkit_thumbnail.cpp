/*
 * Sizes a thumbnail and fills it with three bytes per pixel by picking single source pixels, the
 * scale from the first step mapping positions back to the source in the second.
 */
#include "libs/wkit/wkit_thumbnail.h"

MwThumbnailSize mw_thumbnail_size(int width, int height) {
  MwThumbnailSize s = {0, 0, 0.0};
  if (width <= 0 || height <= 0) return s;
  if (width > height) {
    s.scale = width / 100.0;
    s.width = 100;
    // Truncation can give 0 here: 1000 x 5 has scale 10 and height 0, and mw_thumbnail_sample then
    // writes nothing.
    s.height = int(height / s.scale);
  } else {
    s.scale = height / 100.0;
    s.height = 100;
    s.width = int(width / s.scale);
  }
  return s;
}

gboolean mw_thumbnail_sample(int width, int bpp, const MwThumbnailSize& size, MwRowReader read,
                             void* data, guchar* bits) {
  if (size.width <= 0 || size.height <= 0 || bpp <= 0) return TRUE;
  guchar* row = g_try_new(guchar, size_t(width) * size_t(bpp));
  if (!row) return FALSE;
  guchar* out = bits;
  for (int y = 0; y < size.height; y++) {
    read(data, int(y * size.scale), row);
    for (int x = 0; x < size.width; x++) {
      const size_t at = size_t(int(x * size.scale)) * size_t(bpp);
      for (int c = 0; c < 3; c++) *out++ = row[at + size_t(c % bpp)];
    }
  }
  g_free(row);
  return TRUE;
}
