#include "color/levels.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "color/histogram.h"
#include "color/lut_funcs.h"

void levels_reset_channel(LevelsParams* p, int c) {
  p->gamma[c] = 1.0;
  p->low_input[c] = 0;
  p->high_input[c] = 255;
  p->low_output[c] = 0;
  p->high_output[c] = 255;
}

void levels_reset(LevelsParams* p) {
  for (int c = 0; c < 5; c++) levels_reset_channel(p, c);
}

void levels_adjust_channel(LevelsParams* p, Histogram* hist, int c, int hc) {
  p->gamma[c] = 1.0;
  p->low_output[c] = 0;
  p->high_output[c] = 255;
  const double count = histogram_get_count(hist, 0, 255);
  if (count == 0.0) {
    p->low_input[c] = 0;
    p->high_input[c] = 0;
    return;
  }
  int low = p->low_input[c], high = p->high_input[c];
  double cum = 0.0;
  for (int i = 0; i < 255; i++) {
    cum += histogram_get_value(hist, hc, i);
    const double next = (cum + histogram_get_value(hist, hc, i + 1)) / count;
    if (fabs(next - 0.006) > fabs(cum / count - 0.006)) {
      low = i + 1;
      break;
    }
  }
  cum = 0.0;
  for (int i = 255; i > 0; i--) {
    cum += histogram_get_value(hist, hc, i);
    const double next = (cum + histogram_get_value(hist, hc, i - 1)) / count;
    if (fabs(next - 0.006) > fabs(cum / count - 0.006)) {
      high = i - 1;
      break;
    }
  }
  // The two searches may cross (an image of two far-apart values): the
  // reversed range is kept as found and inverts the channel.
  p->low_input[c] = low;
  p->high_input[c] = high;
}

void levels_auto(LevelsParams* p, Histogram* hist, gboolean color) {
  if (color) {
    levels_reset_channel(p, 0);
    for (int c = 1; c <= 3; c++) levels_adjust_channel(p, hist, c, c);
  } else {
    levels_adjust_channel(p, hist, 0, 0);
  }
}

void levels_input_transfer(const LevelsParams* p, int c, guchar out[256]) {
  const int low = p->low_input[c], high = p->high_input[c];
  for (int j = 0; j < 256; j++) {
    double t = high != low ? double(j - low) / double(high - low) : double(j - low);
    t = t < 0.0 ? 0.0 : t > 1.0 ? 1.0 : t;
    if (p->gamma[c] != 0.0) t = pow(t, 1.0 / p->gamma[c]);
    out[j] = guchar(t * 255.0 + 0.5);
  }
}

void levels_lut_fill(KespLut* lut, const LevelsParams* p, int bytes) {
  if (bytes != 2) {
    levels_lut_setup(lut, p->gamma, p->low_input, p->high_input, p->low_output, p->high_output,
                     bytes);
    return;
  }
  // The table reads a two-byte pixel's gray through channel 1 then the
  // value channel, and its alpha through channel 2: hand it the value's
  // levels alone for the gray and the alpha channel's for the alpha.
  LevelsParams q = *p;
  levels_reset_channel(&q, 1);
  q.gamma[2] = p->gamma[4];
  q.low_input[2] = p->low_input[4];
  q.high_input[2] = p->high_input[4];
  q.low_output[2] = p->low_output[4];
  q.high_output[2] = p->high_output[4];
  levels_lut_setup(lut, q.gamma, q.low_input, q.high_input, q.low_output, q.high_output, bytes);
}

int levels_gamma_position(int low_pos, int high_pos, double gamma) {
  const double delta = (high_pos - low_pos) / 2.0;
  const double mid = low_pos + delta;
  return int(mid + delta * log10(1.0 / gamma) + 0.5);
}

double levels_gamma_at(int low_pos, int high_pos, int x, double gamma) {
  const double delta = (high_pos - low_pos) / 2.0;
  if (delta <= 0.0) return gamma;
  const double mid = low_pos + delta;
  x = x < low_pos ? low_pos : x > high_pos ? high_pos : x;
  const double g = 1.0 / pow(10.0, (x - mid) / delta);
  // Two decimals, as the entry shows it.
  char text[32];
  snprintf(text, sizeof text, "%2.2f", g);
  return atof(text);
}
