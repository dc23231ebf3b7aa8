// The thumbnail's size and sampling, apart from where the rows come from:
// mw_preview_build reads them from the editor, tests from a buffer.
#pragma once

#include <glib.h>

struct MwThumbnailSize {
  int width, height;
  double scale;  // source pixels per thumbnail pixel
};

// 100 pixels on the longer side (the height when both are equal).
MwThumbnailSize mw_thumbnail_size(int width, int height);

// Reads source row y of width * bpp bytes into row.
using MwRowReader = void (*)(void* data, int y, guchar* row);

// Fills bits (size.width * size.height * 3 bytes) from a source of width
// pixels of bpp bytes, reading source row (int)(y * scale) once for each
// thumbnail row y and taking byte (int)(x * scale) * bpp + (c mod bpp) for
// channel c. FALSE when the row buffer could not be allocated.
gboolean mw_thumbnail_sample(int width, int bpp, const MwThumbnailSize& size, MwRowReader read,
                             void* data, guchar* bits);
