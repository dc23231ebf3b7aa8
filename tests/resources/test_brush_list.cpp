// The brush list: loading the brush path, sorting, unique names, the active
// brush and the default brush. Brushes are files in private directories.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/settings.h"
#include "resource_fixtures.h"
#include "resources/brush_generated.h"
#include "resources/brushes.h"
#include "tests/support/kesp_test.h"

namespace {

using resfix::brush_file;

// The bytes of a 2 × 2 brush file with this name. The NUL is appended as a one-character string,
// since a "\0" literal would add nothing.
std::string named(const std::string& name) {
  return brush_file(2, 2, 2, name + std::string(1, '\0'), "abcd");
}

// The names in list order. It reads the global brush_list, so brushes_init must have run before.
std::vector<std::string> names() {
  std::vector<std::string> out;
  for (int i = 0; i < kesp_brush_list_length(brush_list); i++)
    out.push_back(kesp_brush_list_nth(brush_list, i)->name);
  return out;
}

// Builds brush directories and points the global brush_path at them. The path has to be set before
// brushes_init(FALSE), which reads it.
class BrushListTest : public KespTest {
 protected:
  // Frees the brushes while the private directory and the log still exist, then lets the base
  // fixture clean up.
  void TearDown() override {
    brushes_free();
    KespTest::TearDown();
  }
  // Directory d<n> holding the files; the brush path lists them in order.
  std::string dir(int n, const std::vector<std::pair<std::string, std::string>>& files) {
    // A number per directory lets one test store the same file name several times.
    const std::string d = dir_.file("d" + std::to_string(n));
    mkdir(d.c_str(), 0700);
    for (const auto& f : files) EXPECT_TRUE(write_file(d + "/" + f.first, f.second));
    return d;
  }
  // Joins the directories with semicolons. brush_path is a GLib string owned by the global, so the
  // old one is freed and the new one is a copy that outlives the local string.
  void set_path(const std::vector<std::string>& dirs) {
    std::string path;
    for (const auto& d : dirs) path += (path.empty() ? "" : ";") + d;
    g_free(brush_path);
    brush_path = g_strdup(path.c_str());
  }
};

// First in this file: nothing has been active in this process before.
TEST_F(BrushListTest, FirstBrushBecomesActiveOnFirstAsk) {
  // Neither the file names nor the order of writing match the expected order, so only sorting by
  // brush name gives it. 'B' is 66 and 'a' is 97, which puts "Beta" first.
  set_path({dir(1, {{"z.qbr", named("zeta")}, {"a.qbr", named("Beta")}, {"b.qbr", named("alpha")}})});
  brushes_init(FALSE);
  // Sorted by strcmp: upper case first; nothing active yet.
  EXPECT_EQ(names(), (std::vector<std::string>{"Beta", "alpha", "zeta"}));
  KespBrush* active = brushes_get_active();
  ASSERT_TRUE(active);
  EXPECT_STREQ(active->name, "Beta");
}

TEST_F(BrushListTest, SameNameAcrossDirectoriesGetsSuffixes) {
  // The third brush is a generated one: both kinds share one set of names.
  set_path({dir(1, {{"r.qbr", named("Round")}}), dir(2, {{"r.qbr", named("Round")}}),
            dir(3, {{"r.vbr", "KESP-VBR 1.0 Round 20 5 0.5 1 0"}})});
  brushes_init(FALSE);
  EXPECT_EQ(names(), (std::vector<std::string>{"Round", "Round#2", "Round#3"}));
}

TEST_F(BrushListTest, SuffixRules) {
  // A suffix is counted up only when it is a plain positive number. A leading zero, a minus sign
  // or nothing after the # makes it part of the name, and "#2" is appended. 2147483647 still
  // counts up, to a value beyond a 32-bit int, while 99999999999 is too large and gets a new
  // suffix.
  const struct {
    const char* existing;
    const char* added;
    const char* becomes;
  } cases[] = {
      {"Star#2", "Star#2", "Star#3"},
      {"A#07", "A#07", "A#07#2"},
      {"B#", "B#", "B##2"},
      {"C#-4", "C#-4", "C#-4#2"},
      {"Big#2147483647", "Big#2147483647", "Big#2147483648"},
      {"Huge#99999999999", "Huge#99999999999", "Huge#99999999999#2"},
  };
  // Starts with an empty list. The rows share it, so their stems differ to keep one row's brushes
  // from clashing with another's.
  brushes_init(TRUE);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.added);
    KespBrush* first = kesp_brush_generated_new(3, 0.5f, 0, 1);
    kesp_brush_set_name(first, c.existing);
    kesp_brush_list_add(brush_list, first);
    KespBrush* second = kesp_brush_generated_new(3, 0.5f, 0, 1);
    kesp_brush_set_name(second, c.added);
    kesp_brush_list_add(brush_list, second);
    // The member that was there first keeps its name; the newcomer gives way.
    EXPECT_STREQ(first->name, c.existing);
    EXPECT_STREQ(second->name, c.becomes);
  }
}

TEST_F(BrushListTest, RenameOntoAnotherMemberResorts) {
  brushes_init(TRUE);
  const char* start[] = {"apple", "mango", "pear"};
  KespBrush* made[3];
  for (int i = 0; i < 3; i++) {
    made[i] = kesp_brush_generated_new(2, 0.5f, 0, 1);
    kesp_brush_set_name(made[i], start[i]);
    kesp_brush_list_add(brush_list, made[i]);
  }
  // "apple" is taken, so the brush becomes "apple#2" and moves from third place to second.
  kesp_brush_set_name(made[2], "apple");
  EXPECT_EQ(names(), (std::vector<std::string>{"apple", "apple#2", "mango"}));
  // A rename without a clash keeps the order.
  kesp_brush_set_name(made[0], "zebra");
  EXPECT_EQ(names(), (std::vector<std::string>{"zebra", "apple#2", "mango"}));
  EXPECT_EQ(kesp_brush_list_find_by_name(brush_list, "apple#2"), made[2]);
  EXPECT_EQ(kesp_brush_list_index_of(brush_list, made[1]), 2);
}

TEST_F(BrushListTest, NoDataGivesTheDefaultBrushOutsideTheList) {
  set_path({dir(1, {{"r.qbr", named("Round")}})});
  // TRUE skips loading, so "Round" stays out although the path leads to it.
  brushes_init(TRUE);
  EXPECT_EQ(kesp_brush_list_length(brush_list), 0);
  KespBrush* active = brushes_get_active();
  ASSERT_TRUE(active);
  EXPECT_STREQ(active->name, "AAAGenerated");
  EXPECT_TRUE(KESP_IS_BRUSH_GENERATED(active));
  EXPECT_EQ(active->mask->width, 11);
  // The default brush is active without being a member, so an index of -1 for the active brush is
  // a normal result.
  EXPECT_EQ(kesp_brush_list_index_of(brush_list, active), -1);

  // Without a brush path the same.
  g_free(brush_path);
  brush_path = nullptr;
  brushes_init(FALSE);
  EXPECT_STREQ(brushes_get_active()->name, "AAAGenerated");
}

TEST_F(BrushListTest, FileSelectionAndWarnings) {
  // The extension is matched by case, so "upper.QBR" is passed over silently, as is "notes.txt".
  // The two bad files have the right extensions and are tried.
  set_path({dir(1, {{"good.qbr", named("Good")},
                    {"upper.QBR", named("Upper")},
                    {"notes.txt", "hello"},
                    {"bad.qbr", "short"},
                    {"bad.vbr", "KESP-VBR 1.0 X 20 y 0.5 1 0"}})});
  brushes_init(FALSE);
  EXPECT_EQ(names(), (std::vector<std::string>{"Good"}));
  const auto messages = log_.texts(G_LOG_LEVEL_MESSAGE);
  // Counts by the start of the text, because a reader may log its own message as well, as it does
  // for the unreadable number in "bad.vbr".
  int warnings = 0;
  for (const auto& m : messages)
    if (m.find("Warning: failed to load brush \"") == 0) warnings++;
  EXPECT_EQ(warnings, 2);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE,
                            "Warning: failed to load brush \"" + dir_.file("d1/bad.qbr") + "\""));
}

TEST_F(BrushListTest, RefreshKeepsTheActiveBrushAlive) {
  set_path({dir(1, {{"k.qbr", named("Keep")}})});
  brushes_init(FALSE);
  // A pointer borrowed from the list. It stays valid after the refresh only because
  // brushes_set_active makes this brush the active one, which is kept alive apart from the list.
  KespBrush* keep = kesp_brush_list_nth(brush_list, 0);
  brushes_set_active(keep);
  brushes_init(FALSE);  // a new list; the old members go
  EXPECT_EQ(kesp_brush_list_length(brush_list), 1);
  // The file was read again into a new object, so two brushes named "Keep" now exist, and
  // comparing pointers tells them apart.
  EXPECT_NE(kesp_brush_list_nth(brush_list, 0), keep);
  EXPECT_EQ(brushes_get_active(), keep);
  EXPECT_STREQ(keep->name, "Keep");
  EXPECT_EQ(kesp_brush_list_index_of(brush_list, keep), -1);
}

TEST_F(BrushListTest, ActivatingRefreshesTheDeviceStatus) {
  // Connected before brushes_init, or the announcement made there would be missed. Comparing the
  // whole list also proves that it comes once.
  resfix::ContextRecorder recorder;
  brushes_init(TRUE);
  EXPECT_EQ(recorder.calls, std::vector<std::string>{"brush"});
}

TEST_F(BrushListTest, StingyMemoryKeepsOnlyTheActiveMaskInMemory) {
  // Set before loading, since masks are swapped out as the brushes enter the list.
  stingy_memory_use = TRUE;
  set_path({dir(1, {{"a.qbr", named("A")}, {"b.qbr", named("B")}})});
  brushes_init(FALSE);
  KespBrush* a = kesp_brush_list_nth(brush_list, 0);
  KespBrush* b = kesp_brush_list_nth(brush_list, 1);
  EXPECT_TRUE(a->mask->swapped);
  EXPECT_TRUE(b->mask->swapped);
  brushes_set_active(a);
  EXPECT_FALSE(a->mask->swapped);
  // Activating b brings its mask back and swaps out that of a, the brush active until now.
  brushes_set_active(b);
  EXPECT_TRUE(a->mask->swapped);
  EXPECT_FALSE(b->mask->swapped);
  // The mask has been out and back, and its four bytes are unchanged.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(temp_buf_data(b->mask)), 4), "abcd");
  brushes_init(TRUE);  // the default brush: nothing stays swapped in our directory
}

}  // namespace
