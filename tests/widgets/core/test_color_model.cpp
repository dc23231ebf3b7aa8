// The colour selector's model and the histogram view's arithmetic, headless:
// conversions, positions, the twelve painters and the entry parsers against
// tables.
#include <gtest/gtest.h>
#include <limits.h>
#include <math.h>
#include <string.h>

#include <array>
#include <vector>

#include "widgets/core/color_select_areas.h"
#include "widgets/core/histogram_bars.h"

namespace {

using Values = std::array<int, 6>;
using Rgb = std::array<int, 3>;

Values hsv_of(int r, int g, int b) {
  Values v = {0, 0, 0, r, g, b};
  color_select_rgb_to_hsv(v.data());
  return v;
}

TEST(ColorModel, RgbToHsv) {
  struct Case {
    Rgb rgb;
    Rgb hsv;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0}},
      {{128, 128, 128}, {0, 0, 50}},
      {{255, 255, 255}, {0, 0, 100}},
      {{255, 0, 0}, {0, 100, 100}},
      {{0, 255, 0}, {120, 100, 100}},
      {{0, 0, 255}, {240, 100, 100}},
      {{255, 255, 0}, {60, 100, 100}},
      {{255, 0, 128}, {329, 100, 100}},  // a negative hue turned by 360
      {{10, 20, 30}, {210, 66, 11}},
      // Single precision: 2.1f * 60 lands below 126 (double gives 126).
      {{0, 10, 1}, {125, 100, 3}},
  };
  for (const Case& c : cases) {
    Values v = hsv_of(c.rgb[0], c.rgb[1], c.rgb[2]);
    EXPECT_EQ((Rgb{v[0], v[1], v[2]}), c.hsv) << c.rgb[0] << "," << c.rgb[1] << "," << c.rgb[2];
    EXPECT_EQ((Rgb{v[3], v[4], v[5]}), c.rgb) << "red, green and blue stay";
  }
}

TEST(ColorModel, HsvToRgb) {
  struct Case {
    Rgb hsv;
    Rgb rgb;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0}},
      {{200, 0, 50}, {127, 127, 127}},  // a grey whatever the hue
      {{0, 100, 100}, {255, 0, 0}},
      {{360, 100, 100}, {255, 0, 0}},  // like hue 0
      {{120, 100, 100}, {0, 255, 0}},
      {{240, 100, 100}, {0, 0, 255}},
      {{60, 100, 100}, {255, 255, 0}},
      {{300, 100, 100}, {255, 0, 255}},
      {{30, 50, 100}, {255, 191, 127}},
  };
  for (const Case& c : cases) {
    Values v = {c.hsv[0], c.hsv[1], c.hsv[2], -1, -1, -1};
    color_select_hsv_to_rgb(v.data());
    EXPECT_EQ((Rgb{v[3], v[4], v[5]}), c.rgb) << c.hsv[0] << "," << c.hsv[1] << "," << c.hsv[2];
  }
  // A hue beyond 360 falls in no sextant: red, green and blue stay.
  Values v = {420, 100, 100, 1, 2, 3};
  color_select_hsv_to_rgb(v.data());
  EXPECT_EQ((Rgb{v[3], v[4], v[5]}), (Rgb{1, 2, 3}));
}

TEST(ColorModel, PositionsOfTheSixZChannels) {
  struct Case {
    int z;
    Rgb rgb;
    Rgb pos;
    int xy_kind;
  } cases[] = {
      {COLOR_SELECT_HUE, {255, 0, 0}, {255, 255, 0}, SATURATION_VALUE_PLANE},
      {COLOR_SELECT_SATURATION, {255, 0, 0}, {255, 0, 255}, HUE_VALUE_PLANE},
      {COLOR_SELECT_VALUE, {255, 0, 0}, {255, 0, 255}, HUE_SATURATION_PLANE},
      {COLOR_SELECT_RED, {255, 0, 0}, {0, 0, 255}, GREEN_BLUE_PLANE},
      {COLOR_SELECT_GREEN, {255, 0, 0}, {0, 255, 0}, RED_BLUE_PLANE},
      {COLOR_SELECT_BLUE, {255, 0, 0}, {0, 255, 0}, RED_GREEN_PLANE},
      {COLOR_SELECT_HUE, {10, 20, 30}, {28, 168, 148}, SATURATION_VALUE_PLANE},
      {COLOR_SELECT_SATURATION, {10, 20, 30}, {28, 148, 168}, HUE_VALUE_PLANE},
      {COLOR_SELECT_VALUE, {10, 20, 30}, {168, 148, 28}, HUE_SATURATION_PLANE},
      {COLOR_SELECT_RED, {10, 20, 30}, {30, 20, 10}, GREEN_BLUE_PLANE},
      {COLOR_SELECT_GREEN, {10, 20, 30}, {30, 10, 20}, RED_BLUE_PLANE},
      {COLOR_SELECT_BLUE, {10, 20, 30}, {20, 10, 30}, RED_GREEN_PLANE},
  };
  for (const Case& c : cases) {
    Values v = hsv_of(c.rgb[0], c.rgb[1], c.rgb[2]);
    Rgb pos;
    color_select_position_from_values(c.z, v.data(), pos.data());
    EXPECT_EQ(pos, c.pos) << "Z channel " << c.z << " colour " << c.rgb[0];
    EXPECT_EQ(color_select_xy_kind(c.z), c.xy_kind) << c.z;
  }

  // Red with Z hue: the cross-hair at the top right, the marker at the bottom;
  // with Z red: the cross-hair at the bottom left, the marker at the top.
  int x, y;
  Rgb hue_pos = {255, 255, 0}, red_pos = {0, 0, 255};
  color_select_xy_marker_point(hue_pos.data(), &x, &y);
  EXPECT_EQ(x, 239);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(color_select_z_marker_row(hue_pos.data()), 239);
  color_select_xy_marker_point(red_pos.data(), &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 239);
  EXPECT_EQ(color_select_z_marker_row(red_pos.data()), 0);
}

TEST(ColorModel, ValuesFromPositionConvertTheOtherModel) {
  Values v = {};
  Rgb pos = {30, 20, 10};
  color_select_values_from_position(COLOR_SELECT_RED, pos.data(), v.data());
  EXPECT_EQ(v, (Values{210, 66, 11, 10, 20, 30}));

  pos = {255, 255, 0};
  color_select_values_from_position(COLOR_SELECT_HUE, pos.data(), v.data());
  EXPECT_EQ(v, (Values{0, 100, 100, 255, 0, 0}));

  pos = {127, 255, 51};  // value 49, hue 360, saturation 20
  color_select_values_from_position(COLOR_SELECT_SATURATION, pos.data(), v.data());
  EXPECT_EQ(v, (Values{360, 20, 49, 124, 99, 99}));
}

TEST(ColorModel, PointerToPosition) {
  struct Case {
    double pointer;
    int x, y;
  } cases[] = {{0, 0, 255}, {239, 255, 0}, {120, 128, 126}, {-5, 0, 255}, {400, 255, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(color_select_xy_pos_from_pointer_x(c.pointer), c.x) << c.pointer;
    EXPECT_EQ(color_select_pos_from_pointer_y(c.pointer), c.y) << c.pointer;
  }
}

// Renders a whole area and reads pixels of it.
struct Area {
  int w, h;
  std::vector<guchar> px;
  Area(int kind, int w_, int h_, const Values& values) : w(w_), h(h_), px(size_t(w_) * h_ * 3) {
    color_select_render_buffer(kind, w, h, values.data(), px.data());
  }
  Rgb at(int x, int y) const {
    const guchar* p = &px[(size_t(y) * w + x) * 3];
    return {p[0], p[1], p[2]};
  }
};

TEST(ColorModel, PaintersAgainstTheirTables) {
  const Values red = {0, 100, 100, 255, 0, 0};
  struct Probe {
    int kind;
    Values values;
    int x, y;
    Rgb rgb;
  } probes[] = {
      // Strips, 15 wide: their ends.
      {RED_STRIP, red, 0, 0, {255, 0, 0}},
      {RED_STRIP, red, 14, 239, {2, 0, 0}},
      {GREEN_STRIP, red, 7, 0, {0, 255, 0}},
      {GREEN_STRIP, red, 7, 239, {0, 2, 0}},
      {BLUE_STRIP, red, 7, 239, {0, 0, 2}},
      {SATURATION_STRIP, red, 0, 0, {255, 255, 255}},
      {SATURATION_STRIP, red, 14, 239, {2, 2, 2}},
      {VALUE_STRIP, red, 3, 239, {2, 2, 2}},
      {HUE_STRIP, red, 0, 0, {255, 0, 0}},     // hue 360 is red
      {HUE_STRIP, red, 0, 40, {255, 0, 255}},  // 300
      {HUE_STRIP, red, 0, 120, {0, 255, 255}},  // 180
      {HUE_STRIP, red, 0, 100, {0, 127, 255}},  // 210: 255 - 127.5
      {HUE_STRIP, red, 0, 239, {255, 8, 0}},   // 2
      // RGB planes: the row component, the column running to 253, Z fixed.
      {RED_GREEN_PLANE, {0, 0, 0, 0, 0, 77}, 0, 0, {255, 0, 77}},
      {RED_GREEN_PLANE, {0, 0, 0, 0, 0, 77}, 239, 0, {255, 253, 77}},
      {RED_GREEN_PLANE, {0, 0, 0, 0, 0, 77}, 16, 239, {2, 17, 77}},
      {RED_BLUE_PLANE, {0, 0, 0, 0, 33, 0}, 239, 239, {2, 33, 253}},
      {GREEN_BLUE_PLANE, {0, 0, 0, 99, 0, 0}, 120, 0, {99, 255, 127}},
      // Saturation–value plane: s falls down the rows, v runs across.
      {SATURATION_VALUE_PLANE, red, 0, 0, {0, 0, 0}},
      {SATURATION_VALUE_PLANE, red, 120, 0, {127, 0, 0}},
      {SATURATION_VALUE_PLANE, red, 239, 0, {253, 0, 0}},
      {SATURATION_VALUE_PLANE, red, 239, 120, {253, 126, 126}},
      {SATURATION_VALUE_PLANE, {120, 0, 0, 0, 0, 0}, 120, 0, {0, 127, 0}},
      {SATURATION_VALUE_PLANE, {360, 0, 0, 0, 0, 0}, 239, 0, {253, 0, 0}},
      // Hue–saturation plane (value fixed) and hue–value plane (saturation
      // fixed): the top row is hue 359.
      {HUE_SATURATION_PLANE, red, 0, 0, {255, 255, 255}},
      {HUE_SATURATION_PLANE, red, 239, 0, {255, 1, 6}},
      {HUE_SATURATION_PLANE, {0, 0, 50, 0, 0, 0}, 0, 120, {127, 127, 127}},
      {HUE_VALUE_PLANE, red, 0, 0, {0, 0, 0}},
      {HUE_VALUE_PLANE, red, 120, 160, {0, 127, 0}},
      {HUE_VALUE_PLANE, {0, 0, 0, 0, 0, 0}, 239, 160, {253, 253, 253}},
  };
  for (const Probe& p : probes) {
    const bool strip = p.kind <= BLUE_STRIP;
    Area area(p.kind, strip ? 15 : 240, 240, p.values);
    EXPECT_EQ(area.at(p.x, p.y), p.rgb) << "kind " << p.kind << " at " << p.x << "," << p.y;
  }
}

TEST(ColorModel, StripsAreUniformAcrossAndPlanesFollowTheirAxes) {
  const Values any = {210, 66, 11, 10, 20, 30};
  for (int kind = HUE_STRIP; kind <= BLUE_STRIP; kind++) {
    Area strip(kind, 15, 240, any);
    for (int y = 0; y < 240; y++)
      for (int x = 1; x < 15; x++) ASSERT_EQ(strip.at(x, y), strip.at(0, y)) << kind;
  }
  // Every RGB plane: rows change only the row channel, columns only the
  // column channel, and the Z channel is the colour's everywhere.
  struct Axes {
    int kind, row, column, fixed;
  } planes[] = {{RED_GREEN_PLANE, 0, 1, 2}, {RED_BLUE_PLANE, 0, 2, 1}, {GREEN_BLUE_PLANE, 1, 2, 0}};
  for (const Axes& a : planes) {
    Area plane(a.kind, 240, 240, any);
    for (int y = 0; y < 240; y += 7)
      for (int x = 0; x < 240; x += 5) {
        const Rgb px = plane.at(x, y);
        ASSERT_EQ(px[a.fixed], any[3 + a.fixed]) << a.kind;
        ASSERT_EQ(px[a.row], plane.at(0, y)[a.row]) << a.kind;
        ASSERT_EQ(px[a.column], plane.at(x, 0)[a.column]) << a.kind;
      }
  }
}

TEST(ColorModel, RenderingGoesRowByRowThroughTheRowPainter) {
  // The buffer renderer and a hand-driven row painter agree, rows in order.
  const Values v = {100, 40, 70, 0, 0, 0};
  for (int kind = 0; kind < COLOR_SELECT_N_KINDS; kind++) {
    Area whole(kind, 240, 240, v);
    std::vector<guchar> row(240 * 3);
    ColorSelectFill fill = {row.data(), -1, 240, 240, v.data()};
    for (int y = 0; y < 240; y++) {
      color_select_fill_row(kind, &fill);
      ASSERT_EQ(fill.y, y);
      ASSERT_EQ(0, memcmp(row.data(), &whole.px[size_t(y) * 240 * 3], row.size()))
          << "kind " << kind << " row " << y;
    }
  }
}

TEST(ColorModel, HexText) {
  struct Case {
    const char* text;
    bool ok;
    guint32 rgb;
  } cases[] = {
      {"#FF0000", true, 0xFF0000},
      {"#ff0000", true, 0xFF0000},
      {"#12345g", true, 0x012345},  // scans short: red 1, green 35, blue 69
      {"#000000", true, 0},
      {"#-00001", false, 0},  // a sign would wrap into white
      {"#+00001", false, 0},
      {"# -0001", false, 0},
      {"#12345", false, 0},
      {"#1234567", false, 0},
      {"1234567", false, 0},
      {"#zzzzzz", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    guint32 rgb = 0xDEAD;
    EXPECT_EQ(color_select_parse_hex(c.text, &rgb), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(rgb, c.rgb) << c.text;
    }
  }
}

TEST(ColorModel, NumberEntriesAreParsedAndClampedToTheirChannel) {
  struct Parse {
    const char* text;
    long long value;
  } parses[] = {{"42", 42}, {"  -7", -7}, {"+12x", 12}, {"abc", 0}, {"", 0}, {"3.9", 3}};
  for (const Parse& p : parses) EXPECT_EQ(color_select_parse_number(p.text), p.value) << p.text;
  // Ten digits and more saturate instead of overflowing.
  EXPECT_GT(color_select_parse_number("99999999999999999999"), (long long)INT_MAX);
  EXPECT_LT(color_select_parse_number("-99999999999999999999"), (long long)INT_MIN + 1);

  struct Clamp {
    int channel;
    long long typed;
    int value;
  } clamps[] = {
      {COLOR_SELECT_HUE, 400, 360},       {COLOR_SELECT_HUE, -1, 0},
      {COLOR_SELECT_SATURATION, 101, 100}, {COLOR_SELECT_VALUE, 50, 50},
      {COLOR_SELECT_RED, 9999999999LL, 255}, {COLOR_SELECT_BLUE, -9999999999LL, 0},
  };
  for (const Clamp& c : clamps)
    EXPECT_EQ(color_select_channel_clamp(c.channel, c.typed), c.value) << c.typed;
}

TEST(HistogramBars, HeightsStayFiniteAndInRange) {
  struct Case {
    double count, maximum;
    int h, height;
  } cases[] = {
      {0, 0, 100, 0},           // an empty channel: the base line only
      {1, 1, 100, 0},           // ln(1) / ln(1) would be 0 / 0
      {0.5, 0.5, 100, 0},       // masked fractions: no negative scale
      {0.2, 1000, 100, 0},      // below 1: no bar under the base line
      {1, 1000, 100, 0},
      {1000, 1000, 100, 100},   // the largest count reaches the top
      {1e300, 1e300, 128, 128},
      {1e-300, 1.0000001, 50, 0},  // a huge negative ratio is not cast
  };
  for (const Case& c : cases)
    EXPECT_EQ(histogram_bar_height(c.count, c.maximum, c.h), c.height)
        << c.count << " of " << c.maximum;
  // In between, the logarithm: 10 of 1000 is a third of the height.
  EXPECT_EQ(histogram_bar_height(10, 1000, 100), 33);
}

TEST(HistogramBars, BinsAndColumns) {
  struct Case {
    double x;
    int w, bin;
  } cases[] = {{0, 256, 0}, {-10, 256, 0}, {1, 256, 0}, {129, 256, 128}, {256, 256, 255},
               {300, 256, 255}, {51, 100, 128}, {10, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(histogram_bin_at(c.x, c.w), c.bin) << c.x << "/" << c.w;
  EXPECT_EQ(histogram_bar_column(0, 256), 1);
  EXPECT_EQ(histogram_bar_column(255, 256), 256);
  EXPECT_EQ(histogram_bar_column(255, 100), 100);
  EXPECT_EQ(histogram_bar_column(128, 100), 51);
}

}  // namespace
