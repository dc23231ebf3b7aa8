// The lookup-table builders of the colour corrections.
//
// Each builder is a value function (the form kesp_lut_setup takes: a value
// j / 255 in single precision in, the new value on the same 0-to-1 scale
// out), a setup operation that refills an existing table with it and
// returns that table, and a new operation that returns a new table (free it
// with kesp_lut_free). `nchannels` is the bytes per pixel the table will
// process, 1 to 4.
//
// Alpha rule, for every builder but equalize: with 2 or 4 channels the last
// one is alpha and its table is the identity (levels lets alpha through its
// own levels channel only, never the value channel's).
//
// The setup operations take their parameters by value or copy what they
// read: nothing passed in needs to outlive the call.
#pragma once

#include "pixel/kesp_lut.h"

struct Histogram;

// Brightness and contrast, each -1 to 1.
float brightness_contrast_lut_func(void* user_data, int nchannels, int channel, float value);
KespLut* brightness_contrast_lut_setup(KespLut* lut, double brightness, double contrast,
                                       int nchannels);
KespLut* brightness_contrast_lut_new(double brightness, double contrast, int nchannels);

// v -> 1 - v (entry j is 255 - j).
float invert_lut_func(void* user_data, int nchannels, int channel, float value);
KespLut* invert_lut_setup(KespLut* lut, int nchannels);
KespLut* invert_lut_new(int nchannels);

// v -> 0 below the threshold (0 to 1), else 1.
float threshold_lut_func(void* user_data, int nchannels, int channel, float value);
KespLut* threshold_lut_setup(KespLut* lut, double threshold, int nchannels);
KespLut* threshold_lut_new(double threshold, int nchannels);

// Levels per levels channel 0..4 (value, red, green, blue, alpha): each
// array holds five entries; inputs and outputs on the 0-to-255 scale. A
// colour byte passes its own channel's levels, then the value channel's; a
// one-channel table uses the value channel alone.
struct LevelsLutParams {
  const double* gamma;
  const int* low_input;
  const int* high_input;
  const int* low_output;
  const int* high_output;
};
float levels_lut_func(void* user_data, int nchannels, int channel, float value);
KespLut* levels_lut_setup(KespLut* lut, const double* gamma, const int* low_input,
                          const int* high_input, const int* low_output, const int* high_output,
                          int nchannels);
KespLut* levels_lut_new(const double* gamma, const int* low_input, const int* high_input,
                        const int* low_output, const int* high_output, int nchannels);

// Levels per channel (fewer than 2 count as 2), evenly spaced.
float posterize_lut_func(void* user_data, int nchannels, int channel, float value);
KespLut* posterize_lut_setup(KespLut* lut, int levels, int nchannels);
KespLut* posterize_lut_new(int levels, int nchannels);

// Spreads each channel's values evenly by the histogram's counts of that
// pixel byte (alpha too: equalize has no alpha rule). A histogram without
// weight (a selection that misses the drawable) gives the identity.
// user_data of the value function: an int[nchannels][257] partition.
float equalize_lut_func(void* user_data, int nchannels, int channel, float value);
KespLut* equalize_lut_setup(KespLut* lut, Histogram* histogram, int nchannels);
KespLut* equalize_lut_new(Histogram* histogram, int nchannels);
