// The scissors' edge map: the smoothed gradient magnitude of the active
// drawable, thinned to one-pixel ridges (0 … 181), computed lazily one
// 64 × 64 tile at a time and only for the tiles near an outline.
//
// The caller owns the map (gradient_map_new … gradient_map_free) and every
// tile in it; a tile once computed stays until the map is freed, so asking
// for the same area again computes nothing.
#pragma once

#include <glib.h>

struct KespDrawable;
struct TempBuf;

struct GradientMap {
  int tile_width, tile_height;
  int columns, rows;  // ⌈width / tile_width⌉ × ⌈height / tile_height⌉
  int width, height;  // the drawable's size at creation
  TempBuf** tiles;    // row-major, none where not computed yet
  int tiles_made;     // how many tiles were computed so far
};

GradientMap* gradient_map_new(int tile_width, int tile_height, int width, int height);
// Frees every computed tile and the map; none is accepted.
void gradient_map_free(GradientMap* map);
// The gradient bytes of the last tile computed, gx + 128 and gy + 128 of
// its strongest channels for every pixel, row by row (w × h pairs); valid
// until the next tile.
const guchar* gradient_map_last_gradients(int* width, int* height);
// Computes every tile not yet computed that the rectangle (drawable
// coordinates) touches.
void gradient_map_ensure(GradientMap* map, KespDrawable* drawable, int x, int y, int width,
                         int height);
// One tile's thinned edge strength: a new 1-byte TempBuf (the caller owns
// it) of the rectangle clamped to the drawable, positioned at its origin.
// Only the drawable's pixels inside the rectangle are read: taps beyond it
// repeat its edge. None when the clamped rectangle is empty.
TempBuf* gradient_map_tile(KespDrawable* drawable, int x, int y, int width, int height);
// Copies the computed tiles' overlap with the edge buffer's rectangle
// (1 byte, drawable coordinates) into it; the rest of the buffer is left
// as it is.
void gradient_map_copy_to_edge_buffer(const GradientMap* map, TempBuf* edge_buf);
