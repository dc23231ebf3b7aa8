// Filters and resamplers over whole pixel regions: integer convolution,
// alpha multiply/divide, the separable gaussian blur that feathers masks,
// nearest and area-averaging scaling, the subsampling average behind
// previews and the distance transform behind the shapeburst gradients.
//
// Region forms, as each function states:
// - buffer region: over a plain buffer (data, rowstride, w, h, bytes), read
//   and written through its data pointer;
// - windowed tile region: rows or columns read and written at its own x, y;
// - whole tile region: its window starts at (0, 0) of its tile manager.
// No function reports an error: callers guarantee forms and sizes. The blur
// and the distance transform use the shared scratch buffer of the pixel
// functions (paint_funcs_scratch), so they are not re-entrant. Single thread.
#pragma once

#include <glib.h>

#include <vector>

struct PixelRegion;

enum ConvolutionType {
  CONVOLVE_NORMAL = 0,    // sum / divisor, clamped to 0 … 255
  CONVOLVE_ABSOLUTE = 1,  // a negative quotient becomes its absolute value
  CONVOLVE_SIGNED = 2,    // 128 is added to the quotient
};

// srcR and destR: buffer regions of equal size and bytes (≤ 4); matrix holds
// size × size ints, row by row. The outer size / 2 rows and columns are
// copied unchanged. Any type other than 0 and 2 behaves as 1. A divisor of 0
// counts as 1. A region smaller than the matrix is copied unchanged.
void convolve_region(PixelRegion* srcR, PixelRegion* destR, const int* matrix, int size,
                     int divisor, int type);

// In place on a buffer region with alpha last.
void multiply_alpha_region(PixelRegion* srcR);
void divide_alpha_region(PixelRegion* srcR);

// In place on a windowed tile region of one byte per pixel; radii in pixels.
void gaussian_blur_region(PixelRegion* srcR, double radius_x, double radius_y);

// Whole tile regions of the same bytes per pixel, any sizes.
void scale_region_nearest(PixelRegion* srcPR, PixelRegion* destPR);
// Area averaging; enlarged axes are interpolated, linearly or, with the
// setting "cubic-interpolation", cubically.
void scale_region(PixelRegion* srcPR, PixelRegion* destPR);

// srcPR: whole tile region; destPR: buffer region; subsample ≥ 1.
void subsample_region(PixelRegion* srcPR, PixelRegion* destPR, int subsample);

// srcPR: whole tile region of one byte per pixel; destPR: windowed tile region
// of the same size with 4 bytes per pixel, each a float. Returns the largest
// value written.
float shapeburst_region(PixelRegion* srcPR, PixelRegion* distPR);

// Supporting functions, exposed for tests and callers of their own.

// The gaussian curve of 2L + 1 weights; element k + L is the weight of k.
std::vector<int> make_gaussian_curve(double sigma, int* length);

// Run-length records of n values read every `step` bytes: at position s + i
// of a run of r equal values starting at s, length r - i and the value.
struct RunLength {
  int length;
  guchar value;
};
void run_length_encode(const guchar* src, RunLength* dest, int n, int step);

// The cubic through a, b, c, d at -1, 0, 1, 2, evaluated at x in [0, 1] and
// clamped to 0 … 255.
double cubic_interpolate(double x, double a, double b, double c, double d);
