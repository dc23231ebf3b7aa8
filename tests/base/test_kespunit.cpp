// The unit database and "unitrc".
#include <gtest/gtest.h>
#include <locale.h>
#include <math.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/kespunit.h"
#include "tests/base/config_test_util.h"
#include "tests/support/unprivileged.h"

namespace {
// Checks the table of built-in and user units and its round trip through a file on disk. The tests
// share one process-wide table and the log captured in log_. User units enter the table through
// kesp_unit_new or a unit-info statement. In the file tests a unit is created, its deletion flag
// is cleared, unitrc_save writes it, and restart() empties the table and loads the file, so the
// getters then answer from what was written. A unit whose flag is still set is left out of the
// file, which is why the flag is cleared before a save.
class Units : public ConfigTest {};

// Compared literally with the logged message, so these must match the condition in the check
// character for character. Percent lies outside the first range and needs its own clause in the
// second.
const char* const kRange = "(unit >= UNIT_PIXEL) && (unit < (UNIT_END + number_of_user_units))";
const char* const kRangeOrPercent =
    "(unit >= UNIT_PIXEL) && (unit < (UNIT_END + number_of_user_units)) || (unit == UNIT_PERCENT)";
}  // namespace

TEST_F(Units, BuiltInUnitsAndPercent) {
  struct Row {
    int unit;
    // Units per inch: 25.4 millimeters, 72 points or 6 picas make one inch. Pixels have no fixed
    // size and carry 0.
    double factor;
    int digits;
    const char *identifier, *symbol, *abbreviation, *singular, *plural;
  } rows[] = {
      {0, 0.0, 0, "pixels", "px", "px", "pixel", "pixels"},
      {1, 1.0, 2, "inches", "''", "in", "inch", "inches"},
      {2, 25.4, 1, "millimeters", "mm", "mm", "millimeter", "millimeters"},
      {3, 72.0, 0, "points", "pt", "pt", "point", "points"},
      {4, 6.0, 1, "picas", "pc", "pc", "pica", "picas"},
  };
  EXPECT_EQ(kesp_unit_get_number_of_units(), 5);
  EXPECT_EQ(kesp_unit_get_number_of_built_in_units(), 5);
  for (const Row& r : rows) {
    EXPECT_DOUBLE_EQ(kesp_unit_get_factor(r.unit), r.factor);
    EXPECT_EQ(kesp_unit_get_digits(r.unit), r.digits);
    EXPECT_STREQ(kesp_unit_get_identifier(r.unit), r.identifier);
    EXPECT_STREQ(kesp_unit_get_symbol(r.unit), r.symbol);
    EXPECT_STREQ(kesp_unit_get_abbreviation(r.unit), r.abbreviation);
    EXPECT_STREQ(kesp_unit_get_singular(r.unit), r.singular);
    EXPECT_STREQ(kesp_unit_get_plural(r.unit), r.plural);
    EXPECT_FALSE(kesp_unit_get_deletion_flag(r.unit));
  }
  EXPECT_STREQ(kesp_unit_get_identifier(UNIT_PERCENT), "percent");
  EXPECT_STREQ(kesp_unit_get_symbol(UNIT_PERCENT), "%");
  EXPECT_STREQ(kesp_unit_get_abbreviation(UNIT_PERCENT), "%");
  EXPECT_STREQ(kesp_unit_get_plural(UNIT_PERCENT), "percent");
  EXPECT_EQ(log_.count(G_LOG_LEVEL_CRITICAL), 0);
}

// Invalid units are refused with the check's text and answer inches.
TEST_F(Units, RefusalsNameTheirCheckAndAnswerInches) {
  // 5 is refused only because no user unit exists yet; it is the number the first one would get.
  // -1 lies below the range.
  for (int unit : {5, -1, 1000}) {
    log_.clear();
    EXPECT_DOUBLE_EQ(kesp_unit_get_factor(unit), 1.0);
    EXPECT_EQ(kesp_unit_get_digits(unit), 2);
    EXPECT_STREQ(kesp_unit_get_identifier(unit), "inches");
    EXPECT_STREQ(kesp_unit_get_symbol(unit), "''");
    EXPECT_STREQ(kesp_unit_get_abbreviation(unit), "in");
    EXPECT_STREQ(kesp_unit_get_singular(unit), "inch");
    EXPECT_STREQ(kesp_unit_get_plural(unit), "inches");
    EXPECT_FALSE(kesp_unit_get_deletion_flag(unit));
    auto texts = log_.texts(G_LOG_LEVEL_CRITICAL);
    // One message per getter called above, in call order. The index test in the loop depends on
    // that order.
    ASSERT_EQ(texts.size(), 8u) << unit;
    for (size_t i = 0; i < texts.size(); i++) {
      // Messages 0, 1 and 7 come from factor, digits and deletion flag, which take the plain
      // range. Messages 2 to 6 come from the five text getters, which accept percent as well.
      bool with_percent = i >= 2 && i <= 6;
      std::string expected = std::string("assertion `") +
                             (with_percent ? kRangeOrPercent : kRange) + "' failed.";
      EXPECT_NE(texts[i].find(expected), std::string::npos) << texts[i];
      EXPECT_NE(texts[i].find("kespunit"), std::string::npos) << texts[i];
    }
    EXPECT_NE(texts[0].find("(kesp_unit_get_factor)"), std::string::npos) << texts[0];
  }
  log_.clear();
  // Percent has texts but no factor or digits, so these two getters refuse it and give the values
  // of inches, with one critical message each.
  EXPECT_DOUBLE_EQ(kesp_unit_get_factor(UNIT_PERCENT), 1.0);
  EXPECT_EQ(kesp_unit_get_digits(UNIT_PERCENT), 2);
  EXPECT_EQ(log_.count(G_LOG_LEVEL_CRITICAL), 2);
  log_.clear();
  // The setter's range starts at UNIT_END, so a built-in unit is refused and its flag stays clear.
  kesp_unit_set_deletion_flag(UNIT_MM, TRUE);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_CRITICAL,
                            "(unit >= UNIT_END) && (unit < (UNIT_END + number_of_user_units))"));
  EXPECT_FALSE(kesp_unit_get_deletion_flag(UNIT_MM));
}

TEST_F(Units, UserUnitsFollowTheBuiltInOnes) {
  int feet = kesp_unit_new("feet", 0.083333, 2, "'", "ft", "foot", "feet");
  int none = kesp_unit_new("bare", 3.0, 1, nullptr, nullptr, nullptr, nullptr);
  // Numbers continue after the five built-in units, 0 to 4.
  EXPECT_EQ(feet, 5);
  EXPECT_EQ(none, 6);
  EXPECT_EQ(kesp_unit_get_number_of_units(), 7);
  EXPECT_DOUBLE_EQ(kesp_unit_get_factor(feet), 0.083333);
  EXPECT_STREQ(kesp_unit_get_singular(feet), "foot");
  // A unit made by kesp_unit_new starts with its deletion flag set, so it is not saved unless
  // someone clears the flag.
  EXPECT_TRUE(kesp_unit_get_deletion_flag(feet));
  kesp_unit_set_deletion_flag(feet, 7);
  // Compared with TRUE itself, because a stored 7 would pass a plain truth test. The flag has to
  // be normalised.
  EXPECT_EQ(kesp_unit_get_deletion_flag(feet), TRUE);
  kesp_unit_set_deletion_flag(feet, FALSE);
  EXPECT_FALSE(kesp_unit_get_deletion_flag(feet));
  // A unit made without texts answers empty ones (never the catalogue header).
  EXPECT_STREQ(kesp_unit_get_symbol(none), "");
  EXPECT_STREQ(kesp_unit_get_singular(none), "");
  EXPECT_EQ(log_.count(G_LOG_LEVEL_CRITICAL), 0);
}

TEST_F(Units, UnitInfoStatements) {
  // The first statement gives digits twice and the later value, 3, wins. The second has only a
  // name and gets factor 1, two digits and empty texts.
  ASSERT_TRUE(parse_text("(unit-info \"feet\" (factor 0.083333) (digits 2) (symbol \"'\")\n"
                         "  (abbreviation \"ft\") (singular \"foot\") (plural \"feet\")"
                         "  (digits 3))\n"
                         "(unit-info \"x\")"));
  ASSERT_EQ(kesp_unit_get_number_of_units(), 7);
  EXPECT_DOUBLE_EQ(kesp_unit_get_factor(5), 0.083333);
  EXPECT_EQ(kesp_unit_get_digits(5), 3);
  EXPECT_STREQ(kesp_unit_get_abbreviation(5), "ft");
  // Unlike units from kesp_unit_new, a unit read from a statement starts with the flag clear, so
  // the next save writes it again.
  EXPECT_FALSE(kesp_unit_get_deletion_flag(5));
  EXPECT_DOUBLE_EQ(kesp_unit_get_factor(6), 1.0);
  EXPECT_EQ(kesp_unit_get_digits(6), 2);
  EXPECT_STREQ(kesp_unit_get_symbol(6), "");

  // In turn: an unknown keyword, a string where a number belongs, a name without quotes, a stray
  // number after a group, and a missing last parenthesis. The count stays at 7 because a unit is
  // added only once its whole statement has been read.
  for (const char* bad : {"(unit-info \"y\" (factor 2) (colour 3))", "(unit-info \"y\" (factor \"2\"))",
                          "(unit-info y)", "(unit-info \"y\" (digits 2) 5)",
                          "(unit-info \"y\" (symbol \"s\")"}) {
    EXPECT_FALSE(parse_text(bad)) << bad;
    EXPECT_EQ(kesp_unit_get_number_of_units(), 7) << bad;
  }
}

// Fixture for tests that save and load: it points the program at the test's own directory, so the
// user's real file is not touched.
class Unitrc : public Units {
 protected:
  void SetUp() override {
    Units::SetUp();
    // Set before kesp_dirs_forget(), so that the next directory lookup sees the new value. The
    // final 1 replaces a value already in the environment.
    setenv("KESP_DIRECTORY", dir_.path().c_str(), 1);
    kesp_dirs_forget();
  }
  void TearDown() override {
    unsetenv("KESP_DIRECTORY");
    Units::TearDown();
  }
  std::string unitrc() { return dir_.file("unitrc"); }
  // Acts as a new program start. What the loader prints to standard output is captured and
  // dropped; log messages still reach log_.
  void restart() {
    kesp_units_reset();
    testing::internal::CaptureStdout();
    unitrc_load();
    testing::internal::GetCapturedStdout();
  }
};

TEST_F(Unitrc, WrittenAndReadBackWithFullPrecision) {
  int feet = kesp_unit_new("feet", 0.083333, 2, "'", "ft", "foot", "feet");
  // 1/63360 has no short decimal form, so it comes back unchanged only if enough digits are
  // written.
  int miles = kesp_unit_new("miles", 1.0 / 63360, 5, "mi", "mi", "mile", "miles");
  // The quotes and the backslash must be escaped in the file. 1e-9 must be written without an
  // exponent, since the scanner takes text like 1e3 for a symbol.
  int odd = kesp_unit_new("odd \"q\" \\", 1e-9, 0, "o", nullptr, "odd", "odds");
  int gone = kesp_unit_new("gone", 2.0, 1, "g", "g", "g", "g");
  for (int u : {feet, miles, odd}) kesp_unit_set_deletion_flag(u, FALSE);
  (void)gone;
  unitrc_save();
  std::string text = read_file(unitrc());
  EXPECT_EQ(text.rfind("# KESP unitrc\n", 0), 0u) << text;
  EXPECT_NE(text.find("(unit-info \"feet\"\n   (factor 0.083333)\n   (digits 2)\n"
                      "   (symbol \"'\")\n   (abbreviation \"ft\")\n   (singular \"foot\")\n"
                      "   (plural \"feet\"))\n\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("gone"), std::string::npos);

  restart();
  // Five built-in units plus the three saved ones, numbered in the order they were written: feet
  // 5, miles 6, odd 7.
  ASSERT_EQ(kesp_unit_get_number_of_units(), 8);
  EXPECT_STREQ(kesp_unit_get_identifier(5), "feet");
  EXPECT_EQ(kesp_unit_get_factor(6), 1.0 / 63360);  // exactly
  EXPECT_EQ(kesp_unit_get_digits(6), 5);
  EXPECT_STREQ(kesp_unit_get_identifier(7), "odd \"q\" \\");
  EXPECT_EQ(kesp_unit_get_factor(7), 1e-9);
  EXPECT_STREQ(kesp_unit_get_abbreviation(7), "");
  EXPECT_FALSE(kesp_unit_get_deletion_flag(7));
  // Written again, the file is the same.
  unitrc_save();
  EXPECT_EQ(read_file(unitrc()), text);
}

// As many user units as fit below percent's number are all kept across a
// save and a reload; one more is refused, and a unitrc holding more is read
// up to the last that fits, with a message, and then not rewritten.
TEST_F(Unitrc, EveryUserUnitThatFitsIsKeptAndOneMoreIsRefused) {
  // User units take the numbers from UNIT_END up to UNIT_PERCENT - 1. With 5 built-in units and
  // room for 65531 more, the last is u65530 with number 65535, just below percent.
  for (int i = 0; i < UNIT_MAX_USER_UNITS; i++) {
    const std::string id = "u" + std::to_string(i);
    const int unit = kesp_unit_new(id.c_str(), 1.0 + i, 2, "s", "a", "x", "xs");
    ASSERT_EQ(unit, UNIT_END + i);
    kesp_unit_set_deletion_flag(unit, FALSE);
  }
  // A refused unit answers -1 and leaves the count alone. One more would have taken percent's own
  // number.
  EXPECT_EQ(kesp_unit_new("over", 2.0, 1, "o", "o", "o", "o"), -1);
  EXPECT_EQ(kesp_unit_get_number_of_units(), UNIT_PERCENT);
  EXPECT_STREQ(kesp_unit_get_identifier(UNIT_PERCENT - 1), "u65530");
  EXPECT_STREQ(kesp_unit_get_identifier(UNIT_PERCENT), "percent");
  unitrc_save();
  const std::string text = read_file(unitrc());
  restart();
  ASSERT_EQ(kesp_unit_get_number_of_units(), UNIT_PERCENT);
  for (int i : {0, 1000, UNIT_MAX_USER_UNITS - 1}) {
    EXPECT_EQ(kesp_unit_get_identifier(UNIT_END + i), "u" + std::to_string(i));
    EXPECT_EQ(kesp_unit_get_factor(UNIT_END + i), 1.0 + i);
    EXPECT_FALSE(kesp_unit_get_deletion_flag(UNIT_END + i));
  }
  unitrc_save();
  EXPECT_EQ(read_file(unitrc()), text);

  // A file with one unit too many.
  const std::string over = text + "(unit-info \"extra\" (factor 3))\n(unit-info \"later\")\n";
  ASSERT_TRUE(write_file(unitrc(), over));
  log_.clear();
  restart();
  EXPECT_EQ(kesp_unit_get_number_of_units(), UNIT_PERCENT);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE,
                            "No more than 65531 user units can be kept: \"extra\" and the units "
                            "after it are not read"));
  unitrc_save();
  EXPECT_EQ(read_file(unitrc()), over);
}

// A factor that is not a finite number is written as 1, which reads back.
TEST_F(Unitrc, ANonFiniteFactorIsWrittenAsOne) {
  // Printed as they are, these would give words such as "inf", which the scanner does not read as
  // numbers, and the load would stop there.
  for (double factor : {INFINITY, -INFINITY, NAN})
    kesp_unit_set_deletion_flag(kesp_unit_new("odd", factor, 1, "o", "o", "o", "o"), FALSE);
  unitrc_save();
  restart();
  ASSERT_EQ(kesp_unit_get_number_of_units(), 8) << read_file(unitrc());
  for (int u = 5; u < 8; u++) EXPECT_EQ(kesp_unit_get_factor(u), 1.0) << u;
}

TEST_F(Unitrc, DecimalCommaLocaleWritesAndReadsTheSameFile) {
  int feet = kesp_unit_new("feet", 0.083333, 2, "'", "ft", "foot", "feet");
  kesp_unit_set_deletion_flag(feet, FALSE);
  unitrc_save();
  std::string c_text = read_file(unitrc());
  // Copied into a string, because a later setlocale call may overwrite the text its result points
  // to.
  std::string saved = setlocale(LC_NUMERIC, nullptr);
  if (!setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  unitrc_save();
  std::string de_text = read_file(unitrc());
  // Loaded while the comma locale is still active, so reading is tested as well as writing. The
  // locale is put back before the ASSERT below, which could leave the function early and pass the
  // setting on to later tests.
  restart();
  setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(de_text, c_text);
  ASSERT_EQ(kesp_unit_get_number_of_units(), 6);
  EXPECT_DOUBLE_EQ(kesp_unit_get_factor(5), 0.083333);
}

TEST_F(Unitrc, AFileThatWasNotReadCompletelyIsNotOverwritten) {
  const std::string broken =
      "(unit-info \"a\" (factor 2))\n(unit-info \"b\" (colour 3))\n(unit-info \"c\")\n";
  ASSERT_TRUE(write_file(unitrc(), broken));
  restart();
  // The five built-in units and "a". The unknown keyword in "b" stops the reader, so "c" is not
  // reached, and a save now would lose both.
  EXPECT_EQ(kesp_unit_get_number_of_units(), 6);
  unitrc_save();
  EXPECT_EQ(read_file(unitrc()), broken);

  // A missing file is written at exit.
  remove(unitrc().c_str());
  restart();
  kesp_unit_set_deletion_flag(kesp_unit_new("n", 1.5, 1, "n", "n", "n", "n"), FALSE);
  unitrc_save();
  EXPECT_NE(read_file(unitrc()).find("(unit-info \"n\""), std::string::npos);
}

namespace {
// Runs body in a child process whose files may grow to `limit` bytes (root
// is held to the limit as well); true when body returned true.
template <typename F>
bool with_file_size_limit(rlim_t limit, F body) {
  // The limit and the ignored signal belong to the child and end with it, while what it does to
  // files on disk stays visible to the parent.
  pid_t pid = fork();
  if (pid == 0) {
    // Going over the limit raises SIGXFSZ, which ends a process by default. With the signal
    // ignored, the write returns an error and the caller's failure path runs.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit l = {limit, limit};
    setrlimit(RLIMIT_FSIZE, &l);
    // Leaves without the exit handlers and buffered output inherited from the test process.
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Sorted, because directories list their entries in no fixed order. Names starting with a dot are
// included, so a hidden temporary file shows up too.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  GDir* d = g_dir_open(dir.c_str(), 0, nullptr);
  while (const char* n = d ? g_dir_read_name(d) : nullptr) names.push_back(n);
  if (d) g_dir_close(d);
  std::sort(names.begin(), names.end());
  return names;
}
}  // namespace

TEST_F(Unitrc, AFailedWriteLeavesTheOldFile) {
  kesp_unit_set_deletion_flag(kesp_unit_new("n", 1.5, 1, "n", "n", "n", "n"), FALSE);
  EXPECT_FALSE(unitrc_write(dir_.file("missing-dir/unitrc").c_str()));
  // The write itself fails part-way over the old file.
  const std::string old = "(unit-info \"old\")";
  ASSERT_TRUE(write_file(unitrc(), old));
  // The header line alone has 14 bytes, so a limit of 8 breaks the write off inside it. The body
  // is negated: the child reports success when the write failed.
  EXPECT_TRUE(with_file_size_limit(8, [&] { return !unitrc_write(unitrc().c_str()); }));
  EXPECT_EQ(read_file(unitrc()), old);
  EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"unitrc"});
}

TEST_F(Unitrc, AFailedSaveLeavesNothingBehind) {
  kesp_unit_set_deletion_flag(kesp_unit_new("n", 1.5, 1, "n", "n", "n", "n"), FALSE);
  // The body returns true whatever the save did, so this line only shows that the child survived.
  // The empty directory below is the real check.
  EXPECT_TRUE(with_file_size_limit(8, [] {
    unitrc_save();
    return true;
  }));
  EXPECT_TRUE(names_in(dir_.path()).empty());
}

// The rewritten file keeps the mode of the old one (units may be private)
// and a link to it stays a link.
TEST_F(Unitrc, ModeAndLinkAreKept) {
  kesp_unit_set_deletion_flag(kesp_unit_new("n", 1.5, 1, "n", "n", "n", "n"), FALSE);
  ASSERT_TRUE(write_file(unitrc(), "# mine\n"));
  ASSERT_EQ(chmod(unitrc().c_str(), 0600), 0);
  unitrc_save();
  struct stat st;
  ASSERT_EQ(stat(unitrc().c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permission bits.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_NE(read_file(unitrc()).find("(unit-info \"n\""), std::string::npos);

  const std::string dots = dir_.file("dotfiles");
  ASSERT_EQ(mkdir(dots.c_str(), 0700), 0);
  ASSERT_TRUE(write_file(dots + "/unitrc", "# linked\n"));
  ASSERT_EQ(chmod((dots + "/unitrc").c_str(), 0640), 0);
  ASSERT_EQ(unlink(unitrc().c_str()), 0);
  // The target is relative and is resolved from the link's own directory, not from the working
  // directory.
  ASSERT_EQ(symlink("dotfiles/unitrc", unitrc().c_str()), 0);
  unitrc_save();
  // lstat looks at the link itself. A file renamed over it would show up here as a regular file.
  ASSERT_EQ(lstat(unitrc().c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_NE(read_file(dots + "/unitrc").find("(unit-info \"n\""), std::string::npos);
  ASSERT_EQ(stat(unitrc().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(names_in(dots), std::vector<std::string>{"unitrc"});
}

// unitrc a link to a FIFO or a device, or a file the user may not write:
// not replaced, nothing left beside it.
TEST_F(Unitrc, WhatMayNotBeReplacedIsLeftAsItWas) {
  kesp_unit_set_deletion_flag(kesp_unit_new("n", 1.5, 1, "n", "n", "n", "n"), FALSE);
  // Opening a FIFO for writing blocks while nobody reads it, so the refusal must not depend on a
  // blocking open.
  ASSERT_EQ(mkfifo(dir_.file("fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink("fifo", unitrc().c_str()), 0);
  EXPECT_FALSE(unitrc_write(unitrc().c_str()));
  ASSERT_EQ(unlink(unitrc().c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", unitrc().c_str()), 0);
  EXPECT_FALSE(unitrc_write(unitrc().c_str()));
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"fifo", "unitrc"}));

  ASSERT_EQ(unlink(unitrc().c_str()), 0);
  ASSERT_TRUE(write_file(unitrc(), "# mine\n"));
  ASSERT_EQ(chmod(unitrc().c_str(), 0444), 0);
  ASSERT_EQ(chown(unitrc().c_str(), kesp_unprivileged_uid(), kesp_unprivileged_gid()), 0);
  // Open to all, so the unprivileged user could rename a new file into place. Only the read-only
  // mode of the file itself speaks against it.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
  // Runs without root's rights, since root may write whatever the mode says. Exit code 0 means
  // that the write was refused.
  int status = kesp_run_unprivileged([&] { return unitrc_write(unitrc().c_str()) ? 1 : 0; });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(read_file(unitrc()), "# mine\n");
}
