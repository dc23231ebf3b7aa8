// Histograms of pixel regions and their statistics.
#include "color/histogram.h"

#include <glib.h>
#include <math.h>

#include <algorithm>

#include "pixel/pixel_region.h"

namespace {

void alloc_values(Histogram* h, int bytes) {
  if (h->channels != bytes + 1) {
    for (int i = 0; i < h->channels; i++) g_free(h->values[i]);
    g_free(h->values);
    h->channels = bytes + 1;
    h->values = g_new(double*, h->channels);
    for (int i = 0; i < h->channels; i++) h->values[i] = g_new(double, 256);
  }
  for (int i = 0; i < h->channels; i++)
    for (int j = 0; j < 256; j++) h->values[i][j] = 0.0;
}

template <int B>
void count_rows(double** v, const PixelRegion* src, const PixelRegion* mask) {
  for (int row = 0; row < src->h; row++) {
    const guchar* s = src->data + row * src->rowstride;
    const guchar* m = mask ? mask->data + row * mask->rowstride : nullptr;
    for (int x = 0; x < src->w; x++, s += B) {
      const double w = m ? m[x] / 255.0 : 1.0;
      if constexpr (B <= 2) {
        v[0][s[0]] += w;
        if constexpr (B == 2) v[1][s[1]] += w;
      } else {
        v[1][s[0]] += w;
        v[2][s[1]] += w;
        v[3][s[2]] += w;
        if constexpr (B == 4) v[4][s[3]] += w;
        v[0][std::max({s[0], s[1], s[2]})] += w;
      }
    }
  }
}

void count_portion(Histogram* h, PixelRegion* src, PixelRegion* mask) {
  switch (src->bytes) {
    case 1: count_rows<1>(h->values, src, mask); break;
    case 2: count_rows<2>(h->values, src, mask); break;
    case 3: count_rows<3>(h->values, src, mask); break;
    case 4: count_rows<4>(h->values, src, mask); break;
    default: break;
  }
}

bool has_channel(const Histogram* h, int channel) {
  return h && channel >= 0 && channel < h->channels;
}

// A caller's range inside the bins; false when nothing is left of it.
bool clamp_range(int* start, int* end) {
  *start = std::max(*start, 0);
  *end = std::min(*end, 255);
  return *start <= *end;
}

}  // namespace

Histogram* histogram_new() { return g_new0(Histogram, 1); }

void histogram_free(Histogram* histogram) {
  if (!histogram) return;
  for (int i = 0; i < histogram->channels; i++) g_free(histogram->values[i]);
  g_free(histogram->values);
  g_free(histogram);
}

void histogram_calculate(Histogram* histogram, PixelRegion* src, PixelRegion* mask) {
  if (!histogram || !src) return;
  alloc_values(histogram, src->bytes);
  pixel_regions_process_parallel(count_portion, histogram, 2, src, mask);
}

double histogram_get_maximum(Histogram* histogram, int channel) {
  if (!has_channel(histogram, channel)) return 0.0;
  double max = 0.0;
  for (int i = 0; i < 256; i++) max = std::max(max, histogram->values[channel][i]);
  return max;
}

double histogram_get_value(Histogram* histogram, int channel, int bin) {
  if (!has_channel(histogram, channel) || bin < 0 || bin > 255) return 0.0;
  return histogram->values[channel][bin];
}

double histogram_get_channel(Histogram* histogram, int channel, int bin) {
  if (histogram && histogram->channels > 3) return histogram_get_value(histogram, channel + 1, bin);
  return histogram_get_value(histogram, channel, bin);
}

int histogram_nchannels(Histogram* histogram) { return histogram ? histogram->channels - 1 : -1; }

double histogram_get_count(Histogram* histogram, int start, int end) {
  if (!has_channel(histogram, 0) || !clamp_range(&start, &end)) return 0.0;
  double count = 0.0;
  for (int i = start; i <= end; i++) count += histogram->values[0][i];
  return count;
}

double histogram_get_mean(Histogram* histogram, int channel, int start, int end) {
  if (!has_channel(histogram, channel) || !clamp_range(&start, &end)) return 0.0;
  double sum = 0.0;
  for (int i = start; i <= end; i++) sum += i * histogram->values[channel][i];
  const double count = histogram_get_count(histogram, start, end);
  return count > 0.0 ? sum / count : sum;
}

int histogram_get_median(Histogram* histogram, int channel, int start, int end) {
  if (!has_channel(histogram, channel) || !clamp_range(&start, &end)) return -1;
  const double count = histogram_get_count(histogram, start, end);
  double sum = 0.0;
  for (int i = start; i <= end; i++) {
    sum += histogram->values[channel][i];
    if (sum * 2 > count) return i;
  }
  return -1;
}

double histogram_get_std_dev(Histogram* histogram, int channel, int start, int end) {
  if (!has_channel(histogram, channel) || !clamp_range(&start, &end)) return 0.0;
  const double mean = histogram_get_mean(histogram, channel, start, end);
  double count = histogram_get_count(histogram, start, end);
  if (count == 0.0) count = 1.0;
  double sum = 0.0;
  for (int i = start; i <= end; i++) {
    const double d = i - mean;
    sum += histogram_get_value(histogram, channel, i) * d * d;
  }
  return sqrt(sum / count);
}
