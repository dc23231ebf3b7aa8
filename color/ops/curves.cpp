/*
 * Turns control points into curves of 256 bytes, and the curves into a lookup table. All state is
 * in the CurvesDialog record: the reset and resample functions change its points or curves, and
 * curves_calculate_curve then plots the current channel's spline and refills lut through
 * curves_lookup_value. Until that call, lut still reflects the earlier curves.
 */
#include "color/ops/curves.h"

#include <math.h>
#include <stdlib.h>

#include "model/drawable.h"
#include "pixel/kesp_lut.h"

namespace {

using Matrix = double[4][4];

// Rows weight the cube, square, first power and constant of t; columns belong to the four points.
// At t = 0 the sum is p2 and at t = 1 it is p3, so the curve passes through its control points.
const Matrix kCatmullRom = {{-0.5, 1.5, -1.5, 0.5},
                            {1.0, -2.5, 2.0, -0.5},
                            {-0.5, 0.0, 0.5, 0.0},
                            {0.0, 1.0, 0.0, 0.0}};

// The output must be a different matrix from both inputs, since it is written while they are still
// being read.
void matrix_multiply(const Matrix a, const Matrix b, Matrix out) {
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      double s = 0.0;
      for (int k = 0; k < 4; k++) s += a[i][k] * b[k][j];
      out[i][j] = s;
    }
}

int clamp_byte(double v) { return v > 255.0 ? 255 : v < 0.0 ? 0 : int(v); }

// One spline segment from p2 to p3, by forward differences.
void plot_segment(CurvesDialog* cd, int c, const int* p1, const int* p2, const int* p3,
                  const int* p4) {
  Matrix geometry = {{double(p1[0]), double(p1[1]), 0, 0},
                     {double(p2[0]), double(p2[1]), 0, 0},
                     {double(p3[0]), double(p3[1]), 0, 0},
                     {double(p4[0]), double(p4[1]), 0, 0}};
  // The step is 1/1000, matching the 1000 rounds below, so the last one arrives at p3.
  const double d = 0.001, d2 = d * d, d3 = d2 * d;
  // Turns the cubic's coefficients into its start value and its first, second and third
  // differences, after which a step needs additions alone. Columns 0 and 1 carry x and y.
  const Matrix diff = {{0, 0, 0, 1}, {d3, d2, d, 0}, {6 * d3, 2 * d2, 0, 0}, {6 * d3, 0, 0, 0}};
  Matrix tmp, t;
  matrix_multiply(kCatmullRom, geometry, tmp);
  matrix_multiply(diff, tmp, t);
  double x = t[0][0], dx = t[1][0], dx2 = t[2][0], dx3 = t[3][0];
  double y = t[0][1], dy = t[1][1], dy2 = t[2][1], dy3 = t[3][1];
  int lastx = clamp_byte(x), lasty = clamp_byte(y);
  cd->curves[c][lastx] = guchar(lasty);
  for (int i = 0; i < 1000; i++) {
    // Each difference is added before it is itself advanced; another order would plot a different
    // curve.
    x += dx;
    dx += dx2;
    dx2 += dx3;
    y += dy;
    dy += dy2;
    dy2 += dy3;
    // The spline can overshoot its points, so x is held to a valid index and y to a byte. Where
    // several y fall on one x, the last stays.
    const int newx = CLAMP(int(x + 0.5), 0, 255);
    const int newy = CLAMP(int(y + 0.5), 0, 255);
    if (newx != lastx || newy != lasty) cd->curves[c][newx] = guchar(newy);
    lastx = newx;
    lasty = newy;
  }
}

float apply_curve(const CurvesDialog* cd, int k, float v) {
  if (v < 0.0f) return cd->curves[k][0] / 255.0f;
  // Split off because index 255 has no right-hand neighbour to blend with. Below it, 0.5 gives
  // 127.5 and so the mean of entries 127 and 128.
  if (v >= 1.0f) return cd->curves[k][255] / 255.0f;
  const int i = int(floor(255.0 * v));
  const double f = 255.0 * v - i;
  return float(((1.0 - f) * cd->curves[k][i] + f * cd->curves[k][i + 1]) / 255.0);
}

}  // namespace

void curves_reset_channel(CurvesDialog* cd, int c) {
  for (int j = 0; j < 256; j++) cd->curves[c][j] = guchar(j);
  for (int k = 0; k < 17; k++) cd->points[c][k][0] = cd->points[c][k][1] = -1;
  cd->points[c][0][0] = cd->points[c][0][1] = 0;
  cd->points[c][16][0] = cd->points[c][16][1] = 255;
}

void curves_reset_all(CurvesDialog* cd) {
  for (int c = 0; c < 5; c++) curves_reset_channel(cd, c);
}

void curves_calculate_curve(CurvesDialog* cd) {
  if (cd->curve_type == CURVE_SMOOTH) {
    const int c = cd->channel;
    int used[17], n = 0;
    for (int k = 0; k < 17; k++)
      if (cd->points[c][k][0] != -1) used[n++] = k;
    if (n > 0) {
      const int* first = cd->points[c][used[0]];
      const int* last = cd->points[c][used[n - 1]];
      // The curve is flat outside its points: a first point at (32, 40) puts 40 in entries 0 to
      // 31.
      for (int x = 0; x < first[0]; x++) cd->curves[c][x] = guchar(first[1]);
      for (int x = last[0]; x < 256; x++) cd->curves[c][x] = guchar(last[1]);
    }
    for (int i = 0; i < n - 1; i++) {
      // The end segments lack an outer neighbour and use their own end point twice. With three
      // points, the first segment takes points 0, 0, 1, 2 and the second 0, 1, 2, 2.
      const int p1 = used[i == 0 ? 0 : i - 1], p2 = used[i], p3 = used[i + 1];
      const int p4 = used[i == n - 2 ? n - 1 : i + 2];
      plot_segment(cd, c, cd->points[c][p1], cd->points[c][p2], cd->points[c][p3],
                   cd->points[c][p4]);
    }
  }
  if (cd->lut && cd->drawable)
    kesp_lut_setup(cd->lut, curves_lookup_value, cd, kesp_drawable_bytes(cd->drawable));
}

float curves_lookup_value(void* user_data, int nchannels, int channel, float value) {
  const auto* cd = static_cast<const CurvesDialog*>(user_data);
  if (nchannels == 1) return apply_curve(cd, VALUE, value);
  if (nchannels == 2)
    return channel == 1 ? apply_curve(cd, ALPHA, value) : apply_curve(cd, VALUE, value);
  if (nchannels == 4 && channel == 3) return apply_curve(cd, ALPHA, value);
  // Curve 0 is the value curve, so byte 0, red, has curve 1.
  return apply_curve(cd, VALUE, apply_curve(cd, channel + 1, value));
}

int curves_nearest_slot(const CurvesDialog* cd, int c, int x) {
  int best = 0, distance = G_MAXINT;
  for (int k = 0; k < 17; k++) {
    const int px = cd->points[c][k][0];
    if (px == -1) continue;
    if (abs(x - px) < distance) {
      distance = abs(x - px);
      best = k;
    }
  }
  // Slots stand 16 apart in x, so this rounds to the nearest one: 100 gives slot 6 and 255 gives
  // 16. A channel without points ends here too.
  return distance > 8 ? (x + 8) / 16 : best;
}

void curves_resample_smooth(CurvesDialog* cd, int c) {
  for (int k = 0; k <= 8; k++) {
    // The last sample would be at 256, one past the curve, and is held at 255.
    const int x = MIN(32 * k, 255);
    cd->points[c][2 * k][0] = x;
    cd->points[c][2 * k][1] = cd->curves[c][x];
  }
}
