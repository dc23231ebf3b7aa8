/*
 * Does the pixel work on one-byte-per-pixel masks: adding, subtracting and intersecting shapes or
 * other masks, filtering, moving, loading from layers and channels, and answering questions about
 * outline, bounds and single values. Three caches in the mask are shared by it all: the outline
 * segments, the emptiness flag and the bounds rectangle. Code that writes pixels marks the outline
 * stale, and the bounds are either set when the result is known or marked unknown for
 * channel_bounds to scan again. Whole-mask operations push an undo copy before they change a
 * pixel, while the segment, rectangle, ellipse, combine and feather calls push none. The
 * qimage_mask functions apply the same queries to an image's selection mask.
 */
#include "model/channel_ops.h"

#include <math.h>
#include <string.h>

#include "base/check.h"
#include "color/lut_funcs.h"
#include "model/channel.h"
#include "model/drawable.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/model_ports.h"
#include "pixel/kesp_lut.h"
#include "pixel/mask_morph.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"
#include "pixel/region_filters.h"
#include "pixel/tile_manager.h"
#include "model/image_size.h"
#include "model/guides.h"
#include "model/image_projection.h"
#include "model/floating_sel.h"
#include "model/undo_types.h"
#include "model/undo.h"

// While this is TRUE, qimage_mask_is_empty reports no selection whatever the mask holds;
// qimage_mask_bounds and qimage_mask_value do not look at it.
gboolean qimage_mask_stroking = FALSE;

static inline int mask_width(KespChannel* m) { return KESP_DRAWABLE(m)->width; }
static inline int mask_height(KespChannel* m) { return KESP_DRAWABLE(m)->height; }
static inline TileManager* mask_tiles(KespChannel* m) { return KESP_DRAWABLE(m)->tiles; }

// Every write of mask pixels leaves the drawn outline stale.
static inline void outline_stale(KespChannel* mask) { mask->boundary_known = FALSE; }

// An empty mask carries the whole mask as its rectangle, not a zero-sized one, so the rectangle
// alone cannot tell empty from full: test the empty flag or the result of channel_bounds. Pixels
// are not written here; they must already be 0.
static void set_empty(KespChannel* mask) {
  mask->empty = TRUE;
  mask->bounds_known = TRUE;
  mask->x1 = mask->y1 = 0;
  mask->x2 = mask_width(mask);
  mask->y2 = mask_height(mask);
}

// Known bounds of a mask that is not empty.
static void set_bounds(KespChannel* mask, int x1, int y1, int x2, int y2) {
  // The rectangle is half open: x2 and y2 lie one past the last selected column and row, so a
  // single pixel at (3, 2) has bounds 3, 2, 4, 3.
  mask->empty = FALSE;
  mask->bounds_known = TRUE;
  mask->x1 = x1;
  mask->y1 = y1;
  mask->x2 = x2;
  mask->y2 = y2;
}

// Does no clipping, so callers pass a rectangle already inside the mask. The bounds cache is left
// to the caller, who knows what the fill means for it.
static void fill_area(KespChannel* mask, int x, int y, int w, int h, guchar value) {
  if (w <= 0 || h <= 0) return;
  PixelRegion pr;
  pixel_region_init(&pr, mask_tiles(mask), x, y, w, h, true);
  color_region(&pr, &value);
  outline_stale(mask);
}

// Finds the outline in two sets, the parts outside and inside the given rectangle, and keeps both
// in the mask. The rectangle counts only when the outline is stale; otherwise the stored segments
// are returned as they are. The arrays stay owned by the mask and are freed at the next search, so
// callers must neither free nor keep them.
gboolean channel_boundary(KespChannel* mask, BoundarySegment** segs_in,
                          BoundarySegment** segs_out, int* num_segs_in, int* num_segs_out,
                          int x1, int y1, int x2, int y2) {
  kesp_return_val_if_fail(mask != NULL, FALSE);
  if (!mask->boundary_known) {
    // The old arrays go first and the counts drop to 0, so an empty mask, which skips the search
    // below, ends with null arrays and zero counts that match.
    g_free(mask->segs_in);
    g_free(mask->segs_out);
    mask->segs_in = mask->segs_out = nullptr;
    mask->num_segs_in = mask->num_segs_out = 0;
    int bx1, by1, bx2, by2;
    if (channel_bounds(mask, &bx1, &by1, &bx2, &by2)) {
      PixelRegion pr;
      pixel_region_init(&pr, mask_tiles(mask), bx1, by1, bx2 - bx1, by2 - by1, false);
      mask->segs_out =
          find_mask_boundary(&pr, &mask->num_segs_out, BOUNDARY_OUTSIDE_RECT, x1, y1, x2, y2);
      // The outside search above needs the rectangle as the caller gave it; for the inside one it
      // is cut down to the bounds, since nothing beyond them is selected. If the two do not meet,
      // the inside set stays empty.
      x1 = MAX(x1, bx1);
      y1 = MAX(y1, by1);
      x2 = MIN(x2, bx2);
      y2 = MIN(y2, by2);
      if (x2 > x1 && y2 > y1) {
        pixel_region_init(&pr, mask_tiles(mask), 0, 0, mask_width(mask), mask_height(mask),
                          false);
        mask->segs_in =
            find_mask_boundary(&pr, &mask->num_segs_in, BOUNDARY_INSIDE_RECT, x1, y1, x2, y2);
      }
    }
    mask->boundary_known = TRUE;
  }
  *segs_in = mask->segs_in;
  *segs_out = mask->segs_out;
  *num_segs_in = mask->num_segs_in;
  *num_segs_out = mask->num_segs_out;
  return TRUE;
}

// Returns 0 to 255, with 0 for a point outside the mask. Known bounds answer for points beyond
// them without locking a tile, which is why stale bounds would give wrong values here.
int channel_value(KespChannel* mask, int x, int y) {
  kesp_return_val_if_fail(mask != NULL, 0);
  if (mask->bounds_known) {
    if (mask->empty) return 0;
    if (x < mask->x1 || x >= mask->x2 || y < mask->y1 || y >= mask->y2) return 0;
  } else if (x < 0 || x >= mask_width(mask) || y < 0 || y >= mask_height(mask)) {
    return 0;
  }
  TileLock tile = tile_manager_lock_tile(mask_tiles(mask), x, y, false);
  if (!tile) return 0;
  // The row stride is the tile's own effective width, as tiles at the right edge can be narrower
  // than TILE_WIDTH. With x = TILE_WIDTH + 5, the column within the tile is 5.
  return tile->data[(y % TILE_HEIGHT) * tile_ewidth(tile.get()) + (x % TILE_WIDTH)];
}

// Returns TRUE if any pixel is set. Unknown bounds are found by a scan and cached, so after a call
// with a valid mask the bounds are known; channel_clear depends on that through channel_push_undo.
// For an empty mask the result is FALSE and the outputs are the whole mask.
gboolean channel_bounds(KespChannel* mask, int* x1, int* y1, int* x2, int* y2) {
  kesp_return_val_if_fail(mask != NULL, FALSE);
  if (!mask->bounds_known) {
    const int width = mask_width(mask), height = mask_height(mask);
    // The minimums start at the far edges and the maximums at 0, so the first set pixel replaces
    // them. During the scan tx2 and ty2 are the last set column and row, inclusive.
    int tx1 = width, ty1 = height, tx2 = 0, ty2 = 0;
    PixelRegion pr;
    pixel_region_init(&pr, mask_tiles(mask), 0, 0, width, height, false);
    for (auto* it = pixel_regions_register(1, &pr); it; it = pixel_regions_process(it)) {
      const int ex = pr.x + pr.w, ey = pr.y + pr.h;
      // A block that lies inside the box found so far cannot widen it, so its pixels need not be
      // read.
      if (pr.x >= tx1 && ex <= tx2 && pr.y >= ty1 && ey <= ty2) continue;
      const guchar* data = pr.data;
      // With the top-left and bottom-right pixels both set, the block's extent is already its full
      // rectangle, whatever lies between, and the row scan can be skipped.
      if (data[0] && data[(pr.h - 1) * pr.rowstride + pr.w - 1]) {
        tx1 = MIN(tx1, pr.x);
        ty1 = MIN(ty1, pr.y);
        tx2 = MAX(tx2, ex - 1);
        ty2 = MAX(ty2, ey - 1);
        continue;
      }
      // Each row is searched inwards from both ends. The search from the right needs no lower
      // limit, because the one from the left has already found a set pixel in this row.
      for (int row = 0; row < pr.h; row++) {
        const guchar* p = data + row * pr.rowstride;
        int minx = 0;
        while (minx < pr.w && !p[minx]) minx++;
        if (minx == pr.w) continue;
        int maxx = pr.w - 1;
        while (!p[maxx]) maxx--;
        tx1 = MIN(tx1, pr.x + minx);
        tx2 = MAX(tx2, pr.x + maxx);
        ty1 = MIN(ty1, pr.y + row);
        ty2 = MAX(ty2, pr.y + row);
      }
    }
    // Turns the inclusive maximums into exclusive ones. Pixels set at (3, 2) and (7, 5) alone
    // leave 3, 2, 7, 5 after the scan and become bounds 3, 2, 8, 6.
    tx2 = CLAMP(tx2 + 1, 0, width);
    ty2 = CLAMP(ty2 + 1, 0, height);
    // The minimums still at their starting values mean that no pixel was set, as a set pixel
    // always has a column below width and a row below height.
    if (tx1 == width && ty1 == height) {
      set_empty(mask);
    } else {
      set_bounds(mask, tx1, ty1, tx2, ty2);
    }
  }
  *x1 = mask->x1;
  *y1 = mask->y1;
  *x2 = mask->x2;
  *y2 = mask->y2;
  return !mask->empty;
}

// Uses the cached flag if the bounds are known, otherwise scans up to the first set pixel. Finding
// one caches nothing, since the bounds are still not known; a full scan without one settles all
// three caches.
gboolean channel_is_empty(KespChannel* mask) {
  kesp_return_val_if_fail(mask != NULL, TRUE);
  if (mask->bounds_known) return mask->empty;
  PixelRegion pr;
  pixel_region_init(&pr, mask_tiles(mask), 0, 0, mask_width(mask), mask_height(mask), false);
  for (auto* it = pixel_regions_register(1, &pr); it; it = pixel_regions_process(it)) {
    for (int row = 0; row < pr.h; row++) {
      const guchar* p = pr.data + row * pr.rowstride;
      for (int i = 0; i < pr.w; i++) {
        if (p[i]) {
          // Leaving the loop early means the region iterator has to be stopped by hand, or the
          // tiles it holds would not be released.
          pixel_regions_process_stop(it);
          return FALSE;
        }
      }
    }
  }
  // An empty mask has no outline, so the segments are dropped and the outline counts as known,
  // sparing channel_boundary a search.
  g_free(mask->segs_in);
  g_free(mask->segs_out);
  mask->segs_in = mask->segs_out = nullptr;
  mask->num_segs_in = mask->num_segs_out = 0;
  set_empty(mask);
  mask->boundary_known = TRUE;
  return TRUE;
}

// Adds or subtracts value along one row, saturating at 0 and 255: 200 plus 100 gives 255. The run
// is clipped to the mask, so x = -3 with width 10 touches columns 0 to 6. The bounds cache is not
// updated here; the caller has to settle it, as the ellipse code does with shape_bounds.
static void segment(KespChannel* mask, int x, int y, int width, int value, bool add) {
  kesp_return_if_fail(mask != NULL);
  const int cw = mask_width(mask);
  int x2 = CLAMP(x + width, 0, cw);
  x = CLAMP(x, 0, cw);
  if (x == x2 || y < 0 || y >= mask_height(mask)) return;
  outline_stale(mask);
  PixelRegion pr;
  pixel_region_init(&pr, mask_tiles(mask), x, y, x2 - x, 1, true);
  for (auto* it = pixel_regions_register(1, &pr); it; it = pixel_regions_process(it)) {
    guchar* p = pr.data;
    for (int i = 0; i < pr.w; i++) {
      int v = add ? p[i] + value : p[i] - value;
      p[i] = static_cast<guchar>(CLAMP(v, 0, 255));
    }
  }
}

void channel_add_segment(KespChannel* mask, int x, int y, int width, int value) {
  segment(mask, x, y, width, value, true);
}

void channel_sub_segment(KespChannel* mask, int x, int y, int width, int value) {
  segment(mask, x, y, width, value, false);
}

// The cache update shared by rectangles and ellipses; (x1, y1)-(x2, y2) is
// the shape's rectangle.
static void shape_bounds(KespChannel* mask, int op, int x1, int y1, int x2, int y2) {
  // Adding to known bounds takes the union, with no scan: columns 10 to 20 joined with 15 to 40
  // give 10 to 40.
  if (mask->bounds_known && !mask->empty && op == ADD) {
    mask->x1 = MIN(mask->x1, x1);
    mask->y1 = MIN(mask->y1, y1);
    mask->x2 = MAX(mask->x2, x2);
    mask->y2 = MAX(mask->y2, y2);
  } else if (op == SUB && mask->bounds_known && mask->empty) {
    // Taking away from nothing leaves nothing: the empty cache stays true.
    return;
  } else if (op == REPLACE || (mask->bounds_known && mask->empty)) {
    // With nothing selected before, the shape's rectangle is the new bounds. REPLACE is treated
    // the same way although the shape code does not clear other pixels, so the mask must be clear
    // before a REPLACE.
    set_bounds(mask, x1, y1, x2, y2);
  } else {
    // Subtracting may have removed an edge of the selection, and unknown bounds cannot be
    // extended, so the next query has to scan.
    mask->bounds_known = FALSE;
  }
  // An ellipse passes its rectangle unclipped, so the stored bounds are brought back inside the
  // mask here.
  mask->x1 = CLAMP(mask->x1, 0, mask_width(mask));
  mask->y1 = CLAMP(mask->y1, 0, mask_height(mask));
  mask->x2 = CLAMP(mask->x2, 0, mask_width(mask));
  mask->y2 = CLAMP(mask->y2, 0, mask_height(mask));
}

// The rectangle is clipped before the fill, and one wholly outside the mask changes neither pixels
// nor caches. SUB writes 0 and the other operations 255, overwriting partly selected pixels
// instead of adding to them.
void channel_combine_rect(KespChannel* mask, int op, int x, int y, int w, int h) {
  kesp_return_if_fail(mask != NULL);
  int x2 = CLAMP(x + w, 0, mask_width(mask)), y2 = CLAMP(y + h, 0, mask_height(mask));
  x = CLAMP(x, 0, mask_width(mask));
  y = CLAMP(y, 0, mask_height(mask));
  if (x2 - x <= 0 || y2 - y <= 0) return;
  fill_area(mask, x, y, x2 - x, y2 - y, op == SUB ? 0 : 255);
  shape_bounds(mask, op, x, y, x2, y2);
}

// Draws the ellipse row by row as runs of equal value through the segment calls, which clip at the
// sides, and updates the bounds once at the end. Pixels are sampled at their centres, hence the
// 0.5 offsets.
void channel_combine_ellipse(KespChannel* mask, int op, int x, int y, int w, int h,
                             gboolean antialias) {
  kesp_return_if_fail(mask != NULL);
  if (w == 0 || h == 0) return;
  // The squares of the half width and half height, that is, of the two semi-axes.
  const float a_sqr = static_cast<float>(w * w / 4.0);
  const float b_sqr = static_cast<float>(h * h / 4.0);
  const float aob_sqr = a_sqr / b_sqr;
  const float cx = static_cast<float>(x + w / 2.0);
  const float cy = static_cast<float>(y + h / 2.0);
  auto run = [&](int x0, int len, int i, int value) {
    if (op == SUB) channel_sub_segment(mask, x0, i, len, value);
    else channel_add_segment(mask, x0, i, len, value);
  };
  for (int i = y; i < y + h; i++) {
    if (i < 0 || i >= mask_height(mask)) continue;
    const float dy = static_cast<float>(i + 0.5f - cy);
    const float y_sqr = dy * dy;
    if (!antialias) {
      // Half the chord of the ellipse at this row's centre. For a 10 by 10 ellipse at the origin,
      // row 0 has dy = -4.5 and a half chord of about 2.18, so the rounded ends are 3 and 7 and
      // columns 3 to 6 are filled.
      const float rad = static_cast<float>(sqrt(a_sqr - a_sqr * y_sqr / b_sqr));
      const int x1 = static_cast<int>(floorf(cx - rad + 0.5f));
      const int x2 = static_cast<int>(floorf(cx + rad + 0.5f));
      run(x1, x2 - x1, i, 255);
      continue;
    }
    // x0 and last describe the run being gathered: its first column and its value. It is written
    // out when the value changes, and runs of 0 are dropped.
    int x0 = x, last = 0, j;
    for (j = x; j < x + w; j++) {
      const float dx = static_cast<float>(j + 0.5f - cx);
      const float x_sqr = dx * dx;
      float dist;
      if (y_sqr != 0.0f) {
        // r is the distance from the centre to the ellipse along the line through this pixel. t0
        // is the squared slope x²/y² of that line and t1 the squared height at which it meets the
        // ellipse, so r² = t1 + t0 * t1. dist is then negative inside and positive outside.
        const float t0 = x_sqr / y_sqr;
        const float t1 = a_sqr / (t0 + aob_sqr);
        const float r = static_cast<float>(sqrt(static_cast<double>(t1 + t0 * t1)));
        const float rad = static_cast<float>(sqrt(static_cast<double>(x_sqr + y_sqr)));
        dist = rad - r;
      } else {
        // On the centre row the slope would divide by zero. Every column of the loop lies within
        // the ellipse there, so a value below -0.5 marks them fully selected.
        dist = -1.0f;
      }
      int val;
      // Coverage falls linearly across a band one pixel wide centred on the edge: dist -0.25 gives
      // 191, 0 gives 127, and 0.5 or more gives 0.
      if (dist < -0.5f) val = 255;
      else if (dist < 0.5f) val = static_cast<int>(255 * (1 - (dist + 0.5f)));
      else val = 0;
      if (last != val && last) run(x0, j - x0, i, last);
      if (last != val) {
        x0 = j;
        last = val;
        // The inside is symmetric: jump to its mirror image across the centre.
        if (val == 255 && j < cx) j = static_cast<int>(cx + (cx - j) - 1);
      }
    }
    // A run that reaches the right end of the row sees no change of value within the loop and has
    // to be written here.
    if (last) run(x0, j - x0, i, last);
  }
  shape_bounds(mask, op, x, y, x + w, y + h);
}

// Combines other, placed at (off_x, off_y), into this mask over the area where the two overlap. No
// undo is pushed, and the bounds are left unknown whichever operation ran.
void channel_combine_mask(KespChannel* mask, KespChannel* other, int op, int off_x,
                          int off_y) {
  kesp_return_if_fail(mask != NULL && other != NULL);
  // The range test relies on ADD being the lowest and INTERSECT the highest of the operation
  // values.
  if (op < ADD || op > INTERSECT) {
    g_message("Error: unknown opperation type in channel_combine_mask\n");
    mask->bounds_known = FALSE;
    return;
  }
  const int mw = mask_width(mask), mh = mask_height(mask);
  int x1 = CLAMP(off_x, 0, mw), y1 = CLAMP(off_y, 0, mh);
  int x2 = CLAMP(off_x + mask_width(other), 0, mw);
  int y2 = CLAMP(off_y + mask_height(other), 0, mh);
  if (x2 > x1 && y2 > y1) {
    outline_stale(mask);
    PixelRegion srcPR, destPR;
    // The overlap is in this mask's coordinates; taking off the offset gives other's. With off_x =
    // -20 the overlap starts at column 0 here and at column 20 in other.
    pixel_region_init(&srcPR, mask_tiles(other), x1 - off_x, y1 - off_y, x2 - x1, y2 - y1,
                      false);
    pixel_region_init(&destPR, mask_tiles(mask), x1, y1, x2 - x1, y2 - y1, true);
    for (auto* it = pixel_regions_register(2, &srcPR, &destPR); it;
         it = pixel_regions_process(it)) {
      for (int row = 0; row < srcPR.h; row++) {
        const guchar* a = srcPR.data + row * srcPR.rowstride;
        guchar* m = destPR.data + row * destPR.rowstride;
        switch (op) {
          case ADD:
          case REPLACE:
            // REPLACE adds just as ADD does, so it gives a copy of other only if the area was
            // cleared before. The sum is formed as an int and capped at 255 before it is narrowed.
            for (int i = 0; i < srcPR.w; i++) m[i] = static_cast<guchar>(MIN(m[i] + a[i], 255));
            break;
          case SUB:
            for (int i = 0; i < srcPR.w; i++) m[i] = m[i] < a[i] ? 0 : m[i] - a[i];
            break;
          default:
            for (int i = 0; i < srcPR.w; i++) m[i] = MIN(m[i], a[i]);
            break;
        }
      }
    }
  }
  mask->bounds_known = FALSE;
}

// Blurs input in place, then combines it into output at the offset. The caller's input mask is
// therefore changed, within the part that overlaps output. Passing the same mask twice blurs it
// and skips the combining.
void channel_feather(KespChannel* input, KespChannel* output, double radius_x,
                     double radius_y, int op, int off_x, int off_y) {
  kesp_return_if_fail(input != NULL && output != NULL);
  const int ow = mask_width(output), oh = mask_height(output);
  int x1 = CLAMP(off_x, 0, ow), y1 = CLAMP(off_y, 0, oh);
  int x2 = CLAMP(off_x + mask_width(input), 0, ow);
  int y2 = CLAMP(off_y + mask_height(input), 0, oh);
  if (x2 > x1 && y2 > y1) {
    PixelRegion pr;
    pixel_region_init(&pr, mask_tiles(input), x1 - off_x, y1 - off_y, x2 - x1, y2 - y1, true);
    gaussian_blur_region(&pr, radius_x, radius_y);
    outline_stale(input);
  }
  if (input != output) channel_combine_mask(output, input, op, off_x, off_y);
  output->bounds_known = FALSE;
}

// Saves the part of the mask within its bounds, so it must run before any pixel is changed. It
// also leaves the bounds cached, invalidates the image's selection display and marks the mask's
// preview out of date.
void channel_push_undo(KespChannel* mask) {
  kesp_return_if_fail(mask != NULL);
  KespImage* image = KESP_DRAWABLE(mask)->qimage;
  int x1, y1, x2, y2;
  MaskUndoData* data = g_new0(MaskUndoData, 1);
  if (channel_bounds(mask, &x1, &y1, &x2, &y2)) {
    data->tiles = tile_manager_new(x2 - x1, y2 - y1, 1);
    PixelRegion srcPR, destPR;
    pixel_region_init(&srcPR, mask_tiles(mask), x1, y1, x2 - x1, y2 - y1, false);
    pixel_region_init(&destPR, data->tiles, 0, 0, x2 - x1, y2 - y1, true);
    copy_region(&srcPR, &destPR);
  }
  // For an empty mask tiles stays null and the position is 0, 0, because channel_bounds then
  // reports the whole mask.
  data->x = x1;
  data->y = y1;
  undo_push_mask(image, data);
  qimage_mask_invalidate(image);
  KESP_DRAWABLE(mask)->preview_valid = FALSE;
}

void channel_clear(KespChannel* mask) {
  kesp_return_if_fail(mask != NULL);
  channel_push_undo(mask);
  // The undo push has just brought the bounds up to date, so a mask with a selection needs zeroing
  // only within them.
  if (mask->bounds_known && !mask->empty)
    fill_area(mask, mask->x1, mask->y1, mask->x2 - mask->x1, mask->y2 - mask->y1, 0);
  else
    fill_area(mask, 0, 0, mask_width(mask), mask_height(mask), 0);
  set_empty(mask);
}

// Maps every pixel of the mask through the table and then frees the table, so the caller hands it
// over and must not use it again.
static void apply_lut(KespChannel* mask, KespLut* lut) {
  PixelRegion pr;
  pixel_region_init(&pr, mask_tiles(mask), 0, 0, mask_width(mask), mask_height(mask), true);
  pixel_regions_process_parallel(kesp_lut_process_inline, lut, 1, &pr);
  kesp_lut_free(lut);
  outline_stale(mask);
}

void channel_invert(KespChannel* mask) {
  kesp_return_if_fail(mask != NULL);
  channel_push_undo(mask);
  apply_lut(mask, invert_lut_new(1));
  // Pixels at 0 become 255 and the reverse, so the old bounds say nothing about the new selection.
  mask->bounds_known = FALSE;
}

void channel_sharpen(KespChannel* mask) {
  kesp_return_if_fail(mask != NULL);
  channel_push_undo(mask);
  apply_lut(mask, threshold_lut_new(0.5, 1));
}

void channel_all(KespChannel* mask) {
  kesp_return_if_fail(mask != NULL);
  channel_push_undo(mask);
  fill_area(mask, 0, 0, mask_width(mask), mask_height(mask), 255);
  set_bounds(mask, 0, 0, mask_width(mask), mask_height(mask));
}

// The region a filter of a non-empty mask works on: its bounds widened by
// margin_x and margin_y within the mask, with the undo pushed first. FALSE,
// and nothing pushed, when the mask is empty.
static gboolean filter_region(KespChannel* mask, int margin_x, int margin_y, PixelRegion* pr) {
  int x1, y1, x2, y2;
  // The bounds test first, then the scan.
  if (!channel_bounds(mask, &x1, &y1, &x2, &y2) || channel_is_empty(mask)) return FALSE;
  // The margin gives the filter room to write beyond the old selection: bounds 10 to 20 with a
  // margin of 5 become 5 to 25, cut at the mask's edges.
  x1 = MAX(x1 - margin_x, 0);
  y1 = MAX(y1 - margin_y, 0);
  x2 = MIN(x2 + margin_x, mask_width(mask));
  y2 = MIN(y2 + margin_y, mask_height(mask));
  channel_push_undo(mask);
  pixel_region_init(pr, mask_tiles(mask), x1, y1, x2 - x1, y2 - y1, true);
  return TRUE;
}

// After a filter the outline and the bounds are found again when asked.
static void filtered(KespChannel* mask) {
  outline_stale(mask);
  mask->bounds_known = FALSE;
}

// Negative radii are ignored. The radii are narrowed to 16 bits for border_region, so they need to
// stay within 32767.
void channel_border(KespChannel* mask, int radius_x, int radius_y) {
  kesp_return_if_fail(mask != NULL);
  if (radius_x < 0 || radius_y < 0) return;
  PixelRegion pr;
  if (!filter_region(mask, radius_x, radius_y, &pr)) return;
  border_region(&pr, static_cast<int16_t>(radius_x), static_cast<int16_t>(radius_y));
  filtered(mask);
}

// Growing by a negative amount is shrinking: radii -3 and 0 become a shrink by 3 and 0 without
// edge lock. Radii of opposite sign do nothing. The two functions hand over to each other at most
// once, as the negated radii are not negative and not both 0.
void channel_grow(KespChannel* mask, int radius_x, int radius_y) {
  kesp_return_if_fail(mask != NULL);
  if (radius_x == 0 && radius_y == 0) return;
  if (radius_x <= 0 && radius_y <= 0) {
    channel_shrink(mask, -radius_x, -radius_y, FALSE);
    return;
  }
  if (radius_x < 0 || radius_y < 0) return;
  PixelRegion pr;
  if (!filter_region(mask, radius_x, radius_y, &pr)) return;
  grow_region(&pr, static_cast<int16_t>(radius_x), static_cast<int16_t>(radius_y));
  filtered(mask);
}

void channel_shrink(KespChannel* mask, int radius_x, int radius_y, gboolean edge_lock) {
  kesp_return_if_fail(mask != NULL);
  if (radius_x == 0 && radius_y == 0) return;
  if (radius_x <= 0 && radius_y <= 0) {
    channel_grow(mask, -radius_x, -radius_y);
    return;
  }
  if (radius_x < 0 || radius_y < 0) return;
  PixelRegion pr;
  // Shrinking reads one pixel round the bounds to see the outside edge.
  if (!filter_region(mask, 1, 1, &pr)) return;
  shrink_region(&pr, static_cast<int16_t>(radius_x), static_cast<int16_t>(radius_y), edge_lock);
  filtered(mask);
}

// Moves the selection by way of a temporary mask, because the old and new places may overlap. What
// is pushed past the mask's edge is lost, and if nothing stays inside, the result is an empty
// mask.
void channel_translate(KespChannel* mask, int dx, int dy) {
  kesp_return_if_fail(mask != NULL);
  channel_push_undo(mask);
  int x1, y1, x2, y2;
  const gboolean was_empty = !channel_bounds(mask, &x1, &y1, &x2, &y2);
  const int mw = mask_width(mask), mh = mask_height(mask);
  // In 64 bits: a distance near the limits of int must not wrap the bounds.
  auto moved = [](int v, int d, int limit) {
    return int(CLAMP(gint64(v) + d, gint64(0), gint64(limit)));
  };
  x1 = moved(x1, dx, mw);
  y1 = moved(y1, dy, mh);
  x2 = moved(x2, dx, mw);
  y2 = moved(y2, dy, mh);
  const int w = x2 - x1, h = y2 - y1;
  KespRef<KespChannel> tmp;  // the moved part, while the mask is cleared
  if (w && h && !was_empty) {
    tmp = KespRef<KespChannel>::adopt(channel_new_mask(KESP_DRAWABLE(mask)->qimage, w, h));
    PixelRegion srcPR, destPR;
    // Going back from the clipped target finds the part that survives: columns 10 to 30 moved by
    // -15 become 0 to 15, and the copy starts at column 15.
    pixel_region_init(&srcPR, mask_tiles(mask), x1 - dx, y1 - dy, w, h, false);
    pixel_region_init(&destPR, mask_tiles(tmp.get()), 0, 0, w, h, true);
    copy_region(&srcPR, &destPR);
  }
  fill_area(mask, 0, 0, mw, mh, 0);
  if (tmp) {
    PixelRegion srcPR, destPR;
    pixel_region_init(&srcPR, mask_tiles(tmp.get()), 0, 0, w, h, false);
    pixel_region_init(&destPR, mask_tiles(mask), x1, y1, w, h, true);
    copy_region(&srcPR, &destPR);
    tmp.reset();
  }
  // An empty mask keeps the bounds of an empty mask: 0, 0, width, height.
  if (!w || !h || was_empty) {
    set_empty(mask);
  } else {
    set_bounds(mask, x1, y1, x2, y2);
  }
}

// The layer's rectangle in mask coordinates, cut to the mask. A layer wholly outside gives zero
// width or height, which the callers test before copying.
static void layer_extent(KespChannel* mask, KespLayer* layer, int* x1, int* y1, int* x2,
                         int* y2) {
  KespDrawable* d = KESP_DRAWABLE(layer);
  *x1 = CLAMP(d->offset_x, 0, mask_width(mask));
  *y1 = CLAMP(d->offset_y, 0, mask_height(mask));
  *x2 = CLAMP(d->offset_x + d->width, 0, mask_width(mask));
  *y2 = CLAMP(d->offset_y + d->height, 0, mask_height(mask));
}

void channel_layer_alpha(KespChannel* mask, KespLayer* layer) {
  kesp_return_if_fail(mask != NULL && layer != NULL);
  channel_push_undo(mask);
  // Clearing first leaves 0 wherever the layer does not reach; the copy below writes only the
  // overlap.
  fill_area(mask, 0, 0, mask_width(mask), mask_height(mask), 0);
  int x1, y1, x2, y2;
  layer_extent(mask, layer, &x1, &y1, &x2, &y2);
  KespDrawable* d = KESP_DRAWABLE(layer);
  if (x2 > x1 && y2 > y1) {
    PixelRegion srcPR, destPR;
    pixel_region_init(&srcPR, d->tiles, x1 - d->offset_x, y1 - d->offset_y, x2 - x1, y2 - y1,
                      false);
    pixel_region_init(&destPR, mask_tiles(mask), x1, y1, x2 - x1, y2 - y1, true);
    extract_alpha_region(&srcPR, nullptr, &destPR);
  }
  outline_stale(mask);
  mask->bounds_known = FALSE;
}

// The layer must have a mask. It is read with the layer's own offset, as layer and mask cover the
// same area.
void channel_layer_mask(KespChannel* mask, KespLayer* layer) {
  kesp_return_if_fail(mask != NULL && layer != NULL && layer->mask != NULL);
  channel_push_undo(mask);
  fill_area(mask, 0, 0, mask_width(mask), mask_height(mask), 0);
  int x1, y1, x2, y2;
  layer_extent(mask, layer, &x1, &y1, &x2, &y2);
  KespDrawable* d = KESP_DRAWABLE(layer);
  if (x2 > x1 && y2 > y1) {
    PixelRegion srcPR, destPR;
    pixel_region_init(&srcPR, KESP_DRAWABLE(layer->mask)->tiles, x1 - d->offset_x,
                      y1 - d->offset_y, x2 - x1, y2 - y1, false);
    pixel_region_init(&destPR, mask_tiles(mask), x1, y1, x2 - x1, y2 - y1, true);
    copy_region(&srcPR, &destPR);
  }
  mask->bounds_known = FALSE;
}

void channel_load(KespChannel* mask, KespChannel* channel) {
  kesp_return_if_fail(mask != NULL && channel != NULL);
  channel_push_undo(mask);
  // A channel of another size is copied over the overlap only.
  const int w = MIN(mask_width(channel), mask_width(mask));
  const int h = MIN(mask_height(channel), mask_height(mask));
  PixelRegion srcPR, destPR;
  pixel_region_init(&srcPR, mask_tiles(channel), 0, 0, w, h, false);
  pixel_region_init(&destPR, mask_tiles(mask), 0, 0, w, h, true);
  copy_region(&srcPR, &destPR);
  // Pixels outside the overlap keep their old values, so the bounds of the loaded channel would
  // not describe the result and a new scan is needed.
  mask->bounds_known = FALSE;
  outline_stale(mask);
}

// For code that has written channel pixels by other means: it marks bounds and outline unknown,
// and if the channel is its image's selection mask, the selection display is invalidated too. A
// null channel or one without an image is accepted.
void channel_pixels_changed(KespChannel* channel) {
  if (!channel) return;
  channel->bounds_known = FALSE;
  channel->boundary_known = FALSE;
  KespImage* image = KESP_DRAWABLE(channel)->qimage;
  if (image && image->selection_mask == channel) qimage_mask_invalidate(image);
}

// ---- The image's own selection mask ----

gboolean qimage_mask_bounds(KespImage* image, int* x1, int* y1, int* x2, int* y2) {
  kesp_return_val_if_fail(image != NULL, FALSE);
  return channel_bounds(image->selection_mask, x1, y1, x2, y2);
}

gboolean qimage_mask_is_empty(KespImage* image) {
  kesp_return_val_if_fail(image != NULL, TRUE);
  if (qimage_mask_stroking) return TRUE;
  return channel_is_empty(image->selection_mask);
}

int qimage_mask_value(KespImage* image, int x, int y) {
  kesp_return_val_if_fail(image != NULL, 0);
  return channel_value(image->selection_mask, x, y);
}

// Marks the selection outline for a new search and tells the display. The bounds cache is not
// touched, so code that changed pixels has to deal with that itself.
void qimage_mask_invalidate(KespImage* image) {
  if (!image) return;
  model_ports().display.selection_visibility(image, 0);
  if (image->selection_mask) image->selection_mask->boundary_known = FALSE;
  KespLayer* layer = image->active_layer;
  // If the active layer is a floating selection, its whole area is queued for redrawing as well.
  if (layer && layer_is_floating_sel(layer))
    drawable_update(KESP_DRAWABLE(layer), 0, 0, KESP_DRAWABLE(layer)->width,
                    KESP_DRAWABLE(layer)->height);
}
