/*
 * Checks the logo file's four-line header, reads the pixel rows behind it and turns one dissolve
 * step into rectangles to copy; the header has to be read first, since that leaves the file at the
 * first pixel.
 */
#include "dialogs/about_logo.h"

#include <string.h>

namespace {
const int kMaxLogoSide = 4096;
}

gboolean about_logo_read_header(FILE* fp, int* width, int* height) {
  char line[1024];
  if (!fgets(line, sizeof line, fp) || strncmp(line, "P6", 2) != 0) return FALSE;
  if (!fgets(line, sizeof line, fp)) return FALSE;  // the comment
  if (!fgets(line, sizeof line, fp)) return FALSE;
  // Both values must be there and sane: they size the buffers that follow.
  int w = 0, h = 0;
  char extra;
  // The trailing %c catches anything but white space after the numbers: "64 48 x" gives 3
  // conversions and is refused.
  if (sscanf(line, "%d %d %c", &w, &h, &extra) != 2) return FALSE;
  if (w < 1 || h < 1 || w > kMaxLogoSide || h > kMaxLogoSide) return FALSE;
  if (!fgets(line, sizeof line, fp) || strncmp(line, "255", 3) != 0) return FALSE;
  *width = w;
  *height = h;
  return TRUE;
}

guchar* about_logo_read_pixels(FILE* fp, int width, int height) {
  const size_t row = size_t(width) * 3;
  guchar* pixels = static_cast<guchar*>(g_malloc(row * size_t(height)));
  for (int y = 0; y < height; y++)
    if (fread(pixels + row * size_t(y), 1, row, fp) != row) {
      g_free(pixels);
      return nullptr;
    }
  return pixels;
}

std::vector<AboutCell> about_dissolve_cells(const guchar* map, int width, int height, int step) {
  std::vector<AboutCell> out;
  // A width of 5 gives 3 columns, and the last cell, at x = 4, is cut to 1 pixel.
  const int cols = (width + 1) / 2, rows = (height + 1) / 2;
  for (int j = 0; j < rows; j++)
    for (int i = 0; i < cols; i++)
      if (map[j * cols + i] == step)
        out.push_back({i * 2, j * 2, MIN(2, width - i * 2), MIN(2, height - j * 2)});
  return out;
}
