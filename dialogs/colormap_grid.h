// The colormap window's grid, drawn into plain RGB rows, and the parsers of
// its "Index:" and "Hex Triplet:" entries: no widgets, no image.
#pragma once

#include <glib.h>

// Square cells of `cell_size` pixels, `columns` per row, in `rows` rows.
struct ColormapGrid {
  int cell_size, columns, rows;
};

// The grid of n colours in an area of width × height pixels: the largest
// cell size s with (width / s) × (height / s) ≥ n, counting down from
// sqrt(width × height / n); below 4 the cells are 4 pixels, ceil(sqrt(n))
// columns. Sizes below 1 count as 1; n = 0 gives an empty grid (all 0).
ColormapGrid colormap_grid(int width, int height, int n);

// Draws the grid's cells (3 bytes of cmap each, entry k at column k mod
// columns, row k / columns) into rgb, rows of (columns × cell_size) pixels,
// (rows × cell_size) rows; after the last colour the row shows 4 × 4
// checks, light where bit 2 of x equals bit 2 of y. With selected in
// 0..n−1 that cell gets its dotted frame.
void colormap_draw_grid(const guchar* cmap, int n, const ColormapGrid& grid, int selected,
                        guchar light, guchar dark, guchar* rgb);
// One cell at its place in rgb (stride in pixels), plain or with the
// selected cell's frame of black and white dots.
void colormap_draw_cell(const guchar* color, const ColormapGrid& grid, int index, bool selected,
                        int stride, guchar* rgb);
// The empty palette: 4 × 4 checks, dark where bit 2 of x equals bit 2 of y
// (the other phase of the grid's tail), width × height pixels.
void colormap_clear_rows(int width, int height, guchar light, guchar dark, guchar* rgb);

// The text of "Index:": a decimal integer (leading blanks, a sign, anything
// after it ignored) in 0 .. n−1. FALSE, *index untouched, otherwise.
gboolean colormap_parse_index(const char* text, int n, int* index);
// The text of "Hex Triplet:": "#" then a hexadecimal number (blanks, a
// sign, a "0x" are taken as a number reader takes them); *rgb gets its low
// 24 bits. FALSE when no digit follows the "#".
gboolean colormap_parse_hex(const char* text, guint32* rgb);
