// The curves of the curves tool and the table built from them, on a record
// without dialog.
#include <gtest/gtest.h>

#include "color/ops/curves.h"
#include "pixel/kesp_lut.h"

namespace {

// Sets points of a curves record by hand and checks the curves computed from them and the byte
// tables looked up through them. only_points replaces the points of one channel and recalculates
// it; lut then builds a table for pixels of n bytes out of the curves as they stand. The record is
// shared by the calls within a test, so a curve set earlier stays in force for later lookups and
// the order of the calls matters.
class CurvesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    curves_reset_all(&cd_);
    cd_.curve_type = CURVE_SMOOTH;
  }
  // Empty slots hold -1. A point goes into slot (x + 8) / 16, so 100 lands in slot 6 and 255 in
  // slot 16; two points with the same slot would overwrite each other. The channel is set before
  // the calculation, which is told of it in no other way.
  void only_points(int c, std::initializer_list<std::pair<int, int>> points) {
    for (int k = 0; k < 17; k++) cd_.points[c][k][0] = cd_.points[c][k][1] = -1;
    for (auto [x, y] : points) {
      cd_.points[c][(x + 8) / 16][0] = x;
      cd_.points[c][(x + 8) / 16][1] = y;
    }
    cd_.channel = c;
    curves_calculate_curve(&cd_);
  }
  // The table entry of byte channel c for value v, for pixels of n bytes.
  int lut(int n, int c, int v) {
    KespLut* t = kesp_lut_new();
    kesp_lut_setup(t, curves_lookup_value, &cd_, n);
    const int out = t->luts[c][v];
    kesp_lut_free(t);
    return out;
  }
  CurvesDialog cd_ = {};
};

TEST_F(CurvesTest, ResetGivesTheIdentityWithTwoPoints) {
  only_points(VALUE, {{0, 0}, {255, 255}});
  for (int v : {0, 1, 77, 128, 254, 255}) {
    EXPECT_EQ(cd_.curves[VALUE][v], v);
    for (int n = 1; n <= 4; n++)
      for (int c = 0; c < n; c++) EXPECT_EQ(lut(n, c, v), v) << n << " bytes, channel " << c;
  }
}

TEST_F(CurvesTest, OnePointIsFlatAndTheEndsHoldOutside) {
  only_points(RED, {{128, 50}});
  for (int x : {0, 100, 128, 255}) EXPECT_EQ(cd_.curves[RED][x], 50) << x;
  only_points(GREEN, {{64, 30}, {192, 220}});
  for (int x : {0, 30, 63}) EXPECT_EQ(cd_.curves[GREEN][x], 30) << x;
  for (int x : {192, 200, 255}) EXPECT_EQ(cd_.curves[GREEN][x], 220) << x;
  EXPECT_GT(cd_.curves[GREEN][128], 30);
  EXPECT_LT(cd_.curves[GREEN][128], 220);
  // No points: the curve is left as it was.
  only_points(BLUE, {});
  EXPECT_EQ(cd_.curves[BLUE][77], 77);
}

TEST_F(CurvesTest, ColourBytesTakeTheirCurveThenTheValueCurve) {
  only_points(VALUE, {{0, 255}, {255, 0}});
  EXPECT_EQ(lut(3, 0, 0), 255) << "red identity, value inverted";
  only_points(RED, {{0, 255}, {255, 0}});
  EXPECT_EQ(lut(3, 0, 0), 0) << "both inverted";
  EXPECT_EQ(lut(1, 0, 0), 255) << "one byte: the value curve alone";
  only_points(ALPHA, {{0, 40}, {255, 40}});
  EXPECT_EQ(lut(4, 3, 200), 40) << "alpha: its own curve alone";
  only_points(ALPHA, {{0, 0}, {255, 255}});
  EXPECT_EQ(lut(4, 3, 200), 200) << "the value curve does not touch alpha";
}

TEST_F(CurvesTest, GrayWithAlphaTakesTheValueAndTheAlphaCurve) {
  only_points(VALUE, {{0, 255}, {255, 0}});
  // Red and green are decoys: a gray byte sent through red as well would give 155 for 0, and alpha
  // taken for green would give 7.
  only_points(RED, {{0, 100}, {255, 100}});
  only_points(GREEN, {{0, 7}, {255, 7}});
  only_points(ALPHA, {{0, 60}, {255, 60}});
  EXPECT_EQ(lut(2, 0, 0), 255);
  EXPECT_EQ(lut(2, 0, 255), 0);
  EXPECT_EQ(lut(2, 1, 9), 60);
}

TEST_F(CurvesTest, NearestSlotWithinEightElseTheSlotOfX) {
  only_points(VALUE, {{0, 0}, {100, 50}, {255, 255}});
  // The slot of 107 itself would be (107 + 8) / 16 = 7, but the point at 100 is 7 away and wins.
  EXPECT_EQ(curves_nearest_slot(&cd_, VALUE, 107), 6) << "the point at 100 (slot 6)";
  EXPECT_EQ(curves_nearest_slot(&cd_, VALUE, 93), 6);
  EXPECT_EQ(curves_nearest_slot(&cd_, VALUE, 109), 7) << "9 away: slot (109 + 8) / 16";
  EXPECT_EQ(curves_nearest_slot(&cd_, VALUE, 250), 16);
}

TEST_F(CurvesTest, FreeToSmoothResamplesTheEvenSlots) {
  for (int x = 0; x < 256; x++) cd_.curves[BLUE][x] = guchar(255 - x);
  cd_.points[BLUE][3][0] = 50;
  cd_.points[BLUE][3][1] = 9;
  cd_.points[BLUE][16][0] = -1;
  curves_resample_smooth(&cd_, BLUE);
  for (int k = 0; k <= 8; k++) {
    const int x = k == 8 ? 255 : 32 * k;
    EXPECT_EQ(cd_.points[BLUE][2 * k][0], x);
    EXPECT_EQ(cd_.points[BLUE][2 * k][1], 255 - x);
  }
  EXPECT_EQ(cd_.points[BLUE][3][0], 50) << "odd slots kept";
  EXPECT_EQ(cd_.points[BLUE][1][0], -1);
}

}  // namespace
