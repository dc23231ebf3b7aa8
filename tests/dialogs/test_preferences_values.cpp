// The preferences' values without a window: OK's checks in order, the
// keywords Save writes, Save around the writer, Cancel's restore and the
// memory units.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/settings.h"
#include "dialogs/preferences_values.h"
#include "tests/support/kesp_test.h"

namespace {

using Strings = std::vector<std::string>;

// These tests work on the global settings and on PrefsValues copies of them, with no window or
// display needed.
class PrefsValuesTest : public KespTest {
 protected:
  void SetUp() override {
    KespTest::SetUp();
    // Tests below release this string with g_free, so it has to come from the heap. Check 9 fails
    // while it is null.
    image_title_format = g_strdup("%f-%p.%i (%t)");
  }
};

TEST_F(PrefsValuesTest, FirstFailingCheckWinsAndIsRestored) {
  // Taken before anything is spoiled. Every case is restored from it, and each case counts on the
  // one before having been put right completely.
  const PrefsValues opening = prefs_running_values();
  // A case damages the settings, names the number of the check that must report it, and tells
  // whether the restore worked. Some damage two settings: with -1 undo levels and a marching speed
  // of 10, checks 0 and 2 both fail and 0 must be reported.
  struct Case {
    std::function<void()> spoil;
    int check;
    std::function<bool()> restored;
  } cases[] = {
      {[] { levels_of_undo = -1; marching_speed = 10; }, 0, [] { return levels_of_undo == 2; }},
      {[] { num_processors = 31; marching_speed = 10; }, 1, [] { return num_processors == 1; }},
      {[] { marching_speed = 49; default_width = 0; }, 2, [] { return marching_speed == 150; }},
      {[] { default_width = 0; }, 3, [] { return default_width == 256; }},
      {[] { default_height = 0; }, 4, [] { return default_height == 256; }},
      {[] { default_units = 0; }, 5, [] { return default_units == 1; }},
      {[] { default_units = 5; }, 5, [] { return default_units == 1; }},
      {[] { default_yresolution = 0; }, 6,
       [] { return default_xresolution == 72.0 && default_yresolution == 72.0; }},
      {[] { default_resolution_units = 0; }, 7, [] { return default_resolution_units == 1; }},
      {[] { monitor_xres = 1.0 / 70000; }, 8, [] { return monitor_xres == 72.0; }},
      {[] { g_free(image_title_format); image_title_format = nullptr; }, 9,
       [] { return image_title_format != nullptr; }},
  };
  for (const Case& c : cases) {
    c.spoil();
    const int failed = prefs_first_failed_check(5);
    EXPECT_EQ(failed, c.check);
    // rfind with position 0 tests for a prefix, so each message has to begin with "Error: ".
    EXPECT_EQ(std::string(prefs_check_message(failed)).rfind("Error: ", 0), 0u);
    // Puts back what belongs to this check and leaves other failures standing. For check 6 that is
    // both resolutions, although just the vertical one was spoiled.
    prefs_restore_check(failed, opening);
    EXPECT_TRUE(c.restored()) << c.check;
    // Later failures of the same case come next, then all pass.
    for (int f; (f = prefs_first_failed_check(5)) >= 0;) prefs_restore_check(f, opening);
  }
  EXPECT_EQ(prefs_first_failed_check(5), -1);
}

// A failed check is restored from the values at opening. If the count was already 31 then, the
// restore would bring 31 back and OK would fail each time, so the count is brought into 1 to 30
// beforehand.
TEST_F(PrefsValuesTest, OutOfRangeProcessorCountIsClampedSoOkCanPass) {
  for (auto [value, fixed] : {std::pair{0, 1}, {31, 30}, {-7, 1}, {12, 12}}) {
    num_processors = value;
    prefs_clamp_num_processors();
    EXPECT_EQ(num_processors, fixed);
    EXPECT_EQ(prefs_first_failed_check(5), -1);
  }
}

TEST_F(PrefsValuesTest, SaveListTable) {
  struct Case {
    const char* what;
    // Edits the copies made for the case, not the global settings, so the cases cannot affect each
    // other.
    std::function<void(PrefsValues& running, PrefsValues& pending, PrefsValues& pending_opening)>
        change;
    // Keywords to write, and opposite keywords to drop from the file so that an old
    // "dont-show-rulers" cannot contradict a new "show-rulers". Both are compared in order.
    Strings update, remove;
    bool restart;
  } cases[] = {
      {"nothing", [](PrefsValues&, PrefsValues&, PrefsValues&) {}, {}, {}, false},
      {"opposite", [](PrefsValues& r, PrefsValues&, PrefsValues&) { r.show_rulers = FALSE; },
       {"show-rulers"}, {"dont-show-rulers"}, false},
      {"cursor updating writes its opposite keyword",
       [](PrefsValues& r, PrefsValues&, PrefsValues&) { r.no_cursor_updating = TRUE; },
       {"cursor-updating"}, {"no-cursor-updating"}, false},
      {"no opposite", [](PrefsValues& r, PrefsValues&, PrefsValues&) { r.perfect_mouse = TRUE; },
       {"perfect-mouse"}, {}, false},
      {"double within 1/65536",
       [](PrefsValues& r, PrefsValues&, PrefsValues&) { r.default_xresolution += 1.0 / 70000; },
       {}, {}, false},
      {"double beyond",
       [](PrefsValues& r, PrefsValues&, PrefsValues&) { r.default_xresolution += 1.0 / 60000; },
       {"default-xresolution"}, {}, false},
      {"resolution source",
       [](PrefsValues& r, PrefsValues&, PrefsValues&) { r.using_xserver_resolution = TRUE; },
       {"monitor-xresolution", "monitor-yresolution"}, {}, false},
      {"indicators need a restart",
       [](PrefsValues& r, PrefsValues&, PrefsValues&) { r.show_indicators = FALSE; },
       {"show-indicators"}, {"dont-show-indicators"}, true},
      {"pending list size",
       [](PrefsValues&, PrefsValues& p, PrefsValues&) { p.last_opened_size = 9; },
       {"last-opened-size"}, {}, true},
      {"pending path",
       [](PrefsValues&, PrefsValues& p, PrefsValues&) { p.paths[4] = "/brushes"; },
       {"brush-path"}, {}, true},
      {"colormap saved earlier, not again",
       [](PrefsValues&, PrefsValues& p, PrefsValues& po) { p.install_cmap = po.install_cmap = TRUE; },
       {}, {}, false},
      {"colormap changed now",
       [](PrefsValues&, PrefsValues& p, PrefsValues&) { p.install_cmap = TRUE; },
       {"install-colormap"}, {}, true},
      {"processors changed elsewhere",
       [](PrefsValues& r, PrefsValues&, PrefsValues&) { r.num_processors = 4; },
       {"num-processors"}, {}, false},
      {"paint options",
       [](PrefsValues& r, PrefsValues&, PrefsValues&) { r.global_paint_options = FALSE; },
       {"global-paint-options"}, {"no-global-paint-options"}, false},
      {"order follows the list",
       [](PrefsValues& r, PrefsValues& p, PrefsValues&) {
         // Assigned in a different order from the expected one, to show that the list follows its
         // own fixed order. The height alone is enough to write "default-image-size".
         r.thumbnail_mode = 0;
         r.undo_levels = 9;
         p.stingy_memory_use = TRUE;
         r.default_height = 3;
       },
       {"undo-levels", "default-image-size", "stingy-memory-use", "thumbnail-mode"}, {}, true},
  };
  for (const Case& c : cases) {
    const PrefsValues opening = prefs_running_values();
    // All four sets start equal, so whatever is listed comes from the case's change. Doubles count
    // as equal within 1/65536, about 0.0000153: adding 1/70000 (0.0000143) lists nothing, adding
    // 1/60000 (0.0000167) does.
    PrefsValues running = opening, pending = opening, pending_opening = opening;
    c.change(running, pending, pending_opening);
    const PrefsSaveList list = prefs_save_list(opening, running, pending, pending_opening);
    EXPECT_EQ(list.update, c.update) << c.what;
    EXPECT_EQ(list.remove, c.remove) << c.what;
    EXPECT_EQ(list.restart, c.restart) << c.what;
  }
}

// What the writer saw of the running settings.
struct Seen {
  int calls = 0;
  Strings update;
  // Starts at -1 so that a resolution written as 0.0 can be told from a writer that was not
  // called.
  double monitor_x = -1;
  int last_opened = -1;
  gboolean result = TRUE;
};
// The writer is a plain function with no data argument, so it finds its record here. It points to
// a local of the running test and must be set again before each save.
Seen* seen = nullptr;
// Reads the global settings during the call, the one moment at which the pending values are in
// place. The keywords are copied into strings so that they outlast the list.
gboolean fake_writer(GList** update, GList**) {
  seen->calls++;
  for (GList* l = *update; l; l = l->next) seen->update.push_back(static_cast<char*>(l->data));
  seen->monitor_x = monitor_xres;
  seen->last_opened = last_opened_size;
  return seen->result;
}
void fake_server(double* x, double* y) { *x = *y = 96.0; }

TEST_F(PrefsValuesTest, SaveWritesPendingValuesAndPutsTheRunningOnesBack) {
  for (gboolean write_ok : {gboolean(TRUE), gboolean(FALSE)}) {
    Seen s;
    s.result = write_ok;
    seen = &s;
    log_.clear();
    const PrefsValues opening = prefs_running_values();
    PrefsValues pending = opening;
    pending.last_opened_size = 12;
    // Changed after the opening values were taken, so the resolution source differs and the
    // monitor resolution is due to be written.
    using_xserver_resolution = TRUE;
    monitor_xres = monitor_yres = 96.0;
    EXPECT_EQ(prefs_save(opening, pending, opening, fake_writer, fake_server), write_ok);
    EXPECT_EQ(s.calls, 1);
    EXPECT_EQ(s.monitor_x, 0.0) << "the window system's resolution is written as 0.0";
    EXPECT_EQ(s.last_opened, 12) << "the writer sees the pending value";
    EXPECT_EQ(last_opened_size, 4) << "the running program keeps its value";
    EXPECT_EQ(monitor_xres, 96.0);
    EXPECT_EQ(log_.contains(G_LOG_LEVEL_MESSAGE, "You will need to restart KESP"), bool(write_ok))
        << "no restart notice after a failed write";
    // Puts the source back, so that the second round's opening values again differ from what it
    // saves.
    using_xserver_resolution = FALSE;
  }
  Seen s;
  seen = &s;
  const PrefsValues opening = prefs_running_values();
  // The same values stand for opening, pending and pending at opening, so no keyword is due and
  // the writer is not reached.
  prefs_save(opening, opening, opening, fake_writer, fake_server);
  EXPECT_EQ(s.calls, 0) << "an untouched dialog writes nothing";
}

TEST_F(PrefsValuesTest, CancelGivesBackTheValuesAtOpening) {
  const PrefsValues opening = prefs_running_values();
  PrefsValues pending = opening;
  levels_of_undo = 50;
  auto_save = FALSE;
  max_new_image_size = 1;
  // The string the settings held at opening is released here, so the restore can succeed only if
  // PrefsValues keeps a copy of its own.
  g_free(image_title_format);
  image_title_format = g_strdup("%f");
  pending.tile_cache_size = 5;
  pending.paths[0] = "/elsewhere";
  // The first argument restores the running settings, the second the pending values, which live in
  // a separate set that the globals do not show.
  prefs_restore_opening(opening, opening, &pending);
  EXPECT_EQ(levels_of_undo, 2);
  EXPECT_TRUE(auto_save);
  EXPECT_EQ(max_new_image_size, opening.max_new_image_size);
  EXPECT_STREQ(image_title_format, "%f-%p.%i (%t)");
  EXPECT_EQ(pending.tile_cache_size, opening.tile_cache_size);
  EXPECT_EQ(pending.paths[0], opening.paths[0]);
}

TEST(PrefsMemoryTest, UnitsAndProducts) {
  // The unit is the largest that divides the size evenly. 3145728 is 3 times 1048576; 1536 leaves
  // a remainder even at 1024 and stays in bytes; 0 divides by everything and so gets MegaBytes.
  EXPECT_EQ(prefs_mem_unit_for(3145728), PREFS_MEM_MB);
  EXPECT_EQ(prefs_mem_shown(3145728, PREFS_MEM_MB), 3);
  EXPECT_EQ(prefs_mem_unit_for(1536), PREFS_MEM_BYTES);
  EXPECT_EQ(prefs_mem_unit_for(2048), PREFS_MEM_KB);
  EXPECT_EQ(prefs_mem_unit_for(0), PREFS_MEM_MB);
  // 1536 bytes switched to KiloBytes shows 1; editing it to 2 gives 2048.
  EXPECT_EQ(prefs_mem_shown(1536, PREFS_MEM_KB), 1);
  EXPECT_EQ(prefs_mem_bytes(2, PREFS_MEM_KB), 2048u);
  EXPECT_EQ(prefs_mem_bytes(2.9, PREFS_MEM_KB), 2048u) << "truncated toward zero";
  EXPECT_EQ(prefs_mem_bytes(-3, PREFS_MEM_MB), 0u);
  // The product is far beyond 32 bits and is held at 4294967295 instead of wrapping round to a
  // small size.
  EXPECT_EQ(prefs_mem_bytes(4266655744.0, PREFS_MEM_MB), size_t(G_MAXUINT32)) << "clamped";
  // The largest whole number of MegaBytes below that limit, since 4096 would give 4294967296. The
  // cast comes before the shift because the product does not fit an int.
  EXPECT_EQ(prefs_mem_bytes(4095, PREFS_MEM_MB), size_t(4095) << 20);
}

TEST(PrefsStringsTest, NoneCountsAsEmpty) {
  EXPECT_EQ(file_prefs_strcmp(nullptr, ""), 0);
  EXPECT_LT(file_prefs_strcmp(nullptr, "a"), 0);
  EXPECT_GT(file_prefs_strcmp("b", "a"), 0);
  // Null gives an empty heap string, not null, so the result can be shown, replaced and released
  // like any other.
  char* s = file_prefs_strdup(nullptr);
  EXPECT_STREQ(s, "");
  // Takes the address because the pointer itself is replaced; the caller still owns the new string
  // and frees it below.
  file_prefs_strset(&s, "x");
  EXPECT_STREQ(s, "x");
  g_free(s);
}

}  // namespace
