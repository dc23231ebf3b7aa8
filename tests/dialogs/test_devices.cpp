// Input devices over a fake device layer: the records, "devicerc" written
// and read back through the rc-file parser in a private personal
// directory, and the device switch over the real brush and pattern lists,
// tools and colours, with the toolbox's tool buttons (the toolbox itself
// lives above the dialogs) and the paint context's announcements recorded.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/kesprc.h"
#include "base/rc_tokenizer.h"
#include "base/settings.h"
#include "dialogs/devices.h"
#include "resources/brushes.h"
#include "resources/palettes.h"
#include "resources/patterns.h"
#include "tests/dialogs/device_fixtures.h"
#include "tests/resources/resource_fixtures.h"
#include "tests/support/personal_dir.h"
#include "tools/tools.h"

// Found by the vectors' comparison, which looks in the key's own scope.
inline bool operator==(const KesprcDeviceKey& a, const KesprcDeviceKey& b) {
  return a.keyval == b.keyval && a.modifiers == b.modifiers;
}

namespace {

using Keys = std::vector<KesprcDeviceKey>;

using devfix::fake_devices;
using devfix::fake_layer;
using devfix::layer_calls;

// The tool settings a device keeps, as the program has them active.
struct Active {
  std::string brush, pattern;
  int tool = 0;
  guchar fg[3] = {0, 0, 0};
};

Active active() {
  Active a;
  a.brush = brushes_get_active()->name;
  a.pattern = patterns_get_active()->name;
  a.tool = active_tool ? active_tool->type : 0;
  palette_get_foreground(&a.fg[0], &a.fg[1], &a.fg[2]);
  return a;
}

// Makes them the program's active settings.
void set_active(const Active& a) {
  brushes_set_active(kesp_brush_list_find_by_name(brush_list, a.brush.c_str()));
  patterns_set_active(pattern_list_find_by_name(patterns_list, a.pattern.c_str()));
  tools_select(a.tool);
  palette_set_foreground(a.fg[0], a.fg[1], a.fg[2]);
}

class Devices : public KespTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
  void SetUp() override {
    KespTest::SetUp();
    personal_ = personal_dir_enter(dir_);
    kesprc_tokens_clear();
    kesprc_hooks = KesprcStatementHooks();
    kesprc_parser_init();
    kesprc_init_tokens(personal_.c_str());
    devices_set_layer(fake_layer);
    devices_reset_for_tests();
    // What the records name, and the tool buttons a device's tool is
    // selected through.
    devfix::load_brushes(dir_.file("brushes"), {{"a.qbr", devfix::brush_of("A brush", 3, 3)},
                                                {"b.qbr", devfix::brush_of("B brush", 3, 3)},
                                                {"c.qbr", devfix::brush_of("Core brush", 3, 3)}});
    devfix::load_patterns(dir_.file("patterns"),
                          {{"a.pat", devfix::pattern_of("A pattern", 2, 2, 1, 'a')},
                           {"b.pat", devfix::pattern_of("B pattern", 2, 2, 1, 'b')},
                           {"c.pat", devfix::pattern_of("Core pattern", 2, 2, 1, 'c')}});
    for (int t = 0; t < num_tools; t++)
      if (tool_info[t].icon_data) {
        tool_info[t].tool_widget = gtk_toggle_button_new();
        g_object_ref_sink(tool_info[t].tool_widget);
      }
    reset_fakes();
  }
  void reset_fakes() {
    devices_reset_for_tests();
    set_active({"B brush", "B pattern", 0, {0, 0, 0}});
    applied_.calls.clear();
    layer_calls.clear();
    fake_devices = {
        {CORE_POINTER_ID, "Core Pointer", 1, {1, 2}, {}},
        {7, "Pen \"A\" \\ tip", 1, {1, 2, 3, 4, 5, 6}, Keys(8, KesprcDeviceKey{0, 0})},
    };
  }
  void TearDown() override {
    devices_reset_for_tests();
    devices_set_layer(devices_toolkit_layer());
    for (int t = 0; t < num_tools; t++)
      if (GtkWidget* button = tool_info[t].tool_widget) {
        tool_info[t].tool_widget = nullptr;
        gtk_widget_destroy(button);
        g_object_unref(button);
      }
    brushes_free();
    patterns_free();
    kesprc_tokens_clear();
    kesprc_hooks = KesprcStatementHooks();
    personal_dir_leave();
    KespTest::TearDown();
  }
  std::string rc_path() const { return personal_ + "/devicerc"; }
  // The records as a new run reads them back.
  void restart() {
    devices_reset_for_tests();
    devices_init();
    devices_restore();
  }
  DeviceInfo* record(const std::string& name) {
    for (DeviceInfo& d : devices_info)
      if (d.name == name) return &d;
    return nullptr;
  }
  std::string personal_;
  // The order in which a switch or a restore set the settings.
  resfix::ContextRecorder applied_;
};

TEST_F(Devices, EverythingWrittenReadsBack) {
  devices_init();
  // The pen's keys: 0, one of 1..127 with modifiers, the two characters the
  // tokenizer escapes, and values that are no single character.
  fake_devices[1].keys = {{0, 0},   {'a', 4 | 8}, {'"', 1}, {'\\', 0},
                          {127, 0}, {200, 4},     {256, 0}, {1, 1}};
  fake_devices[1].mode = 2;
  // Absent devices come from an earlier run's file.
  const int axes[] = {0, 3, 6};
  const KesprcDeviceKey keys[] = {{'z', 1}, {0, 0}};
  struct Absent {
    const char* name;
    int tool, read_tool;
    guchar fg[3];
    const char* brush;
  } absent[] = {
      {"Eraser end", 0, 0, {0, 255, 0}, "Circle \"Fuzzy\" (11)"},
      {"Puck \\ one", 11, 9, {1, 2, 3}, "back\\slash"},
      {"Airbrush\nwheel", 24, 24, {9, 9, 9}, "plain"},
      {"Stylus", 30, 0, {255, 255, 255}, "plain"},
  };
  for (const Absent& a : absent)
    devices_rc_update(a.name, DEVICE_MODE | DEVICE_AXES | DEVICE_KEYS | DEVICE_BRUSH | DEVICE_TOOL |
                                  DEVICE_FOREGROUND | DEVICE_PATTERN,
                      2, 3, axes, 2, keys, a.brush, a.tool, a.fg[0], a.fg[1], a.fg[2], "Pine \"x\"");
  set_active({"Core brush", "Core pattern", 19, {10, 20, 30}});
  ASSERT_EQ(devices_write_rc(), 0);
  const std::string written = read_file(rc_path());

  fake_devices[1].mode = 0;
  fake_devices[1].keys = Keys(8, KesprcDeviceKey{0, 0});
  fake_devices[1].axes = {0, 0, 0, 0, 0, 0};
  set_active({"B brush", "B pattern", 0, {0, 0, 0}});
  applied_.calls.clear();
  restart();
  EXPECT_EQ(fake_devices[1].mode, 2);
  EXPECT_EQ(fake_devices[1].axes, (std::vector<int>{1, 2, 3, 4, 5, 6})) << "the wheel axis too";
  EXPECT_EQ(fake_devices[1].keys, (Keys{{0, 0},   {'a', 4 | 8}, {'"', 1}, {'\\', 0},
                                        {127, 0}, {0, 0},       {0, 0},   {1, 1}}))
      << "values outside 1..127 come back as 0";
  // The core pointer's settings are applied at once, in the order brush,
  // tool, colour, pattern.
  EXPECT_EQ(applied_.calls, (std::vector<std::string>{"brush", "tool", "foreground 10,20,30",
                                                       "pattern"}));
  EXPECT_EQ(active().brush, "Core brush");
  EXPECT_EQ(active().pattern, "Core pattern");
  EXPECT_EQ(active().tool, 19);
  ASSERT_EQ(devices_info.size(), 2 + G_N_ELEMENTS(absent));
  for (const Absent& a : absent) {
    const DeviceInfo* d = record(a.name);
    ASSERT_NE(d, nullptr) << a.name;
    EXPECT_FALSE(d->is_present);
    EXPECT_EQ(d->mode, 2);
    EXPECT_EQ(d->axes, (std::vector<int>{0, 3, 6}));
    EXPECT_EQ(d->keys, (Keys{{'z', 1}, {0, 0}}));
    EXPECT_EQ(d->brush, a.brush);
    EXPECT_EQ(d->pattern, "Pine \"x\"");
    EXPECT_EQ(d->tool, a.read_tool) << a.name;
    EXPECT_EQ(std::vector<int>(d->foreground, d->foreground + 3),
              std::vector<int>(a.fg, a.fg + 3));
  }
  // A second round writes the same bytes.
  set_active({"Core brush", "Core pattern", 19, {10, 20, 30}});
  ASSERT_EQ(devices_write_rc(), 0);
  EXPECT_EQ(read_file(rc_path()), written);
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += s;
  return out;
}

// What a statement reads as. A colour outside 0..255 or a name holding a
// NUL byte cannot be kept as written: such a statement is refused with a
// message, like one with an unknown axis, and the file is left as it is.
TEST_F(Devices, StatementTable) {
  struct Case {
    const char* what;
    std::string statement;
    bool read;  // the record is made
    std::vector<int> axes;
    int fg0;
    const char* message;  // shown when the statement is refused for it
  } cases[] = {
      {"the colour's ends", "(device \"D\" (foreground 255 0 7))", true, {}, 255, nullptr},
      {"the wheel axis", "(device \"D\" (axes 1 wheel))", true, {6}, 0, nullptr},
      {"64 axes", "(device \"D\" (axes 64" + repeat(" x", 64) + "))", true, std::vector<int>(64, 1), 0,
       nullptr},
      {"65 axes refused", "(device \"D\" (axes 65 x))", false, {}, 0, nullptr},
      {"negative count refused", "(device \"D\" (keys -1))", false, {}, 0, nullptr},
      {"huge count refused", "(device \"D\" (keys 2147483647 \"a\"))", false, {}, 0, nullptr},
      {"unknown axis", "(device \"D\" (axes 1 roll))", false, {}, 0, nullptr},
      {"colours beyond a byte", "(device \"D\" (foreground 999 -5 2147483648))", false, {}, 0,
       "The device \"D\" is refused: a foreground value lies outside 0 to 255."},
      {"256", "(device \"D\" (foreground 0 0 256))", false, {}, 0, "outside 0 to 255"},
      {"-1", "(device \"D\" (foreground -1 0 0))", false, {}, 0, "outside 0 to 255"},
      {"2^31", "(device \"D\" (mode screen) (foreground 0 2147483648 0))", false, {}, 0,
       "outside 0 to 255"},
      {"a NUL in the name", "(device \"D\\0 tip\" (axes 1 x))", false, {}, 0,
       "The device \"D\\0 tip\" is refused: its name holds a NUL byte."},
      {"a NUL after a present device's name", "(device \"Core Pointer\\0\" (mode window))", false,
       {}, 0, "its name holds a NUL byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_fakes();
    ASSERT_TRUE(write_file(rc_path(), c.statement + "\n"));
    log_.clear();
    devices_init();
    devices_restore();
    const DeviceInfo* d = record("D");
    EXPECT_EQ(d != nullptr, c.read);
    EXPECT_EQ(devices_info.size(), c.read ? 3u : 2u);
    EXPECT_EQ(fake_devices[0].mode, 1) << "the core pointer is left alone";
    if (c.message) {
      EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, c.message));
      EXPECT_NE(devices_write_rc(), 0);
      EXPECT_EQ(read_file(rc_path()), c.statement + "\n") << "the file is kept";
    }
    if (!d) continue;
    EXPECT_EQ(d->axes, c.axes);
    EXPECT_EQ(d->foreground[0], c.fg0);
  }
}

TEST_F(Devices, AParseErrorKeepsWhatCameBeforeAndTheFile) {
  const std::string text =
      "(device \"First\" (mode screen) (tool \"Ink\"))\n"
      "(device \"Second\" (keys 100000 \"a\"))\n"
      "(device \"Third\" (mode window))\n";
  ASSERT_TRUE(write_file(rc_path(), text));
  restart();
  ASSERT_NE(record("First"), nullptr);
  EXPECT_EQ(record("First")->tool, 24);
  EXPECT_EQ(record("Third"), nullptr) << "reading stopped at the error";
  log_.clear();
  EXPECT_NE(devices_write_rc(), 0);
  EXPECT_EQ(read_file(rc_path()), text) << "the unread rest is not dropped";
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "could not be read to its end"));
}

TEST_F(Devices, AxesAndKeysApplyOnlyWhenEnoughAreGiven) {
  struct Case {
    const char* statement;
    std::vector<int> axes;
    size_t key_values_set;
  } cases[] = {
      {"(axes 5 x y x y x)", {1, 2, 3, 4, 5, 6}, 0},                 // fewer: unchanged
      {"(axes 7 ignore ignore ignore ignore ignore ignore x)", {0, 0, 0, 0, 0, 0}, 0},
      {"(keys 2 \"a\" \"b\")", {1, 2, 3, 4, 5, 6}, 0},
      {"(keys 9 \"a\" \"a\" \"a\" \"a\" \"a\" \"a\" \"a\" \"a\" \"a\")", {1, 2, 3, 4, 5, 6}, 8},
  };
  for (const Case& c : cases) {
    reset_fakes();
    ASSERT_TRUE(write_file(rc_path(), std::string("(device \"Pen \\\"A\\\" \\\\ tip\" ") +
                                          c.statement + ")\n"));
    restart();
    EXPECT_EQ(fake_devices[1].axes, c.axes) << c.statement;
    size_t set = 0;
    for (const KesprcDeviceKey& k : fake_devices[1].keys) set += k.keyval == 'a';
    EXPECT_EQ(set, c.key_values_set) << c.statement;
  }
}

TEST_F(Devices, OnlyMotionPressReleaseAndProximityOutSwitch) {
  devices_init();
  struct Case {
    GdkEventType type;
    bool switches;
  } cases[] = {
      {GDK_MOTION_NOTIFY, true},   {GDK_BUTTON_PRESS, true},  {GDK_BUTTON_RELEASE, true},
      {GDK_PROXIMITY_OUT, true},   {GDK_2BUTTON_PRESS, false}, {GDK_3BUTTON_PRESS, false},
      {GDK_PROXIMITY_IN, false},   {GDK_KEY_PRESS, false},    {GDK_ENTER_NOTIFY, false},
      {GDK_LEAVE_NOTIFY, false},
  };
  for (const Case& c : cases) {
    select_device(CORE_POINTER_ID);
    GdkEvent e = {};
    e.type = c.type;
    e.button.x = 7;
    EXPECT_EQ(devices_check_change(&e), c.switches) << c.type;
    EXPECT_EQ(current_device, c.switches ? 7u : CORE_POINTER_ID) << c.type;
    EXPECT_FALSE(devices_check_change(&e)) << "the same device again";
  }
}

TEST_F(Devices, ASwitchBackRestoresWhatTheDeviceWasLeftWith) {
  devices_init();
  set_active({"A brush", "A pattern", 18, {1, 2, 3}});
  select_device(7);
  EXPECT_EQ(active().brush, "A brush") << "a device without settings changes nothing";
  set_active({"B brush", "B pattern", 20, {4, 5, 6}});
  applied_.calls.clear();
  select_device(CORE_POINTER_ID);
  EXPECT_EQ(applied_.calls,
            (std::vector<std::string>{"brush", "tool", "foreground 1,2,3", "pattern"}));
  EXPECT_EQ(active().brush, "A brush");
  EXPECT_EQ(active().pattern, "A pattern");
  EXPECT_EQ(active().tool, 18);
  EXPECT_EQ(active().fg[2], 3);
  select_device(7);
  EXPECT_EQ(active().brush, "B brush");
  EXPECT_EQ(active().tool, 20);
  EXPECT_FALSE(suppress_update);
}

TEST_F(Devices, AFailedWriteIsReported) {
  devices_init();
  // A directory in the file's place: the rename over it fails.
  ASSERT_EQ(mkdir(rc_path().c_str(), 0700), 0);
  log_.clear();
  EXPECT_NE(devices_write_rc(), 0);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "Could not write"));
  EXPECT_TRUE(g_file_test(rc_path().c_str(), G_FILE_TEST_IS_DIR));
}

}  // namespace

// The lists are read again (every brush and pattern object replaced) while
// records name their members; the next switch must find the new objects.
TEST_F(Devices, ASwitchAfterTheListsWereReadAgainFindsTheNewBrushAndPattern) {
  const auto brushes = {std::make_pair(std::string("a.qbr"), devfix::brush_of("Dot", 3, 3)),
                        std::make_pair(std::string("b.qbr"), devfix::brush_of("Wide", 21, 5))};
  const auto patterns = {std::make_pair(std::string("a.pat"), devfix::pattern_of("Grey", 4, 4, 1, 'g')),
                         std::make_pair(std::string("b.pat"), devfix::pattern_of("Red", 4, 4, 3, 'r'))};
  devfix::load_brushes(dir_.file("reread-brushes"), brushes);
  devfix::load_patterns(dir_.file("reread-patterns"), patterns);
  devices_init();
  brushes_set_active(kesp_brush_list_find_by_name(brush_list, "Wide"));
  patterns_set_active(pattern_list_find_by_name(patterns_list, "Red"));
  select_device(7);  // the core pointer keeps Wide and Red
  brushes_set_active(kesp_brush_list_find_by_name(brush_list, "Dot"));
  patterns_set_active(pattern_list_find_by_name(patterns_list, "Grey"));

  // Read again: the brushes the records were made with are gone (the
  // active one keeps its own reference), the patterns freed.
  brushes_init(FALSE);
  patterns_init(FALSE);
  KespBrush* new_wide = kesp_brush_list_find_by_name(brush_list, "Wide");
  ASSERT_NE(new_wide, nullptr);
  select_device(CORE_POINTER_ID);
  EXPECT_EQ(brushes_get_active(), new_wide);
  ASSERT_NE(patterns_get_active(), nullptr);
  EXPECT_EQ(patterns_get_active(), pattern_list_find_by_name(patterns_list, "Red"));
  select_device(7);
  EXPECT_STREQ(brushes_get_active()->name, "Dot");
  EXPECT_STREQ(patterns_get_active()->name, "Grey");
  // A name the new lists lack leaves the active ones as they are.
  devices_info[0].brush = "Gone";
  select_device(CORE_POINTER_ID);
  EXPECT_STREQ(brushes_get_active()->name, "Dot");
}
