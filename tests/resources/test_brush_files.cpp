// Brush objects and the binary brush file: a table of fixtures written into
// a private directory, then the accessors and signals.
#include <gtest/gtest.h>

#include <string>

#include "resource_fixtures.h"
#include "resources/brush.h"
#include "tests/support/kesp_test.h"

namespace {

using resfix::be32;
using resfix::brush_file;

// One row of the fixture table. The bytes are a std::string because the headers contain NUL bytes.
// loads and message are independent: a truncated mask loads with a message, while a file cut
// inside the fixed header is refused without one.
struct BrushCase {
  const char* what;
  std::string bytes;
  bool loads;
  const char* message;  // fragment of the one message expected, or null for none
};

// Writes brush bytes to a file in the test's private directory and reads them back through
// kesp_brush_new, so the tests cover the real file path and not a parser called in memory.
class BrushFileTest : public KespTest {
 protected:
  // Gives the brush or null when the reader refuses the bytes. The caller releases a brush with
  // kesp_object_release. path_out is set in both cases, since messages about refused files quote
  // the path.
  KespBrush* load(const std::string& bytes, std::string* path_out = nullptr) {
    const std::string path = dir_.file("b" + std::to_string(counter_++) + ".qbr");
    EXPECT_TRUE(write_file(path, bytes));
    if (path_out) *path_out = path;
    return kesp_brush_new(path.c_str());
  }
  // Numbers the files, so a test that loads several brushes never overwrites an earlier one.
  int counter_ = 0;
};

TEST_F(BrushFileTest, FixtureTable) {
  // Six bytes fill a 3 × 2 mask of one byte per pixel.
  const std::string mask6 = "\x01\x02\x03\x04\x05\x06";
  // Names with a NUL pass an explicit length, or the string would stop before it. The sizes sit on
  // the edges: version 2 has 7 words of 4 bytes, 28 in total, so 27 is one short; the complete
  // version 1 file has 20 + 2 + 1 = 23 bytes and is still refused. "short name" promises 9 name
  // bytes but is cut at 32, leaving 4. 0x10000 × 0x10000 is 2^32, which is 0 in 32 bits, and
  // 0x10001 × 0xFFFF0001 wraps to 1, so a 32-bit product would pass for a one-byte mask.
  const BrushCase cases[] = {
      {"version 2", brush_file(2, 3, 2, std::string("Round\0", 6), mask6), true, nullptr},
      {"version 1 without magic", brush_file(1, 3, 2, std::string("Old\0", 4), mask6), true,
       nullptr},
      {"empty name field", brush_file(2, 3, 2, "", mask6), true, nullptr},
      {"27 bytes", brush_file(2, 3, 2, "", mask6).substr(0, 27), false, nullptr},
      {"complete version 1 under 28 bytes", brush_file(1, 1, 1, std::string("A\0", 2), "x"),
       false, nullptr},
      {"no magic, version 2", brush_file(2, 3, 2, "", mask6, 20, 1, "ZORQ"), false, nullptr},
      {"version 3", brush_file(3, 3, 2, std::string("N\0", 2), mask6), false,
       "Unknown brush format version #3 in \""},
      {"short name", brush_file(2, 3, 2, std::string("Longname\0", 9), "").substr(0, 32), false,
       "Error in KESP brush file...aborting."},
      {"header_size below the fixed header",
       be32(10) + be32(2) + be32(1) + be32(1) + be32(1) + "KESP" + be32(20) + "x", false,
       "Error in KESP brush file...aborting."},
      {"bytes 0", brush_file(2, 3, 2, "", mask6, 20, 0), false, "unusable mask"},
      {"bytes 4", brush_file(2, 3, 2, "", mask6, 20, 4), false, "unusable mask"},
      {"width 0", brush_file(2, 0, 2, "", mask6), false, "unusable mask"},
      {"64-bit product", brush_file(2, 0x10000, 0x10000, "", mask6), false, "unusable mask"},
      {"product wrapping 32 bits", brush_file(2, 0x10001, 0xFFFF0001u, "", mask6), false,
       "unusable mask"},
      {"truncated mask", brush_file(2, 3, 2, std::string("T\0", 2), "\x09\x08"), true,
       "KESP brush file appears to be truncated."},
  };
  for (const BrushCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The message count below is per row, so what the previous row logged has to go first.
    log_.clear();
    std::string path;
    KespBrush* brush = load(c.bytes, &path);
    EXPECT_EQ(brush != nullptr, c.loads);
    const auto messages = log_.texts(G_LOG_LEVEL_MESSAGE);
    if (c.message) {
      // Stops the test unless there is exactly one message, because the next line indexes the
      // first.
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_NE(messages[0].find(c.message), std::string::npos) << messages[0];
    } else {
      EXPECT_TRUE(messages.empty());
    }
    // The path is known only after the file is written, so the table holds just a fragment and the
    // whole text, with its closing quote and newline, is compared here.
    if (c.message && std::string(c.message).find("version #3") != std::string::npos)
      EXPECT_EQ(messages[0], "Unknown brush format version #3 in \"" + path + "\"\n");
    if (brush) kesp_object_release(GTK_OBJECT(brush));
  }
}

TEST_F(BrushFileTest, VersionTwoFields) {
  std::string path;
  // A spacing of 37 differs from the helper's 20 and from the 25 that version 1 brushes get, so it
  // can only have come from the file.
  KespBrush* brush = load(brush_file(2, 3, 2, std::string("Round\0", 6), "\x01\x02\x03\x04\x05\x06", 37),
                          &path);
  ASSERT_TRUE(brush);
  EXPECT_STREQ(kesp_brush_get_name(brush), "Round");
  EXPECT_EQ(brush->filename, path);
  EXPECT_EQ(kesp_brush_get_spacing(brush), 37);
  TempBuf* mask = kesp_brush_get_mask(brush);
  ASSERT_EQ(mask->width, 3);
  ASSERT_EQ(mask->height, 2);
  EXPECT_EQ(mask->bytes, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(temp_buf_data(mask)), 6), "\x01\x02\x03\x04\x05\x06");
  // The axes are half the mask's sides: 3 / 2 = 1.5 across and 2 / 2 = 1.0 down.
  EXPECT_DOUBLE_EQ(brush->x_axis[0], 1.5);
  EXPECT_DOUBLE_EQ(brush->x_axis[1], 0.0);
  EXPECT_DOUBLE_EQ(brush->y_axis[0], 0.0);
  EXPECT_DOUBLE_EQ(brush->y_axis[1], 1.0);
  kesp_object_release(GTK_OBJECT(brush));
}

TEST_F(BrushFileTest, VersionOneNameAtTwentyAndSpacing25) {
  // 10 × 10 pixels of a non-zero value. Were the mask read from a later offset, the file would run
  // out early and the last byte, checked below, would not be 0x7f.
  std::string mask(100, '\x7f');
  KespBrush* brush = load(brush_file(1, 10, 10, std::string("Old\0", 4), mask));
  ASSERT_TRUE(brush);
  EXPECT_STREQ(brush->name, "Old");
  // Version 1 has no spacing word, so this value is the reader's own default.
  EXPECT_EQ(brush->spacing, 25);
  EXPECT_EQ(temp_buf_data(brush->mask)[99], 0x7f);
  kesp_object_release(GTK_OBJECT(brush));
}

TEST_F(BrushFileTest, NamesAndWordOrder) {
  KespBrush* unnamed = load(brush_file(2, 1, 1, "", "x"));
  ASSERT_TRUE(unnamed);
  EXPECT_STREQ(unnamed->name, "Unnamed");
  // A field without its NUL gives the whole field; a width of 0x102 shows
  // that the words are big-endian.
  KespBrush* wide = load(brush_file(2, 0x102, 1, "NoNul", std::string(0x102, 'y')));
  // The width is stored as 00 00 01 02. Read in little-endian order it would be 0x02010000 and not
  // 258.
  ASSERT_TRUE(wide);
  EXPECT_STREQ(wide->name, "NoNul");
  EXPECT_EQ(wide->mask->width, 258);
  kesp_object_release(GTK_OBJECT(unnamed));
  kesp_object_release(GTK_OBJECT(wide));
}

// A 4 × 4 mask needs 16 bytes and the file has 3. Bytes 3 to 15 must be 0 and not whatever the
// buffer held before.
TEST_F(BrushFileTest, TruncatedMaskIsKeptZeroFilled) {
  KespBrush* brush = load(brush_file(2, 4, 4, std::string("T\0", 2), "\xff\xfe\xfd"));
  ASSERT_TRUE(brush);
  EXPECT_EQ(log_.count(G_LOG_LEVEL_MESSAGE), 1);
  const guchar* data = temp_buf_data(brush->mask);
  EXPECT_EQ(data[0], 0xff);
  EXPECT_EQ(data[2], 0xfd);
  for (int i = 3; i < 16; i++) EXPECT_EQ(data[i], 0) << i;
  kesp_object_release(GTK_OBJECT(brush));
}

// The stored word is taken as signed before it is clamped: 0xFFFFFFFF is -1 and ends at 0, where
// an unsigned reading would give 1000.
TEST_F(BrushFileTest, SpacingFromFileClamped) {
  const struct {
    uint32_t stored;
    int expected;
  } cases[] = {{0, 0}, {1000, 1000}, {5000, 1000}, {0xFFFFFFFFu, 0}, {0x80000000u, 0}};
  for (const auto& c : cases) {
    KespBrush* brush = load(brush_file(2, 1, 1, "", "x", c.stored));
    ASSERT_TRUE(brush);
    EXPECT_EQ(brush->spacing, c.expected) << c.stored;
    kesp_object_release(GTK_OBJECT(brush));
  }
}

// A file that cannot be opened gives null without a message, unlike one with an unknown version or
// an unusable mask.
TEST_F(BrushFileTest, UnopenableFileGivesNothing) {
  EXPECT_EQ(kesp_brush_new(dir_.file("missing.qbr").c_str()), nullptr);
  EXPECT_EQ(log_.count(G_LOG_LEVEL_MESSAGE), 0);
}

// Adds one to the int behind data. The int must live as long as the signal can still be emitted.
void count_signal(GtkObject*, gpointer data) { ++*static_cast<int*>(data); }

TEST_F(BrushFileTest, RenameSignalAndSpacingSetter) {
  KespBrush* brush = load(brush_file(2, 1, 1, std::string("A\0", 2), "x"));
  ASSERT_TRUE(brush);
  int renames = 0;
  gtk_signal_connect(GTK_OBJECT(brush), "rename", GTK_SIGNAL_FUNC(count_signal), &renames);
  // The brush already has this name, so the setter must not announce a rename.
  kesp_brush_set_name(brush, "A");
  EXPECT_EQ(renames, 0);
  kesp_brush_set_name(brush, "B");
  EXPECT_EQ(renames, 1);
  EXPECT_STREQ(kesp_brush_get_name(brush), "B");

  // Spacing: no signal, and kept within 0..1000 so that strokes end.
  kesp_brush_set_spacing(brush, 250);
  EXPECT_EQ(kesp_brush_get_spacing(brush), 250);
  kesp_brush_set_spacing(brush, -5);
  EXPECT_EQ(kesp_brush_get_spacing(brush), 0);
  // 1 << 30 still fits an int, so this tests the upper limit and not a value that has turned
  // negative.
  kesp_brush_set_spacing(brush, 1 << 30);
  EXPECT_EQ(kesp_brush_get_spacing(brush), 1000);
  // Still 1 after three spacing changes: the setter does not borrow the "rename" signal.
  EXPECT_EQ(renames, 1);
  kesp_object_release(GTK_OBJECT(brush));
}

// With a null brush the accessors return null or 0 and log a critical message instead of
// dereferencing it.
TEST_F(BrushFileTest, AccessorsCheckTheirArgument) {
  EXPECT_EQ(kesp_brush_get_mask(nullptr), nullptr);
  EXPECT_EQ(kesp_brush_get_name(nullptr), nullptr);
  EXPECT_EQ(kesp_brush_get_spacing(nullptr), 0);
  // The text quotes the function and the checked expression, so renaming the accessor or its
  // parameter changes this message too.
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_CRITICAL, "(kesp_brush_get_spacing): assertion `brush != NULL' failed."));
}

}  // namespace
