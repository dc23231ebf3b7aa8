// The "Interface", "Miscellaneous", "Kesprc procedures" and "Units" groups
// through procedural_db_execute: messages shown as given and kept on the
// console without an interface, the quit answered before it happens, the
// user's kesprc safe from what plug-ins store, and unit ranges.
#include <math.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "base/flags.h"
#include "base/kesp_dirs.h"
#include "base/kesprc.h"
#include "base/kespunit.h"
#include "base/settings.h"
#include "base/version.h"
#include "pdb/procs/procs_ports.h"
#include "tests/pdb/procs/procs_test_util.h"
#include "tests/pdb/size_limited.h"

namespace {

using namespace procs_test;

// The personal directory of this test program, fixed before anything asks
// for it (it is kept for the whole run).
const std::string& personal_dir() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/kesp-app-procs-XXXXXX";
    std::string d = g_mkdtemp(tmpl);
    g_setenv("KESP_DIRECTORY", d.c_str(), TRUE);
    return d;
  }();
  return dir;
}

class AppProcs : public Procs {
 protected:
  static void SetUpTestSuite() {
    personal_dir();
    Procs::SetUpTestSuite();
  }
  void SetUp() override {
    Procs::SetUp();
    saved_handler_ = message_handler;
    saved_no_interface_ = no_interface;
  }
  void TearDown() override {
    message_handler = saved_handler_;
    no_interface = saved_no_interface_;
    procs_ports_install({});
    kesp_units_reset();
    Procs::TearDown();
  }
  int saved_handler_ = CONSOLE;
  gboolean saved_no_interface_ = FALSE;
};

TEST_F(AppProcs, MessagesAreShownAsGiven) {
  EXPECT_TRUE(call("kesp_message", {S("100%s done %d")}).ok());
  EXPECT_EQ(log_.texts(G_LOG_LEVEL_MESSAGE), (std::vector<std::string>{"100%s done %d"}));
  EXPECT_EQ(call("kesp_message", {S(nullptr)}).status(), PDB_EXECUTION_ERROR);
  EXPECT_EQ(log_.count(G_LOG_LEVEL_MESSAGE), 1) << "nothing shown";
}

// Without an interface there is no window to show a message in.
TEST_F(AppProcs, TheHandlerIsKeptOnTheConsoleWithoutAnInterface) {
  struct Case {
    gboolean interface;
    int handler;
    gint32 status;
    int stored;
  } cases[] = {
      {TRUE, 2, PDB_SUCCESS, 2},   {TRUE, 0, PDB_SUCCESS, 0},
      {TRUE, 3, PDB_EXECUTION_ERROR, 0}, {TRUE, -1, PDB_EXECUTION_ERROR, 0},
      {FALSE, 1, PDB_SUCCESS, 1},  {FALSE, 0, PDB_EXECUTION_ERROR, 1},
      {FALSE, 2, PDB_EXECUTION_ERROR, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.interface) + " " + std::to_string(c.handler));
    no_interface = !c.interface;
    EXPECT_EQ(call("kesp_message_set_handler", {I(c.handler)}).status(), c.status);
    EXPECT_EQ(call("kesp_message_get_handler").i(0), c.stored);
  }
}

TEST_F(AppProcs, EachVersionIsANewCopy) {
  Reply a = call("kesp_version"), b = call("kesp_version");
  EXPECT_STREQ(a.s(0), KESP_VERSION);
  EXPECT_STREQ(b.s(0), KESP_VERSION);
  EXPECT_NE(a.s(0), b.s(0));
}

// The caller has its answer before the shell is asked to quit, which
// happens from the main loop.
TEST_F(AppProcs, QuitAnswersFirstAndQuitsFromTheMainLoop) {
  static std::vector<int> exits;
  exits.clear();
  static const ProcsPorts port = {[](gboolean force) { exits.push_back(force); }};
  procs_ports_install(port);
  struct Case {
    int kill;
    int force;
  } cases[] = {{0, 0}, {1, 1}, {7, 1}};
  for (const Case& c : cases) {
    exits.clear();
    Reply r = call("kesp_quit", {I(c.kill)});
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.count(), 1);
    EXPECT_TRUE(exits.empty()) << "not inside the call";
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(exits, (std::vector<int>{c.force}));
  }
}

// What a plug-in stores becomes a statement of the user's kesprc: only plain
// symbols that are no setting may name it, and the value is escaped, so
// nothing it sends can add statements or change settings.
TEST_F(AppProcs, StoredTokensCannotPlantStatements) {
  const std::string rc = personal_dir() + "/kesprc";
  ASSERT_TRUE(write_file(rc, "(undo-levels 3)\n"));
  EXPECT_EQ(call("kesp_kesprc_query", {S("kesp-test-token")}).status(), PDB_EXECUTION_ERROR);
  const char* refused[] = {"",         "a b",       "a(b",      "(plug-in-path",
                           "x\n(y",    "9lives",    "-x",       "tok\"en",
                           "undo-levels", "Undo-Levels", "plug-in-path",
                           "a123456789a123456789a123456789a123456789a123456789"};
  for (const char* token : refused) {
    SCOPED_TRACE(token);
    EXPECT_EQ(call("kesp_kesprc_set", {S(token), S("v")}).status(), PDB_EXECUTION_ERROR);
  }
  EXPECT_EQ(call("kesp_kesprc_set", {S(nullptr), S("v")}).status(), PDB_EXECUTION_ERROR);
  EXPECT_EQ(call("kesp_kesprc_set", {S("ok"), S(nullptr)}).status(), PDB_EXECUTION_ERROR);
  EXPECT_EQ(read_file(rc), "(undo-levels 3)\n") << "nothing written";

  const std::string hostile = "x\")\n(plug-in-path \"/evil\")\n(undo-levels 0)\n(a \"\\";
  ASSERT_TRUE(call("kesp_kesprc_set", {S("kesp-test-token"), S(hostile.c_str())}).ok());
  EXPECT_EQ(std::string(call("kesp_kesprc_query", {S("kesp-test-token")}).s(0)), hostile);
  ASSERT_TRUE(call("kesp_kesprc_set", {S("Plain_Token-2"), S("two")}).ok());
  EXPECT_STREQ(call("kesp_kesprc_query", {S("Plain_Token-2")}).s(0), "two");

  // Read back as the next start would: the same two tokens, each added once
  // under its marker, and no setting changed.
  const std::string text = read_file(rc);
  EXPECT_EQ(text.rfind("(undo-levels 3)\n#- Next line added by KESP on ", 0), 0u) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7) << text;
  kesprc_tokens_clear();
  levels_of_undo = 5;
  ASSERT_TRUE(parse_kesprc_file(rc.c_str())) << text;
  EXPECT_EQ(levels_of_undo, 3);
  ASSERT_EQ(kesprc_tokens().size(), 2u);
  EXPECT_EQ(std::string(kesprc_find_token("kesp-test-token")), hostile);
  EXPECT_STREQ(kesprc_find_token("Plain_Token-2"), "two");
  // A setting's value as text answers a query too.
  EXPECT_STREQ(call("kesp_kesprc_query", {S("undo-levels")}).s(0), "3");
}

// A store whose file cannot be written fails, after the writer's message,
// and records nothing; what stands at the file's name stays as it was. The
// full disk is a file size limit in a child process (root may write into a
// disk's reserve).
TEST_F(AppProcs, AStoreThatCannotBeWrittenFails) {
  const std::string rc = personal_dir() + "/kesprc";
  struct Case {
    const char* what;
    std::function<bool()> make;
    rlim_t limit;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"the disk full", [&] { return write_file(rc, "(undo-levels 3)\n"); }, 40,
       "Can't write to " + rc + "; File too large"},
      {"a directory in its place", [&] { return mkdir(rc.c_str(), 0700) == 0; }, RLIM_INFINITY,
       "Can't open " + rc + "; Is a directory"},
      {"a FIFO in its place", [&] { return mkfifo(rc.c_str(), 0600) == 0; }, RLIM_INFINITY,
       "Can't open " + rc + "; not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.make());
    struct stat before = {};
    ASSERT_EQ(lstat(rc.c_str(), &before), 0);
    log_.clear();
    EXPECT_EQ(size_limited::run(c.limit,
                                [&] {
                                  return call("kesp_kesprc_set", {S("stored-token"), S("v")})
                                                 .status() == PDB_EXECUTION_ERROR &&
                                         log_.contains(G_LOG_LEVEL_MESSAGE, c.message) &&
                                         call("kesp_kesprc_query", {S("stored-token")})
                                                 .status() == PDB_EXECUTION_ERROR;
                                }),
              0);
    struct stat after = {};
    ASSERT_EQ(lstat(rc.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    if (S_ISREG(after.st_mode)) {
      EXPECT_EQ(read_file(rc), "(undo-levels 3)\n");
    }
    ASSERT_EQ(remove(rc.c_str()), 0);
  }
}

TEST_F(AppProcs, UnitNumbersAndTheirRange) {
  const int n = call("kesp_unit_get_number_of_units").i(0);
  EXPECT_EQ(n, UNIT_END);
  EXPECT_DOUBLE_EQ(call("kesp_unit_get_factor", {I(UNIT_INCH)}).f(0), 1.0);
  EXPECT_STREQ(call("kesp_unit_get_identifier", {I(UNIT_MM)}).s(0), "millimeters");
  for (gint32 bad : {-1, n, int(UNIT_PERCENT)}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(call("kesp_unit_get_factor", {I(bad)}).status(), PDB_EXECUTION_ERROR);
    EXPECT_EQ(call("kesp_unit_get_plural", {I(bad)}).status(), PDB_EXECUTION_ERROR);
  }
  EXPECT_EQ(log_.count(G_LOG_LEVEL_CRITICAL), 0) << "refused before the table is read";
  // A built-in unit keeps its flag; the call succeeds.
  EXPECT_TRUE(call("kesp_unit_set_deletion_flag", {I(UNIT_MM), I(1)}).ok());
  EXPECT_EQ(call("kesp_unit_get_deletion_flag", {I(UNIT_MM)}).i(0), 0);
}

// A factor divides every length converted: it must be positive (and, as
// every FLOAT, finite); digits are bounded.
TEST_F(AppProcs, NewUnitsChecksFactorDigitsAndTexts) {
  auto unit_new = [](double factor, int digits, const char* plural) {
    return call("kesp_unit_new", {S("fur"), F(factor), I(digits), S("f"), S("fu"), S("furlong"),
                                  S(plural)});
  };
  struct Case {
    const char* what;
    double factor;
    int digits;
    const char* plural;
    gint32 status;
  } cases[] = {
      {"factor 0", 0.0, 2, "furlongs", PDB_EXECUTION_ERROR},
      {"negative factor", -3.0, 2, "furlongs", PDB_EXECUTION_ERROR},
      {"infinite factor", HUGE_VAL, 2, "furlongs", PDB_CALLING_ERROR},
      {"NaN factor", NAN, 2, "furlongs", PDB_CALLING_ERROR},
      {"digits -1", 0.5, -1, "furlongs", PDB_EXECUTION_ERROR},
      {"digits 11", 0.5, 11, "furlongs", PDB_EXECUTION_ERROR},
      {"no plural", 0.5, 2, nullptr, PDB_EXECUTION_ERROR},
      {"digits 10", 0.5, 10, "furlongs", PDB_SUCCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = kesp_unit_get_number_of_units();
    Reply r = unit_new(c.factor, c.digits, c.plural);
    EXPECT_EQ(r.status(), c.status);
    EXPECT_EQ(kesp_unit_get_number_of_units(), before + (r.ok() ? 1 : 0));
    if (!r.ok()) continue;
    EXPECT_EQ(r.i(0), before);
    EXPECT_EQ(call("kesp_unit_get_deletion_flag", {I(r.i(0))}).i(0), 1);
    EXPECT_TRUE(call("kesp_unit_set_deletion_flag", {I(r.i(0)), I(0)}).ok());
    EXPECT_EQ(call("kesp_unit_get_deletion_flag", {I(r.i(0))}).i(0), 0);
    EXPECT_EQ(call("kesp_unit_get_digits", {I(r.i(0))}).i(0), 10);
    EXPECT_STREQ(call("kesp_unit_get_abbreviation", {I(r.i(0))}).s(0), "fu");
    EXPECT_STREQ(call("kesp_unit_get_symbol", {I(r.i(0))}).s(0), "f");
    EXPECT_STREQ(call("kesp_unit_get_singular", {I(r.i(0))}).s(0), "furlong");
  }
}

TEST_F(AppProcs, ResolutionStaysWithinItsRange) {
  gint32 img = image(8, 8);
  struct Case {
    double x, y;
    gint32 status;
  } cases[] = {{300, 150.5, PDB_SUCCESS}, {1.0 / 65536, 65536, PDB_SUCCESS},
               {0, 72, PDB_EXECUTION_ERROR}, {72, -1, PDB_EXECUTION_ERROR},
               {65536.5, 72, PDB_EXECUTION_ERROR}, {1e-9, 72, PDB_EXECUTION_ERROR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y));
    ASSERT_TRUE(call("kesp_image_set_resolution", {IMG(img), F(10), F(10)}).ok());
    EXPECT_EQ(call("kesp_image_set_resolution", {IMG(img), F(c.x), F(c.y)}).status(), c.status);
    Reply r = call("kesp_image_get_resolution", {IMG(img)});
    EXPECT_DOUBLE_EQ(r.f(0), c.status == PDB_SUCCESS ? c.x : 10);
  }
}

}  // namespace
