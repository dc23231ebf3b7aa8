// The palette windows' colour grid and list thumbnail on byte buffers:
// their geometry, which colour a click hits, the zoom steps, and the
// drawing. Needs no display; the palette windows show the buffers.
#pragma once

#include <glib.h>

#include "resources/select_grid.h"

struct Palette;

inline constexpr int kPaletteColumns = 16;
inline constexpr int kPaletteThumbWidth = 98, kPaletteThumbHeight = 35;
inline constexpr int kPaletteThumbColors = 352;  // 32 × 11 blocks

// Cells of trunc(zoom × 12) × trunc(zoom × 10) pixels.
int palette_grid_cell_width(double zoom);
int palette_grid_cell_height(double zoom);
// The grid of n colours: 16 cells a row with 1-pixel lines between and around.
void palette_grid_size(double zoom, int n_colors, int* width, int* height);
// The colour index under (x, y), or -1: outside the 16 columns or past the
// last colour.
int palette_grid_index_at(double zoom, int x, int y, int n_colors);
// One zoom step (+0.1 or -0.1), kept in 0.1 .. 4.0 on whole tenths so that
// forty steps end exactly at 4.0.
double palette_grid_zoom_step(double zoom, int direction);
// Draws the whole grid (RGB canvas of palette_grid_size) black with the
// colours in their cells; the cell of selected (-1: none) framed white.
void palette_grid_draw(GridCanvas& canvas, const Palette* palette, double zoom, int selected);
// The 98 × 35 thumbnail: black, the first 352 colours as 3 × 3 blocks.
void palette_thumbnail_draw(GridCanvas& canvas, const Palette* palette);
