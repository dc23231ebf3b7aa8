// The resize dialog's arithmetic, headless: coupling, offset ranges, the
// canvas preview's geometry, the print-size rule and the old-size labels.
#include <gtest/gtest.h>

#include <string>

#include "base/kespunit.h"
#include "dialogs/resize.h"

namespace {

// Every row starts from 640 x 480. In the linked rows one of the two typed values is still the
// unchanged one (640, 480 or ratio 1), so the other must drive the result. In the last row ratio
// 1/640 gives a height of 480 / 640 = 0.75, which is held at 1 while both ratios stay 1/640.
TEST(ResizeRules, CouplingFollowsTheSideThatChanged) {
  struct Case {
    const char* what;
    gboolean linked;
    bool by_ratio;
    double a, b;  // typed width and height, or typed ratios
    ResizeSize want;
  } cases[] = {
      {"width typed, linked", TRUE, false, 320, 480, {320, 240, 0.5, 0.5}},
      {"height typed, linked", TRUE, false, 640, 960, {1280, 960, 2, 2}},
      {"unlinked width", FALSE, false, 320, 480, {320, 480, 0.5, 1}},
      {"unlinked both", FALSE, false, 100, 960, {100, 960, 100.0 / 640, 2}},
      {"ratio y typed, linked", TRUE, true, 1.0, 2.0, {1280, 960, 2, 2}},
      {"ratio x typed, linked", TRUE, true, 0.25, 1.0, {160, 120, 0.25, 0.25}},
      {"unlinked ratios", FALSE, true, 0.5, 2.0, {320, 960, 0.5, 2}},
      {"recomputed side clamped", TRUE, true, 1.0 / 640, 1.0, {1, 1, 1.0 / 640, 1.0 / 640}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResizeSize s = c.by_ratio ? resize_couple_ratio(c.linked, 640, 480, 1.0, c.a, c.b)
                              : resize_couple_size(c.linked, 640, 480, 1.0, c.a, c.b);
    EXPECT_DOUBLE_EQ(s.width, c.want.width);
    EXPECT_DOUBLE_EQ(s.height, c.want.height);
    EXPECT_DOUBLE_EQ(s.ratio_x, c.want.ratio_x);
    EXPECT_DOUBLE_EQ(s.ratio_y, c.want.ratio_y);
  }
}

// A growing side allows 0 up to new - old, a shrinking side new - old up to 0, and an unchanged
// side only 0. From 100 to 80 the range is -20 to 0, so -21 becomes -20 and 5 becomes 0.
TEST(ResizeRules, OffsetsStayInTheirRange) {
  struct Case {
    int old_size, new_size, offset, want;
  } cases[] = {
      {100, 150, -5, 0}, {100, 150, 30, 30}, {100, 150, 51, 50},
      {100, 80, 5, 0},   {100, 80, -10, -10}, {100, 80, -21, -20},
      {100, 100, 3, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(resize_bound_offset(c.old_size, c.new_size, c.offset), c.want)
        << c.old_size << " -> " << c.new_size << " at " << c.offset;
}

TEST(ResizeRules, PreviewGeometry) {
  // 100 x 100 -> 150 x 80: the canvas is lower than the content.
  ResizePreview g = resize_preview_geometry(100, 100, 150, 80, 0, 0);
  EXPECT_DOUBLE_EQ(g.ratio, 4.0 / 3.0);
  EXPECT_EQ(g.area_width, 200);
  EXPECT_EQ(g.area_height, 160);
  EXPECT_EQ(g.box_x, 0);
  EXPECT_EQ(g.box_y, 26);
  EXPECT_EQ(g.box_width, 133);
  EXPECT_EQ(g.box_height, 133);
  ASSERT_TRUE(g.outline);
  EXPECT_EQ(g.outline_y, 26);
  EXPECT_EQ(g.outline_height, 106);
  EXPECT_EQ(g.outline_x, -1) << "the sides fall outside the area";
  EXPECT_EQ(g.outline_width, 202);

  // 640 x 480 -> 800 x 600 with the content at (80, 60).
  g = resize_preview_geometry(640, 480, 800, 600, 80, 60);
  EXPECT_EQ(g.area_width, 200);
  EXPECT_EQ(g.area_height, 150);
  EXPECT_EQ(g.box_x, 20);
  EXPECT_EQ(g.box_y, 15);
  EXPECT_EQ(g.box_width, 160);
  EXPECT_EQ(g.box_height, 120);
  EXPECT_FALSE(g.outline);

  // An extreme strip still has an area of at least one pixel.
  g = resize_preview_geometry(100000, 1, 100000, 1, 0, 0);
  EXPECT_EQ(g.area_width, 200);
  EXPECT_GE(g.area_height, 1);
}

TEST(ResizeRules, PrintSizeSetsTheResolution) {
  double rx = 0, ry = 0;
  // 100 pixels printed 2 inches wide at 72 ppi: 144 pixels at the old resolution.
  resize_printsize_resolution(TRUE, 72, 72, 100, 100, 144, 100.0 * 72 / 72, &rx, &ry);
  EXPECT_DOUBLE_EQ(rx, 50);
  EXPECT_DOUBLE_EQ(ry, 50) << "linked: y follows x";
  resize_printsize_resolution(FALSE, 72, 72, 100, 100, 144, 100, &rx, &ry);
  EXPECT_DOUBLE_EQ(rx, 50);
  EXPECT_DOUBLE_EQ(ry, 72);
  // The plain results, 72 / 1e12 and 72 / 1e-12, lie far outside the limits, so each is held at
  // its nearest one.
  resize_printsize_resolution(FALSE, 72, 72, 1, 1, 1e12, 1e-12, &rx, &ry);
  EXPECT_DOUBLE_EQ(rx, 1.0 / 65536);
  EXPECT_DOUBLE_EQ(ry, 65536);
}

TEST(ResizeRules, OldSizeLabels) {
  // The label text is allocated for the caller, so it is copied before g_free.
  auto text = [](int px, double res, int unit) {
    char* t = resize_orig_label_text(px, res, unit);
    std::string s = t;
    g_free(t);
    return s;
  };
  EXPECT_EQ(text(256, 72, UNIT_PIXEL), "256");
  EXPECT_EQ(text(256, 72, UNIT_INCH), std::string("3.556 ") + kesp_unit_get_symbol(UNIT_INCH));
  // A user unit's symbol is shown as it stands, whatever it holds.
  const std::string symbol = "%s%n%d-long-symbol-of-forty-characters-";
  int u = kesp_unit_new("odd", 72, 40, symbol.c_str(), "o", "odd", "odds");
  std::string t = text(72, 72, u);
  // Comparing the tail catches a symbol that was cut short or whose percent signs were taken as a
  // format.
  EXPECT_EQ(t.substr(t.size() - symbol.size()), symbol);
  EXPECT_EQ(t.substr(0, 5), "72.00") << "one inch is 72 of it";
  kesp_units_reset();
}

}  // namespace
