// The icon text format without the editor: the letter ranges, the exact
// bytes written, and what the reader makes of broken, short and hostile
// files.
#include <gtest/gtest.h>

#include <string>

#include "plug-ins/smallpix/icon_text.h"

namespace {

// Writes a whole icon through the header and row writers into memory and returns the text. The
// pixels are tightly packed, so row y starts at y * width * bpp: with 3 pixels of 2 bytes, row 1
// starts at byte 6. The last row is flagged because it alone takes no comma.
std::string written(const char* name, int width, int height, const std::vector<uint8_t>& pixels,
                    int bpp, bool has_alpha) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  EXPECT_TRUE(icon_write_header(f, name, width, height));
  for (int y = 0; y < height; y++)
    EXPECT_TRUE(icon_write_row(f, &pixels[size_t(y) * width * bpp], width, bpp, has_alpha, y == height - 1));
  // The stream is closed before buf and len are used: open_memstream makes them final only on a
  // flush or close, and the buffer is then the caller's to free.
  fclose(f);
  std::string s(buf, len);
  free(buf);
  return s;
}

// Hands the reader the length with the bytes, so a case may cut the text off anywhere.
bool read(const std::string& text, IconPicture* p, std::string* error) {
  return icon_read(text.data(), text.size(), p, error);
}

// Builds a file up to its opening brace; the caller adds the rows and the closing lines. The sizes
// are strings so that a case can give a number no int holds.
std::string header(const std::string& w, const std::string& h) {
  return "/*  KESP icon image format -- R. Ostrand, T. Velloc  */\n/*  Image name: x  */\n\n\n"
         "#define x_width " + w + "\n#define x_height " + h + "\nstatic char *x_bits [] = \n{\n";
}

TEST(IconText, GrayLevelsMapToLettersByRanges) {
  // The bounds match g * 7 / 255 rounded to the nearest level: 18 gives 0.49 and stays "a", 19
  // gives 0.52 and becomes "b".
  struct Range {
    int low, high;
    char letter;
  } ranges[] = {{0, 18, 'a'},    {19, 54, 'b'},   {55, 91, 'c'},   {92, 127, 'd'},
                {128, 163, 'e'}, {164, 200, 'f'}, {201, 236, 'g'}, {237, 255, 'h'}};
  for (const Range& r : ranges)
    for (int g = r.low; g <= r.high; g++) EXPECT_EQ(icon_gray_letter(uint8_t(g)), r.letter) << g;
  // Level i is i * 255 / 7 rounded down, so "c" is 510 / 7 = 72.
  const int grays[] = {0, 36, 72, 109, 145, 182, 218, 255};
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(icon_letter_gray(static_cast<unsigned char>('a' + i)), grays[i]);
    // A saved gray of a letter reloads as the same letter.
    EXPECT_EQ(icon_gray_letter(icon_letter_gray(static_cast<unsigned char>('a' + i))), 'a' + i);
  }
  // Codes outside the letters follow the same rule, low 8 bits kept.
  EXPECT_EQ(icon_letter_gray('i'), uint8_t((8 * 255) / 7));
  // 25 * 255 / 7 is 910, whose low 8 bits are 142; "i" above gives 291 and so 35.
  EXPECT_EQ(icon_letter_gray('z'), uint8_t((25 * 255) / 7));
}

TEST(IconText, OneByOneFileIsExact) {
  EXPECT_EQ(written("dot", 1, 1, {210, 255}, 2, true),
            "/*  KESP icon image format -- R. Ostrand, T. Velloc  */\n"
            "/*  Image name: dot  */\n\n\n"
            "#define dot_width 1\n"
            "#define dot_height 1\n"
            "static char *dot_bits [] = \n{\n"
            "  \"g\"\n};\n");
}

TEST(IconText, RowsTransparencyAndRoundTrip) {
  // 3 x 2 GRAYA: a transparent pixel is "."; without alpha there is none.
  const std::vector<uint8_t> graya = {0, 255, 100, 0, 255, 255, 36, 255, 145, 255, 218, 255};
  const std::string text = written("ic", 3, 2, graya, 2, true);
  EXPECT_NE(text.find("  \"a.h\",\n  \"beg\"\n};\n"), std::string::npos) << text;
  const std::vector<uint8_t> gray = {0, 100, 255};
  EXPECT_NE(written("ic", 3, 1, gray, 1, false).find("  \"adh\"\n};"), std::string::npos);
  IconPicture p;
  std::string error;
  ASSERT_TRUE(read(text, &p, &error)) << error;
  EXPECT_EQ(p.width, 3);
  EXPECT_EQ(p.height, 2);
  // The transparent pixel comes back as 0, 0, since its gray of 100 is not kept in the text. The
  // others return unchanged because their grays are already exact letter levels.
  EXPECT_EQ(p.pixels, (std::vector<uint8_t>{0, 255, 0, 0, 255, 255, 36, 255, 145, 255, 218, 255}));
}

// A colour row is written as its gray value, and its alpha is its last
// byte (the green byte is no alpha).
TEST(IconText, ColourRowsAreWrittenAsTheirGray) {
  struct Case {
    const char* name;
    std::vector<uint8_t> pixels;
    int bpp;
    bool has_alpha;
    const char* row;
  } cases[] = {
      // red 255 is gray 76 "c", green 255 gray 150 "e", blue 255 gray 28 "b"
      {"RGB", {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}, 3, false, "  \"cebh\"\n"},
      {"RGBA, green 0 stays opaque", {255, 0, 0, 255, 0, 0, 255, 0}, 4, true, "  \"c.\"\n"},
      {"RGBA, alpha 0", {0, 255, 0, 0, 0, 0, 0, 255}, 4, true, "  \".a\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The width follows from the data: 12 bytes at 3 each are 4 pixels, 8 bytes at 4 each are 2.
    const int width = int(c.pixels.size()) / c.bpp;
    const std::string text = written("ic", width, 1, c.pixels, c.bpp, c.has_alpha);
    EXPECT_NE(text.find(c.row), std::string::npos) << text;
  }
}

TEST(IconText, BrokenAndHostileFilesAreRefusedOrPadded) {
  const std::string long_word(10000, 'K');
  // Most refused sizes come without rows, so their messages show that the size is checked before a
  // row is looked for. A missing row is an error, counted from 1, but a row whose opening quote is
  // there loads even when the file ends right after it.
  struct Case {
    const char* what;
    std::string text;
    bool loads;
    const char* error;
  } cases[] = {
      {"another maker's word", "/*  OTHR icon image format -- R. Ostrand, T. Velloc  */\n", false,
       "Not a Smallpix file"},
      {"a 10,000-character first word",
       "/*  " + long_word + " icon image format -- R. Ostrand, T. Velloc  */\n", false,
       "Not a Smallpix file"},
      {"a 10,000-character image name",
       "/*  KESP icon image format -- R. Ostrand, T. Velloc  */\n/*  Image name: " + long_word +
           "  */\n#define a 1\n#define b 1\nstatic char *c [] = \n{\n  \"a\"\n};\n",
       false, "broken header"},
      {"empty", "", false, "Not a Smallpix file"},
      {"no height", header("2", ""), false, "broken header"},
      {"width 0", header("0", "1") + "  \"\"\n};\n", false, "size 0 x 1 refused"},
      {"negative", header("-3", "1"), false, "size -3 x 1 refused"},
      {"too wide", header("65537", "1"), false, "size 65537 x 1 refused"},
      {"too many pixels", header("65536", "65536"), false, "size 65536 x 65536 refused"},
      {"a number of many digits", header("99999999999999999999", "1"), false, "broken header"},
      {"a missing row", header("2", "2") + "  \"ab\",\n};\n", false, "row 2 missing"},
      {"a truncated file", header("2", "2") + "  \"ab\",\n  \"", true, ""},
      {"short rows", header("3", "2") + "  \"a\",\n  \"\"\n};\n", true, ""},
      {"long rows", header("1", "1") + "  \"hhhh\"\n};\n", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IconPicture p;
    std::string error;
    EXPECT_EQ(read(c.text, &p, &error), c.loads);
    EXPECT_EQ(error, c.error);
  }
  // Short rows end in transparent pixels; nothing of the closing quote or
  // comma becomes a pixel.
  IconPicture p;
  std::string error;
  ASSERT_TRUE(read(header("3", "2") + "  \"a\",\n  \"\"\n};\n", &p, &error));
  EXPECT_EQ(p.pixels, (std::vector<uint8_t>{0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // p still holds the 12 bytes of the read before, so this also shows that they are replaced, not
  // added to. Of the four letters only the first fits a width of 1.
  ASSERT_TRUE(read(header("1", "1") + "  \"hhhh\"\n};\n", &p, &error));
  EXPECT_EQ(p.pixels, (std::vector<uint8_t>{255, 255}));
}

TEST(IconText, IconNamesMustBeCIdentifiers) {
  struct Case {
    std::string name;
    bool valid;
  } cases[] = {{"smallpix", true}, {"_x9", true},      {std::string(255, 'a'), true},
               {"", false},        {"9lives", false},  {"two words", false},
               {"end*/", false},   {"a-b", false},     {std::string(256, 'a'), false},
               {"caf\xc3\xa9", false}};
  for (const Case& c : cases) EXPECT_EQ(icon_name_valid(c.name.c_str()), c.valid) << c.name;
  EXPECT_FALSE(icon_name_valid(nullptr));
}

}  // namespace
