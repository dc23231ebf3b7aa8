/*
 * Computes the kernel of one dab and runs it over the pixels under the brush. The eight neighbours
 * weigh 1 for either type, so the centre weight alone decides between blur and sharpen and sets
 * the strength. Filtering reads from a temporary copy and leaves the source as it is.
 */
#include "paint/dab/convolve.h"

#include "paint/dab/buffer_region.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"
#include "pixel/region_filters.h"
#include "pixel/temp_buf.h"

namespace {

constexpr int kSize = 5;

// The base kernels differ only at the centre, which every dab overwrites:
// the outer ring 0, the eight around the centre 1.
void base_matrix(float* m, float centre) {
  for (int i = 0; i < 25; i++) {
    const int r = i / 5, c = i % 5;
    m[i] = (r >= 1 && r <= 3 && c >= 1 && c <= 3) ? 1.0f : 0.0f;
  }
  m[12] = centre;
}

}  // namespace

void convolve_calculate_matrix(ConvolveKernel* k, int type, double pressure,
                               double stroke_pressure) {
  // Pressure 50 with pen pressure 0.5 gives rate 0.25. Blur then has centre 48.0625 and divisor
  // 560625; sharpen has centre -400 and divisor -3920000, and dividing by that negative sum makes
  // the centre count positively and the neighbours negatively.
  const float rate = float(pressure / 100.0 * stroke_pressure);
  k->size = kSize;
  if (type == BLUR)
    base_matrix(k->matrix, 64.0f - 63.75f * rate);
  else
    base_matrix(k->matrix, 448.0f * rate - 512.0f);
  int sum = 0;
  for (int i = 0; i < 25; i++) {
    k->imatrix[i] = int(k->matrix[i] * 10000.0f);
    sum += k->imatrix[i];
  }
  k->divisor = sum ? sum : 1;
}

void convolve_area(const ConvolveKernel& k, PixelRegion* src, gboolean has_alpha,
                   TempBuf* canvas) {
  PixelRegion dest;
  paint_buffer_region(&dest, canvas);
  if (src->w < kSize || src->h < kSize) {
    if (has_alpha)
      copy_region(src, &dest);
    else
      add_alpha_region(src, &dest);
    return;
  }
  TempBuf* tmp = temp_buf_new(src->w, src->h, canvas->bytes, 0, 0, nullptr);
  PixelRegion tmpPR;
  paint_buffer_region(&tmpPR, tmp);
  if (has_alpha) {
    copy_region(src, &tmpPR);
    paint_buffer_region(&tmpPR, tmp);
    multiply_alpha_region(&tmpPR);
  } else {
    add_alpha_region(src, &tmpPR);
  }
  // Each pass gets a region set anew on the buffer's first pixel, so it does not depend on where
  // the pass before left it.
  paint_buffer_region(&tmpPR, tmp);
  convolve_region(&tmpPR, &dest, k.imatrix, k.size, k.divisor, CONVOLVE_NORMAL);
  if (has_alpha) {
    paint_buffer_region(&dest, canvas);
    divide_alpha_region(&dest);
  }
  temp_buf_free(tmp);
}
