// The tip of the day: the tips file's splitter, stepping, the logo text, and
// the real window writing "show-tips" only when it changed and only counting
// a write that succeeded.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <glib/gstdio.h>
#include <stdio.h>

#include <string>
#include <tuple>
#include <vector>

#include "base/kesp_dirs.h"
#include "base/settings.h"
#include "dialogs/tips_dialog.h"
#include "dialogs/tips_file.h"
#include "bench/support/gui_events.h"
#include "tests/support/kesp_test.h"
#include "tests/support/screenshot.h"
#include "tests/support/special_files.h"
#include "tests/support/widget_tree.h"

namespace {

// Runs the splitter on a string through an in-memory stream. Opening one of size zero may fail,
// depending on the C library; the table then stays unread and the result is empty, which is also
// what an empty file should give.
std::vector<std::string> split(const std::string& text) {
  TipTable table;
  FILE* fp = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  if (fp) {
    read_tips_input(&table, fp);
    fclose(fp);
  }
  // The tips are copied out before the table's array is freed.
  std::vector<std::string> out;
  for (int i = 0; i < tips_count(&table); i++) out.push_back(tips_get(&table, i));
  if (table.tips) g_ptr_array_free(table.tips, TRUE);
  return out;
}

// A blank line or a line starting with # ends a tip. Line breaks inside a tip are kept and the one
// before the separator is dropped, but a tip ended by the end of the file keeps its last one,
// hence "three\n" beside "one". The row with the NUL passes its length, 5, because the string
// would otherwise end at its first byte.
TEST(TipsFileTest, SplitterTable) {
  const std::string long_line(1500, 'x');
  const std::string exact(1023, 'y');
  struct Case {
    std::string file;
    std::vector<std::string> tips;
  } cases[] = {
      {"# c\none\n\ntwo\nlines\n# c\nthree\n", {"one", "two\nlines", "three\n"}},
      {"a\n\n\n\n#\n#\nb\n\n", {"a", "b"}},  // runs of separators end nothing more
      {"last\nwithout blank", {"last\nwithout blank"}},
      {"\n\n# only comments\n", {}},
      {"", {}},
      {long_line + "\n\n", {long_line}},  // read as pieces, joined again
      {exact + "\n\nz\n", {exact, "z\n"}},
      {std::string("\0\n\nx\n", 5), {"x\n"}},  // a NUL-led line holds no text
  };
  for (const Case& c : cases) EXPECT_EQ(split(c.file), c.tips) << c.file.substr(0, 40);
}

// Also a FIFO, a link to an endless device or a directory in its place,
// which are refused at once.
TEST(TipsFileTest, FileWithoutTipsCountsAsMissing) {
  TempDir dir;
  ASSERT_TRUE(write_file(dir.file("empty.txt"), "# nothing here\n\n"));
  std::vector<std::string> paths = {dir.file("empty.txt"), dir.file("absent.txt")};
  for (const SpecialFile& s : special_files()) {
    paths.push_back(dir.file(s.what));
    ASSERT_TRUE(s.make(paths.back())) << s.what;
  }
  for (const std::string& path : paths) {
    // A reader that blocks on a FIFO or never finishes an endless device would hang the whole run;
    // in a child it shows up as a run that did not end.
    const ChildRun run = run_in_child([&] {
      TipTable table;
      read_tips_file(&table, path.c_str());
      // The child's table cannot be seen from the parent, so the count and the first tip travel
      // back as one string.
      const std::string out = std::to_string(tips_count(&table)) + " " + tips_get(&table, 0);
      g_ptr_array_free(table.tips, TRUE);
      return out;
    });
    ASSERT_TRUE(run.ended) << path << ": the reader did not end";
    // rfind from position 0 tests for a prefix. The leading 1 is the count: the message itself
    // stands in as the only tip.
    EXPECT_EQ(run.value.rfind("1 Your KESP tips file appears to be missing!\n", 0), 0u) << path;
  }
  EXPECT_EQ(tips_step(0, 1, "next"), 0);
}

TEST(TipsFileTest, SteppingWrapsAndIndexesAreMadeValid) {
  struct Case {
    int index, count;
    const char* direction;
    int expected;
  } steps[] = {{2, 3, "next", 0}, {0, 3, "prev", 2}, {1, 3, "prev", 0},
               {1, 3, "anything", 2}, {0, 1, "prev", 0}};
  // Only "prev" steps back; any other word steps forward, so "anything" takes 1 to 2. Both ends
  // wrap, and a single tip leads back to itself.
  for (const Case& c : steps)
    EXPECT_EQ(tips_step(c.index, c.count, c.direction), c.expected) << c.index << c.direction;
  // An index outside the table goes to the first tip, not to the nearest end: with 3 tips, both 3
  // and 4 become 0.
  for (auto [index, count, expected] : {std::tuple{-1, 3, 0}, {3, 3, 0}, {4, 3, 0}, {2, 3, 2}})
    EXPECT_EQ(tips_valid_index(index, count), expected) << index;
}

TEST(TipsFileTest, LogoTextDecodes) {
  // a=63 b=63 c=63 d=63 is white; a=0.. black; one mixed pixel by hand:
  // a=10 b=37 c=22 d=5 -> red 40+2, green 5*16+5, blue 2*64+5.
  const char text[] = {char(33 + 63), char(33 + 63), char(33 + 63), char(33 + 63), '!', '!',
                       '!',           '!',           char(33 + 10), char(33 + 37), char(33 + 22),
                       char(33 + 5),  0};
  // Four characters carry 6 bits each, 24 in all, which make the three bytes of one pixel; three
  // pixels need 9 bytes. In the mixed pixel 37 = 2 * 16 + 5 is shared between red and green.
  guchar rgb[9];
  tips_decode_logo(text, 3, rgb);
  EXPECT_EQ(std::vector<int>(rgb, rgb + 9), (std::vector<int>{255, 255, 255, 0, 0, 0, 42, 85, 133}));
}

class TipsDialogTest : public KespTest {
 protected:
  // The tips come from the source tree, while kesprc goes to a temporary directory. The remembered
  // directories are dropped last, so that the next lookup sees the new environment.
  void SetUp() override {
    KespTest::SetUp();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    g_setenv("KESP_DATADIR", (kesp_test_source_dir() + "/data").c_str(), TRUE);
    personal_ = dir_.file("personal");
    g_mkdir(personal_.c_str(), 0700);
    g_setenv("KESP_DIRECTORY", personal_.c_str(), TRUE);
    kesp_dirs_forget();
  }
  // Returns the first check button in the window, or null if there is none; the dialog must have
  // been created before.
  GtkWidget* check_button() {
    for (GtkWidget* w : widget_tree::all_widgets(tips_dialog_window()))
      if (GTK_IS_CHECK_BUTTON(w)) return w;
    return nullptr;
  }
  std::string personal_;
};

TEST_F(TipsDialogTest, StepsThroughTheShippedTipsAndWritesShowTipsOnceChanged) {
  // last_tip is shared by the process, so it is set explicitly; from -1 the dialog is expected to
  // open on tip 0.
  last_tip = -1;
  tips_dialog_create();
  gui_events::settle(150, 5);
  ASSERT_NE(tips_dialog_window(), nullptr);
  EXPECT_EQ(last_tip, 0);
  const int n = tips_count(&tips_dialog_table());
  ASSERT_GT(n, 3);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(tips_dialog_label())), "Welcome to KESP!");
  screenshots::take(screenshots::dir() + "/tip_of_the_day.png");
  // Stepping back from the first tip wraps to the last one, n - 1.
  tips_show_next(nullptr, const_cast<char*>("prev"));
  EXPECT_EQ(last_tip, n - 1);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(tips_dialog_label())),
               tips_get(&tips_dialog_table(), n - 1));

  // Raising while shown keeps the tip.
  tips_dialog_create();
  EXPECT_EQ(last_tip, n - 1);

  // A failing write is reported and tried again at the next close.
  const std::string kesprc = personal_ + "/kesprc";
  // The parent directory does not exist, so kesprc cannot be created there.
  g_setenv("KESP_DIRECTORY", dir_.file("no-such/dir").c_str(), TRUE);
  kesp_dirs_forget();
  // The toggle changes show_tips at once, but the file is written only when the dialog is hidden.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check_button()), FALSE);
  EXPECT_FALSE(show_tips);
  tips_dialog_hide(nullptr, nullptr);
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(tips_dialog_window()));
  EXPECT_GT(log_.count(G_LOG_LEVEL_MESSAGE), 0) << "the writer reports the failure";

  g_setenv("KESP_DIRECTORY", personal_.c_str(), TRUE);
  kesp_dirs_forget();
  ASSERT_TRUE(write_file(kesprc, "(dont-show-tips yes)\n"));
  // The check button is not touched this time, so a write can only come from the change that
  // failed to be saved before. The old opposite setting must end up commented out, not deleted.
  tips_dialog_create();
  tips_dialog_hide(nullptr, nullptr);
  const std::string written = read_file(kesprc);
  EXPECT_NE(written.find("(show-tips no)"), std::string::npos) << written;
  EXPECT_NE(written.find("# (dont-show-tips yes)"), std::string::npos) << written;

  // Nothing changed since: nothing is written.
  ASSERT_TRUE(write_file(kesprc, "(untouched)\n"));
  tips_dialog_create();
  tips_dialog_hide(nullptr, nullptr);
  EXPECT_EQ(read_file(kesprc), "(untouched)\n");
  // The setting is global and would otherwise stay off for later tests in this process.
  show_tips = TRUE;
}

}  // namespace
