// Generated brushes: the mask generator against values worked out by hand
// from the algorithm, the setters' ranges, freeze and thaw, and ".vbr" files.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>

#include "base/settings.h"
#include "resources/brush_generated.h"
#include "tests/support/kesp_test.h"

namespace {

// Owns the brushes its tests make: make() records them and TearDown releases them, so a test that
// ends early at an ASSERT leaks none.
class GeneratedBrushTest : public KespTest {
 protected:
  // The brushes go before the base fixture is taken down.
  void TearDown() override {
    for (KespBrush* b : made_) kesp_object_release(GTK_OBJECT(b));
    KespTest::TearDown();
  }
  // The pointer returned is borrowed. A test must not release it, or TearDown would release it a
  // second time.
  KespBrushGenerated* make(float radius, float hardness, float angle, float aspect) {
    KespBrush* b = kesp_brush_generated_new(radius, hardness, angle, aspect);
    made_.push_back(b);
    return KESP_BRUSH_GENERATED(b);
  }
  std::vector<KespBrush*> made_;
};

// 64-bit FNV-1a over the pixels: xor the byte in, then multiply, with unsigned wrap-around. It
// assumes one byte per pixel and does not hash the size, so callers compare width and height
// separately.
uint64_t fnv1a(const TempBuf* mask) {
  const guchar* data = mask->data;
  uint64_t h = 0xcbf29ce484222325ull;
  for (int i = 0; i < mask->width * mask->height; i++) {
    h ^= data[i];
    h *= 0x100000001b3ull;
  }
  return h;
}

TEST_F(GeneratedBrushTest, DefaultMaskByteForByte) {
  // Radius 5 gives a side of 2 × 5 + 1 = 11 with the full value 255 at [5][5]. With aspect 1 the
  // shape is a circle, so the rows and columns mirror each other; a lopsided result points to an
  // error in the generator's offsets.
  static const guchar expected[11][11] = {
      {0, 0, 0, 0, 3, 3, 3, 0, 0, 0, 0},
      {0, 0, 3, 30, 48, 69, 48, 30, 3, 0, 0},
      {0, 3, 48, 118, 165, 185, 165, 118, 48, 3, 0},
      {0, 30, 118, 202, 234, 240, 234, 202, 118, 30, 0},
      {3, 48, 165, 234, 251, 254, 251, 234, 165, 48, 3},
      {3, 69, 185, 240, 254, 255, 254, 240, 185, 69, 3},
      {3, 48, 165, 234, 251, 254, 251, 234, 165, 48, 3},
      {0, 30, 118, 202, 234, 240, 234, 202, 118, 30, 0},
      {0, 3, 48, 118, 165, 185, 165, 118, 48, 3, 0},
      {0, 0, 3, 30, 48, 69, 48, 30, 3, 0, 0},
      {0, 0, 0, 0, 3, 3, 3, 0, 0, 0, 0}};
  KespBrush* brush = KESP_BRUSH(make(5, 0.5, 0, 1));
  EXPECT_STREQ(brush->name, "AAAGenerated");
  EXPECT_EQ(brush->spacing, 20);
  ASSERT_EQ(brush->mask->width, 11);
  ASSERT_EQ(brush->mask->height, 11);
  const guchar* data = temp_buf_data(brush->mask);
  for (int y = 0; y < 11; y++)
    for (int x = 0; x < 11; x++) EXPECT_EQ(data[y * 11 + x], expected[y][x]) << x << "," << y;
  // The axes have the length of the radius, 5.0, and not half the mask's side, which would be 5.5.
  EXPECT_DOUBLE_EQ(brush->x_axis[0], 5.0);
  EXPECT_DOUBLE_EQ(brush->y_axis[1], 5.0);
}

TEST_F(GeneratedBrushTest, ParameterGrid) {
  // Sizes and FNV-1a hashes of the masks from an independent implementation
  // of the generator.
  const struct {
    float radius, hardness, angle, aspect;
    int width, height;
    uint64_t hash;
  } cases[] = {
      {10, 0.75f, 45, 3, 21, 21, 0xea98e05ec62985eeull},
      {7.5f, 1, 0, 1, 17, 17, 0x8fca8988814fcb5eull},
      {30, 0.25f, 120, 2.5f, 53, 61, 0xc8f66a939d7e8a3aull},
  };
  // The sizes show the rounding: 7.5 gives 17, which is 2 × 8 + 1, so the radius is rounded up.
  // The turned ellipse has unequal sides, 53 and 61, which would expose swapped dimensions.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radius);
    KespBrush* brush = KESP_BRUSH(make(c.radius, c.hardness, c.angle, c.aspect));
    EXPECT_EQ(brush->mask->width, c.width);
    EXPECT_EQ(brush->mask->height, c.height);
    EXPECT_EQ(fnv1a(brush->mask), c.hash);
  }
  // Radius 0: one pixel of 0. Hardness 1: a full disc with a soft rim.
  KespBrush* dot = KESP_BRUSH(make(0, 0.5f, 0, 1));
  ASSERT_EQ(dot->mask->width, 1);
  EXPECT_EQ(temp_buf_data(dot->mask)[0], 0);
  KespBrush* disc = KESP_BRUSH(make(7.5f, 1, 0, 1));
  const guchar* d = temp_buf_data(disc->mask);
  // Row 8, column 8 is the centre of the 17 × 17 mask. Column 3 on the next line is five pixels to
  // the left, well inside the radius of 7.5, and must be just as opaque.
  EXPECT_EQ(d[8 * 17 + 8], 255);
  EXPECT_EQ(d[8 * 17 + 3], 255);
}

// Two limits apply. The stored radius stops at 32767, which the setter returns, while the mask is
// built with at most kBrushGeneratedMaxRadius, so its memory does not grow with the stored value.
TEST_F(GeneratedBrushTest, HugeRadiusIsCappedInTheMask) {
  KespBrushGenerated* brush = make(5, 0.5f, 0, 1);
  EXPECT_EQ(kesp_brush_generated_set_radius(brush, 40000), 32767.0f);
  const int side = 2 * int(kBrushGeneratedMaxRadius) + 1;
  EXPECT_EQ(KESP_BRUSH(brush)->mask->width, side);
  EXPECT_EQ(KESP_BRUSH(brush)->mask->height, side);
}

void count_signal(GtkObject*, gpointer data) { ++*static_cast<int*>(data); }

// The setters return the value they stored, which lets one table cover clamping for four
// properties.
TEST_F(GeneratedBrushTest, SettersClampAndSkipEqualValues) {
  KespBrushGenerated* brush = make(5, 0.5f, 0, 1);
  int dirty = 0;
  gtk_signal_connect(GTK_OBJECT(brush), "dirty", GTK_SIGNAL_FUNC(count_signal), &dirty);
  const struct {
    float (*set)(KespBrushGenerated*, float);
    float given, stored;
  } cases[] = {
      {kesp_brush_generated_set_angle, -30, 30},     {kesp_brush_generated_set_angle, 200, 20},
      {kesp_brush_generated_set_angle, 360, 0},      {kesp_brush_generated_set_angle, 180, 180},
      {kesp_brush_generated_set_angle, -200, 20},    {kesp_brush_generated_set_aspect_ratio, 0.5f, 1},
      {kesp_brush_generated_set_aspect_ratio, 5000, 1000},
      {kesp_brush_generated_set_hardness, 2, 1},     {kesp_brush_generated_set_hardness, -1, 0},
      {kesp_brush_generated_set_radius, -3, 0},      {kesp_brush_generated_set_radius, 12, 12},
  };
  // The rows run in order on one brush, and the checks below rely on the last value of each
  // property. Angles lose their sign and are then reduced by 180: -200 becomes 200, then 20, and
  // 360 becomes 0, but 180 itself stays.
  for (const auto& c : cases) EXPECT_EQ(c.set(brush, c.given), c.stored) << c.given;
  EXPECT_FLOAT_EQ(kesp_brush_generated_get_angle(brush), 20);
  EXPECT_FLOAT_EQ(kesp_brush_generated_get_aspect_ratio(brush), 1000);

  // An equal value neither regenerates nor emits "dirty".
  dirty = 0;
  // The same buffer address afterwards shows that the mask was not rebuilt. The last radius row
  // left 12, so setting 12 is no change.
  TempBuf* before = KESP_BRUSH(brush)->mask;
  EXPECT_EQ(kesp_brush_generated_set_radius(brush, 12), 12);
  EXPECT_EQ(dirty, 0);
  EXPECT_EQ(KESP_BRUSH(brush)->mask, before);
  EXPECT_EQ(kesp_brush_generated_set_radius(brush, 13), 13);
  EXPECT_EQ(dirty, 1);

  // Not a generated brush: -1 and the check's message.
  EXPECT_EQ(kesp_brush_generated_set_radius(nullptr, 3), -1.0f);
  EXPECT_EQ(kesp_brush_generated_get_hardness(nullptr), -1.0f);
  // One message for the setter and one for the getter.
  EXPECT_EQ(log_.count(G_LOG_LEVEL_CRITICAL), 2);
}

TEST_F(GeneratedBrushTest, FreezeAndThawEmitDirtyOnce) {
  KespBrushGenerated* brush = make(5, 0.5f, 0, 1);
  int dirty = 0;
  gtk_signal_connect(GTK_OBJECT(brush), "dirty", GTK_SIGNAL_FUNC(count_signal), &dirty);
  // Freezes nest: two calls need two thaws before the mask is rebuilt.
  kesp_brush_generated_freeze(brush);
  kesp_brush_generated_freeze(brush);
  kesp_brush_generated_set_radius(brush, 20);
  kesp_brush_generated_set_hardness(brush, 0.9f);
  kesp_brush_generated_set_angle(brush, 30);
  kesp_brush_generated_thaw(brush);
  // One freeze is still open, so the three changes above have neither announced anything nor
  // touched the mask.
  EXPECT_EQ(dirty, 0);
  EXPECT_EQ(KESP_BRUSH(brush)->mask->width, 11);  // still the old mask
  kesp_brush_generated_thaw(brush);
  // Three changed properties give a single signal and a single rebuild, which is the point of
  // freezing.
  EXPECT_EQ(dirty, 1);
  EXPECT_GT(KESP_BRUSH(brush)->mask->width, 30);
  // Thawing an unfrozen brush regenerates once more.
  kesp_brush_generated_thaw(brush);
  EXPECT_EQ(dirty, 2);
  // The extra thaw must not take the count below 0, or a later freeze would not hold back the
  // rebuild.
  EXPECT_EQ(brush->freeze_count, 0);
}

// Writes ".vbr" text to a numbered file and loads it. Unlike the brushes of GeneratedBrushTest,
// these are released by the test itself.
class VbrTest : public KespTest {
 protected:
  // Keeps the path in path_, so that a test can compare it with the brush's filename. Gives null
  // when the text is refused.
  KespBrush* load_text(const std::string& text) {
    path_ = dir_.file("g" + std::to_string(counter_++) + ".vbr");
    EXPECT_TRUE(write_file(path_, text));
    return kesp_brush_generated_load(path_.c_str());
  }
  std::string path_;
  int counter_ = 0;
};

TEST_F(VbrTest, ReadsTheTokensInFileOrder) {
  // Aspect ratio before angle in the file.
  KespBrush* brush = load_text("KESP-VBR\n1.0\nOval\n35.9\n10\n0.25\n3\n-30\n");
  ASSERT_TRUE(brush);
  KespBrushGenerated* g = KESP_BRUSH_GENERATED(brush);
  EXPECT_STREQ(brush->name, "Oval");
  EXPECT_EQ(brush->filename, path_);
  EXPECT_EQ(brush->spacing, 35);
  EXPECT_FLOAT_EQ(g->radius, 10);
  EXPECT_FLOAT_EQ(g->hardness, 0.25f);
  EXPECT_FLOAT_EQ(g->aspect_ratio, 3);
  EXPECT_FLOAT_EQ(g->angle, 30);
  // The loader must leave the brush unfrozen, or later setters would no longer rebuild the mask.
  EXPECT_EQ(g->freeze_count, 0);
  ASSERT_TRUE(brush->mask);
  kesp_object_release(GTK_OBJECT(brush));
}

TEST_F(VbrTest, FixtureTable) {
  // A null text stands for the long name built in the loop. A null message means that nothing is
  // checked in the log, so the level in that row has no effect.
  const struct {
    const char* what;
    const char* text;
    bool loads;
    GLogLevelFlags level;
    const char* message;
  } cases[] = {
      {"wrong tag", "KESP-VBX 1.0 A 20 5 0.5 1 0", false, G_LOG_LEVEL_CRITICAL,
       "assertion `strcmp(string, \"KESP-VBR\") == 0' failed."},
      {"version 2.0", "KESP-VBR 2.0 A 20 5 0.5 1 0", false, G_LOG_LEVEL_CRITICAL,
       "assertion `version < 2.0' failed."},
      {"unreadable number", "KESP-VBR 1.0 A 20 five 0.5 1 0", false, G_LOG_LEVEL_MESSAGE,
       "a value cannot be read"},
      {"nan", "KESP-VBR 1.0 A 20 nan 0.5 1 0", false, G_LOG_LEVEL_MESSAGE,
       "a value cannot be read"},
      {"inf", "KESP-VBR 1.0 A 20 5 0.5 inf 0", false, G_LOG_LEVEL_MESSAGE,
       "a value cannot be read"},
      {"truncated", "KESP-VBR 1.0 A 20 5 0.5", false, G_LOG_LEVEL_MESSAGE,
       "a value cannot be read"},
      {"name of 256 characters", nullptr, false, G_LOG_LEVEL_MESSAGE, "a value cannot be read"},
      {"blanks and line breaks alike", "KESP-VBR 1.0\tA\n\n20 5 0.5 1 0", true,
       G_LOG_LEVEL_MESSAGE, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log_.clear();
    // 256 characters are one too many for the name, so the row is refused although its numbers are
    // good.
    std::string text = c.text ? c.text : "KESP-VBR 1.0 " + std::string(256, 'n') + " 20 5 0.5 1 0";
    KespBrush* brush = load_text(text);
    EXPECT_EQ(brush != nullptr, c.loads);
    if (c.message) EXPECT_TRUE(log_.contains(c.level, c.message));
    if (brush) kesp_object_release(GTK_OBJECT(brush));
  }
}

TEST_F(VbrTest, OutOfRangeValuesAreClamped) {
  // Readable values outside the range are corrected, not refused: spacing -5 becomes 0, radius
  // 99999 becomes 32767, hardness 7 and aspect 0.1 both become 1, and angle 400 becomes 400 - 2 ×
  // 180 = 40.
  KespBrush* brush = load_text("KESP-VBR 1.0 Big -5 99999 7 0.1 400");
  ASSERT_TRUE(brush);
  KespBrushGenerated* g = KESP_BRUSH_GENERATED(brush);
  EXPECT_EQ(brush->spacing, 0);
  EXPECT_FLOAT_EQ(g->radius, 32767);
  EXPECT_FLOAT_EQ(g->hardness, 1);
  EXPECT_FLOAT_EQ(g->aspect_ratio, 1);
  EXPECT_FLOAT_EQ(g->angle, 40);
  kesp_object_release(GTK_OBJECT(brush));
}

// No message of any level, as the whole log is checked here.
TEST_F(VbrTest, MissingFileIsSilent) {
  EXPECT_EQ(kesp_brush_generated_load(dir_.file("none.vbr").c_str()), nullptr);
  EXPECT_TRUE(log_.messages().empty());
}

}  // namespace
