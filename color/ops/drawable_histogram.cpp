// Histograms of drawables.
#include "color/ops/drawable_histogram.h"

#include "color/histogram.h"
#include "model/channel.h"
#include "model/drawable.h"
#include "model/kesp_image.h"
#include "pixel/pixel_region.h"

void histogram_calculate_drawable(Histogram* histogram, KespDrawable* drawable) {
  if (!histogram || !drawable) return;
  int x1 = 0, y1 = 0, x2 = kesp_drawable_width(drawable), y2 = kesp_drawable_height(drawable);
  // The result tells whether a mask has to be weighed in; the bounds are used either way.
  const gboolean selection = kesp_drawable_mask_bounds(drawable, &x1, &y1, &x2, &y2);

  PixelRegion src;
  pixel_region_init(&src, kesp_drawable_data(drawable), x1, y1, x2 - x1, y2 - y1, false);
  if (!selection) {
    histogram_calculate(histogram, &src, nullptr);
    return;
  }
  // The mask lies in image coordinates.
  int off_x, off_y;
  kesp_drawable_offsets(drawable, &off_x, &off_y);
  KespChannel* mask = kesp_image_get_mask(kesp_drawable_qimage(drawable));
  PixelRegion maskPR;
  // Both regions have the same size and differ by the drawable's offset, so each pixel meets its
  // own mask value. With the drawable at x = 10, bounds starting at 5 read the mask from 15.
  pixel_region_init(&maskPR, kesp_drawable_data(KESP_DRAWABLE(mask)), x1 + off_x, y1 + off_y,
                    x2 - x1, y2 - y1, false);
  histogram_calculate(histogram, &src, &maskPR);
}
