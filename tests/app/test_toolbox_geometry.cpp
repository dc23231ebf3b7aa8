// The toolbox's arithmetic without a display: the colour area's zones, what
// the indicator previews show, and where their popups go.
#include <gtest/gtest.h>

#include <vector>

#include "app/color_area.h"
#include "app/indicator_area.h"
#include "pixel/temp_buf.h"

namespace {

TEST(ColorAreaTarget, ZonesOfTheToolboxArea) {
  // 54 × 42: squares of 35 × 27, the foreground winning where they overlap.
  struct Case {
    int x, y;
    ColorAreaTarget zone;
  } cases[] = {
      {20, 10, COLOR_AREA_FOREGROUND}, {30, 20, COLOR_AREA_FOREGROUND},  // also in the background
      {45, 35, COLOR_AREA_BACKGROUND}, {53, 41, COLOR_AREA_BACKGROUND},
      {5, 40, COLOR_AREA_DEFAULT},     {50, 5, COLOR_AREA_SWAP},
      {0, 0, COLOR_AREA_NONE},         {35, 10, COLOR_AREA_NONE},        // edges belong to none
      {36, 10, COLOR_AREA_SWAP},
      {54, 41, COLOR_AREA_NONE},       {19, 42, COLOR_AREA_NONE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(color_area_target(c.x, c.y, 54, 42), c.zone) << c.x << "," << c.y;
}

std::vector<guchar> preview_of(TempBuf* buf, bool mask) {
  std::vector<guchar> out(INDICATOR_PREVIEW_SIZE * INDICATOR_PREVIEW_SIZE * (mask ? 1 : 3));
  indicator_preview_pixels(buf, mask, out.data());
  return out;
}

TEST(IndicatorPreview, SmallBrushIsCentredBlackOnWhite) {
  const guchar full = 255;
  TempBuf* brush = temp_buf_new(5, 3, 1, 0, 0, &full);
  std::vector<guchar> p = preview_of(brush, true);
  for (int y = 0; y < 23; y++)
    for (int x = 0; x < 23; x++) {
      bool inside = x >= 9 && x < 14 && y >= 10 && y < 13;
      EXPECT_EQ(p[y * 23 + x], inside ? 0 : 255) << x << "," << y;
    }
  temp_buf_free(brush);
}

TEST(IndicatorPreview, LargePatternShowsItsTopLeftCorner) {
  TempBuf* pattern = temp_buf_new(100, 100, 3, 0, 0, nullptr);
  guchar* d = temp_buf_data(pattern);
  for (int y = 0; y < 100; y++)
    for (int x = 0; x < 100; x++) {
      d[(y * 100 + x) * 3] = guchar(x);
      d[(y * 100 + x) * 3 + 1] = guchar(y);
      d[(y * 100 + x) * 3 + 2] = 7;
    }
  std::vector<guchar> p = preview_of(pattern, false);
  for (int y = 0; y < 23; y++)
    for (int x = 0; x < 23; x++) {
      ASSERT_EQ(p[(y * 23 + x) * 3], x);
      ASSERT_EQ(p[(y * 23 + x) * 3 + 1], y);
      ASSERT_EQ(p[(y * 23 + x) * 3 + 2], 7);
    }
  temp_buf_free(pattern);

  // A gray pattern goes into all three channels.
  const guchar gray = 90;
  TempBuf* g = temp_buf_new(23, 23, 1, 0, 0, &gray);
  p = preview_of(g, false);
  for (guchar v : p) ASSERT_EQ(v, 90);
  temp_buf_free(g);
}

TEST(IndicatorPopup, CentredOnThePointerAndKeptOnTheScreen) {
  struct Case {
    int origin, pointer, size, screen, expected;
  } cases[] = {
      {400, 10, 100, 1024, 360},  // centred
      {10, 5, 100, 1024, 0},      // pushed back at the left
      {1000, 20, 100, 1024, 924}, // and at the right
      {700, 10, 2000, 1024, -976},  // larger than the screen: its left edge off screen
  };
  for (const Case& c : cases)
    EXPECT_EQ(indicator_popup_position(c.origin, c.pointer, c.size, c.screen), c.expected);
}

}  // namespace
