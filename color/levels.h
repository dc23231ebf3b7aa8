// The arithmetic of the levels tool that needs no dialog: the parameters
// of the five levels channels (0 value, 1 red, 2 green, 3 blue, 4 alpha),
// automatic levels from a histogram, the input transfer the input bar
// shows, and the slider geometry of the gamma slider.
#pragma once

#include <glib.h>

struct Histogram;
struct KespLut;

struct LevelsParams {
  double gamma[5];      // 0.1..10
  int low_input[5];     // 0..255, low <= high
  int high_input[5];
  int low_output[5];    // 0..255, may be reversed
  int high_output[5];
};

// Inputs 0..255, gamma 1, outputs 0..255: the identity.
void levels_reset_channel(LevelsParams* p, int channel);
void levels_reset(LevelsParams* p);

// Clips each end of raw histogram channel `hist_channel` at the bins whose
// cumulative share comes nearest to 0.6 %, into levels channel `channel`
// (gamma 1, outputs 0..255). No weight at all gives inputs 0 and 0. When
// the two searches cross (an image of only two far-apart values) the low
// end lies above the high end and the channel is inverted.
void levels_adjust_channel(LevelsParams* p, Histogram* hist, int channel, int hist_channel);
// Auto levels: colour drawables reset the value channel and adjust red,
// green and blue; gray ones adjust the value channel. Alpha is never
// adjusted.
void levels_auto(LevelsParams* p, Histogram* hist, gboolean color);

// The input mapping of a levels channel as the input bar shows it.
void levels_input_transfer(const LevelsParams* p, int channel, guchar out[256]);

// Fills the table for pixels of `bytes` bytes. Gray with alpha takes its
// gray byte through the value channel and its alpha byte through the
// alpha channel (4), which the dialog edits for it.
void levels_lut_fill(KespLut* lut, const LevelsParams* p, int bytes);

// The gamma slider between the input sliders at low_pos and high_pos: its
// position for a gamma, and the gamma for a position (held between the
// two, rounded to two decimals). With no room between the sliders the
// gamma cannot be dragged: levels_gamma_at gives `gamma` back unchanged.
int levels_gamma_position(int low_pos, int high_pos, double gamma);
double levels_gamma_at(int low_pos, int high_pos, int x, double gamma);
