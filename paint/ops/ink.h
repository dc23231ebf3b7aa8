// The ink pen: a calligraphic tip (a blob, paint/blob.h) whose size follows
// pressure and speed and whose shape follows the pen setting and the tilt,
// rendered with 8 x 8 sub-pixel coverage.
//
// This header is the tool's core without a display: the tip, the speed
// smoothing, the coverage scan and the stroke buffers. An InkStroke belongs
// to its caller (the tool keeps one); every function takes it explicitly.
#pragma once

#include <glib.h>

#include "paint/dab/blob.h"

struct KespDrawable;
struct PixelRegion;
struct TempBuf;
struct TileManager;

// The pen settings ink_pen_ellipse reads (the tool's options hold one).
struct InkPen {
  double size = 4.4;               // pixels, the tip's half length
  double sensitivity = 1.0;        // pressure sensitivity
  double vel_sensitivity = 0.8;    // speed sensitivity
  double tilt_sensitivity = 0.4;
  double tilt_angle = 0.0;         // degrees
  BlobFunc function = blob_ellipse;
  double aspect = 1.0;             // 1..10
  double angle = 0.0;              // radians
};

// The tip of one event at drawable point (x, y), in 1/8-pixel units; the
// caller frees it (blob_free).
Blob* ink_pen_ellipse(const InkPen& pen, double x, double y, double pressure, double xtilt,
                      double ytilt, double velocity);

// One stroke's buffers and motion history. Zero-initialised means no
// stroke; ink_cleanup returns it there.
struct InkStroke {
  Blob* last_blob = nullptr;       // the tip at the last event
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // what the stroke pasted, drawable coordinates
  double dt_buf[10] = {};          // distance smoother
  int dt_index = 0;
  guint32 ts_buf[10] = {};         // event-time smoother, milliseconds
  int ts_index = 0;
  double last_time = 0;
  double last_x = 0, last_y = 0;
  bool init_velocity = false;      // the next motion starts the distance smoother

  TileManager* undo_tiles = nullptr;      // touched tiles as before the stroke
  TileManager* coverage_tiles = nullptr;  // highest coverage per pixel, 1 byte
  TempBuf* canvas = nullptr;              // the rectangle being pasted
  KespDrawable* drawable = nullptr;       // what the buffers were made for
};

// Starts a stroke on drawable at (x, y) pressed at `time`: fresh undo and
// coverage tiles, the smoothers filled.
void ink_init(InkStroke* stroke, KespDrawable* drawable, double x, double y, guint32 time);
// The speed at the next event (x, y, time), in the unit the tip expects,
// updating the smoothers. A smoothed time that does not advance (equal or
// earlier time stamps, a wrapped server clock) counts as 1 ms, so the speed
// stays finite.
double ink_motion_velocity(InkStroke* stroke, double x, double y, guint32 time);
// Renders blob into the stroke's coverage and composites the foreground
// colour through it over the drawable as it was before the stroke, with
// opacity 0..255 and a layer mode. Nothing for a drawable without image, or
// other than the stroke's, or a blob wholly outside the drawable.
void ink_paste(InkStroke* stroke, KespDrawable* drawable, const Blob* blob, int opacity,
               int paint_mode);
// Hands the undo tiles to one undo step of the drawable.
void ink_finish(InkStroke* stroke, KespDrawable* drawable);
// Frees the buffers and the last blob.
void ink_cleanup(InkStroke* stroke);

// Coverage scan: each byte of the region (1 byte per pixel) keeps the
// larger of its value and the blob's coverage there.
void render_blob(PixelRegion* region, const Blob* blob);
// The same for one row: pixels x .. x + width - 1 of pixel row y.
void render_blob_line(const Blob* blob, guchar* dest, int x, int y, int width);
