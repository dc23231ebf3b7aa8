// Convolve: blurs or sharpens the drawable under the brush with a 5 x 5
// kernel whose centre weight follows the tool's pressure and the pen's.
//
// The kernel and the per-dab filter need no paint core; the tool and the
// stroke behind the procedure "kesp_convolve" are in convolve_tool.h.
#pragma once

#include <glib.h>

struct PixelRegion;
struct TempBuf;

enum ConvolveType { BLUR = 0, SHARPEN = 1 };

// One dab's kernel: the floating matrix, the same scaled by 10000 and
// truncated, its size (always 5) and the divisor (the integer sum, 1 for 0).
struct ConvolveKernel {
  float matrix[25];
  int imatrix[25];
  int size;
  int divisor;
};

// pressure 0..100 (the tool's), stroke_pressure 0..1 (the pen's).
void convolve_calculate_matrix(ConvolveKernel* kernel, int type, double pressure,
                               double stroke_pressure);

// Filters src (the drawable's pixels under the dab, a tile or buffer
// region with has_alpha telling whether its last byte is alpha) into
// canvas, which is of src's size with one byte more when src has no alpha.
// Colours are convolved premultiplied by alpha, so transparent neighbours
// lend no colour. An area under 5 pixels either way is copied unchanged.
void convolve_area(const ConvolveKernel& kernel, PixelRegion* src, gboolean has_alpha,
                   TempBuf* canvas);
