// The lookup-table builders against a table model written from their
// formulas: v = j / 255 in single precision, each result made an entry by
// rounding half up and clipping to 0..255.
#include "color/lut_funcs.h"

#include <gtest/gtest.h>
#include <math.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "color/histogram.h"
#include "pixel/pixel_region.h"
#include "pixel/tile_manager.h"

namespace {

using Table = std::vector<std::array<int, 256>>;
// The model's value function: (nchannels, channel, v) -> new v.
using Model = std::function<double(int, int, float)>;

// Clips before the cast, because converting a double outside the range of int is undefined. For
// example, 0.5 gives 128.0 and so entry 128, while 1.2 gives 306.5 and stops at 255.
int entry(double r) {
  const double x = r * 255.0 + 0.5;
  return x < 0 ? 0 : x >= 255 ? 255 : int(x);
}

// Narrows v to float before the model sees it, so thresholds and rounding ties fall where single
// precision puts them. The channel count goes to the model too, since that decides which channel
// is alpha.
Table model_table(const Model& f, int n) {
  Table t(n);
  for (int c = 0; c < n; c++)
    for (int j = 0; j < 256; j++) t[c][j] = entry(f(n, c, float(j / 255.0)));
  return t;
}

// Copies as many channels as the lut says it has, so comparing the result with a model table also
// fails when the channel counts differ.
Table lut_table(KespLut* lut) {
  Table t(lut->nchannels);
  for (int c = 0; c < lut->nchannels; c++)
    for (int j = 0; j < 256; j++) t[c][j] = lut->luts[c][j];
  return t;
}

bool alpha(int n, int c) { return (n == 2 || n == 4) && c == n - 1; }

// ---- the formulas ----

Model brightness_contrast(double b, double k) {
  return [=](int n, int c, float v) -> double {
    if (alpha(n, c)) return v;
    // Negative b scales v towards 0, positive b moves it towards 1: b = -0.5 takes 1 to 0.5, and b
    // = 0.3 takes 0 to 0.3.
    float x = b < 0 ? float(v * (1 + b)) : float(v + (1 - v) * b);
    // The upper half is mirrored onto the lower one, so a single power curve serves both and the
    // result is symmetric about 0.5.
    float fold = x > 0.5f ? 1 - x : x;
    if (fold < 0) fold = 0;
    // The exponent is 0 at k = -1, which flattens everything to 0.5, and 1 at k = 0, which changes
    // nothing. It grows as k nears 1, where 1 / (1 - k) would divide by zero, so 127 stands in for
    // it there.
    const double e = k < 0 ? 1 + k : (k == 1.0 ? 127.0 : 1 / (1 - k));
    const float m = float(0.5 * pow(2.0 * fold, e));
    return x > 0.5f ? float(1 - m) : m;
  };
}

Model posterize(int levels) {
  return [=](int n, int c, float v) -> double {
    if (alpha(n, c)) return v;
    // At least two levels, since one level would make the divisor l - 1 zero.
    const int l = levels < 2 ? 2 : levels;
    return float(rint(v * (l - 1.0)) / (l - 1.0));
  };
}

// Index 0 holds the settings of the value channel, and index c + 1 those of byte channel c. The
// defaults leave every value unchanged.
struct Levels {
  double gamma[5] = {1, 1, 1, 1, 1};
  int low_in[5] = {0, 0, 0, 0, 0}, high_in[5] = {255, 255, 255, 255, 255};
  int low_out[5] = {0, 0, 0, 0, 0}, high_out[5] = {255, 255, 255, 255, 255};
};

// One pass of input range, gamma and output range, taking and returning values on the 0..1 scale.
// Nothing is clipped here: an input above high_in leaves the first step above 1, and only entry()
// cuts the final result.
double levels_pass(const Levels& p, int k, double x) {
  // Equal input limits skip the division and leave the plain distance from the limit. With both at
  // 100, index 101 gives 1 and index 99 gives -1, which the default output range and the clipping
  // turn into 255 and 0.
  x = p.high_in[k] != p.low_in[k] ? (255 * x - p.low_in[k]) / (p.high_in[k] - p.low_in[k])
                                  : 255 * x - p.low_in[k];
  // Inputs below low_in are negative here, and pow of a negative base with a fractional exponent
  // is NaN, so the power is taken of the magnitude and the sign put back. A gamma of 0 skips the
  // step.
  if (p.gamma[k] != 0) x = x >= 0 ? pow(x, 1 / p.gamma[k]) : -pow(-x, 1 / p.gamma[k]);
  x = p.high_out[k] >= p.low_out[k] ? x * (p.high_out[k] - p.low_out[k]) + p.low_out[k]
                                    : p.low_out[k] - x * (p.low_out[k] - p.high_out[k]);
  return x / 255;
}

Model levels(const Levels& p) {
  return [=](int n, int c, float v) -> double {
    double x = v;
    // A single channel takes the value settings alone; index 1 is not used for it.
    if (n == 1) return float(levels_pass(p, 0, x));
    // The unclipped double goes on into the value pass. With inputs 40..200, index 255 enters the
    // gamma step as 215 / 160, about 1.34, and is still above 1 afterwards.
    x = levels_pass(p, c + 1, x);  // the byte's own channel
    if (alpha(n, c)) return float(x);
    return float(levels_pass(p, 0, x));  // then the value channel
  };
}

KespLut* make_levels(const Levels& p, int n) {
  return levels_lut_new(p.gamma, p.low_in, p.high_in, p.low_out, p.high_out, n);
}

// ---- whole tables for 1 to 4 channels ----

struct BuilderCase {
  std::string name;
  std::function<KespLut*(int)> build;
  Model model;
};

// Each index exercises another branch: 0 sets everything, 1 and 2 use gammas on either side of 1,
// 3 has equal input limits and 4 a reversed output. Index 4 is reached just by the alpha of four
// channels; with two channels alpha takes index 2.
Levels some_levels() {
  Levels p;
  p.gamma[0] = 1.7;  p.low_in[0] = 12; p.high_in[0] = 230; p.low_out[0] = 5; p.high_out[0] = 250;
  p.gamma[1] = 0.6;  p.low_in[1] = 40; p.high_in[1] = 200;
  p.gamma[2] = 2.5;  p.low_out[2] = 30; p.high_out[2] = 180;
  p.low_in[3] = 100; p.high_in[3] = 100;
  p.low_out[4] = 255; p.high_out[4] = 0;
  return p;
}

TEST(LutBuilders, EveryBuilderMatchesTheModelForOneToFourChannels) {
  const Levels lv = some_levels();
  const BuilderCase cases[] = {
      {"brightness-contrast 0.3/0.4", [](int n) { return brightness_contrast_lut_new(0.3, 0.4, n); },
       brightness_contrast(0.3, 0.4)},
      {"brightness-contrast -0.5/-0.3",
       [](int n) { return brightness_contrast_lut_new(-0.5, -0.3, n); },
       brightness_contrast(-0.5, -0.3)},
      {"brightness-contrast 0/1", [](int n) { return brightness_contrast_lut_new(0, 1, n); },
       brightness_contrast(0, 1)},
      {"invert", [](int n) { return invert_lut_new(n); },
       [](int n, int c, float v) -> double { return alpha(n, c) ? v : 1.0f - v; }},
      {"threshold 0.3", [](int n) { return threshold_lut_new(0.3, n); },
       [](int n, int c, float v) -> double { return alpha(n, c) ? v : (v < 0.3 ? 0 : 1); }},
      {"posterize 5", [](int n) { return posterize_lut_new(5, n); }, posterize(5)},
      {"levels", [&](int n) { return make_levels(lv, n); }, levels(lv)},
  };
  for (const auto& bc : cases)
    for (int n = 1; n <= 4; n++) {
      KespLut* lut = bc.build(n);
      ASSERT_EQ(lut->nchannels, n);
      EXPECT_EQ(lut_table(lut), model_table(bc.model, n)) << bc.name << ", " << n << " channels";
      kesp_lut_free(lut);
    }
}

TEST(LutBuilders, SetupRefillsAnExistingTable) {
  KespLut* lut = invert_lut_new(4);
  // Going from four channels to one must also update nchannels, or lut_table would return four
  // tables and differ from the model. The next setup grows the same lut to three.
  EXPECT_EQ(posterize_lut_setup(lut, 3, 1), lut);
  EXPECT_EQ(lut_table(lut), model_table(posterize(3), 1));
  EXPECT_EQ(brightness_contrast_lut_setup(lut, 0.2, 0.0, 3), lut);
  EXPECT_EQ(lut_table(lut), model_table(brightness_contrast(0.2, 0.0), 3));
  kesp_lut_free(lut);
}

// ---- the documented values ----

TEST(LutBuilders, BrightnessAndContrastExamples) {
  KespLut* up = brightness_contrast_lut_new(64 / 255.0, 0, 3);
  EXPECT_EQ(up->luts[0][0], 64);
  EXPECT_EQ(up->luts[2][255], 255);
  KespLut* down = brightness_contrast_lut_new(-64 / 255.0, 0, 3);
  EXPECT_EQ(down->luts[1][255], 191);
  EXPECT_EQ(down->luts[1][0], 0);
  KespLut* flat = brightness_contrast_lut_new(0, -1, 1);
  KespLut* none = brightness_contrast_lut_new(0, 0, 1);
  for (int j = 0; j < 256; j++) {
    // Exponent 0 makes m 0.5 for every input, and 0.5 * 255 + 0.5 is 128.
    EXPECT_EQ(flat->luts[0][j], 128) << j;
    EXPECT_EQ(none->luts[0][j], j) << j;
  }
  KespLut* steep = brightness_contrast_lut_new(0, 1, 1);
  // The curve is steep but not a perfect step, so the checked indices keep clear of the middle. At
  // 120 the doubled value 0.94 to the power 127 is below 0.001, which rounds to 0.
  EXPECT_EQ(steep->luts[0][120], 0);
  EXPECT_EQ(steep->luts[0][136], 255);
  for (KespLut* l : {up, down, flat, none, steep}) kesp_lut_free(l);
}

TEST(LutBuilders, PosterizeBelowTwoLevelsIsTwoLevels) {
  for (int levels : {0, 1, 2}) {
    KespLut* lut = posterize_lut_new(levels, 1);
    // The cut lies between 127 / 255, just under 0.5, and 128 / 255, just over it.
    for (int j = 0; j < 256; j++) ASSERT_EQ(lut->luts[0][j], j < 128 ? 0 : 255) << levels << " " << j;
    kesp_lut_free(lut);
  }
  KespLut* three = posterize_lut_new(3, 1);
  for (int j = 0; j < 256; j++)
    ASSERT_EQ(three->luts[0][j], j < 64 ? 0 : j < 192 ? 128 : 255) << j;
  kesp_lut_free(three);
}

TEST(LutBuilders, LevelsReversedOutputInvertsAndEqualInputsStep) {
  Levels reversed;
  reversed.low_out[0] = 255;
  reversed.high_out[0] = 0;
  KespLut* inv = make_levels(reversed, 1);
  Levels equal;
  equal.low_in[0] = equal.high_in[0] = 100;
  KespLut* step = make_levels(equal, 1);
  KespLut* identity = make_levels(Levels{}, 4);
  for (int j = 0; j < 256; j++) {
    EXPECT_EQ(inv->luts[0][j], 255 - j) << j;
    EXPECT_EQ(step->luts[0][j], j > 100 ? 255 : 0) << j;
    for (int c = 0; c < 4; c++) EXPECT_EQ(identity->luts[c][j], j) << c << " " << j;
  }
  for (KespLut* l : {inv, step, identity}) kesp_lut_free(l);
}

TEST(LutBuilders, AlphaTablesAreTheIdentity) {
  // Applied to alpha, these settings would give 255 - j, so a value pass there could not go
  // unnoticed.
  Levels value_only;  // the value channel never reaches alpha
  value_only.low_out[0] = 255;
  value_only.high_out[0] = 0;
  for (int n : {2, 4}) {
    KespLut* luts[] = {brightness_contrast_lut_new(0.5, 0.5, n), invert_lut_new(n),
                       threshold_lut_new(0.5, n), posterize_lut_new(2, n),
                       make_levels(value_only, n)};
    for (KespLut* lut : luts) {
      for (int j = 0; j < 256; j++) ASSERT_EQ(lut->luts[n - 1][j], j) << n << " " << j;
      kesp_lut_free(lut);
    }
  }
}

TEST(LutBuilders, ThresholdComparesTheSinglePrecisionValue) {
  // A threshold between 51 / 255 and its single-precision value, which lies
  // above it: index 51 already counts as reaching the threshold.
  const double exact = 51 / 255.0, single = float(51 / 255.0);
  // The midpoint case below needs a gap between the two values; there, comparing in double
  // precision would make 52 the first white index.
  ASSERT_GT(single, exact);
  struct Case {
    double threshold;
    // The lowest index that maps to 255; 256 means that none does.
    int first_white;
  } cases[] = {{0.0, 0}, {0.5, 128}, {(exact + single) / 2, 51}, {single, 51},
               {1.0, 255}, {1.5, 256}};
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

// ---- equalize ----

// A histogram of the pixels (bytes each), counted by histogram_calculate,
// each pixel under the mask byte when one is given.
Histogram* histogram_of(const std::vector<guchar>& px, int bytes, int mask = -1) {
  // The caller owns the returned histogram. The default mask of -1 means no mask, whereas 0 passes
  // a real mask that gives the pixels no weight.
  const int n = int(px.size()) / bytes;
  TileManager* tm = tile_manager_new(n, 1, bytes);
  TileManager* mtm = tile_manager_new(n, 1, 1);
  PixelRegion pr, mpr;
  pixel_region_init(&pr, tm, 0, 0, n, 1, true);
  pixel_region_set_row(&pr, 0, 0, n, px.data());
  pixel_region_init(&mpr, mtm, 0, 0, n, 1, true);
  std::vector<guchar> m(n, guchar(mask));
  pixel_region_set_row(&mpr, 0, 0, n, m.data());
  pixel_region_init(&pr, tm, 0, 0, n, 1, false);
  pixel_region_init(&mpr, mtm, 0, 0, n, 1, false);
  Histogram* h = histogram_new();
  histogram_calculate(h, &pr, mask >= 0 ? &mpr : nullptr);
  tile_manager_destroy(tm);
  tile_manager_destroy(mtm);
  return h;
}

// The partition walk and the count of entries not above m, from the formulas.
Table equalize_model(Histogram* h, int n) {
  // The share of weight for each output level, taken from the value channel and used for every
  // byte channel. It must be above 0, or the walk below would never get past its first target.
  const double per_value = histogram_get_count(h, 0, 255) / 256;
  Table t(n);
  for (int k = 0; k < n; k++) {
    auto count = [&](int bin) { return histogram_get_channel(h, k, bin); };
    // part[i] is the lowest input that reaches output level i. The last entry, 256, lies above any
    // input and so ends the search for a level.
    int part[257];
    part[0] = 0;
    part[256] = 256;
    int j = 0;
    // The sum always covers bins 0 to j + 1, one bin ahead of j.
    double sum = count(0) + count(1);
    for (int i = 1; i < 256; i++) {
      const double desired = i * per_value;
      while (sum <= desired) sum += count(++j + 1);
      // Picks the side of the crossing bin that is closer to the target. With 50 pixels of value
      // 77, j stops at 76 and the sum is 50: targets below 25 give 76 and the rest 77, so input 76
      // gets level 127 and input 77 gets 255.
      part[i] = sum - desired > (sum - count(j)) / 2 ? j : j + 1;
    }
    for (int v = 0; v < 256; v++) {
      const int m = int(float(v / 255.0) * 255.0 + 0.5);
      int i = 0;
      while (part[i + 1] <= m) i++;
      t[k][v] = entry(float(i / 255.0));
    }
  }
  return t;
}

TEST(LutBuilders, EqualizeMatchesTheModelForOneToFourChannels) {
  for (int n = 1; n <= 4; n++) {
    // The squares spread the weight unevenly, and the factor and offset differ by channel, so that
    // mixed-up channels would show. Alpha is equalized here like the others.
    std::vector<guchar> px;
    for (int i = 0; i < 500; i++)
      for (int c = 0; c < n; c++) px.push_back(guchar((i * i * (c + 3) / 7 + c * 40) % 256));
    Histogram* h = histogram_of(px, n);
    KespLut* lut = equalize_lut_new(h, n);
    EXPECT_EQ(lut_table(lut), equalize_model(h, n)) << n << " channels";
    kesp_lut_free(lut);
    histogram_free(h);
  }
}

TEST(LutBuilders, EqualizeOfOneValueSendsItToTheTop) {
  for (int v : {2, 77, 254}) {
    Histogram* h = histogram_of(std::vector<guchar>(50, guchar(v)), 1);
    KespLut* lut = equalize_lut_new(h, 1);
    for (int j = 0; j < 256; j++) {
      const int want = j >= v ? 255 : j == v - 1 ? 127 : 0;
      ASSERT_EQ(lut->luts[0][j], want) << v << " " << j;
    }
    kesp_lut_free(lut);
    histogram_free(h);
  }
}

TEST(LutBuilders, EqualizeWithoutWeightIsTheIdentity) {
  // Counted under a mask of 0 (a selection elsewhere), and never counted.
  Histogram* empty = histogram_of({10, 20, 30, 40, 50, 60}, 3, 0);
  Histogram* never = histogram_new();
  for (Histogram* h : {empty, never})
    for (int n = 1; n <= 4; n++) {
      // Up to four channels are asked for, more than either histogram holds; reading a channel
      // that is not there yields 0.
      KespLut* lut = equalize_lut_new(h, n);
      for (int c = 0; c < n; c++)
        for (int j = 0; j < 256; j++) ASSERT_EQ(lut->luts[c][j], j) << n << " " << c << " " << j;
      kesp_lut_free(lut);
    }
  histogram_free(empty);
  histogram_free(never);
}

}  // namespace
