// Histograms of pixel regions and their statistics.
#include "color/histogram.h"

#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "pixel/pixel_region.h"
#include "pixel/tile_manager.h"

namespace {

using Bytes = std::vector<guchar>;

// Counts one row of pixels, under one row of mask bytes when given.
void count(Histogram* h, const Bytes& px, int bytes, const Bytes* mask = nullptr) {
  const int n = int(px.size()) / bytes;
  TileManager* tm = tile_manager_new(n, 1, bytes);
  TileManager* mtm = tile_manager_new(n, 1, 1);
  PixelRegion pr, mpr;
  pixel_region_init(&pr, tm, 0, 0, n, 1, true);
  pixel_region_set_row(&pr, 0, 0, n, px.data());
  if (mask) {
    pixel_region_init(&mpr, mtm, 0, 0, n, 1, true);
    pixel_region_set_row(&mpr, 0, 0, n, mask->data());
  }
  pixel_region_init(&pr, tm, 0, 0, n, 1, false);
  pixel_region_init(&mpr, mtm, 0, 0, n, 1, false);
  histogram_calculate(h, &pr, mask ? &mpr : nullptr);
  tile_manager_destroy(tm);
  tile_manager_destroy(mtm);
}

// Bins of a channel that hold weight, as (bin, weight) pairs.
std::vector<std::pair<int, double>> filled(Histogram* h, int channel) {
  std::vector<std::pair<int, double>> out;
  for (int b = 0; b < 256; b++)
    if (double v = histogram_get_value(h, channel, b)) out.push_back({b, v});
  return out;
}
using Bins = std::vector<std::pair<int, double>>;

class HistogramTest : public ::testing::Test {
 protected:
  void TearDown() override { histogram_free(h); }
  Histogram* h = histogram_new();
};

TEST_F(HistogramTest, ChannelLayoutForOneToFourBytes) {
  EXPECT_EQ(h->channels, 0);
  count(h, {10, 200, 30}, 3);
  ASSERT_EQ(h->channels, 4);
  EXPECT_EQ(histogram_nchannels(h), 3);
  EXPECT_EQ(filled(h, 0), (Bins{{200, 1}}));
  EXPECT_EQ(filled(h, 1), (Bins{{10, 1}}));
  EXPECT_EQ(filled(h, 2), (Bins{{200, 1}}));
  EXPECT_EQ(filled(h, 3), (Bins{{30, 1}}));

  count(h, {10, 20, 30, 250, 40, 5, 6, 7}, 4);  // the value ignores alpha
  ASSERT_EQ(h->channels, 5);
  EXPECT_EQ(filled(h, 0), (Bins{{30, 1}, {40, 1}}));
  EXPECT_EQ(filled(h, 4), (Bins{{7, 1}, {250, 1}}));
  // Byte channels: red, green, blue, alpha.
  EXPECT_EQ(histogram_get_channel(h, 0, 40), 1);
  EXPECT_EQ(histogram_get_channel(h, 3, 250), 1);

  count(h, {9, 100, 9, 200}, 2);
  ASSERT_EQ(h->channels, 3);
  EXPECT_EQ(filled(h, 0), (Bins{{9, 2}}));
  EXPECT_EQ(filled(h, 1), (Bins{{100, 1}, {200, 1}}));
  EXPECT_EQ(filled(h, 2), Bins{});
  EXPECT_EQ(histogram_get_channel(h, 1, 200), 1);  // gray pixels: byte = raw channel

  // Recounting with gray pixels reallocates to two channels, all fresh.
  count(h, {3, 3, 3}, 1);
  ASSERT_EQ(h->channels, 2);
  EXPECT_EQ(histogram_nchannels(h), 1);
  EXPECT_EQ(filled(h, 0), (Bins{{3, 3}}));
  EXPECT_EQ(filled(h, 1), Bins{});
}

TEST_F(HistogramTest, MaskBytesWeighThePixels) {
  const Bytes mask = {128, 0, 255};
  count(h, {10, 200, 30, 1, 2, 3, 10, 10, 10}, 3, &mask);
  EXPECT_EQ(histogram_get_value(h, 1, 10), 128 / 255.0 + 1);
  EXPECT_EQ(histogram_get_value(h, 2, 200), 128 / 255.0);
  EXPECT_EQ(histogram_get_value(h, 1, 1), 0);  // under mask byte 0
  EXPECT_EQ(histogram_get_count(h, 0, 255), 128 / 255.0 + 1);
}

TEST_F(HistogramTest, Statistics) {
  count(h, {10, 20, 30}, 1);
  EXPECT_EQ(histogram_get_median(h, 0, 0, 255), 20);
  EXPECT_EQ(histogram_get_mean(h, 0, 0, 255), 20);
  EXPECT_DOUBLE_EQ(histogram_get_std_dev(h, 0, 0, 255), sqrt(200 / 3.0));
  EXPECT_EQ(histogram_get_count(h, 15, 30), 2);
  EXPECT_EQ(histogram_get_median(h, 0, 15, 30), 30);  // 2 × 1 is not above 2
  EXPECT_EQ(histogram_get_maximum(h, 0), 1);
  // A range without pixels: no weight, so mean and spread 0 and no median.
  EXPECT_EQ(histogram_get_count(h, 100, 200), 0);
  EXPECT_EQ(histogram_get_mean(h, 0, 100, 200), 0);
  EXPECT_EQ(histogram_get_std_dev(h, 0, 100, 200), 0);
  EXPECT_EQ(histogram_get_median(h, 0, 100, 200), -1);
  EXPECT_EQ(histogram_get_median(h, 0, 30, 10), -1);  // start after end
}

TEST_F(HistogramTest, RedStatisticsDivideByTheValueWeight) {
  count(h, {10, 200, 30, 50, 0, 0}, 3);  // value bins 200 and 50
  EXPECT_EQ(histogram_get_mean(h, 1, 0, 255), (10 + 50) / 2.0);
  EXPECT_EQ(histogram_get_mean(h, 1, 0, 100), 60.0);  // value weight 1 in 0..100
}

TEST_F(HistogramTest, ChannelsAndRangesOutsideReadNothing) {
  count(h, {10, 20, 30}, 1);  // two channels
  for (int channel : {2, 3, 4, -1, 1000}) {
    EXPECT_EQ(histogram_get_mean(h, channel, 0, 255), 0) << channel;
    EXPECT_EQ(histogram_get_median(h, channel, 0, 255), -1) << channel;
    EXPECT_EQ(histogram_get_std_dev(h, channel, 0, 255), 0) << channel;
    EXPECT_EQ(histogram_get_maximum(h, channel), 0) << channel;
    EXPECT_EQ(histogram_get_value(h, channel, 10), 0) << channel;
    EXPECT_EQ(histogram_get_channel(h, channel, 10), 0) << channel;
  }
  EXPECT_EQ(histogram_get_value(h, 0, 256), 0);
  EXPECT_EQ(histogram_get_value(h, 0, -1), 0);
  // Ranges reaching past the bins count the bins they cover.
  EXPECT_EQ(histogram_get_count(h, -50, 1000), 3);
  EXPECT_EQ(histogram_get_median(h, 0, -50, 1000), 20);
  // A histogram never counted has no channel at all.
  Histogram* empty = histogram_new();
  EXPECT_EQ(histogram_get_count(empty, 0, 255), 0);
  EXPECT_EQ(histogram_get_median(empty, 0, 0, 255), -1);
  EXPECT_EQ(histogram_get_mean(empty, 0, 0, 255), 0);
  histogram_free(empty);
}

}  // namespace
