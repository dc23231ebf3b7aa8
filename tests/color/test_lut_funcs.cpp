// The invert and threshold table builders.
#include "color/lut_funcs.h"

#include <gtest/gtest.h>

namespace {

TEST(LutFuncs, InvertMapsColoursAndKeepsAlpha) {
  for (int bytes = 1; bytes <= 4; bytes++) {
    KespLut* lut = invert_lut_new(bytes);
    ASSERT_EQ(lut->nchannels, bytes);
    const bool has_alpha = bytes == 2 || bytes == 4;
    for (int c = 0; c < bytes; c++)
      for (int v = 0; v < 256; v++) {
        const int want = (has_alpha && c == bytes - 1) ? v : 255 - v;
        ASSERT_EQ(lut->luts[c][v], want) << bytes << " " << c << " " << v;
      }
    kesp_lut_free(lut);
  }
}

TEST(LutFuncs, ThresholdSplitsAtTheThreshold) {
  struct Case {
    double threshold;
    int first_white;  // smallest v with v / 255 not below the threshold
  } cases[] = {{0.0, 0}, {0.5, 128}, {51 / 255.0, 51}, {1.0, 255}, {1.5, 256}};
  for (const auto& c : cases) {
    KespLut* lut = threshold_lut_new(c.threshold, 4);
    for (int v = 0; v < 256; v++) {
      for (int ch = 0; ch < 3; ch++)
        ASSERT_EQ(lut->luts[ch][v], v >= c.first_white ? 255 : 0) << c.threshold << " " << v;
      ASSERT_EQ(lut->luts[3][v], v);
    }
    kesp_lut_free(lut);
  }
}

}  // namespace
