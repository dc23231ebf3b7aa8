// The arithmetic and drawing of the brush and pattern selection grids and of
// the brush editor's preview, on plain byte buffers: the dialogs copy the
// buffer to their preview widgets. Needs no display.
#pragma once

#include <glib.h>

// A grid of equal cells scrolled vertically by scroll_offset pixels.
struct SelectGrid {
  int cell_width;
  int cell_height;
  int columns;
  int rows;
  int scroll_offset;
};

// A buffer of width × height pixels of bpp bytes (1 gray, 3 RGB), rows
// packed; the caller owns data.
struct GridCanvas {
  guchar* data;
  int width;
  int height;
  int bpp;
};

// Rows needed for count items in columns columns (0 for no columns).
int select_grid_rows_for(int count, int columns);

// The item under the preview point (x, y), or -1: a point right of the last
// column (the preview is usually wider than the columns) or past the last
// item designates none.
int select_grid_index_at(const SelectGrid& grid, int x, int y, int count);

// The first and one-past-last grid rows that intersect a preview of that
// height at the grid's scroll offset (empty when nothing shows).
void select_grid_visible_rows(const SelectGrid& grid, int height, int* first, int* last);

// The pattern cell for a preview that wide: from 32 to 44, the size that
// leaves the smallest remainder (the first such, stopping at a remainder 0).
int pattern_cell_size(int preview_width);

void grid_canvas_fill(GridCanvas& canvas, guchar value);

// Draws a brush mask (one byte a pixel) in the cell, centred, its top-left
// part when it is larger than the cell, as 255 - value.
void brush_select_draw_brush(GridCanvas& canvas, const SelectGrid& grid, const guchar* mask,
                             int mask_w, int mask_h, int column, int row);

// Draws a pattern (bpp 1 gray, otherwise its first three bytes a pixel as
// RGB) into the cell inside a one-pixel margin, centred, its top-left part
// when it is larger. The canvas has 3 bytes a pixel.
void pattern_cell_draw(GridCanvas& canvas, const SelectGrid& grid, const guchar* data, int w,
                       int h, int bpp, int column, int row);

// The one-pixel outline of a cell in value (every byte of a pixel), clipped
// to the canvas.
void select_grid_frame(GridCanvas& canvas, const SelectGrid& grid, int row, int column,
                       guchar value);

// The brush editor's preview: the mask reduced by an integer scale (every
// scale-th pixel), centred, as 255 - value on white. Returns the scale.
int brush_edit_preview_draw(GridCanvas& canvas, const guchar* mask, int mask_w, int mask_h);
