// The tables and region functions of colour balance, hue-saturation,
// threshold and levels, against values worked out by hand.
#include <gtest/gtest.h>

#include "color/color_balance.h"
#include "color/color_transfer.h"
#include "color/histogram.h"
#include "color/hue_saturation.h"
#include "color/levels.h"
#include "color/threshold.h"
#include "pixel/kesp_lut.h"
#include "tests/color/tools/region_util.h"

using namespace color_tools_test;

namespace {

// ---------------------------------------------------------------- colour balance

class ColorBalanceTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite: the transfer curves are shared data and have to
  // be filled before they are read.
  static void SetUpTestSuite() { color_transfer_init(); }
  ColorBalanceDialog cb_ = {};
};

TEST_F(ColorBalanceTest, TransferCurvesHaveTheirTellingValues) {
  EXPECT_DOUBLE_EQ(highlights_pos[0], 0.075);
  EXPECT_DOUBLE_EQ(highlights_pos[16], 0.575);
  EXPECT_DOUBLE_EQ(shadows_neg[255], 0.075) << "A mirrored";
  EXPECT_DOUBLE_EQ(midtones_pos[127], 0.667);
  EXPECT_LT(midtones_pos[255], 0.0) << "B dips just below 0 at 255";
}

TEST_F(ColorBalanceTest, OneSettingMapsRedAsWorkedOut) {
  // A result is the input plus the setting times the curve at that input, cut to an integer and
  // held to 0..255. Midtones 100 at 127: 127 + 100 * 0.667 = 193.7, so 193. Highlights 100 at 0:
  // 100 * 0.075 = 7.5, so 7. Midtones 100 lower 255 to 253, as the curve is just below 0 there.
  struct Case {
    int range;
    double setting;
    int in, out;
  } cases[] = {
      {MIDTONES, 100, 127, 193}, {MIDTONES, 100, 0, 0},       {MIDTONES, 100, 255, 253},
      {HIGHLIGHTS, 100, 0, 7},   {HIGHLIGHTS, 100, 128, 224}, {SHADOWS, -100, 128, 31},
      {SHADOWS, -100, 255, 247}, {HIGHLIGHTS, -100, 127, 60}, {HIGHLIGHTS, -100, 255, 255},
      {SHADOWS, 50, 127, 160},
  };
  for (const Case& c : cases) {
    // A new record per case, so that no setting of the case before adds to this one.
    ColorBalanceDialog cb = {};
    cb.cyan_red[c.range] = c.setting;
    color_balance_build_tables(&cb);
    EXPECT_EQ(cb.r_lookup[c.in], c.out) << "range " << c.range << " setting " << c.setting
                                        << " red " << c.in;
    EXPECT_EQ(cb.g_lookup[c.in], c.in) << "the other channels stay";
  }
}

TEST_F(ColorBalanceTest, RangesCombineShadowsFirst) {
  cb_.cyan_red[SHADOWS] = 50;   // 127 -> 160
  cb_.cyan_red[MIDTONES] = 100; // then 160 -> 222 (193 -> 217 the other way round)
  color_balance_build_tables(&cb_);
  // The result of one range is looked up in the next. Adding both shifts at 127 instead would give
  // 127 + 33.35 + 66.7, so 227.
  EXPECT_EQ(cb_.r_lookup[127], 222);
}

TEST_F(ColorBalanceTest, RegionKeepsAlphaAndLightnessAndLeavesGrayAlone) {
  cb_.cyan_red[MIDTONES] = 100;
  color_balance_build_tables(&cb_);
  // Luminosity is not preserved yet, so red moves as its table says and the other bytes stay,
  // alpha 77 included.
  EXPECT_EQ(map_row(color_balance_region, &cb_, {127, 127, 0, 77}, 4), (Bytes{193, 127, 0, 77}));
  cb_.preserve_luminosity = TRUE;
  // (163, 100, 100) in hue and saturation, the lightness of the original.
  EXPECT_EQ(map_row(color_balance_region, &cb_, {100, 100, 100}, 3), (Bytes{125, 74, 74}));
  // Gray pixels have no colour: copied, and nothing read past them.
  EXPECT_EQ(map_row(color_balance_region, &cb_, {127, 200, 30, 40}, 2), (Bytes{127, 200, 30, 40}));
  EXPECT_EQ(map_row(color_balance_region, &cb_, {127, 9}, 1), (Bytes{127, 9}));
}

// ---------------------------------------------------------------- hue-saturation

TEST(HueSaturationTest, SectorBounds) {
  // Six sectors share 256 hues, which does not divide evenly, so they are 42 or 43 wide. The first
  // and the last hue of each sector are listed.
  const int bounds[][2] = {{0, 0},   {42, 0},  {43, 1},  {84, 1},  {85, 2},  {127, 2},
                           {128, 3}, {170, 3}, {171, 4}, {212, 4}, {213, 5}, {255, 5}};
  for (auto [hue, sector] : bounds) EXPECT_EQ(hue_saturation_sector(hue), sector) << hue;
}

TEST(HueSaturationTest, TablesCombineMasterAndSector) {
  // The entry of a sector's table (0 hue, 1 lightness, 2 saturation).
  auto hs = [](auto set, int sector, int table, int in) {
    // A fresh record for each call, zero but for what set writes, so that one setting is seen by
    // itself.
    HueSaturationDialog d = {};
    set(&d);
    hue_saturation_build_tables(&d);
    const int(*t)[256] = table == 0 ? d.hue_transfer : table == 1 ? d.lightness_transfer
                                                                  : d.saturation_transfer;
    return t[sector][in];
  };
  auto hue180 = [](HueSaturationDialog* d) { d->hue[ALL_HUES] = 180; };
  auto hue_m180 = [](HueSaturationDialog* d) { d->hue[ALL_HUES] = -180; };
  auto hue_both = [](HueSaturationDialog* d) { d->hue[ALL_HUES] = d->hue[RED_HUES] = 180; };
  auto light100 = [](HueSaturationDialog* d) { d->lightness[ALL_HUES] = 100; };
  auto light_m100 = [](HueSaturationDialog* d) { d->lightness[ALL_HUES] = -100; };
  auto light_both = [](HueSaturationDialog* d) { d->lightness[ALL_HUES] = d->lightness[RED_HUES] = 100; };
  auto sat_m100 = [](HueSaturationDialog* d) { d->saturation[ALL_HUES] = -100; };
  auto sat100 = [](HueSaturationDialog* d) { d->saturation[ALL_HUES] = 100; };
  auto red_only = [](HueSaturationDialog* d) { d->lightness[RED_HUES] = 50; };
  // 180 degrees are 127 units, 180 * 255 / 360 cut to an integer. Results past the ends wrap by
  // 255: 200 + 127 = 327 gives 72, and 0 - 127 gives 128.
  EXPECT_EQ(hs(hue180, 3, 0, 0), 127);
  EXPECT_EQ(hs(hue180, 3, 0, 200), 72);
  EXPECT_EQ(hs(hue_m180, 3, 0, 0), 128);
  EXPECT_EQ(hs(hue_both, 0, 0, 0), 255) << "255 units";
  // 100 + 255 = 355 wraps to 100, whereas 0 + 255 is not above the end and stays 255.
  EXPECT_EQ(hs(hue_both, 0, 0, 100), 100) << "every other hue unchanged";
  EXPECT_EQ(hs(hue_both, 1, 0, 0), 127) << "the other sectors have the master alone";
  // Raising lightness moves an entry towards 255 and lowering moves it towards 0, in proportion to
  // the distance left. So 100 takes 0 to 127 and leaves 255 alone, and -100 takes 255 to 128 and
  // leaves 0 alone.
  EXPECT_EQ(hs(light100, 2, 1, 0), 127);
  EXPECT_EQ(hs(light100, 2, 1, 255), 255);
  EXPECT_EQ(hs(light_m100, 2, 1, 255), 128);
  EXPECT_EQ(hs(light_m100, 2, 1, 0), 0);
  EXPECT_EQ(hs(light_both, 0, 1, 0), 254);
  EXPECT_EQ(hs(sat_m100, 4, 2, 200), 0);
  // Saturation 100 doubles an entry: 100 gives 200, while 200 would give 400 and is held to 255.
  EXPECT_EQ(hs(sat100, 4, 2, 100), 200);
  EXPECT_EQ(hs(sat100, 4, 2, 200), 255);
  for (int sector = 1; sector < 6; sector++)
    for (int table = 0; table < 3; table++)
      EXPECT_EQ(hs(red_only, sector, table, 99), 99) << "sector " << sector;
  EXPECT_NE(hs(red_only, 0, 1, 99), 99);
}

TEST(HueSaturationTest, RegionGoesThroughHlsAndLeavesGrayAlone) {
  HueSaturationDialog hs = {};
  hue_saturation_build_tables(&hs);
  // Neutral settings still pass the truncating round trip.
  EXPECT_EQ(map_row(hue_saturation_region, &hs, {255, 0, 0, 9}, 4), (Bytes{254, 0, 0, 9}));
  hs.hue[ALL_HUES] = 90;
  hs.lightness[RED_HUES] = 100;
  hue_saturation_build_tables(&hs);
  // Gray pixels fall into the red sector: lightness changes, hue cannot.
  EXPECT_EQ(map_row(hue_saturation_region, &hs, {100, 100, 100}, 3), (Bytes{177, 177, 177}));
  EXPECT_EQ(map_row(hue_saturation_region, &hs, {100, 200, 1, 2}, 1), (Bytes{100, 200, 1, 2}));
  EXPECT_EQ(map_row(hue_saturation_region, &hs, {100, 200, 1, 2}, 2), (Bytes{100, 200, 1, 2}));
}

TEST(HueSaturationTest, TablesBuiltForAnotherRecordChangeNothingOfThisOne) {
  HueSaturationDialog shown = {}, other = {};
  shown.lightness[ALL_HUES] = 100;
  hue_saturation_build_tables(&shown);
  const Bytes before = map_row(hue_saturation_region, &shown, {0, 0, 0, 10, 200, 30}, 3);
  other.lightness[ALL_HUES] = -100;  // a procedure run meanwhile
  hue_saturation_build_tables(&other);
  EXPECT_EQ(map_row(hue_saturation_region, &shown, {0, 0, 0, 10, 200, 30}, 3), before);
  // Black at lightness 100. Read from the tables of the other record it would be 0.
  EXPECT_EQ(before[0], 127);
}

// ---------------------------------------------------------------- threshold

TEST(ThresholdTest, InsideTheRangeIsWhiteAndAlphaStays) {
  // Colour pixels are judged by the largest of their three bytes: {200, 10, 10} is white for
  // 127..255 although its mean is 73. Both ends belong to the range, as 127 in the second case and
  // 100 in the last show.
  struct Case {
    int bytes, color, low, high;
    Bytes in, out;
  } cases[] = {
      {3, 1, 127, 255, {200, 10, 10}, {255, 255, 255}},
      {1, 0, 127, 255, {127, 126}, {255, 0}},
      {2, 0, 0, 60, {50, 128}, {255, 128}},
      {4, 1, 0, 100, {200, 10, 10, 7, 100, 100, 0, 9}, {0, 0, 0, 7, 255, 255, 255, 9}},
  };
  for (Case& c : cases) {
    ThresholdParams p = {c.color, c.low, c.high};
    EXPECT_EQ(map_row(threshold_region, &p, c.in, c.bytes), c.out) << "bytes " << c.bytes;
  }
}

// ---------------------------------------------------------------- levels

// A one-byte histogram with the given weight per bin.
Histogram* gray_histogram(double (*weight)(int bin)) {
  // Each bin puts int(weight) pixels of its value into one long row, which is then counted. The
  // caller frees the histogram.
  Bytes px;
  for (int bin = 0; bin < 256; bin++)
    for (int i = 0; i < int(weight(bin)); i++) px.push_back(guchar(bin));
  Histogram* h = histogram_new();
  PixelRegion pr;
  pr.data = px.data();
  pr.bytes = 1;
  pr.w = int(px.size());
  pr.h = px.empty() ? 0 : 1;
  pr.rowstride = pr.w;
  // An empty vector has no pixel to point at, so a total of 0 is reached with a single pixel under
  // a mask of 0.
  if (px.empty()) {
    Bytes one = {0};
    pr.data = one.data();
    pr.w = pr.h = 1;
    pr.rowstride = 1;
    PixelRegion none = pr;
    Bytes zero = {0};
    none.data = zero.data();
    histogram_calculate(h, &pr, &none);  // weight 0
  } else {
    histogram_calculate(h, &pr, nullptr);
  }
  return h;
}

TEST(LevelsTest, AutoLevelsClipNearestToAFractionOfAPercent) {
  struct Case {
    const char* what;
    double (*weight)(int);
    int low, high;
  } cases[] = {
      {"every value equally", [](int) { return 10.0; }, 2, 253},
      {"50 to 200 equally", [](int b) { return b >= 50 && b <= 200 ? 10.0 : 0.0; }, 51, 199},
      // The searches cross: the reversed range inverts the channel.
      {"half 0, half 255", [](int b) { return b == 0 || b == 255 ? 10.0 : 0.0; }, 255, 0},
      {"no weight", [](int) { return 0.0; }, 0, 0},
  };
  for (const Case& c : cases) {
    Histogram* h = gray_histogram(c.weight);
    LevelsParams p;
    levels_reset(&p);
    // Other than 1, to show that the automatic setting resets gamma as well.
    p.gamma[0] = 3.0;
    levels_auto(&p, h, FALSE);
    EXPECT_EQ(p.low_input[0], c.low) << c.what;
    EXPECT_EQ(p.high_input[0], c.high) << c.what;
    EXPECT_EQ(p.gamma[0], 1.0) << c.what;
    histogram_free(h);
  }
}

TEST(LevelsTest, AutoLevelsOnColourResetsValueAndLeavesAlpha) {
  Bytes px;
  // Red takes each value once, green takes 0..127 twice each, and blue and alpha are constant.
  for (int i = 0; i < 256; i++) px.insert(px.end(), {guchar(i), guchar(i / 2), 40, 99});
  Histogram* h = histogram_new();
  PixelRegion pr;
  pr.data = px.data();
  pr.bytes = 4;
  pr.w = 256;
  pr.h = 1;
  pr.rowstride = 256 * 4;
  histogram_calculate(h, &pr, nullptr);
  LevelsParams p;
  levels_reset(&p);
  p.low_input[0] = 30;
  p.low_input[4] = 12;
  levels_auto(&p, h, TRUE);
  EXPECT_EQ(p.low_input[0], 0);
  EXPECT_EQ(p.low_input[1], 2);
  EXPECT_EQ(p.high_input[1], 253);
  // Green ends at 127, and the clipping takes one value off.
  EXPECT_EQ(p.high_input[2], 126);
  EXPECT_EQ(p.low_input[4], 12) << "alpha is never adjusted";
  histogram_free(h);
}

TEST(LevelsTest, GammaSliderEndsMiddleAndNoRoom) {
  EXPECT_DOUBLE_EQ(levels_gamma_at(0, 256, 0, 1.0), 10.0);
  EXPECT_DOUBLE_EQ(levels_gamma_at(0, 256, 256, 1.0), 0.1);
  // The middle gives 1 whatever gamma is passed in; the last argument counts where the sliders
  // leave no room.
  EXPECT_DOUBLE_EQ(levels_gamma_at(0, 256, 128, 3.0), 1.0);
  EXPECT_DOUBLE_EQ(levels_gamma_at(40, 200, 10, 1.0), 10.0) << "held to the low slider";
  EXPECT_DOUBLE_EQ(levels_gamma_at(100, 100, 30, 2.5), 2.5) << "no room: gamma stays";
  EXPECT_DOUBLE_EQ(levels_gamma_at(100, 100, 170, 0.4), 0.4);
  EXPECT_EQ(levels_gamma_position(0, 256, 1.0), 128);
  EXPECT_EQ(levels_gamma_position(0, 256, 10.0), 0);
}

TEST(LevelsTest, GrayWithAlphaUsesTheValueAndAlphaChannels) {
  LevelsParams p;
  levels_reset(&p);
  p.low_input[0] = 100;  // value
  p.low_output[1] = 255;  // red: not a gray pixel's
  p.high_output[1] = 0;
  p.low_output[2] = 200;  // green: not alpha's
  p.low_output[4] = 255;  // alpha reversed
  p.high_output[4] = 0;
  KespLut* lut = kesp_lut_new();
  levels_lut_fill(lut, &p, 2);
  EXPECT_EQ(lut->luts[0][100], 0);
  // With the reversed red output this would be 0, and with green's low output the alpha entry
  // below would be 200.
  EXPECT_EQ(lut->luts[0][255], 255);
  EXPECT_EQ(lut->luts[1][0], 255) << "alpha through the alpha levels";
  EXPECT_EQ(lut->luts[1][255], 0);
  levels_lut_fill(lut, &p, 1);
  EXPECT_EQ(lut->luts[0][100], 0);
  kesp_lut_free(lut);
}

TEST(LevelsTest, InputTransferShowsRangeAndGamma) {
  LevelsParams p;
  levels_reset(&p);
  p.low_input[1] = 50;
  p.high_input[1] = 150;
  p.gamma[1] = 2.0;
  guchar out[256];
  levels_input_transfer(&p, 1, out);
  EXPECT_EQ(out[50], 0);
  EXPECT_EQ(out[100], 180);  // sqrt(0.5) * 255 + 0.5
  EXPECT_EQ(out[150], 255);
  EXPECT_EQ(out[250], 255);

  // The bar rounds: half way is 127.5, shown as 128 (truncation gives 127;
  // at 100 above both give 180).
  levels_reset(&p);
  p.low_input[1] = 0;
  p.high_input[1] = 2;
  p.gamma[1] = 1.0;
  levels_input_transfer(&p, 1, out);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 128);
  EXPECT_EQ(out[2], 255);
}

}  // namespace
