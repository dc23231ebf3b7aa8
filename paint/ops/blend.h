// Gradient fill: fills the selection of a drawable (the whole drawable
// without one) with a gradient whose factor 0..1 per pixel follows from a
// start and an end point, the gradient type, the offset and the repeat
// mode, and whose colour runs from the foreground to the background colour,
// from the foreground to transparency, or along the current gradient. The
// fill is rendered into a buffer (optionally adaptively supersampled) and
// composited with opacity and paint mode as one undo step.
//
// blend_drawable is what the blend tool (paint/blend_tool.h) and the blend
// procedure run. Each fill owns its shapeburst distance map, so a fill
// started while another one handles events in its progress leaves the
// first one whole.
#pragma once

#include <glib.h>

#include "paint/ops/supersample.h"
#include "pixel/tile.h"

struct KespImage;
struct KespDrawable;
struct PixelRegion;
struct TileManager;

enum BlendMode { FG_BG_RGB = 0, FG_BG_HSV = 1, FG_TRANS = 2, CUSTOM = 3 };

enum GradientType {
  LINEAR = 0,
  BILINEAR = 1,
  RADIAL = 2,
  SQUARE = 3,
  CONICAL_SYMMETRIC = 4,
  CONICAL_ASYMMETRIC = 5,
  SHAPEBURST_ANGULAR = 6,
  SHAPEBURST_SPHERICAL = 7,
  SHAPEBURST_DIMPLED = 8,
  SPIRAL_CLOCKWISE = 9,
  SPIRAL_ANTICLOCKWISE = 10
};

enum RepeatMode { REPEAT_NONE = 0, REPEAT_SAWTOOTH = 1, REPEAT_TRIANGULAR = 2 };

using RepeatFunc = double (*)(double factor);

// What gradient_render_pixel reads. Points are relative to the fill buffer.
struct RenderBlendData {
  double offset;
  double sx, sy;
  int blend_mode;
  int gradient_type;
  double fg[4], bg[4];  // r, g, b, a in 0..1 (h, s, v, a in HSV mode)
  double dist;
  double vec[2];
  RepeatFunc repeat;
  // The shapeburst map of this fill (width × height floats, 0 at the
  // shape's border, 1 innermost), or none; the tile of the last lookup
  // stays locked until the next lookup leaves it or the data is freed.
  TileManager* dist_tiles;
  TileLock dist_tile;
  int dist_tile_num;
};

// Where gradient_put_pixel writes: a row buffer of width · bytes bytes,
// flushed into the region at the last column.
struct PutPixelData {
  PixelRegion* region;
  guchar* row_data;
  int bytes;
  int width;
};

// Fills and composites the drawable's selection bounds. opacity 0..100,
// start and end in drawable coordinates, max_depth 1..9 and threshold 0..4
// used with supersample; progress (or none) receives (min, max, current,
// progress_data) as the fill goes on and may handle events. An indexed
// drawable is refused with "Blend: Invalid for indexed images." and left as
// it is; a supersampled fill whose working rows cannot be allocated is
// refused with its message. FALSE when refused: nothing changed, no undo.
gboolean blend_drawable(KespImage* image, KespDrawable* drawable, int blend_mode, int paint_mode,
                        int gradient_type, double opacity, double offset, int repeat,
                        gboolean supersample, int max_depth, double threshold, double startx,
                        double starty, double endx, double endy,
                        SupersampleProgressFunc progress_func, gpointer progress_data);

// Renders the gradient into region (width × height, 2 or 4 bytes a pixel,
// alpha last); points relative to the region. FALSE when supersampling was
// refused (the region is then partly or not written).
gboolean gradient_fill_region(KespImage* image, KespDrawable* drawable, PixelRegion* region,
                              int width, int height, int blend_mode, int gradient_type,
                              double offset, int repeat, gboolean supersample, int max_depth,
                              double threshold, double sx, double sy, double ex, double ey,
                              SupersampleProgressFunc progress_func, gpointer progress_data);

// The render data of a fill of width × height (the shapeburst types make
// its distance map); points relative to the fill. Ends the program on a
// mode or type outside the enumerations. Free with gradient_render_data_free.
void gradient_render_data_init(RenderBlendData* rbd, KespImage* image, KespDrawable* drawable,
                               int width, int height, int blend_mode, int gradient_type,
                               double offset, int repeat, double sx, double sy, double ex,
                               double ey);
void gradient_render_data_free(RenderBlendData* rbd);

// The colour at (x, y); the render function handed to the supersampling.
void gradient_render_pixel(double x, double y, SupersampleColor* color, gpointer render_data);
// Writes one colour (clamped to 0..1 first) at (x, y); the put-pixel
// function handed to the supersampling.
void gradient_put_pixel(int x, int y, SupersampleColor color, gpointer put_pixel_data);
// One colour as bytes: r, g, b, a with 4 bytes, grey (0.30 r + 0.59 g +
// 0.11 b) and a with 2; each component held to 0..1 (not-a-number as 0)
// before it is scaled by 255 and truncated.
void gradient_color_to_bytes(const SupersampleColor* color, int bytes, guchar* dest);

// The factors of the gradient types; dx, dy from the start point.
double gradient_calc_linear_factor(double dist, const double* vec, double dx, double dy);
double gradient_calc_bilinear_factor(double dist, const double* vec, double offset, double dx,
                                     double dy);
double gradient_calc_radial_factor(double dist, double offset, double dx, double dy);
double gradient_calc_square_factor(double dist, double offset, double dx, double dy);
double gradient_calc_conical_sym_factor(double dist, const double* vec, double offset, double dx,
                                        double dy);
double gradient_calc_conical_asym_factor(double dist, const double* vec, double offset, double dx,
                                         double dy);
double gradient_calc_spiral_factor(double dist, const double* vec, double offset, double dx,
                                   double dy, gboolean clockwise);
// type is one of the three shapeburst types; (x, y) clamped to rbd's map.
double gradient_calc_shapeburst_factor(RenderBlendData* rbd, int type, double x, double y);

double gradient_repeat_none(double f);
double gradient_repeat_sawtooth(double f);
double gradient_repeat_triangular(double f);

// The distance map of the shape over the region's width × height, its
// values divided by their largest one when that is above 0: the image's
// selection over the drawable's selection bounds when there is one, else
// the drawable's alpha, else the whole region. The caller destroys it.
TileManager* blend_shapeburst_prepare(KespImage* image, KespDrawable* drawable, int width,
                                      int height);
