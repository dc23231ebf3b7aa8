/*
 * A new record is zeroed, so it has no channels and the range checks make both count readers
 * return 0 before they touch the null array.
 */
#include "color/histogram.h"

#include <glib.h>

Histogram* histogram_new() { return g_new0(Histogram, 1); }

void histogram_free(Histogram* histogram) {
  if (!histogram) return;
  // Relies on channels matching the arrays allocated; an empty histogram skips the loop.
  for (int i = 0; i < histogram->channels; i++) g_free(histogram->values[i]);
  g_free(histogram->values);
  g_free(histogram);
}

double histogram_get_maximum(Histogram* histogram, int channel) {
  if (!histogram || channel < 0 || channel >= histogram->channels) return 0.0;
  double max = 0.0;
  for (int i = 0; i < 256; i++)
    if (histogram->values[channel][i] > max) max = histogram->values[channel][i];
  return max;
}

double histogram_get_value(Histogram* histogram, int channel, int bin) {
  if (!histogram || channel < 0 || channel >= histogram->channels || bin < 0 || bin > 255)
    return 0.0;
  return histogram->values[channel][bin];
}

int histogram_nchannels(Histogram* histogram) { return histogram->channels - 1; }
