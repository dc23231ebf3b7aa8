// Histogram: per channel, 256 bins of counts (doubles) of the 8-bit values
// of a pixel area, optionally weighted by a mask. The record is plain:
// whoever makes it with histogram_new frees it with histogram_free.
//
// Channel layout after counting pixels of b bytes (channels = b + 1):
// channel 0 is the value channel (the gray byte for 1 and 2 bytes, max(R, G,
// B) for 3 and 4); then the pixel's bytes follow: GRAY: 0 gray, 1 (empty);
// GRAYA: 0 gray, 1 alpha, 2 (empty); RGB: 0 value, 1 red, 2 green, 3 blue;
// RGBA: as RGB and 4 alpha. The (empty) channels exist and stay zero.
//
// Every reader answers a channel or bin out of range with 0 (the median with
// -1), and takes a range start..end clamped to 0..255, so a stale channel
// index (a view left on Blue, then shown a gray drawable) reads nothing
// past the arrays.
#pragma once

struct PixelRegion;

struct Histogram {
  double** values;  // channels arrays of 256 counts
  int channels;     // 0 until the first count
};

// An empty histogram (no channels).
Histogram* histogram_new();
void histogram_free(Histogram* histogram);

// Sizes the histogram for src's bytes per pixel (reusing the arrays when the
// size is the same), zeroes it and counts src: each pixel adds 1 to its
// bins, or mask byte / 255 when a mask is given. The mask has src's width
// and height and 1 byte per pixel. Pixels of other than 1 to 4 bytes are
// not counted.
void histogram_calculate(Histogram* histogram, PixelRegion* src, PixelRegion* mask);

// The largest count among the channel's bins.
double histogram_get_maximum(Histogram* histogram, int channel);
// The count of one bin of the raw channel (0 = value).
double histogram_get_value(Histogram* histogram, int channel, int bin);
// The count of a bin of pixel byte `channel`: gray and alpha for gray
// pixels; red, green, blue and alpha for colour pixels.
double histogram_get_channel(Histogram* histogram, int channel, int bin);
// channels - 1: how many channels a view shows besides the value.
int histogram_nchannels(Histogram* histogram);

// The value channel's weight over bins start..end inclusive.
double histogram_get_count(Histogram* histogram, int start, int end);
// Statistics of raw channel `channel` over bins start..end inclusive, all
// divided by histogram_get_count of the range: mean and standard deviation
// (0 for a range without weight), and the median bin, the first at which
// the running weight exceeds half the count (-1 when none does).
double histogram_get_mean(Histogram* histogram, int channel, int start, int end);
int histogram_get_median(Histogram* histogram, int channel, int start, int end);
double histogram_get_std_dev(Histogram* histogram, int channel, int start, int end);
