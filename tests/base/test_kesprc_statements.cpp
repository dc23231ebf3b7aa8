// Statements handed on to other subsystems, through recording stand-ins of
// their hooks.
#include <gtest/gtest.h>

#include "tests/base/config_test_util.h"

namespace {
// Feeds kesprc text to the parser and checks what reaches the other subsystems. The fixture points
// the hooks at small recorders, which copy their arguments into the vectors here, and the tests
// compare those records with the text. The vectors outlive a single test, so SetUp empties them
// before each one. Refused text is judged by the return value, by unchanged record counts and, in
// places, by the captured log. The session-info hook is not set in SetUp; the test that needs it
// installs its own.
struct PlugInAdd {
  std::string name, path, accel;
  // Tells a null accelerator from an empty one, since both are stored as "" in accel.
  bool has_accel;
};
std::vector<PlugInAdd> plug_ins;
std::vector<KesprcPlugInDef> defs;
struct Device {
  std::string name;
  int mask, mode;
  std::vector<int> axes;
  std::vector<KesprcDeviceKey> keys;
  std::string brush, pattern;
  // Set when the hook got a brush pointer, even to an empty string; a null pattern has no such
  // flag and just reads as "".
  bool has_brush;
  int tool;
  int fg[3];
};
std::vector<Device> devices;
struct Parasite {
  std::string name;
  int flags;
  std::string data;
};
std::vector<Parasite> parasites;

// The position is the row number the tool_name hook answers for, so order matters: "Ink" is row
// 24, which the device test expects as its tool.
const char* tool_names[] = {"Rect Select", "Ellipse Select", "Free Select", "Fuzzy Select",
                            "Bezier Select", "Intelligent Scissors", "Move", "Magnify",
                            "Crop", "Rotate", "Scale", "Shear", "Perspective", "Flip",
                            "Text", "Color Picker", "Bucket Fill", "Blend", "Pencil",
                            "Paintbrush", "Eraser", "Airbrush", "Clone", "Convolve", "Ink",
                            "By Color Select"};

class Statements : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    plug_ins.clear();
    defs.clear();
    devices.clear();
    parasites.clear();
    // This hook owns the three strings it is given: it copies them into the record first and then
    // frees them. The accelerator may be null, which g_free accepts.
    kesprc_hooks.plug_in_add = [](char* name, char* path, char* accel) {
      plug_ins.push_back({name, path, accel ? accel : "", accel != nullptr});
      g_free(name);
      g_free(path);
      g_free(accel);
    };
    kesprc_hooks.plug_in_def_add = [](const KesprcPlugInDef& def) { defs.push_back(def); };
    kesprc_hooks.devices_rc_update = [](const char* name, int mask, int mode, int num_axes,
                                        const int* axes, int num_keys,
                                        const KesprcDeviceKey* keys, const char* brush, int tool,
                                        guchar r, guchar g, guchar b, const char* pattern) {
      // The initializer is positional and must follow the member order of Device; axes and keys
      // start empty and are filled from their counted arrays below.
      Device d{name, mask, mode, {}, {}, brush ? brush : "", pattern ? pattern : "",
               brush != nullptr, tool, {r, g, b}};
      d.axes.assign(axes, axes + num_axes);
      d.keys.assign(keys, keys + num_keys);
      devices.push_back(d);
    };
    // A row outside the table, negative or 26 and up, answers null instead of reading past the
    // array.
    kesprc_hooks.tool_name = [](int row) -> const char* {
      return row >= 0 && row < int(G_N_ELEMENTS(tool_names)) ? tool_names[row] : nullptr;
    };
    kesprc_hooks.parasite_attach = [](const char* name, int32_t flags, int32_t size,
                                      const char* data) {
      // Built from pointer and size, so a zero byte inside the data does not cut it short.
      parasites.push_back({name, flags, std::string(data, size_t(size))});
    };
  }
};

// The counts "2 1" divide the three proc-arg entries that follow: the first two are arguments, the
// last a return value. Adding or removing an entry means changing the counts too. The text is no
// statement by itself; the tests wrap it in a plug-in-def.
const char* const kProcDef =
    "  (proc-def \"plug_in_blur\" 0 \"Blur\" \"Help\" \"Me\" \"Me\" \"1999\"\n"
    "    \"<Image>/Filters/Blur\" \"\" \"\" \"\" \"RGB*, GRAY*\"\n"
    "    2 1\n"
    "    (proc-arg 0 \"run_mode\" \"Interactive\")\n"
    "    (proc-arg 13 \"image\" \"Input image\")\n"
    "    (proc-arg 0 \"status\" \"Result\"))\n";
}  // namespace

TEST_F(Statements, PlugInDefinitionsAreHandedOn) {
  std::string text = std::string("(plug-in-def \"/p/blur\" 123456\n") + kProcDef + ")\n" +
                     "(plug-in-def \"/p/empty\" 7)";
  ASSERT_TRUE(parse_text(text));
  ASSERT_EQ(defs.size(), 2u);
  const KesprcPlugInDef& d = defs[0];
  EXPECT_EQ(d.prog, "/p/blur");
  EXPECT_EQ(d.mtime, 123456);
  ASSERT_EQ(d.procs.size(), 1u);
  const KesprcProcDef& p = d.procs[0];
  // The proc-def text carries neither a path nor a time; both come from the enclosing plug-in-def.
  EXPECT_EQ(p.prog, "/p/blur");
  EXPECT_EQ(p.mtime, 123456);
  EXPECT_EQ(p.name, "plug_in_blur");
  EXPECT_EQ(p.blurb, "Blur");
  EXPECT_EQ(p.date, "1999");
  EXPECT_EQ(p.menu_path, "<Image>/Filters/Blur");
  EXPECT_TRUE(p.extensions.empty());
  EXPECT_EQ(p.image_types, "RGB*, GRAY*");
  ASSERT_EQ(p.args.size(), 2u);
  EXPECT_EQ(p.args[1].arg_type, 13);
  EXPECT_EQ(p.args[1].name, "image");
  ASSERT_EQ(p.values.size(), 1u);
  EXPECT_EQ(p.values[0].description, "Result");
  EXPECT_EQ(defs[1].prog, "/p/empty");
  EXPECT_TRUE(defs[1].procs.empty());
}

// A procedure that breaks off drops its whole definition, so the host
// queries the program again instead of trusting a partial entry.
TEST_F(Statements, MalformedPlugInDefinitionsAreDroppedWithAMessage) {
  // Each case gives a readable program path first and goes wrong after it. Besides the short
  // argument list, a count of -1 and one of 2000000000 with a single entry behind it must be
  // refused.
  const char* cases[] = {
      // two arguments declared, one given
      "(plug-in-def \"/p/a\" 1 (proc-def \"n\" 0 \"\" \"\" \"\" \"\" \"\" \"\" \"\" \"\" \"\" \"\" "
      "2 0 (proc-arg 0 \"a\" \"b\")))",
      "(plug-in-def \"/p/a\" 1 (proc-def \"n\" 0 \"\" \"\" \"\" \"\" \"\" \"\" \"\" \"\" \"\" \"\" "
      "-1 0))",
      "(plug-in-def \"/p/a\" 1 (proc-def \"n\" 0 \"\" \"\" \"\" \"\" \"\" \"\" \"\" \"\" \"\" \"\" "
      "2000000000 0 (proc-arg 0 \"a\" \"b\")))",
      "(plug-in-def \"/p/a\" \"not a time\")",
      "(plug-in-def \"/p/a\" 1 (other))",
      "(plug-in-def \"/p/a\" 1 5)",
  };
  for (const char* c : cases) {
    // Cleared for each case, so that a message left by the previous one cannot satisfy the check.
    log_.clear();
    EXPECT_FALSE(parse_text(c)) << c;
    EXPECT_TRUE(defs.empty()) << c;
    EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "error parsing pluginrc")) << c;
  }
  log_.clear();
  // With a number where the program path belongs, the statement fails without the pluginrc message
  // the cases above produce.
  EXPECT_FALSE(parse_text("(plug-in-def 5)"));
  EXPECT_EQ(log_.count(G_LOG_LEVEL_MESSAGE), 0);
}

TEST_F(Statements, PlugInAndMenuPath) {
  ASSERT_TRUE(parse_text("(plug-in \"alone\")\n"
                         "(plug-in \"blur\" \"<Image>/Filters/Blur\")\n"
                         "(plug-in \"sharpen\" \"<Image>/Filters/Sharpen\" \"<control>s\")\n"
                         "(menu-path \"<Image>/File/Open\" \"<control>o\")"));
  // Four statements parse but two reach the hook: a plug-in without a menu path and a menu-path
  // statement add no record.
  ASSERT_EQ(plug_ins.size(), 2u);
  EXPECT_EQ(plug_ins[0].name, "blur");
  EXPECT_FALSE(plug_ins[0].has_accel);
  EXPECT_EQ(plug_ins[1].accel, "<control>s");
  EXPECT_FALSE(parse_text("(plug-in \"a\" \"b\" \"c\" \"d\")"));
  EXPECT_FALSE(parse_text("(menu-path \"only one\")"));
  EXPECT_EQ(plug_ins.size(), 2u);
}

TEST_F(Statements, Devices) {
  ASSERT_TRUE(parse_text(
      "(device \"Zorq Pad\" (mode screen) (axes 3 x y pressure)\n"
      "  (keys 2 \"<control><shift>a\" \"\") (brush \"Circle (11)\") (tool \"Ink\")\n"
      "  (foreground 200 0 255) (pattern \"Pine\") (mode window))\n"
      "(device \"Bare\")\n"
      "(device \"High\" (keys 1 \"<alt>\xe9\"))"));
  ASSERT_EQ(devices.size(), 3u);
  const Device& d = devices[0];
  EXPECT_EQ(d.name, "Zorq Pad");
  // Seven bits, for the seven different clauses in the statement; the repeated mode adds none.
  // "Bare" has no clauses and gets 0.
  EXPECT_EQ(d.mask, 127);
  // The second mode clause, window, replaces the earlier screen.
  EXPECT_EQ(d.mode, 2);
  EXPECT_EQ(d.axes, (std::vector<int>{1, 2, 3}));
  ASSERT_EQ(d.keys.size(), 2u);
  // Two modifiers give two bits, 4 + 1.
  EXPECT_EQ(d.keys[0].modifiers, 5);
  EXPECT_EQ(d.keys[0].keyval, 'a');
  // An empty key string still takes its place in the list, with key value 0.
  EXPECT_EQ(d.keys[1].keyval, 0);
  EXPECT_EQ(d.brush, "Circle (11)");
  EXPECT_EQ(d.tool, 24);
  EXPECT_EQ(d.fg[0], 200);
  EXPECT_EQ(d.fg[2], 255);
  EXPECT_EQ(d.pattern, "Pine");
  EXPECT_EQ(devices[1].mask, 0);
  EXPECT_FALSE(devices[1].has_brush);
  EXPECT_EQ(devices[2].keys[0].modifiers, 8);
  EXPECT_EQ(devices[2].keys[0].keyval, 0xe9);  // read unsigned

  // Covers unknown names, counts that are negative, too large or not matched by entries, and
  // colours just outside 0 to 255. "By Color Select" is refused although the table has it, at row
  // 25. The last name holds an escaped zero byte, which parasite data may contain but a device
  // name may not.
  for (const char* bad : {"(device \"d\" (tool \"By Color Select\"))", "(device \"d\" (mode fast))",
                          "(device \"d\" (axes 2 x roll))", "(device \"d\" (axes -1))",
                          "(device \"d\" (axes 65 x))", "(device \"d\" (keys 2147483647 \"a\"))",
                          "(device \"d\" (keys 3 \"a\"))", "(device \"d\" (colour 1 2 3))",
                          "(device \"d\" (brush \"b\" \"c\"))", "(device d)",
                          "(device \"d\" (foreground 256 0 0))", "(device \"d\" (foreground 0 -1 0))",
                          "(device \"d\" (foreground 0 0 2147483648))", "(device \"d\\0e\")"}) {
    EXPECT_FALSE(parse_text(bad)) << bad;
  }
  // Still the three from the first parse: a refused device never reaches the hook, even when the
  // fault comes after its name.
  EXPECT_EQ(devices.size(), 3u);

  // A refused device's name is shown as a report shows a token: at most
  // its first 40 bytes.
  log_.clear();
  EXPECT_FALSE(parse_text("(device \"" + std::string(100000, 'x') + "\" (foreground 999 0 0))"));
  // Comparing the whole list also proves that just one message was logged.
  EXPECT_EQ(log_.texts(G_LOG_LEVEL_MESSAGE),
            std::vector<std::string>{"The device \"" + std::string(40, 'x') +
                                     "...\" is refused: a foreground value lies outside 0 to 255."});
  EXPECT_EQ(devices.size(), 3u);
}

TEST_F(Statements, Parasites) {
  ASSERT_TRUE(parse_text(std::string("(parasite \"gamma\" 1 \"2.2\")\n"
                                     "(parasite \"bin\" 259 \"a\\0b\")")));
  ASSERT_EQ(parasites.size(), 2u);
  EXPECT_EQ(parasites[0].name, "gamma");
  EXPECT_EQ(parasites[0].data, "2.2");
  EXPECT_EQ(parasites[1].flags, 259);
  // The length of 3 is needed, because a plain literal would end at the zero byte and compare as
  // "a".
  EXPECT_EQ(parasites[1].data, std::string("a\0b", 3));
  // A string where the flags stand counts as flags 0 and the data must follow.
  ASSERT_TRUE(parse_text("(parasite \"p\" \"flags?\" \"data\")"));
  EXPECT_EQ(parasites.back().flags, 0);
  // The only string is taken in the place of the flags, which leaves no data.
  EXPECT_FALSE(parse_text("(parasite \"p\" \"data\")"));
  // A missing ")" fails with the parasite attached.
  size_t before = parasites.size();
  EXPECT_FALSE(parse_text("(parasite \"p\" 0 \"d\" extra)"));
  EXPECT_EQ(parasites.size(), before + 1);
}

TEST_F(Statements, WithoutHooksStatementsAreReadAndDropped) {
  // Replaces the recorders from SetUp with a default-constructed set.
  kesprc_hooks = KesprcStatementHooks();
  std::string text = std::string("(plug-in-def \"/p/blur\" 1\n") + kProcDef + ")\n" +
                     "(plug-in \"a\" \"b\")(device \"d\" (mode screen))(parasite \"p\" 0 \"d\")\n"
                     "(session-info \"toolbox\" (position 10 20) (size (1 2)))\n"
                     "(undo-levels 9)";
  ASSERT_TRUE(parse_text(text));
  // This statement comes last, so its value shows that the parser got past every dropped one,
  // including the nested parentheses of session-info.
  EXPECT_EQ(levels_of_undo, 9);
  // Without the tool table no tool name is known.
  EXPECT_FALSE(parse_text("(device \"d\" (tool \"Ink\"))"));
  // Skipping a statement still needs its closing parenthesis; here only the inner one is present.
  EXPECT_FALSE(parse_text("(session-info \"toolbox\" (position 10 20)"));
}

TEST_F(Statements, SessionInfoGoesToItsHook) {
  // Static, so the lambda can use it without a capture; it is cleared because it keeps its content
  // if the test runs again in the same process.
  static std::vector<std::string> names;
  names.clear();
  // The hook pulls the tokens itself and must consume the closing parenthesis too. Two statements
  // in a row show that the parser then resumes at the next one.
  kesprc_hooks.parse_session_info = []() {
    if (rc_token_take() != RC_TOKEN_STRING) return RC_PARSE_ERROR;
    // Copied while the string is still the current token, before the next take.
    names.push_back(rc_token_value.string);
    return rc_token_take() == RC_TOKEN_CLOSE ? RC_PARSE_OK : RC_PARSE_ERROR;
  };
  ASSERT_TRUE(parse_text("(session-info \"toolbox\")(session-info \"lc\")"));
  EXPECT_EQ(names, (std::vector<std::string>{"toolbox", "lc"}));
}
