/*
 * Turns a start point, an end point and a few modes into pixels, working backwards from each
 * destination pixel. blend_drawable sizes a temporary buffer to the selection bounds,
 * gradient_fill_region fills it, and only a completed buffer is composited. In between,
 * gradient_render_data_init puts colours, distances and the repeat function into a
 * RenderBlendData. For each sample gradient_render_pixel computes a raw factor from it, folds that
 * with the repeat function and mixes the colour. The record must be initialised before sampling
 * and freed afterwards, since it may own a distance map and a locked tile.
 */
#include "paint/ops/blend.h"

#include <math.h>

#include <algorithm>

#include "base/check.h"
#include "base/intl.h"
#include "base/errors.h"
#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/image_projection.h"
#include "model/kesp_image.h"
#include "model/kesp_object.h"
#include "model/model_ports.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"
#include "pixel/region_filters.h"
#include "pixel/tile.h"
#include "pixel/tile_manager.h"
#include "resources/gradients.h"
#include "resources/palettes.h"

// ---------------------------------------------------------------- factors

namespace {

// Radial and square share the offset rule: nothing inside q, 1 from r = 1 on.
double offset_ramp(double r, double offset) {
  // The offset is a percentage of the radius that stays at factor 0; the rest is stretched over
  // the remaining distance. With offset 50, r = 0.75 gives 0.5, and r = 1.5 gives 2, which the
  // repeat function later folds. An offset of 100 is handled apart because the division would be
  // by zero.
  const double q = offset / 100.0;
  if (r < q) return 0.0;
  if (q == 1.0) return r >= 1.0 ? 1.0 : 0.0;
  return (r - q) / (1.0 - q);
}

// The angle of a vector with the x component first, as the conical and
// spiral types measure it.
double angle_of(double x, double y) { return atan2(x, y) + G_PI; }

}  // namespace

// Projects the pixel onto the unit vector vec and measures it in units of dist, so the start gives
// 0 and the end 1. With dist 10 along x, dx = 5 gives 0.5 and dx = -5 gives -0.5. Coinciding end
// points give 0 everywhere instead of a division by zero.
double gradient_calc_linear_factor(double dist, const double* vec, double dx, double dy) {
  if (dist == 0.0) return 0.0;
  return (vec[0] * dx + vec[1] * dy) / dist;
}

// The absolute value mirrors the linear factor about the start point, so both sides run alike; the
// offset then widens the band of factor 0 around it.
double gradient_calc_bilinear_factor(double dist, const double* vec, double offset, double dx,
                                     double dy) {
  if (dist == 0.0) return 0.0;
  return offset_ramp(fabs((vec[0] * dx + vec[1] * dy) / dist), offset);
}

double gradient_calc_radial_factor(double dist, double offset, double dx, double dy) {
  if (dist == 0.0) return 0.0;
  return offset_ramp(sqrt(dx * dx + dy * dy) / dist, offset);
}

// The larger of the two axis distances makes the lines of equal factor squares. dist must be
// measured the same way, which gradient_render_data_init does for this type.
double gradient_calc_square_factor(double dist, double offset, double dx, double dy) {
  if (dist == 0.0) return 0.0;
  // Truncated toward zero before the absolute values: −0.5 and 0.5 both give 0.
  const double ix = fabs(trunc(dx)), iy = fabs(trunc(dy));
  return offset_ramp(std::max(ix, iy) / dist, offset);
}

double gradient_calc_conical_sym_factor(double dist, const double* vec, double offset, double dx,
                                        double dy) {
  if (dist == 0.0) return 0.0;
  // The start point itself has no direction, and the division below would be 0 by 0, so it takes
  // the middle factor.
  if (dx == 0.0 && dy == 0.0) return 0.5;
  // c is the cosine of the angle between the pixel and the gradient direction. Rounding can push
  // it slightly past 1, where acos yields not-a-number, hence the clamp.
  const double c = std::clamp((vec[0] * dx + vec[1] * dy) / sqrt(dx * dx + dy * dy), -1.0, 1.0);
  // The angle runs from 0 along the gradient direction to 1 opposite it, alike on both sides. Here
  // the offset bends the curve as an exponent instead of being a percentage: at a right angle,
  // offset 0 gives 0.5 and offset 10 gives 0.5 squared, 0.25.
  return std::clamp(pow(acos(c) / G_PI, offset / 10.0 + 1.0), 0.0, 1.0);
}

double gradient_calc_conical_asym_factor(double dist, const double* vec, double offset, double dx,
                                         double dy) {
  if (dist == 0.0) return 0.0;
  if (dx == 0.0 && dy == 0.0) return 0.5;
  // The half turn added by angle_of cancels in the difference. A negative difference is moved up
  // by a full turn, so the factor covers the whole circle with one jump at the gradient direction.
  // For vec (1, 0), a pixel at (0, -1) gives 0.25 and one at (0, 1) gives 0.75 with offset 0.
  double d = angle_of(dx, dy) - angle_of(vec[0], vec[1]);
  if (d < 0.0) d += 2 * G_PI;
  return std::clamp(pow(d / (2 * G_PI), offset / 10.0 + 1.0), 0.0, 1.0);
}

double gradient_calc_spiral_factor(double dist, const double* vec, double offset, double dx,
                                   double dy, gboolean clockwise) {
  if (dist == 0.0) return 0.0;
  if (dx == 0.0 && dy == 0.0) return 0.5;
  const double a = angle_of(dx, dy), av = angle_of(vec[0], vec[1]);
  double d = clockwise ? a - av : av - a;
  if (d < 0.0) d += 2 * G_PI;
  // The turn and the distance are added, so the factor grows by 1 for each dist outwards as well
  // as for each turn. A quarter turn at half of dist gives 0.75. The offset is added as it is, so
  // only its fraction matters when it is not negative; the result is then below 1 and no repeat
  // mode alters it.
  return fmod(d / (2 * G_PI) + sqrt(dx * dx + dy * dy) / dist + offset, 1.0);
}

double gradient_calc_shapeburst_factor(RenderBlendData* rbd, int type, double x, double y) {
  TileManager* map = rbd->dist_tiles;
  const int w = tile_manager_width(map), h = tile_manager_height(map);
  // Clamping before the conversion keeps the tile number and the offsets inside the tile valid for
  // a sample lying off the map.
  const int ix = int(std::clamp(x, 0.0, double(w - 1)));
  const int iy = int(std::clamp(y, 0.0, double(h - 1)));
  // Neighbouring lookups mostly fall into the same tile: keep it locked.
  const int num = tile_manager_tile_number(map, ix, iy);
  if (!rbd->dist_tile || num != rbd->dist_tile_num) {
    rbd->dist_tile = tile_manager_lock(map, num, false);
    rbd->dist_tile_num = num;
  }
  // Without a tile the value stays 0, the same as at the border of the shape.
  float v = 0.0f;
  if (rbd->dist_tile)
    memcpy(&v, tile_data_pointer(rbd->dist_tile.get(), ix % TILE_WIDTH, iy % TILE_HEIGHT),
           sizeof v);
  // All three curves fall from 1 at the border to 0 at the innermost point, so the border takes
  // the end colour. Halfway, at v = 0.5, they give 0.5, about 0.29 and about 0.71 in the order of
  // the cases.
  switch (type) {
    case SHAPEBURST_ANGULAR: return 1.0f - v;
    case SHAPEBURST_SPHERICAL: return 1.0f - sinf(v * float(G_PI_2));
    default: return cosf(v * float(G_PI_2));
  }
}

double gradient_repeat_none(double f) { return std::clamp(f, 0.0, 1.0); }

double gradient_repeat_sawtooth(double f) {
  return f >= 0.0 ? fmod(f, 1.0) : 1.0 - fmod(-f, 1.0);
}

// Odd periods run backwards, so neighbouring periods meet without a jump: 0.75 stays, 1.25 gives
// 0.75 and 2.25 gives 0.25. Negative factors mirror the positive ones.
double gradient_repeat_triangular(double f) {
  f = fabs(f);
  const double whole = floor(f);
  return fmod(whole, 2.0) == 1.0 ? 1.0 - fmod(f, 1.0) : fmod(f, 1.0);
}

// ---------------------------------------------------------------- pixels

void gradient_render_pixel(double x, double y, SupersampleColor* color, gpointer render_data) {
  auto* rbd = static_cast<RenderBlendData*>(render_data);
  const double dx = x - rbd->sx, dy = y - rbd->sy;
  double f;
  switch (rbd->gradient_type) {
    case LINEAR: f = gradient_calc_linear_factor(rbd->dist, rbd->vec, dx, dy); break;
    case BILINEAR:
      f = gradient_calc_bilinear_factor(rbd->dist, rbd->vec, rbd->offset, dx, dy);
      break;
    case RADIAL: f = gradient_calc_radial_factor(rbd->dist, rbd->offset, dx, dy); break;
    case SQUARE: f = gradient_calc_square_factor(rbd->dist, rbd->offset, dx, dy); break;
    case CONICAL_SYMMETRIC:
      f = gradient_calc_conical_sym_factor(rbd->dist, rbd->vec, rbd->offset, dx, dy);
      break;
    case CONICAL_ASYMMETRIC:
      f = gradient_calc_conical_asym_factor(rbd->dist, rbd->vec, rbd->offset, dx, dy);
      break;
    case SHAPEBURST_ANGULAR:
    case SHAPEBURST_SPHERICAL:
    case SHAPEBURST_DIMPLED:
      // The shapeburst types look up the distance map by position in the fill, so they take x and
      // y and ignore the start point.
      f = gradient_calc_shapeburst_factor(rbd, rbd->gradient_type, x, y);
      break;
    case SPIRAL_CLOCKWISE:
    case SPIRAL_ANTICLOCKWISE:
      f = gradient_calc_spiral_factor(rbd->dist, rbd->vec, rbd->offset, dx, dy,
                                      rbd->gradient_type == SPIRAL_CLOCKWISE);
      break;
    default: kesp_fatal_error("gradient_render_pixel(): unknown gradient type %d", rbd->gradient_type);
  }
  // Raw factors may lie outside 0..1; the mixing below relies on this call to bring them back into
  // that range.
  f = rbd->repeat(f);

  if (rbd->blend_mode == CUSTOM) {
    grad_get_color_at(f, &color->r, &color->g, &color->b, &color->a);
    return;
  }
  // One formula serves the three modes that are not CUSTOM, because the end colours were prepared
  // for the mode beforehand. In HSV a hue going from 0.9 to 0.1 therefore passes through 0.5 and
  // does not wrap round.
  color->r = rbd->fg[0] + (rbd->bg[0] - rbd->fg[0]) * f;
  color->g = rbd->fg[1] + (rbd->bg[1] - rbd->fg[1]) * f;
  color->b = rbd->fg[2] + (rbd->bg[2] - rbd->fg[2]) * f;
  color->a = rbd->fg[3] + (rbd->bg[3] - rbd->fg[3]) * f;
  // The hue is interpolated as a plain number.
  if (rbd->blend_mode == FG_BG_HSV) rgb_from_hsv_double(&color->r, &color->g, &color->b);
}

void gradient_color_to_bytes(const SupersampleColor* color, int bytes, guchar* dest) {
  // Out-of-range colours (a gradient's, an HSV round trip's) must not reach
  // the byte conversion; a NaN counts as 0.
  auto byte = [](double v) { return guchar((v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0) * 255); };
  // Each component is limited before the grey weighting, so that an excessive one cannot make up
  // for the others and a not-a-number cannot spread to the sum.
  auto unit = [](double v) { return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0; };
  if (bytes > 2) {
    dest[0] = byte(color->r);
    dest[1] = byte(color->g);
    dest[2] = byte(color->b);
    dest[3] = byte(color->a);
  } else {
    dest[0] = byte(0.30 * unit(color->r) + 0.59 * unit(color->g) + 0.11 * unit(color->b));
    dest[1] = byte(color->a);
  }
}

void gradient_put_pixel(int x, int y, SupersampleColor color, gpointer put_pixel_data) {
  auto* ppd = static_cast<PutPixelData*>(put_pixel_data);
  gradient_color_to_bytes(&color, ppd->bytes, ppd->row_data + size_t(x) * ppd->bytes);
  // The row reaches the region only when its last column arrives, so the caller must deliver that
  // column after the others of the same row. The buffer is then reused for the next row.
  if (x == ppd->width - 1) pixel_region_set_row(ppd->region, 0, y, ppd->width, ppd->row_data);
}

// ---------------------------------------------------------------- fills

TileManager* blend_shapeburst_prepare(KespImage* image, KespDrawable* drawable, int width,
                                      int height) {
  // Four bytes a pixel hold one float of distance; the shape needs a single byte of coverage.
  TileManager* dist = tile_manager_new(width, height, 4);
  TileManager* shape = tile_manager_new(width, height, 1);
  PixelRegion shapePR;
  pixel_region_init(&shapePR, shape, 0, 0, width, height, true);
  int x1, y1, x2, y2;
  kesp_drawable_mask_bounds(drawable, &x1, &y1, &x2, &y2);
  if (!qimage_mask_is_empty(image)) {
    int offx, offy;
    kesp_drawable_offsets(drawable, &offx, &offy);
    PixelRegion maskPR;
    // The selection mask is in image coordinates while the bounds are in the drawable's, so the
    // offsets are added. A drawable placed at x = 10 with bounds starting at 5 reads the mask from
    // 15.
    pixel_region_init(&maskPR, KESP_DRAWABLE(kesp_image_get_mask(image))->tiles, x1 + offx,
                      y1 + offy, width, height, false);
    copy_region(&maskPR, &shapePR);
  } else if (kesp_drawable_has_alpha(drawable)) {
    PixelRegion srcPR;
    pixel_region_init(&srcPR, kesp_drawable_data(drawable), x1, y1, width, height, false);
    extract_alpha_region(&srcPR, nullptr, &shapePR);
  } else {
    // With neither selection nor alpha to give a shape, each pixel counts as fully inside.
    static const guchar full = 255;
    color_region(&shapePR, &full);
  }

  PixelRegion distPR;
  pixel_region_init(&shapePR, shape, 0, 0, width, height, false);
  pixel_region_init(&distPR, dist, 0, 0, width, height, true);
  const float max = shapeburst_region(&shapePR, &distPR);
  // An empty shape has a largest distance of 0; dividing by it would fill the map with
  // not-a-number, so the map is left alone.
  if (max > 0.0f) {
    pixel_region_init(&distPR, dist, 0, 0, width, height, true);
    for (PixelRegionIterator* it = pixel_regions_register(1, &distPR); it;
         it = pixel_regions_process(it)) {
      guchar* row = distPR.data;
      for (int y = 0; y < distPR.h; y++, row += distPR.rowstride) {
        auto* v = reinterpret_cast<float*>(row);
        for (int x = 0; x < distPR.w; x++) v[x] /= max;
      }
    }
  }
  tile_manager_destroy(shape);
  return dist;
}

void gradient_render_data_init(RenderBlendData* rbd_out, KespImage* image, KespDrawable* drawable,
                               int width, int height, int blend_mode, int gradient_type,
                               double offset, int repeat, double sx, double sy, double ex,
                               double ey) {
  RenderBlendData& rbd = *rbd_out;
  // Clears the map pointer, dist and vec, so freeing works for types without a map and coinciding
  // points keep dist 0. A map still held from an earlier use would be lost here, so free the
  // record before initialising it again.
  rbd = {};
  guchar r, g, b;
  palette_get_foreground(&r, &g, &b);
  rbd.fg[0] = r / 255.0;
  rbd.fg[1] = g / 255.0;
  rbd.fg[2] = b / 255.0;
  rbd.fg[3] = 1.0;
  palette_get_background(&r, &g, &b);
  rbd.bg[0] = r / 255.0;
  rbd.bg[1] = g / 255.0;
  rbd.bg[2] = b / 255.0;
  rbd.bg[3] = 1.0;

  switch (blend_mode) {
    case FG_BG_RGB:
    case CUSTOM: break;
    case FG_BG_HSV:
      // Both ends are converted once here, and gradient_render_pixel converts each mixed colour
      // back.
      hsv_from_rgb_double(&rbd.fg[0], &rbd.fg[1], &rbd.fg[2]);
      hsv_from_rgb_double(&rbd.bg[0], &rbd.bg[1], &rbd.bg[2]);
      break;
    case FG_TRANS:
      // The end colour equals the foreground with alpha 0, so only the alpha changes along the
      // gradient.
      std::copy(rbd.fg, rbd.fg + 3, rbd.bg);
      rbd.bg[3] = 0.0;
      break;
    default: kesp_fatal_error("gradient_fill_region(): unknown blend mode %d", blend_mode);
  }

  switch (gradient_type) {
    case RADIAL: rbd.dist = hypot(ex - sx, ey - sy); break;
    case SQUARE: rbd.dist = std::max(fabs(ex - sx), fabs(ey - sy)); break;
    case LINEAR:
    case BILINEAR:
    case CONICAL_SYMMETRIC:
    case CONICAL_ASYMMETRIC:
    case SPIRAL_CLOCKWISE:
    case SPIRAL_ANTICLOCKWISE:
      rbd.dist = hypot(ex - sx, ey - sy);
      // The direction is scaled to length 1: an end 3 right and 4 down of the start gives dist 5
      // and vec (0.6, 0.8). For coinciding points vec stays zero, and the factor functions return
      // early on dist 0.
      if (rbd.dist > 0.0) {
        rbd.vec[0] = (ex - sx) / rbd.dist;
        rbd.vec[1] = (ey - sy) / rbd.dist;
      }
      break;
    case SHAPEBURST_ANGULAR:
    case SHAPEBURST_SPHERICAL:
    case SHAPEBURST_DIMPLED:
      rbd.dist_tiles = blend_shapeburst_prepare(image, drawable, width, height);
      break;
    default: kesp_fatal_error("gradient_fill_region(): unknown gradient type %d", gradient_type);
  }

  switch (repeat) {
    case REPEAT_NONE: rbd.repeat = gradient_repeat_none; break;
    case REPEAT_SAWTOOTH: rbd.repeat = gradient_repeat_sawtooth; break;
    case REPEAT_TRIANGULAR: rbd.repeat = gradient_repeat_triangular; break;
    default: kesp_fatal_error("gradient_fill_region(): unknown repeat mode %d", repeat);
  }
  rbd.offset = offset;
  rbd.sx = sx;
  rbd.sy = sy;
  rbd.blend_mode = blend_mode;
  rbd.gradient_type = gradient_type;
}

gboolean gradient_fill_region(KespImage* image, KespDrawable* drawable, PixelRegion* region,
                              int width, int height, int blend_mode, int gradient_type,
                              double offset, int repeat, gboolean supersample, int max_depth,
                              double threshold, double sx, double sy, double ex, double ey,
                              SupersampleProgressFunc progress_func, gpointer progress_data) {
  RenderBlendData rbd;
  gradient_render_data_init(&rbd, image, drawable, width, height, blend_mode, gradient_type,
                            offset, repeat, sx, sy, ex, ey);
  gboolean done = TRUE;
  if (supersample) {
    PutPixelData ppd = {region, nullptr, region->bytes, width};
    // The trying allocation returns null on failure where g_malloc would end the program, so a
    // fill that is too wide can be refused with a message.
    ppd.row_data = static_cast<guchar*>(g_try_malloc(size_t(width) * region->bytes));
    if (!ppd.row_data) {
      g_message(_("Not enough memory to supersample %d pixels across at depth %d."), width,
                max_depth);
      done = FALSE;
    } else {
      // The corner coordinates are inclusive, hence the - 1. A negative result counts as a
      // refusal.
      done = adaptive_supersample_area(0, 0, width - 1, height - 1, max_depth, threshold,
                                       gradient_render_pixel, &rbd, gradient_put_pixel, &ppd,
                                       progress_func, progress_data) >= 0;
      g_free(ppd.row_data);
    }
  } else {
    // Taken before the loop, because the iteration sets w and h of the region to those of the
    // current piece. 64 bits are needed since the product of two ints can overflow one.
    const gint64 max = gint64(region->w) * region->h;
    gint64 total = 0;
    for (PixelRegionIterator* it = pixel_regions_register(1, region); it;
         it = pixel_regions_process(it)) {
      guchar* row = region->data;
      for (int y = 0; y < region->h; y++, row += region->rowstride) {
        guchar* d = row;
        for (int x = 0; x < region->w; x++, d += region->bytes) {
          SupersampleColor color;
          // x and y count within the current piece; adding the region's position gives the
          // coordinates the start and end points are relative to.
          gradient_render_pixel(region->x + x, region->y + y, &color, &rbd);
          gradient_color_to_bytes(&color, region->bytes, d);
        }
      }
      total += gint64(region->w) * region->h;
      // The progress takes ints: a very large fill reports in thousandths.
      if (progress_func) {
        // With 3,000,000,000 pixels, half of them done is reported as 500 of 1000.
        if (max <= G_MAXINT)
          progress_func(0, int(max), int(total), progress_data);
        else
          progress_func(0, 1000, int(total * 1000 / max), progress_data);
      }
    }
  }
  gradient_render_data_free(&rbd);
  return done;
}

void gradient_render_data_free(RenderBlendData* rbd) {
  // The locked tile belongs to the map, so it is released before the map is destroyed. Clearing
  // the pointer makes a second call harmless.
  rbd->dist_tile = TileLock();
  if (rbd->dist_tiles) tile_manager_destroy(rbd->dist_tiles);
  rbd->dist_tiles = nullptr;
}

gboolean blend_drawable(KespImage* image, KespDrawable* drawable, int blend_mode, int paint_mode,
                        int gradient_type, double opacity, double offset, int repeat,
                        gboolean supersample, int max_depth, double threshold, double startx,
                        double starty, double endx, double endy,
                        SupersampleProgressFunc progress_func, gpointer progress_data) {
  kesp_return_val_if_fail(image != nullptr && drawable != nullptr, FALSE);
  // Refused before the busy cursors and the buffer are set up, so there is nothing to take back on
  // this return.
  if (kesp_drawable_indexed(drawable)) {
    g_message(_("Blend: Invalid for indexed images."));
    return FALSE;
  }
  // Both stay alive through the progress's events, whatever closes meanwhile.
  auto image_hold = KespRef<KespImage>::ref(image);
  auto drawable_hold = KespRef<KespDrawable>::ref(drawable);

  model_ports().display.add_busy_cursors();
  int x1, y1, x2, y2;
  kesp_drawable_mask_bounds(drawable, &x1, &y1, &x2, &y2);
  const int width = x2 - x1, height = y2 - y1;
  gboolean done = FALSE;
  // Empty bounds skip the fill and return FALSE with the drawable untouched.
  if (width > 0 && height > 0) {
    // The buffer needs an alpha channel even when the drawable has none, as
    // gradient_color_to_bytes writes one: 3 bytes become 4 and 1 becomes 2.
    const int bytes = kesp_drawable_bytes(drawable) + (kesp_drawable_has_alpha(drawable) ? 0 : 1);
    TileManager* buf = tile_manager_new(width, height, bytes);
    PixelRegion bufPR;
    pixel_region_init(&bufPR, buf, 0, 0, width, height, true);
    done = gradient_fill_region(image, drawable, &bufPR, width, height, blend_mode, gradient_type,
                                offset, repeat, supersample, max_depth, threshold, startx - x1,
                                starty - y1, endx - x1, endy - y1, progress_func, progress_data);
    // A refused fill may have left the buffer partly written, so it is discarded without touching
    // the drawable.
    if (done) {
      pixel_region_init(&bufPR, buf, 0, 0, width, height, false);
      // Opacity goes from 0..100 to 0..255 and is truncated, so 50 becomes 127. x1 and y1 put the
      // buffer back at its place in the drawable.
      kesp_image_apply_image(image, drawable, &bufPR, TRUE, int(opacity * 255 / 100), paint_mode,
                             nullptr, x1, y1);
      drawable_update(drawable, x1, y1, width, height);
    }
    tile_manager_destroy(buf);
  }
  // Reached after success, refusal and empty bounds alike, so it balances the earlier
  // add_busy_cursors; a new early return in between would have to do the same.
  model_ports().display.remove_busy_cursors();
  return done;
}
