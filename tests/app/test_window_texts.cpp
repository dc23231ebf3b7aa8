// The pure helpers behind the shell's windows: label shortening, the splash
// file header and the message box's lines. No display needed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/interface.h"
#include "app/splash.h"
#include "tests/support/kesp_test.h"

namespace {

// The limit is a goal, not a hard bound. At 24 the result keeps ".kesp-1.1/parasiterc", 20
// characters, because "user/" in front would make 25; at 14 just the last component fits. A text
// with no slash has nowhere to be cut and comes back whole, even at 5.
TEST(WindowTexts, LabelShortening) {
  struct Case {
    const char* text;
    int max;
    const char* want;
  } cases[] = {
      {"/home/user/.kesp-1.1/parasiterc", 14, "parasiterc"},
      {"/home/user/.kesp-1.1/parasiterc", 24, ".kesp-1.1/parasiterc"},
      {"/a/b", 10, "/a/b"},
      {"a-long-text-without-any-slash", 5, "a-long-text-without-any-slash"},
      {"", 0, ""},
  };
  for (const auto& c : cases) EXPECT_STREQ(startup_shorten_label(c.text, c.max), c.want) << c.text;
}

// The second case stops after the size line and still passes, since its caller does not ask for
// the maximum value.
TEST(WindowTexts, SplashHeader) {
  TempDir dir;
  struct Case {
    std::string bytes;
    bool need_maxval;
    bool ok;
    int w, h;
  } cases[] = {
      {"P6\n# c\n200 80\n255\n", true, true, 200, 80},
      {"P6\n# c\n200 80\n", false, true, 200, 80},
      {"P6\n200 80\n255\n", true, false, 0, 0},  // no comment line
      {"P5\n# c\n200 80\n255\n", true, false, 0, 0},
      {"P6\n# c\n0 0\n255\n", true, false, 0, 0},
      {"P6\n# c\n-3 80\n255\n", true, false, 0, 0},
      {"P6\n# c\n100000 80\n255\n", true, false, 0, 0},
      {"P6\n# c\n200\n255\n", true, false, 0, 0},
      {"P6\n# c\n200 80\n65535\n", true, false, 0, 0},
      {"P6\n", false, false, 0, 0},
  };
  for (const auto& c : cases) {
    std::string path = dir.file("s.ppm");
    ASSERT_TRUE(write_file(path, c.bytes));
    FILE* fp = fopen(path.c_str(), "rb");
    int w = 0, h = 0;
    EXPECT_EQ(bool(splash_read_header(fp, &w, &h, c.need_maxval)), c.ok) << c.bytes;
    // The sizes are compared after a success alone; the 0, 0 of the refused cases is a filler that
    // nothing checks.
    if (c.ok) {
      EXPECT_EQ(std::make_pair(w, h), std::make_pair(c.w, c.h)) << c.bytes;
    }
    fclose(fp);
  }
}

// A newline at the end adds no empty label, while an empty line in the middle keeps its own.
TEST(WindowTexts, MessageBoxLines) {
  struct Case {
    const char* message;
    std::vector<std::string> labels;
  } cases[] = {
      {"one\ntwo\n", {"one", "two"}},
      {"one\n\ntwo", {"one", "", "two"}},
      {"single", {"single"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    GList* lines = message_box_split_lines(c.message);
    std::vector<std::string> got;
    for (GList* l = lines; l; l = l->next) got.push_back(static_cast<const char*>(l->data));
    // The list owns its strings, so they are copied into the vector before both are freed.
    g_list_free_full(lines, g_free);
    EXPECT_EQ(got, c.labels) << c.message;
  }
}

}  // namespace
