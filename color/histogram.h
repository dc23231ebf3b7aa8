// Histogram: per channel, 256 bins of counts (doubles) of the 8-bit values
// of a pixel area. Channel 0 is the value channel; the others follow the
// pixel's bytes. The record is plain: whoever makes it frees it.
//
// STAND-IN: only the record and its readers exist so far; counting a
// region or a drawable comes with the colour tools.
#pragma once

struct Histogram {
  double** values;  // channels arrays of 256 counts
  int channels;     // 0 until the first count
};

// An empty histogram (no channels).
Histogram* histogram_new();
void histogram_free(Histogram* histogram);
// The largest count of the channel's bins; 0 for a channel it does not have.
double histogram_get_maximum(Histogram* histogram, int channel);
// One bin's count; 0 for a channel or bin out of range.
double histogram_get_value(Histogram* histogram, int channel, int bin);
// channels - 1: how many channels a view shows besides the value.
int histogram_nchannels(Histogram* histogram);
