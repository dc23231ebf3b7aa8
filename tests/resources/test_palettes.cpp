// Palette files, the palette list, writing palettes back, and the painting
// colours with what they tell the colour area, display and device status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/flags.h"
#include "base/settings.h"
#include "resource_fixtures.h"
#include "resources/palettes.h"
#include "tests/support/kesp_test.h"

namespace {

// Writes small palette files into a private directory, loads them into the global palettes_list
// and compares colours, log messages and the bytes written back. The tests of the painting colours
// put a ContextRecorder in place first and then compare the calls it noted. List, search path,
// default name, painting colours and no_interface are all global, so the fixture frees the list
// and resets the flag, and some tests put the default colours back themselves.
struct Colour {
  int r, g, b;
  std::string name;
  bool operator==(const Colour& o) const {
    return r == o.r && g == o.g && b == o.b && name == o.name;
  }
};

// Besides copying the colours it checks that position counts up from 0 along the list and that
// n_colors equals its length, so each comparison also tests the bookkeeping. These checks do not
// stop the walk, and the caller still gets the full vector.
std::vector<Colour> colours(const Palette* p) {
  std::vector<Colour> out;
  int i = 0;
  for (GSList* l = p->colors; l; l = l->next, i++) {
    const PaletteColor* c = static_cast<PaletteColor*>(l->data);
    EXPECT_EQ(c->position, i);
    out.push_back({c->red, c->green, c->blue, c->name});
  }
  EXPECT_EQ(p->n_colors, i);
  return out;
}

class PaletteTest : public KespTest {
 protected:
  void SetUp() override {
    KespTest::SetUp();
    // The setters announce colours only while this flag is off; one test turns it on, so it is
    // reset both before and after each test.
    no_interface = FALSE;
  }
  void TearDown() override {
    palettes_free();
    no_interface = FALSE;
    KespTest::TearDown();
  }
  // Reads text as the file "name"; the palette, or null when refused.
  Palette* load(const std::string& text, const std::string& name = "P") {
    // Emptying the list first means its head can only be the palette just read, and an empty list
    // means the file was refused. Pointers from an earlier load must not be used after this.
    palettes_free();
    const std::string path = dir_.file(name);
    EXPECT_TRUE(write_file(path, text));
    palette_file_load(path.c_str());
    return palettes_list ? static_cast<Palette*>(palettes_list->data) : nullptr;
  }
};

TEST_F(PaletteTest, ColourLines) {
  const std::string long_name(700, 'L');
  // Numbers outside 0 to 255 are reported once per line and kept as a byte: 300 becomes 300 - 256
  // = 44 and -1 becomes 255. A missing green or blue keeps the value of the line before, while a
  // missing red counts as 0, so a blank line after (10, 20, 30) adds (0, 20, 30). One blank after
  // the third number is the separator and the rest, tabs and spaces included, belongs to the name.
  const struct {
    const char* what;
    std::string text;
    std::vector<Colour> expected;
    std::vector<std::string> messages;  // fragments, in order
  } cases[] = {
      {"plain", "KESP Palette\n# c\n255 0 0\tRed\n0 128 255 Sky Blue\n",
       {{255, 0, 0, "Red"}, {0, 128, 255, "Sky Blue"}}, {}},
      {"padded columns", "KESP Palette\n  0   0   0\tBlack\n 12\t 34  56\tMixed\n",
       {{0, 0, 0, "Black"}, {12, 34, 56, "Mixed"}}, {}},
      {"name with tabs and leading blanks", "KESP Palette\n1 2 3\t  a\tb \n",
       {{1, 2, 3, "  a\tb "}}, {}},
      {"no name", "KESP Palette\n1 2 3\n4 5 6\t\n", {{1, 2, 3, "Untitled"}, {4, 5, 6, "Untitled"}}, {}},
      {"out of range", "KESP Palette\n300 -1 +7 Odd\n", {{44, 255, 7, "Odd"}},
       {"(line 2):\nRGB value out of range"}},
      {"huge number", "KESP Palette\n99999999999999999999 0 0 X\n", {{255, 0, 0, "X"}},
       {"RGB value out of range"}},
      {"blank line stays a colour", "KESP Palette\n10 20 30 A\n\n",
       {{10, 20, 30, "A"}, {0, 20, 30, "Untitled"}},
       {"(line 3):\nMissing GREEN component", "(line 3):\nMissing BLUE component"}},
      {"missing blue keeps the last one", "KESP Palette\n1 2 3 A\n7 8\n",
       {{1, 2, 3, "A"}, {7, 8, 3, "Untitled"}}, {"(line 3):\nMissing BLUE component"}},
      {"long name kept whole", "KESP Palette\n9 9 9 " + long_name + "\n5 5 5 next\n",
       {{9, 9, 9, long_name}, {5, 5, 5, "next"}}, {}},
      {"last line without line feed", "KESP Palette\n1 1 1 End", {{1, 1, 1, "End"}}, {}},
      {"only the magic line", "KESP Palette\n", {}, {}},
      {"carriage return inside", "KESP Palette\n1 2 3 CR\r\n", {{1, 2, 3, "CR\r"}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The number of messages is compared exactly, so those of the previous case must be gone.
    log_.clear();
    Palette* p = load(c.text);
    ASSERT_TRUE(p);
    // Adding a colour by palette_add_color sets this flag; after a load it must be off, or the
    // next save of changed palettes would rewrite files nobody edited.
    EXPECT_FALSE(p->changed);
    EXPECT_EQ(colours(p), c.expected);
    const auto messages = log_.texts(G_LOG_LEVEL_MESSAGE);
    // Stops here on a mismatch, because the loop below uses the same index for both vectors.
    ASSERT_EQ(messages.size(), c.messages.size());
    for (size_t i = 0; i < messages.size(); i++)
      EXPECT_NE(messages[i].find(c.messages[i]), std::string::npos) << messages[i];
  }
}

TEST_F(PaletteTest, RefusedFiles) {
  // A carriage return matters only in the magic line: there the file is refused with a hint,
  // whereas on a colour line it simply becomes part of the name.
  const struct {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"CR LF", "KESP Palette\r\n1 2 3 A\r\n", "Does this file need converting from DOS?"},
      {"shorter than the magic", "KESP Pal", "Corrupt palette: missing magic header"},
      {"foreign", "ZORQ Palette\nName: x\n", "Corrupt palette: missing magic header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log_.clear();
    EXPECT_EQ(load(c.text), nullptr);
    const auto messages = log_.texts(G_LOG_LEVEL_MESSAGE);
    ASSERT_EQ(messages.size(), 1u);
    // A result of 0 from find means that the message starts with this text, so the user learns
    // which file was meant before the reason.
    EXPECT_EQ(messages[0].find("Loading palette " + dir_.file("P") + ":\n"), 0u);
    EXPECT_NE(messages[0].find(c.message), std::string::npos);
  }
}

TEST_F(PaletteTest, ListOrderAndDefault) {
  const std::string a = dir_.file("a"), b = dir_.file("b");
  mkdir(a.c_str(), 0700);
  mkdir(b.c_str(), 0700);
  // These palettes have no colours, while the second "reds" below has one; n_colors is what tells
  // the two apart later.
  for (const char* n : {"blues", "Blues", "reds"}) ASSERT_TRUE(write_file(a + "/" + n, "KESP Palette\n"));
  ASSERT_TRUE(write_file(b + "/reds", "KESP Palette\n1 1 1 second\n"));
  // Directories are separated by a semicolon and read from left to right. Path and default name
  // have to be set before palettes_init, which uses both.
  palette_path = g_strdup((a + ";" + b).c_str());
  default_palette = g_strdup("reds");
  palettes_init(FALSE);
  std::vector<std::string> names;
  for (GSList* l = palettes_list; l; l = l->next) names.push_back(static_cast<Palette*>(l->data)->name);
  // Capitals sort before small letters, so "Blues" precedes "blues" and the two count as different
  // names.
  EXPECT_EQ(names, (std::vector<std::string>{"Blues", "blues", "reds", "reds"}));
  EXPECT_EQ(num_palettes, 4);
  // Equal names keep their load order; the default is the last one read.
  Palette* last = static_cast<Palette*>(g_slist_nth_data(palettes_list, 3));
  EXPECT_EQ(last->n_colors, 1);
  EXPECT_EQ(default_palette_entry, last);
}

TEST_F(PaletteTest, SaveRoundTripAndChangedFlag) {
  Palette* p = load("KESP Palette\n# hand-made\n  1   2   3\t  lead\ttab\n");
  // Covers two conversions at once: a null name is stored as "Untitled" and 300 is stored as 44,
  // so the saved file holds only values that load without a message.
  palette_add_color(p, nullptr, 300, 4, 5);
  EXPECT_TRUE(p->changed);
  const std::string out = dir_.file("out");
  ASSERT_TRUE(palette_file_save(p, out.c_str()));
  EXPECT_FALSE(p->changed);
  // The file is written anew from the palette: the "# hand-made" comment and the column padding
  // are lost, but a tab after blue keeps the name's own leading blanks intact.
  EXPECT_EQ(read_file(out), "KESP Palette\n# P -- KESP Palette file\n1 2 3\t  lead\ttab\n44 4 5\tUntitled\n");
  const std::vector<Colour> before = colours(p);
  // Unlinking leaves the reloaded palette alone at the head of the list. From here p belongs to
  // the test, which frees it at the end.
  palettes_list = g_slist_remove(palettes_list, p);
  palette_file_load(out.c_str());
  EXPECT_EQ(colours(static_cast<Palette*>(palettes_list->data)), before);
  palette_free(p);
}

TEST_F(PaletteTest, FailedSaveKeepsThePaletteChangedAndListed) {
  const std::string ro = dir_.file("ro");
  mkdir(ro.c_str(), 0700);
  ASSERT_TRUE(write_file(ro + "/Mine", "KESP Palette\n1 2 3 A\n"));
  palette_path = g_strdup(ro.c_str());
  palettes_init(FALSE);
  Palette* p = static_cast<Palette*>(palettes_list->data);
  palette_add_color(p, "B", 4, 5, 6);
  // Mode 0500 keeps new files out of the directory but would not by itself stop writing into an
  // existing one, so the failure relies on the save creating a file there.
  chmod(ro.c_str(), 0500);
  // A directory that cannot be written into (root is not held back by the
  // mode bits, so point the file into a missing directory there).
  const bool root = geteuid() == 0;
  if (root) {
    g_free(p->filename);
    p->filename = g_strdup(dir_.file("missing/Mine").c_str());
  }
  palettes_save_and_free();
  // Put back before the first check, so that the second save can write here whatever the checks
  // find.
  chmod(ro.c_str(), 0700);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "can't save palette \""));
  // palettes_save_and_free drops what it could save; a palette whose save failed stays listed with
  // its flag and both colours, so the edit is not lost.
  ASSERT_EQ(g_slist_length(palettes_list), 1u);
  EXPECT_EQ(palettes_list->data, p);
  EXPECT_TRUE(p->changed);
  EXPECT_EQ(p->n_colors, 2);
  EXPECT_EQ(num_palettes, 1);
  EXPECT_EQ(default_palette_entry, nullptr);
  EXPECT_EQ(read_file(ro + "/Mine"), "KESP Palette\n1 2 3 A\n");
  // Once the file can be written the next save clears the flag.
  g_free(p->filename);
  p->filename = g_strdup((ro + "/Mine").c_str());
  // Saves without freeing, so p is still valid in the checks that follow.
  palettes_save_changed();
  EXPECT_FALSE(p->changed);
  EXPECT_EQ(read_file(ro + "/Mine"), "KESP Palette\n# Mine -- KESP Palette file\n1 2 3\tA\n4 5 6\tB\n");
}

TEST_F(PaletteTest, CreateWritesTheHeaderAndRefusesUnsafeNames) {
  const std::string home = dir_.file("home");
  mkdir(home.c_str(), 0700);
  mkdir((home + "/pal").c_str(), 0700);
  g_setenv("HOME", home.c_str(), TRUE);
  // A new palette goes into the first directory of the path, with the tilde replaced by HOME.
  palette_path = g_strdup("~/pal;/usr/share/pal");
  PaletteDialog dialog = {nullptr, nullptr};
  Palette* p = palette_create(&dialog, g_strdup("Fresh"));
  ASSERT_TRUE(p);
  EXPECT_EQ(std::string(p->filename), home + "/pal/Fresh");
  EXPECT_EQ(dialog.palette, p);
  // Creating writes the file at once, so there is nothing left to save.
  EXPECT_FALSE(p->changed);
  EXPECT_EQ(read_file(home + "/pal/Fresh"), "KESP Palette\n# Fresh -- KESP Palette file\n");

  // This file is not a palette and is not in the list, so only a look at the disk can reveal that
  // the name is in use.
  ASSERT_TRUE(write_file(home + "/pal/Taken", "user data"));
  for (const char* bad : {"Fresh", "Taken", "../escape", "a/b", ".hidden", "line\nfeed", ""}) {
    SCOPED_TRACE(bad);
    log_.clear();
    EXPECT_EQ(palette_create(&dialog, g_strdup(bad)), nullptr);
    EXPECT_EQ(log_.count(G_LOG_LEVEL_MESSAGE), 1);
  }
  EXPECT_EQ(read_file(home + "/pal/Taken"), "user data");
  EXPECT_FALSE(g_file_test(dir_.file("escape").c_str(), G_FILE_TEST_EXISTS));
  EXPECT_EQ(g_slist_length(palettes_list), 1u);
  // The name would be acceptable, so the null result comes from the missing dialog alone.
  EXPECT_EQ(palette_create(nullptr, g_strdup("X")), nullptr);
}

TEST_F(PaletteTest, SettersAnnounceEachColourOnceInOrder) {
  resfix::ContextRecorder recorder;
  palette_set_foreground(1, 2, 3);
  palette_set_background(4, 5, 6);
  EXPECT_EQ(recorder.calls,
            (std::vector<std::string>{"foreground 1,2,3", "background 4,5,6"}));
  recorder.calls.clear();
  // The swap announces both colours with their new values, foreground first.
  palette_swap_colors();
  EXPECT_EQ(recorder.calls,
            (std::vector<std::string>{"foreground 4,5,6", "background 1,2,3"}));
  guchar r, g, b;
  palette_get_foreground(&r, &g, &b);
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{4, 5, 6}));
  palette_swap_colors();
  palette_get_background(&r, &g, &b);
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{4, 5, 6}));

  recorder.calls.clear();
  palette_set_default_colors();
  EXPECT_EQ(recorder.calls,
            (std::vector<std::string>{"foreground 0,0,0", "background 255,255,255"}));
  // 263 keeps its low byte 7, and -1 becomes 255.
  palette_set_foreground(256 + 7, -1, 0);  // taken as bytes
  palette_get_foreground(&r, &g, &b);
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{7, 255, 0}));
}

TEST_F(PaletteTest, WithoutAnInterfaceNothingIsAnnounced) {
  resfix::ContextRecorder recorder;
  no_interface = TRUE;
  palette_set_foreground(9, 9, 9);
  palette_set_background(8, 8, 8);
  palette_swap_colors();
  EXPECT_TRUE(recorder.calls.empty());
  guchar r, g, b;
  palette_get_foreground(&r, &g, &b);
  // The swap still took place: the foreground now holds the former background, 8. Only the
  // announcements are left out.
  EXPECT_EQ(r, 8);
  // The colours are global and outlive the test, so later tests find the defaults again.
  palette_set_default_colors();
}

TEST_F(PaletteTest, ActiveColourFromThePicker) {
  resfix::ContextRecorder recorder;
  // Editor closed: only the colour area's active colour changes.
  recorder.active = 1;
  palette_set_active_color(10, 20, 30, 0);
  guchar r, g, b;
  palette_get_background(&r, &g, &b);
  EXPECT_EQ(r, 10);
  EXPECT_EQ(recorder.calls.front(), "background 10,20,30");

  // An editor record without a window on the screen is left alone (the
  // palette windows' tests show the editor taking picks).
  Palette* p = load("KESP Palette\n1 1 1 One\n");
  PaletteDialog editor = {p, nullptr};
  // The editor record lives on the stack, so this global pointer has to be cleared before the test
  // returns.
  palette_edit_dialog = &editor;
  recorder.active = 0;
  palette_set_active_color(40, 50, 60, 0);
  palette_set_active_color(70, 80, 90, 1);
  // Neither value of the last argument may add a colour here, select one in the editor or mark the
  // palette changed; the picks still reach the foreground, where the later one, 70, stays.
  EXPECT_EQ(p->n_colors, 1);
  EXPECT_EQ(editor.color, nullptr);
  EXPECT_FALSE(p->changed);
  palette_get_foreground(&r, &g, &b);
  EXPECT_EQ(r, 70);
  palette_edit_dialog = nullptr;
  p->changed = FALSE;
  palette_set_default_colors();
}

}  // namespace
