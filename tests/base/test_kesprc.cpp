// The main configuration: keyword table, value handlers, tokens, path
// expansion, text forms and the reading order of the two files.
#include <gtest/gtest.h>
#include <locale.h>
#include <string.h>
#include <unistd.h>

#include <glib/gstdio.h>

#include <set>

#include "base/flags.h"
#include "base/kesprc.h"
#include "base/startup_status.h"
#include "tests/base/config_test_util.h"

namespace {
// The tests feed statements to the parser and then look at global settings, either directly or as
// text through value_of, so parser, value handlers and text forms are checked against each other.
// Settings and tokens are shared state: within one test each statement builds on what earlier ones
// stored, unless kesprc_settings_reset comes between. The KesprcFiles tests go through
// parse_kesprc instead, with the directories, or the alternate file names, set before each read.
class Kesprc : public ConfigTest {};

// The returned text belongs to the caller, so it is copied and released here. A null result
// becomes "(none)", which cannot be mistaken for a string setting of that text, since those are
// shown in quotes.
std::string value_of(const char* keyword) {
  char* s = kesprc_value_string(keyword);
  std::string out = s ? s : "(none)";
  g_free(s);
  return out;
}
// Leaves standard output alone, so what the parser prints reaches the descriptor the death tests
// have redirected. The const_cast is sound because the stream is opened for reading only.
void parse_uncaptured(const std::string& text) {
  FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  parse_kesprc_input(f, "test.rc");
  fclose(f);
}
}  // namespace

TEST_F(Kesprc, KeywordTableHasItsRowsOnce) {
  // Fatal on a mismatch, because fixed rows up to 73 are read below and a shorter table would be
  // read past its end.
  ASSERT_EQ(kesprc_n_keywords, 74);
  std::set<std::string> names;
  for (int i = 0; i < kesprc_n_keywords; i++) names.insert(kesprc_keywords[i].name);
  // The set folds equal names together, so it reaches 74 only if no keyword stands in the table
  // twice.
  EXPECT_EQ(names.size(), 74u);
  EXPECT_STREQ(kesprc_keywords[0].name, "temp-path");
  EXPECT_STREQ(kesprc_keywords[35].name, "default-units");
  EXPECT_STREQ(kesprc_keywords[61].name, "unit-info");
  EXPECT_STREQ(kesprc_keywords[73].name, "thumbnail-mode");
  // Rows that set a plain setting have a target; inverse rows only a second one.
  for (int i = 0; i < kesprc_n_keywords; i++) {
    const KesprcKeyword& k = kesprc_keywords[i];
    // Relies on the order of the type values: everything from RC_VALUE_PLUG_IN on counts as a
    // statement without a target. A new type for a plain setting has to be placed before it.
    bool statement = k.type >= RC_VALUE_PLUG_IN;
    // These two types have no target in their row either, although they do set something.
    bool own_target = k.type == RC_VALUE_COLOR_CUBE || k.type == RC_VALUE_PREVIEW_SIZE;
    if (statement || own_target)
      EXPECT_TRUE(!k.val1 && !k.val2) << k.name;
    else if (k.type == RC_VALUE_BOOLEAN && !k.val1)
      EXPECT_TRUE(k.val2 && (g_str_has_prefix(k.name, "dont-") || g_str_has_prefix(k.name, "no-") ||
                             !strcmp(k.name, "cursor-updating")))
          << k.name;
    else
      EXPECT_TRUE(k.val1 != nullptr) << k.name;
  }
}

// Every value type read from a statement and shown in its text form.
TEST_F(Kesprc, StatementsSetSettingsAndTheTextFormShowsThem) {
  // The keyword asked for may differ from the one in the statement, which shows that a keyword and
  // its inverse share one setting: (dont-show-rulers 0) makes show-rulers "yes". Odd input is
  // pinned down too: a bare cache size counts in kilobytes, "10mb" ends as 10 bytes, a negative
  // size as 0, and an unusable unit name as inches.
  struct Case {
    const char* statement;
    const char* keyword;
    const char* text;
  } cases[] = {
      {"(default-brush \"Round \\\"x\\\" \\\\ 1\")", "default-brush", "\"Round \\\"x\\\" \\\\ 1\""},
      {"(gamma-correction 1.25)", "gamma-correction", "1.250000"},
      {"(color-cube 5 6 3 20)", "color-cube", "5 6 3  20"},
      {"(tile-cache-size 10m)", "tile-cache-size", "10M"},
      {"(tile-cache-size 10mb)", "tile-cache-size", "10B"},
      {"(tile-cache-size 10)", "tile-cache-size", "10K"},
      {"(tile-cache-size 1000b)", "tile-cache-size", "1000B"},
      {"(tile-cache-size 4096M)", "tile-cache-size", "4096M"},
      {"(tile-cache-size -5)", "tile-cache-size", "0M"},
      {"(undo-levels 7.9)", "undo-levels", "7"},
      {"(last-tip-shown -3)", "last-tip-shown", "-3"},
      {"(show-rulers)", "show-rulers", "yes"},
      {"(show-rulers 0)", "show-rulers", "no"},
      {"(show-rulers on)", "show-rulers", "yes"},
      {"(show-rulers no)", "show-rulers", "no"},
      {"(dont-show-rulers)", "show-rulers", "no"},
      {"(dont-show-rulers 0)", "show-rulers", "yes"},
      {"(dont-show-rulers false)", "dont-show-rulers", "no"},
      {"(cursor-updating yes)", "no-cursor-updating", "no"},
      {"(default-image-size 640 480)", "default-image-size", "640 480"},
      {"(default-image-type grey)", "default-image-type", "gray"},
      {"(default-image-type rgb)", "default-image-type", "rgb"},
      {"(preview-size large)", "preview-size", "large"},
      {"(preview-size huge)", "preview-size", "none"},
      {"(preview-size 100)", "preview-size", "medium"},
      {"(default-units millimeters)", "default-units", "millimeters"},
      {"(default-units pixels)", "default-units", "inches"},
      {"(default-resolution-units picas)", "default-resolution-units", "picas"},
      {"(image-title-format \"%f\")", "image-title-format", "\"%f\""},
      {"(max-new-image-size 64M)", "max-new-image-size", "64M"},
  };
  for (const Case& c : cases) {
    // Without the reset a row could pass on its predecessor's value: (dont-show-rulers) expects
    // "no" right after (show-rulers no) has stored just that.
    kesprc_settings_reset();
    ASSERT_TRUE(parse_text(c.statement)) << c.statement;
    EXPECT_EQ(value_of(c.keyword), c.text) << c.statement;
    // The text form reads back to the same value.
    std::string again = std::string("(") + c.keyword + " " + c.text + ")";
    if (c.keyword != std::string("dont-show-rulers") &&
        c.keyword != std::string("no-cursor-updating")) {
      ASSERT_TRUE(parse_text(again)) << again;
      EXPECT_EQ(value_of(c.keyword), c.text) << again;
    }
  }
  EXPECT_EQ(value_of("temp-path"), "(none)");  // kesprc_settings_reset left it unset
  EXPECT_EQ(value_of("plug-in-def"), "(none)");
  // An unset string, a keyword without a printable value and an unknown name all give the same
  // answer, so the text form cannot tell them apart.
  EXPECT_EQ(value_of("no-such-keyword"), "(none)");
}

TEST_F(Kesprc, ExactValuesOfTheHandlers) {
  // 10m is 10 * 1024 * 1024 = 10485760. Fractions are cut towards zero, so 3.7 gives 3 and -2.5
  // gives -2, not -3. A boolean keeps the number it was given, here 2, so code must test it for
  // non-zero and not compare it with TRUE.
  ASSERT_TRUE(parse_text("(tile-cache-size 10m)(show-rulers 2)(default-image-size 3.7 -2.5)"));
  EXPECT_EQ(tile_cache_size, size_t(10485760));
  EXPECT_EQ(show_rulers, 2);
  EXPECT_EQ(default_width, 3);
  EXPECT_EQ(default_height, -2);
  ASSERT_TRUE(parse_text("(tile-cache-size 4096M)(gamma-correction 99999999999999999999)"));
  // 4096 * 2^20 is 2^32, one more than 32 bits hold, so the multiplication has to be done in
  // size_t.
  EXPECT_EQ(tile_cache_size, size_t(4096) << 20);
  ASSERT_TRUE(parse_text("(undo-levels 99999999999999999999)"));
  // A number too large for an int stops at the largest one instead of wrapping to a negative
  // count.
  EXPECT_EQ(levels_of_undo, INT32_MAX);
  // Still the size from the first statement; the reads in between touched other settings only.
  EXPECT_EQ(value_of("default-image-size"), "3 -2");
  EXPECT_EQ(value_of("color-cube"), "6 7 4  24");
  // Set directly, without a statement, to show that the text depends on the byte count alone:
  // 4194304 / 1048576 = 4 with no remainder, hence "4M".
  tile_cache_size = 4194304;
  EXPECT_EQ(value_of("tile-cache-size"), "4M");
  // A size beyond what memory can hold saturates instead of wrapping.
  ASSERT_TRUE(parse_text("(tile-cache-size 99999999999999999999M)"));
  EXPECT_EQ(tile_cache_size, SIZE_MAX);
}

TEST_F(Kesprc, HandlerErrorsKeepWhatWasStoredBefore) {
  struct Case {
    const char* statement;
  } cases[] = {{"(show-rulers maybe)"}, {"(tile-cache-size 10x)"}, {"(default-image-type cmyk)"},
               {"(undo-levels \"5\")"}, {"(temp-path \"/a\" \"/b\")"}, {"(color-cube 1 2 3)"},
               {"(default-units 5)"},    {"(gamma-correction)"},     {"(my-token 5)"},
               {"(my-token \"a\" \"b\")"}};
  for (const Case& c : cases) EXPECT_FALSE(parse_text(c.statement)) << c.statement;
  // The length is given because the text holds a zero byte: the literal alone would end after
  // "(tile-cache-size ", while all 20 characters have to reach the parser.
  EXPECT_FALSE(parse_text(std::string("(tile-cache-size \0k)", 20)));
  // Values stored before the failing check stay.
  kesprc_settings_reset();
  EXPECT_FALSE(parse_text("(tile-cache-size 10x)"));
  // The number is stored before its suffix is looked at, so the refused statement leaves 10 plain
  // bytes, not the 10K a bare 10 would mean.
  EXPECT_EQ(tile_cache_size, size_t(10));
  temp_path = g_strdup("/old");
  EXPECT_FALSE(parse_text("(temp-path \"/new\" 3)"));
  // Neither the old nor the new path survives the refused statement, so code that carries on after
  // such an error has to expect null here.
  EXPECT_EQ(temp_path, nullptr);
}

TEST_F(Kesprc, LaterStatementsWin) {
  // show-tips and dont-show-tips write the same variable, so the later of the two decides, just as
  // with a keyword given twice.
  ASSERT_TRUE(parse_text("(undo-levels 3)(undo-levels 5)(show-tips)(dont-show-tips)"));
  EXPECT_EQ(levels_of_undo, 5);
  EXPECT_EQ(show_tips, FALSE);
}

TEST_F(Kesprc, UnitSettingsNameUserUnits) {
  // The unit has to exist before the statement is read, since its name is looked up then. It gets
  // number 5 here; "percent" is not accepted as a default unit and falls back to 1, which is
  // inches.
  kesp_unit_new("feet", 0.083333, 2, "ft", "ft", "foot", "feet");
  ASSERT_TRUE(parse_text("(default-units feet)"));
  EXPECT_EQ(default_units, 5);
  EXPECT_EQ(value_of("default-units"), "feet");
  ASSERT_TRUE(parse_text("(default-units percent)"));
  EXPECT_EQ(default_units, 1);
}

TEST_F(Kesprc, PathsExpandHomeTokensAndEnvironment) {
  ScopedEnv home("HOME", "/home/u");
  ScopedEnv env("KESP_TEST_LIB", "/opt/lib");
  // Needed before the parse, because ${kesp_dir} in the first statement is resolved from the token
  // defined here.
  kesprc_init_tokens("/home/u/.kesp-1.1");
  ASSERT_TRUE(parse_text("(plug-in-path \"${kesp_dir}/tmp\")\n"
                         "(brush-path \"~/brushes;~/more\")\n"
                         "(module-path \"${KESP_TEST_LIB}/modules\")\n"
                         "(pattern-path \"$x and ~\")\n"
                         "(palette-path \"${unclosed ~\")\n"));
  EXPECT_STREQ(plug_in_path, "/home/u/.kesp-1.1/tmp");
  // A tilde counts at the start of each element of the list, so the one after the semicolon
  // expands as well. In the two literal cases below, a dollar sign without a brace, a tilde in
  // mid-text and an unclosed brace all stay as written.
  EXPECT_STREQ(brush_path, "/home/u/brushes;/home/u/more");
  EXPECT_STREQ(module_path, "/opt/lib/modules");
  EXPECT_STREQ(pattern_path, "$x and ~");
  EXPECT_STREQ(palette_path, "${unclosed ~");
  // The environment value is cached as a token and is what is answered after.
  EXPECT_STREQ(kesprc_find_token("KESP_TEST_LIB"), "/opt/lib");
  // Changing the variable has no effect any more: the first use made it a token, and tokens are
  // looked up before the environment.
  setenv("KESP_TEST_LIB", "/changed", 1);
  ASSERT_TRUE(parse_text("(module-path \"${KESP_TEST_LIB}\")"));
  EXPECT_STREQ(module_path, "/opt/lib");

  char plain[] = "/no/expansion";
  // This compares addresses, not text: with nothing to expand the caller gets its own pointer
  // back, so the result must not be freed as if it were always a new string.
  EXPECT_EQ(kesprc_expand_path(plain, FALSE), plain);
}

// With a one-character home "~" expands to a text of the same length: it is
// expanded all the same.
TEST_F(Kesprc, TildeExpandsWithAOneCharacterHome) {
  ScopedEnv home("HOME", "/");
  ASSERT_TRUE(parse_text("(brush-path \"~/brushes\")"));
  // The home directory is put in as it stands, and the slash after the tilde is kept, hence the
  // two slashes.
  EXPECT_STREQ(brush_path, "//brushes");
}

TEST_F(Kesprc, TokenStatementsDefineAndRedefineTokens) {
  kesprc_init_tokens("/p");
  kesprc_set_x11root_token("/x11");
  // The first value stays: a second call does not replace the token.
  kesprc_set_x11root_token("/other");
  EXPECT_STREQ(kesprc_find_token("x11root"), "/x11");
  // Copied before the parse, so the comparisons below do not depend on how long the token list
  // keeps its strings.
  const std::string install = kesprc_find_token("kesp_install_dir");
  // Values are expanded in reading order, so gradient-path sees the second definition of my-dir.
  ASSERT_TRUE(parse_text("(my-dir \"${kesp_dir}/first\")(my-dir \"${kesp_install_dir}/sub\")"
                         "(gradient-path \"${my-dir}\")"));
  EXPECT_EQ(std::string(kesprc_find_token("my-dir")), install + "/sub");
  EXPECT_EQ(std::string(gradient_path), install + "/sub");
  int count = 0;
  for (const KesprcToken& t : kesprc_tokens()) count += !strcmp(t.name, "my-dir");
  // Redefining replaces the entry; a list that merely grew would count 2.
  EXPECT_EQ(count, 1);
  EXPECT_FALSE(parse_text("(my-dir 5)"));
  // The program's tokens are defined once.
  kesprc_init_tokens("/elsewhere");
  EXPECT_STREQ(kesprc_find_token("kesp_dir"), "/p");
}

// Many distinct tokens, each redefined once in reverse order: every one is
// listed once, in the order of its last definition, with its last value.
TEST_F(Kesprc, ManyTokenStatementsKeepTheirLastValues) {
  // With this many names a linear search for each definition would take over a billion
  // comparisons, so a slow lookup shows up as a slow test.
  constexpr int kTokens = 50000;
  std::string text;
  for (int i = 0; i < kTokens; i++)
    text += "(tok" + std::to_string(i) + " \"v" + std::to_string(i) + "\")\n";
  // The test runs before the decrement, so the body sees 49999, 49998 and 49997: only the last
  // three tokens are defined a second time.
  for (int i = kTokens; i-- > kTokens - 3;)
    text += "(tok" + std::to_string(i) + " \"again${tok0}\")\n";
  ASSERT_TRUE(parse_text(text));
  const auto& tokens = kesprc_tokens();
  ASSERT_EQ(tokens.size(), size_t(kTokens));
  EXPECT_STREQ(tokens[0].name, "tok0");
  // A redefined token moves to the end. 49996 keeps its index, and the three after it now stand in
  // the order they were redefined: 49999, 49998, 49997.
  EXPECT_STREQ(tokens[kTokens - 4].name, "tok49996");
  EXPECT_STREQ(tokens[kTokens - 3].name, "tok49999");
  EXPECT_STREQ(tokens[kTokens - 1].name, "tok49997");
  EXPECT_STREQ(kesprc_find_token("tok12345"), "v12345");
  EXPECT_STREQ(kesprc_find_token("tok49998"), "againv0");
  EXPECT_EQ(kesprc_find_token("tok50000"), nullptr);
  // Recording from code follows the same rule as a statement: tok0 leaves the front for the back.
  // Every other token shifts by one place, and lookups by name must still find them.
  kesprc_record_token("tok0", "recorded");
  EXPECT_STREQ(kesprc_tokens().back().name, "tok0");
  EXPECT_STREQ(kesprc_find_token("tok0"), "recorded");
  EXPECT_STREQ(kesprc_find_token("tok1"), "v1");
  EXPECT_EQ(kesprc_tokens().size(), size_t(kTokens));
  // The same file read again redefines every one, in its order.
  ASSERT_TRUE(parse_text(text));
  ASSERT_EQ(kesprc_tokens().size(), size_t(kTokens));
  EXPECT_STREQ(kesprc_tokens()[0].name, "tok0");
  EXPECT_STREQ(kesprc_find_token("tok0"), "v0");
  EXPECT_STREQ(kesprc_tokens().back().name, "tok49997");
  // The reference was expanded again during this read, after tok0 had gone back to "v0", so the
  // value "recorded" leaves no trace.
  EXPECT_STREQ(kesprc_find_token("tok49998"), "againv0");
}

TEST_F(Kesprc, UnresolvableReferencesEndTheProgram) {
  // The report goes to standard output; the death test reads standard error.
  unsetenv("KESP_NO_SUCH_VARIABLE");
  // The statement runs in the death test's child process, so neither the redirected output nor the
  // exit reaches the other tests.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        parse_uncaptured("(temp-path \"${KESP_NO_SUCH_VARIABLE}/x\")");
      },
              ::testing::ExitedWithCode(1),
              "kesprc token referenced but not defined: KESP_NO_SUCH_VARIABLE");
  // A refers to B and B back to A, so expansion would never finish. The expected message stops
  // before the last letter, since either name may be the one reported.
  EXPECT_EXIT(
      {
        ScopedEnv a("KESP_LOOP_A", "${KESP_LOOP_B}");
        ScopedEnv b("KESP_LOOP_B", "x${KESP_LOOP_A}");
        dup2(2, 1);
        parse_uncaptured("(temp-path \"${KESP_LOOP_A}\")");
      },
      ::testing::ExitedWithCode(1), "kesprc token refers to itself: KESP_LOOP_");
}

TEST_F(Kesprc, AReturningFailureHandlerLeavesThePathUnexpanded) {
  // Static because the handler is a plain function and its lambda can capture nothing. It is
  // cleared first, as it outlives a single run of the test.
  static std::vector<std::string> failures;
  failures.clear();
  kesprc_set_reference_failure_handler([](const char* m) { failures.push_back(m); });
  ASSERT_TRUE(parse_text("(temp-path \"~/${KESP_NO_SUCH_VARIABLE}\")"));
  kesprc_set_reference_failure_handler(nullptr);
  // The tilde is unexpanded too: after a failed reference the whole value stays as written, never
  // half expanded.
  EXPECT_STREQ(temp_path, "~/${KESP_NO_SUCH_VARIABLE}");
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0], "kesprc token referenced but not defined: KESP_NO_SUCH_VARIABLE");
}

// The system file, then the personal file, then the title default.
class KesprcFiles : public Kesprc {
 protected:
  void SetUp() override {
    Kesprc::SetUp();
    data_ = dir_.file("data");
    personal_ = dir_.file("personal");
    g_mkdir(data_.c_str(), 0700);
    g_mkdir(personal_.c_str(), 0700);
    alternate_kesprc = nullptr;
    alternate_system_kesprc = nullptr;
  }
  void TearDown() override {
    // Tests point these at strings local to their bodies, which are gone by now; cleared here, the
    // pointers cannot dangle into the next test.
    alternate_kesprc = nullptr;
    alternate_system_kesprc = nullptr;
    Kesprc::TearDown();
  }
  // Returns what the parse printed. The variables are set first and kesp_dirs_forget called after
  // them, because directories remembered from an earlier read would otherwise be used again.
  std::string read_all() {
    ScopedEnv d("KESP_DATADIR", data_.c_str());
    ScopedEnv p("KESP_DIRECTORY", personal_.c_str());
    kesp_dirs_forget();
    testing::internal::CaptureStdout();
    parse_kesprc();
    return testing::internal::GetCapturedStdout();
  }
  std::string data_, personal_;
};

TEST_F(KesprcFiles, NeitherFileKeepsDefaultsAndSetsTheTitleFormat) {
  kesprc_settings_reset();
  alternate_system_kesprc = g_strdup((data_ + "/none").c_str());
  std::string out = read_all();
  // Filled in by parse_kesprc when neither file gives a title format; the next test shows that a
  // format from the system file is kept.
  EXPECT_STREQ(image_title_format, "%f-%p.%i (%t)");
  EXPECT_EQ(levels_of_undo, 2);
  EXPECT_NE(out.find("error opening"), std::string::npos);
  EXPECT_STREQ(kesprc_find_token("kesp_dir"), personal_.c_str());
  EXPECT_STREQ(kesprc_find_token("kesp_install_dir"), data_.c_str());
  // TearDown only clears the pointer, so this copy has to be freed here.
  g_free((char*)alternate_system_kesprc);
}

TEST_F(KesprcFiles, PersonalFileWinsAndCommandLineNamesOtherFiles) {
  ASSERT_TRUE(write_file(data_ + "/kesprc",
                         "(undo-levels 3)(marching-ants-speed 50)(image-title-format \"sys\")"));
  ASSERT_TRUE(write_file(personal_ + "/kesprc", "(undo-levels 4)"));
  read_all();
  EXPECT_EQ(levels_of_undo, 4);
  // Only the system file sets this, so it shows that the personal file is laid over the system
  // settings and does not start from fresh defaults.
  EXPECT_EQ(marching_speed, 50);
  EXPECT_STREQ(image_title_format, "sys");
  EXPECT_STREQ(kesprc_system_file(), (data_ + "/kesprc").c_str());

  ASSERT_TRUE(write_file(dir_.file("alt-system"), "(undo-levels 6)(last-opened-size 9)"));
  ASSERT_TRUE(write_file(dir_.file("alt-personal"), "(undo-levels 7)"));
  std::string sys = dir_.file("alt-system"), per = dir_.file("alt-personal");
  // Only the pointers are stored, so sys and per have to live until the last read_all below.
  alternate_system_kesprc = sys.c_str();
  alternate_kesprc = per.c_str();
  be_verbose = TRUE;
  std::string out = read_all();
  be_verbose = FALSE;
  EXPECT_EQ(levels_of_undo, 7);
  EXPECT_EQ(last_opened_size, 9);
  EXPECT_EQ(out, "parsing \"" + sys + "\"\nparsing \"" + per + "\"\n");

  // The same file named twice is read once.
  alternate_kesprc = sys.c_str();
  be_verbose = TRUE;
  out = read_all();
  be_verbose = FALSE;
  EXPECT_EQ(out, "parsing \"" + sys + "\"\n");
}

TEST_F(KesprcFiles, TheStartUpWindowShowsTheFiles) {
  // Static for the same reason as the failure list above: the sink is a plain function without
  // captures.
  static std::vector<std::string> shown;
  shown.clear();
  startup_set_status_sink([](const char* first, const char* second, double fraction) {
    shown.push_back(std::string(first ? first : "-") + "|" + (second ? second : "-") + "|" +
                    std::to_string(int(fraction)));
  });
  std::string sys = dir_.file("sys"), per = dir_.file("per");
  alternate_system_kesprc = sys.c_str();
  alternate_kesprc = per.c_str();
  read_all();
  startup_set_status_sink(nullptr);
  // Neither file was created, so a name is shown whether or not its file can be read. The heading
  // comes with the first file only; the second passes null for it, recorded as "-".
  EXPECT_EQ(shown, (std::vector<std::string>{"Resource configuration|" + sys + "|-1",
                                             "-|" + per + "|-1"}));
}

TEST_F(KesprcFiles, OutOfRangeSettingsAreBroughtBackWithAMessage) {
  std::string sys = dir_.file("sys");
  ASSERT_TRUE(write_file(sys, "(transparency-type 9)(marching-ants-speed 0)(undo-levels -1)"));
  alternate_system_kesprc = sys.c_str();
  alternate_kesprc = "";
  read_all();
  // Values out of range neither stop the read nor stay in force: 9 becomes 5, a speed of 0 becomes
  // 1 and -1 undo levels become 0.
  EXPECT_EQ(transparency_type, 5);
  EXPECT_EQ(marching_speed, 1);
  EXPECT_EQ(levels_of_undo, 0);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "\"transparency-type\" is out of range"));
}

// Numbers read and written the same under a decimal-comma locale.
TEST_F(Kesprc, DecimalCommaLocaleChangesNothing) {
  const char* old = setlocale(LC_NUMERIC, nullptr);
  // Copied because the next setlocale call may overwrite the string this pointer refers to.
  std::string saved = old ? old : "C";
  if (!setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  ASSERT_TRUE(parse_text("(gamma-correction 1.5)(default-xresolution 300.25)"));
  // Both texts are taken while the comma locale is still active, since writing is under test as
  // well as reading. The locale is put back before the checks. Locale-dependent reading would stop
  // at the point and give 1 for 1.5, and writing would give "1,500000".
  std::string gamma = value_of("gamma-correction");
  std::string xres = value_of("default-xresolution");
  setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_DOUBLE_EQ(gamma_val, 1.5);
  EXPECT_DOUBLE_EQ(default_xresolution, 300.25);
  EXPECT_EQ(gamma, "1.500000");
  EXPECT_EQ(xres, "300.250000");
}
