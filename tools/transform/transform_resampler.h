// The transform resampler: new pixels for a rotate, scale, shear or
// perspective operation, by inverse mapping through a 3 × 3 matrix.
//
// For every destination pixel the source position is found and sampled by
// nearest neighbour, linear interpolation over 2 × 2 pixels or cubic
// convolution over 4 × 4 pixels, colours weighted by their alpha.
// Destination pixels whose source falls outside the source are the
// background with alpha 0. Needs no display: the caller passes what the
// options and the image decide.
#pragma once

#include <glib.h>

#include "pixel/tile_manager.h"
#include "tools/transform/matrix.h"

enum TransformDirection { TRANSFORM_TRADITIONAL = 0, TRANSFORM_CORRECTIVE = 1 };

// Called with (first row, end row, current row, data) on every row whose
// number is a multiple of 16.
using TransformProgressFunc = void (*)(int first, int end, int current, void* data);

struct TransformResampleParams {
  int drawable_type;       // of the drawable the pixels came from (KespDrawableType)
  guchar background[4];    // the background in that type; its alpha byte is ignored
  gboolean interpolation;  // off: nearest; indexed types are always nearest
  gboolean cubic;          // with interpolation: cubic instead of linear
  int direction;           // TRADITIONAL: the matrix maps source to destination;
                           // CORRECTIVE: destination to source
  gboolean clip;           // the destination is the source box itself
  TransformProgressFunc progress;  // or none
  void* progress_data;
};

// The largest destination side accepted, and the largest destination in
// bytes.
constexpr int kTransformMaxSide = 1 << 18;
constexpr gint64 kTransformMaxBytes = gint64(1) << 32;

// The new pixels (B bytes per pixel, the source's, alpha last) as a new tile
// manager owned by the caller, its x, y the destination's top-left corner.
// The source carries its image position in x, y. None, after a message,
// when the matrix (or the one inverted in the CORRECTIVE direction) is
// singular, when a mapped corner is not finite, or when the destination is
// empty or larger than the limits above. forward, when given, receives the
// matrix that maps source to destination (for moving paths alike).
TileManager* transform_resample(TileManager* source, const Matrix3 matrix,
                                const TransformResampleParams* params, Matrix3 forward);
// The same checks for a source box [x1, x2) × [y1, y2) of bpp bytes, before
// any pixel is touched: FALSE after the message that would refuse it.
gboolean transform_resample_check(int x1, int y1, int x2, int y2, int bpp, const Matrix3 matrix,
                                  const TransformResampleParams* params);

// Off: every pixel takes the general path, for tests that compare it with
// the fast ones (which give the same bytes). On by default.
void transform_resample_use_fast_paths(bool allowed);
