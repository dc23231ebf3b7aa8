// Pattern files and the pattern list, from files in a private directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/settings.h"
#include "resource_fixtures.h"
#include "resources/patterns.h"
#include "tests/support/kesp_test.h"

namespace {

using resfix::pattern_file;

// Builds pattern files in memory, writes them to a private directory and loads them one at a time
// or through the search path, then checks patterns_list, the log and the active pattern. named()
// yields a well-formed file, with a NUL after the name and exactly w × h × bytes of pixels;
// damaged files come from pattern_file directly. The path and the default must be set before
// patterns_init, and patterns_free empties the list between cases and after each test.
std::string named(const std::string& name, uint32_t w = 2, uint32_t h = 2, uint32_t bytes = 3) {
  return pattern_file(1, w, h, bytes, name + std::string(1, '\0'), std::string(w * h * bytes, 'p'));
}

class PatternTest : public KespTest {
 protected:
  void TearDown() override {
    patterns_free();
    KespTest::TearDown();
  }
  // Makes one directory from pairs of file name and content and returns its path for set_path. The
  // number keeps several directories of one test apart.
  std::string dir(int n, const std::vector<std::pair<std::string, std::string>>& files) {
    const std::string d = dir_.file("p" + std::to_string(n));
    mkdir(d.c_str(), 0700);
    for (const auto& f : files) EXPECT_TRUE(write_file(d + "/" + f.first, f.second));
    return d;
  }
  void set_path(const std::string& path) {
    // The setting owns its string, so the old one is released before a new copy replaces it.
    g_free(pattern_path);
    pattern_path = g_strdup(path.c_str());
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (GSList* l = patterns_list; l; l = l->next) out.push_back(static_cast<Pattern*>(l->data)->name);
    return out;
  }
};

TEST_F(PatternTest, FixtureTable) {
  // A null message demands silence, and a load may succeed with a message. "short name" is cut at
  // 27 bytes: 24 of header and 3 of the 6 name bytes. "huge product" would wrap to just 3 in
  // 32-bit arithmetic, so a check on the wrapped value would accept it. "truncated" has 9 of the
  // 12 bytes that 2 × 2 × 3 needs and still loads. A wrong magic is ignored in version 1 but makes
  // a version 2 file pass silently as no pattern.
  const struct {
    const char* what;
    std::string bytes;
    bool loads;
    const char* message;
  } cases[] = {
      {"gray", named("Gray", 3, 1, 1), true, nullptr},
      {"version 1 with another magic", pattern_file(1, 1, 1, 1, "", "x", "GPAT"), true, nullptr},
      {"10 bytes", std::string(10, 'x'), false, nullptr},
      {"no magic, version 2", pattern_file(2, 1, 1, 1, "", "x", "GPAT"), false, nullptr},
      {"version 2", pattern_file(2, 1, 1, 1, "", "x"), false, "Unknown KESP version #2 in \""},
      {"short name", pattern_file(1, 1, 1, 1, std::string("Brick\0", 6), "").substr(0, 27),
       false, "Error in KESP pattern file...aborting."},
      {"header_size below 24",
       resfix::be32(8) + resfix::be32(1) + resfix::be32(1) + resfix::be32(1) + resfix::be32(1) +
           "KPAT" + "x",
       false, "Error in KESP pattern file...aborting."},
      {"width 0", pattern_file(1, 0, 4, 1, "", ""), false, "unusable pixels"},
      {"height 0", pattern_file(1, 4, 0, 1, "", ""), false, "unusable pixels"},
      {"bytes 2", pattern_file(1, 1, 1, 2, "", "xx"), false, "unusable pixels"},
      {"bytes 4", pattern_file(1, 1, 1, 4, "", "xxxx"), false, "unusable pixels"},
      {"huge product", pattern_file(1, 0xFFFFFFFFu, 0xFFFFFFFFu, 3, "", "x"), false,
       "unusable pixels"},
      {"truncated", pattern_file(1, 2, 2, 3, std::string("T\0", 2), std::string(9, 'q')), true,
       "KESP pattern file appears to be truncated."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log_.clear();
    // The file name is reused for each case, so the list must be empty for its state to speak for
    // this case alone.
    patterns_free();
    const std::string path = dir_.file("one.pat");
    ASSERT_TRUE(write_file(path, c.bytes));
    pattern_file_load(path.c_str());
    EXPECT_EQ(patterns_list != nullptr, c.loads);
    const auto messages = log_.texts(G_LOG_LEVEL_MESSAGE);
    if (c.message) {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_NE(messages[0].find(c.message), std::string::npos) << messages[0];
    } else {
      EXPECT_TRUE(messages.empty());
    }
  }
}

TEST_F(PatternTest, FieldsAndZeroFilledTail) {
  const std::string path = dir_.file("t.pat");
  ASSERT_TRUE(write_file(path, pattern_file(1, 2, 2, 3, std::string("T\0", 2), std::string(9, 'q'))));
  pattern_file_load(path.c_str());
  ASSERT_TRUE(patterns_list);
  Pattern* p = static_cast<Pattern*>(patterns_list->data);
  EXPECT_STREQ(p->name, "T");
  EXPECT_EQ(p->filename, path);
  EXPECT_EQ(p->mask->width, 2);
  EXPECT_EQ(p->mask->bytes, 3);
  const guchar* data = temp_buf_data(p->mask);
  EXPECT_EQ(data[8], 'q');
  // The 3 bytes the file did not supply must read as zero and not as whatever the memory held
  // before.
  for (int i = 9; i < 12; i++) EXPECT_EQ(data[i], 0);

  const std::string unnamed = dir_.file("u.pat");
  // Without any name bytes the pattern is called "Unnamed". It joins the list that still holds "T"
  // and sorts after it.
  ASSERT_TRUE(write_file(unnamed, pattern_file(1, 1, 1, 1, "", "x")));
  pattern_file_load(unnamed.c_str());
  EXPECT_EQ(names(), (std::vector<std::string>{"T", "Unnamed"}));
}

TEST_F(PatternTest, DirectoryEqualNamesIndicesAndDefault) {
  // "notes.txt" and "tiny" are shorter than the 24-byte header and are passed over without a
  // message, as the log check below confirms.
  const std::string one = dir(1, {{"brick1.pat", named("Brick")}, {"notes.txt", "hello"},
                                  {"tiny", std::string(10, 'x')}, {"wood.pat", named("Wood")}});
  // This Brick is 1 × 1 and the one in the first directory 2 × 2, so the width shows which of them
  // comes first.
  const std::string two = dir(2, {{"brick2.pat", named("Brick", 1, 1, 1)}, {"Acorn.pat", named("acorn")}});
  set_path(one + ";" + two);
  // The default is given as a file name, not as the pattern's own name "Wood".
  default_pattern = g_strdup("wood.pat");
  patterns_init(FALSE);
  EXPECT_TRUE(log_.texts(G_LOG_LEVEL_MESSAGE).empty());
  EXPECT_EQ(names(), (std::vector<std::string>{"Brick", "Brick", "Wood", "acorn"}));
  // The Brick read second (from p2, 1 × 1) comes first.
  EXPECT_EQ(static_cast<Pattern*>(patterns_list->data)->mask->width, 1);
  int i = 0;
  // The index is the position in the sorted list, not the order of loading;
  // pattern_list_get_by_index depends on it and returns null past the end.
  for (GSList* l = patterns_list; l; l = l->next, i++) EXPECT_EQ(static_cast<Pattern*>(l->data)->index, i);
  EXPECT_EQ(num_patterns, 4);
  ASSERT_TRUE(patterns_get_active());
  EXPECT_STREQ(patterns_get_active()->name, "Wood");
  EXPECT_EQ(pattern_list_get_by_index(3), pattern_list_find_by_name(patterns_list, "acorn"));
  EXPECT_EQ(pattern_list_get_by_index(4), nullptr);

  // After a refresh without the default, the first pattern is active.
  g_free(default_pattern);
  default_pattern = nullptr;
  patterns_init(FALSE);
  EXPECT_EQ(patterns_get_active(), patterns_list->data);
}

TEST_F(PatternTest, NoPathOrNoData) {
  patterns_init(FALSE);
  EXPECT_EQ(patterns_list, nullptr);
  EXPECT_EQ(patterns_get_active(), nullptr);
  set_path(dir(1, {{"a.pat", named("A")}}));
  // TRUE asks for no data: nothing is loaded although the path now leads to a good file.
  patterns_init(TRUE);
  EXPECT_EQ(patterns_list, nullptr);
}

TEST_F(PatternTest, ActivatingRefreshesTheDeviceStatus) {
  set_path(dir(1, {{"a.pat", named("A")}}));
  patterns_init(FALSE);
  // Set up only after patterns_init, so that the one call recorded comes from patterns_set_active.
  resfix::ContextRecorder recorder;
  patterns_set_active(static_cast<Pattern*>(patterns_list->data));
  EXPECT_EQ(recorder.calls, std::vector<std::string>{"pattern"});
}

}  // namespace
