// tintwarp's mapping: every byte against a table made here from the curves,
// the worked values, negative stretches, and the preview's size.
#include <gtest/gtest.h>

#include <cmath>

#include "plug-ins/tintwarp/tintwarp_core.h"

namespace {

// The table for one curve: trunc(S * (1 + f((c / 128 - 1) * pi))), 256 -> 255.
std::vector<int> table(int mode, int stretch) {
  std::vector<int> t(256);
  for (int c = 0; c < 256; c++) {
    const double x = (c / 128.0 - 1.0) * M_PI;
    // The int conversion drops the fraction towards zero: stretch 128 and byte 255 give a sine of
    // about 0.0245, so 131.14 becomes 131. Any mode but 0 and 1 returns the byte itself, whatever
    // the stretch.
    int v = mode == 0 ? int(stretch * (1 + std::sin(x))) : mode == 1 ? int(stretch * (1 + std::cos(x))) : c;
    // Stretch 128 at a curve's peak gives 128 * 2 = 256, as for cosine at byte 128. Cast to a byte
    // that would be 0, turning the brightest value black.
    t[size_t(c)] = v == 256 ? 255 : v;
  }
  return t;
}

TEST(TintwarpCore, EveryByteAgainstItsTable) {
  // 128 reaches the 256 case, 0 flattens both curves to 0, and -56 gives results down to -112,
  // which the casts below wrap to 144.
  for (int stretch : {128, 100, 37, 0, -56}) {
    const std::vector<int> sine = table(0, stretch), cosine = table(1, stretch), none = table(2, stretch);
    // Red cosine, green sine, blue none; alpha copied.
    MapSettings s = {double(stretch), double(stretch), double(stretch), 1, 0, 2};
    std::vector<uint8_t> src(256 * 4), dest(256 * 4);
    for (int c = 0; c < 256; c++)
      for (int k = 0; k < 4; k++) src[size_t(c * 4 + k)] = uint8_t(k == 3 ? 255 - c : c);
    map_line(src.data(), dest.data(), 256, 4, s);
    for (int c = 0; c < 256; c++) {
      SCOPED_TRACE(testing::Message() << "stretch " << stretch << " byte " << c);
      EXPECT_EQ(dest[size_t(c * 4)], uint8_t(cosine[size_t(c)]));
      EXPECT_EQ(dest[size_t(c * 4 + 1)], uint8_t(sine[size_t(c)]));
      EXPECT_EQ(dest[size_t(c * 4 + 2)], uint8_t(none[size_t(c)]));
      EXPECT_EQ(dest[size_t(c * 4 + 3)], 255 - c);
    }
  }
}

// Byte 0 with the full sine gives 127, not 128: sin(-pi) in doubles is slightly below zero, so the
// product falls just short of 128 and is truncated.
TEST(TintwarpCore, WorkedValuesAndNegativeStretch) {
  struct Case {
    int mode, stretch, in, out;
  } cases[] = {
      {0, 128, 0, 127}, {0, 128, 128, 128}, {0, 128, 255, 131},
      {1, 128, 0, 0},   {1, 128, 128, 255}, {1, 128, 255, 0},
      {0, -56, 128, -56}, {1, -56, 128, -112}, {2, -56, 77, 77},
  };
  for (const Case& c : cases) {
    // Green and blue use mode 2 with stretch 0, so they must come back as 5 and 6 even though a
    // curve would make them 0.
    MapSettings s = {double(c.stretch), 0, 0, c.mode, 2, 2};
    int16_t r = int16_t(c.in), g = 5, b = 6;
    transform(&r, &g, &b, s);
    EXPECT_EQ(r, c.out) << c.mode << " " << c.stretch << " " << c.in;
    EXPECT_EQ(g, 5);
    EXPECT_EQ(b, 6);
  }
  // The caller keeps the low byte of a negative result.
  uint8_t px[3] = {128, 0, 0}, out[3];
  map_line(px, out, 1, 3, MapSettings{-56, 0, 0, 0, 2, 2});
  EXPECT_EQ(out[0], uint8_t(-56));
}

// The longer side shrinks to 128 and the other follows, truncated: 300x100 gives 100 * 128 / 300 =
// 42. Smaller sources keep their size, but no side goes below 2, as 500x2 and 1x1 show.
TEST(TintwarpCore, PreviewSize) {
  struct Case {
    int sw, sh, pw, ph;
  } cases[] = {{300, 100, 128, 42}, {1, 1, 2, 2},   {100, 300, 42, 128},
               {50, 20, 50, 20},    {500, 2, 128, 2}, {128, 128, 128, 128}};
  for (const Case& c : cases) {
    int pw = 0, ph = 0;
    map_preview_size(c.sw, c.sh, &pw, &ph);
    EXPECT_EQ(pw, c.pw) << c.sw << "x" << c.sh;
    EXPECT_EQ(ph, c.ph) << c.sw << "x" << c.sh;
  }
}

// A stretch that is finite but huge fails just as NaN does, and a mode outside 0 to 2 fails in
// either direction; -128 and 128 are accepted.
TEST(TintwarpCore, StoredSettingsValidated) {
  EXPECT_TRUE(map_settings_valid(MAP_DEFAULTS));
  EXPECT_TRUE(map_settings_valid({-128, 0, 128, 0, 1, 2}));
  EXPECT_FALSE(map_settings_valid({NAN, 1, 1, 0, 0, 0}));
  EXPECT_FALSE(map_settings_valid({1e300, 1, 1, 0, 0, 0}));
  EXPECT_FALSE(map_settings_valid({1, 1, 1, 3, 0, 0}));
  EXPECT_FALSE(map_settings_valid({1, 1, 1, 0, -1, 0}));
}

}  // namespace
