// The about window's logo file and dissolve, without widgets.
#pragma once

#include <glib.h>
#include <stdio.h>

#include <vector>

// The logo file's header, four lines read into 1024-byte buffers: "P6...",
// a comment, "width height" (both in 1..4096, nothing else on the line) and
// "255...". FALSE for a short or bad header; the sizes are set only on TRUE.
gboolean about_logo_read_header(FILE* fp, int* width, int* height);
// The pixels after the header: width x 3 bytes a row, top to bottom. A new
// buffer (g_free), or null when a row is short.
guchar* about_logo_read_pixels(FILE* fp, int width, int height);

// A pixel rectangle of the logo.
struct AboutCell {
  int x, y, width, height;
};
// The rectangles of the cells whose step in the dissolve map is `step`. The
// map holds one step (0..15) per 2 x 2 cell, ceil(width / 2) a row and
// ceil(height / 2) rows; with an odd side the last column or row of cells
// covers a single pixel.
std::vector<AboutCell> about_dissolve_cells(const guchar* map, int width, int height, int step);
