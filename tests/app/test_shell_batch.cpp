// Command line, batch mode and the pure helpers of the shell's windows, in
// process and without a display.
#include <gtest/gtest.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/app_procs.h"
#include "app/batch.h"
#include "base/errors.h"
#include "base/flags.h"
#include "app/interface.h"
#include "base/kesp_dirs.h"
#include "app/main_options.h"
#include "app/splash.h"
#include "pdb/procedural_db.h"
#include "tests/support/kesp_test.h"

namespace {

// These flags are process-wide, so parse clears them before each run; otherwise an option from one
// table row, such as -n, would still be set in the next.
void reset_flags() {
  no_interface = no_data = no_splash = no_splash_image = be_verbose = FALSE;
  debug_handlers = console_messages = restore_session = FALSE;
  alternate_kesprc = alternate_system_kesprc = nullptr;
}

// Holds what the parser leaves in globals and in argv, copied into strings because the argument
// vector dies when parse returns.
struct Parsed {
  KespCommandLine result;
  std::vector<std::string> files;  // what is left, "" for a consumed place
  std::vector<std::string> batch;
  std::string user_rc, system_rc;  // copies: the flags point into the vector
};

// Runs the option parser on a made-up argument vector. The parser nulls the argv entries it
// consumes, so the entries still set afterwards are the files.
Parsed parse(std::vector<std::string> args) {
  reset_flags();
  args.insert(args.begin(), "kesp");
  std::vector<char*> argv;
  // The pointers are taken after "kesp" went in at the front, because that insertion moves the
  // strings and would leave earlier pointers dangling.
  for (auto& a : args) argv.push_back(a.data());
  Parsed p;
  p.result = kesp_parse_options(int(argv.size()), argv.data());
  // Index 0 is the program name and is skipped, so files has one entry for each argument given.
  for (size_t i = 1; i < argv.size(); i++) p.files.push_back(argv[i] ? argv[i] : "");
  for (const char** c = batch_commands; *c; c++) p.batch.push_back(*c);
  p.user_rc = alternate_kesprc ? alternate_kesprc : "";
  p.system_rc = alternate_system_kesprc ? alternate_system_kesprc : "";
  // Both pointers lead into args, which is destroyed on return; the copies above stay valid.
  alternate_kesprc = alternate_system_kesprc = nullptr;
  return p;
}

// Each row gives the arguments and the expected flags, leftovers and batch commands. After -b
// everything belongs to the batch: {"-b", "-n"} yields the command "-n" and leaves no_interface
// off, whereas "-n" before "-b" sets it. An option lacking its value asks for usage but is still
// consumed, while an unknown one such as "-x" asks for usage and stays in place.
TEST(CommandLine, OptionTable) {
  struct Case {
    std::vector<std::string> args;
    bool usage, version, no_interface;
    std::vector<std::string> files, batch;
  } cases[] = {
      {{"-b", "-n"}, false, false, false, {"", ""}, {"-n"}},
      {{"f.tvd", "-n"}, false, false, true, {"f.tvd", ""}, {}},
      {{"-g", "a", "b"}, false, false, false, {"", "", "b"}, {}},
      {{"-"}, true, false, false, {"-"}, {}},
      {{"-v", "-h"}, true, true, false, {"", ""}, {}},
      {{"--kesprc"}, true, false, false, {""}, {}},
      {{"--system-kesprc"}, true, false, false, {""}, {}},
      {{"--batch"}, true, false, false, {""}, {}},
      {{"--no-xshm", "--no-shm"}, false, false, false, {"", ""}, {}},
      {{"-x"}, true, false, false, {"-x"}, {}},
      {{"-n", "-b", "(a)", "-", "(kesp-quit 0)"}, false, false, true, {"", "", "", "", ""},
       {"(a)", "-", "(kesp-quit 0)"}},
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.args);
    std::string where = ::testing::PrintToString(c.args);
    EXPECT_EQ(bool(p.result.show_usage), c.usage) << where;
    EXPECT_EQ(bool(p.result.show_version), c.version) << where;
    EXPECT_EQ(bool(no_interface), c.no_interface) << where;
    EXPECT_EQ(p.files, c.files) << where;
    EXPECT_EQ(p.batch, c.batch) << where;
  }
  // Here the options that take a value do get one: -g fills the same setting as --kesprc is named
  // for, and the value after it is not taken for a file.
  Parsed p = parse({"-g", "user.rc", "--system-kesprc", "sys.rc", "--verbose", "-r"});
  EXPECT_EQ(p.user_rc, "user.rc");
  EXPECT_EQ(p.system_rc, "sys.rc");
  EXPECT_TRUE(be_verbose);
  EXPECT_TRUE(restore_session);
  // Leaves the flags off for the tests that follow in this process.
  reset_flags();
}

// The numbers are read with C prefixes: 0x10 gives 16 and 010 gives 8. Hyphens and underscores
// both separate the words, also doubled, but one must be there. The closing parenthesis may be
// missing; the third number may not.
TEST(CommandLine, PerlServerPattern) {
  struct Case {
    const char* text;
    bool match;
    int a, b, c;
  } cases[] = {
      {"(extension_perl-server 0x10 010 3", true, 16, 8, 3},
      {"(extension-perl-server 1 2 3)", true, 1, 2, 3},
      {"(extension__perl__server 1 2 3)", true, 1, 2, 3},
      {"(extensionperl-server 1 2 3)", false, 0, 0, 0},
      {"(extension-perl-server 1 2)", false, 0, 0, 0},
      {"(kesp-quit 0)", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    int a = 0, b = 0, d = 0;
    EXPECT_EQ(bool(batch_parse_perl_server(c.text, &a, &b, &d)), c.match) << c.text;
    // The outputs are compared just for matching rows; a failed match promises nothing about them.
    if (c.match) {
      EXPECT_EQ(std::vector<int>({a, b, d}), std::vector<int>({c.a, c.b, c.c})) << c.text;
    }
  }
}

// A stand-in for the scripting extension: records the commands; "(fail)"
// is an execution error.
std::vector<std::string> evaluated;
// Declared ahead because eval_proc needs the function's address and the function needs eval_proc
// to build its return values.
Argument* eval_marshal(Argument* args);
ProcedureArgDef eval_args[] = {{PDB_INT32, "run_mode", ""}, {PDB_STRING, "command", ""}};
ProcedureArgDef eval_values[] = {{PDB_INT32, "ignored", ""}};
ProcedureRecord eval_proc = {"extension_quill_eval", "", "", "", "", "", INTERNAL,
                             2, eval_args, 1, eval_values, {eval_marshal}};
// A run mode other than 1 adds " [mode]" to the recorded text, so the plain comparisons in the
// tests below also prove that batch mode passes 1.
Argument* eval_marshal(Argument* args) {
  std::string text = static_cast<const char*>(args[1].value.pdb_pointer);
  evaluated.push_back(text + (args[0].value.pdb_int == 1 ? "" : " [mode]"));
  return procedural_db_return_args(&eval_proc, text != "(fail)");
}

// A registration that declares too few arguments must not be called.
int short_calls = 0;
Argument* short_marshal(Argument*) {
  short_calls++;
  return nullptr;
}
ProcedureArgDef short_args[] = {{PDB_INT32, "run_mode", ""}};
// Shares its name with eval_proc but declares one argument, leaving no place for the command
// string.
ProcedureRecord short_proc = {"extension_quill_eval", "", "", "", "", "", INTERNAL,
                              1, short_args, 0, nullptr, {short_marshal}};

// Gives each batch test a temporary personal directory and a fresh procedure database with
// eval_proc registered. The tests start the commands through run and then look at evaluated, the
// captured output or the log.
class BatchTest : public KespTest {
 protected:
  void SetUp() override {
    KespTest::SetUp();
    g_setenv("KESP_DIRECTORY", dir_.path().c_str(), TRUE);
    kesp_dirs_forget();
    procedural_db_init();
    procedural_db_register(&eval_proc);
    // The record is a global, so commands from an earlier test would otherwise count in this one.
    evaluated.clear();
    batch_reset();
  }
  void TearDown() override {
    batch_reset();
    procedural_db_free();
    batch_commands = no_commands;
    kesp_dirs_forget();
    g_unsetenv("KESP_DIRECTORY");
    KespTest::TearDown();
  }
  // Runs the commands as if given after -b. The list needs a closing null, and batch_commands is
  // pointed away from the local vector before that vector goes out of scope.
  void run(std::vector<const char*> commands) {
    commands.push_back(nullptr);
    batch_commands = commands.data();
    batch_start();
    batch_commands = no_commands;
  }
  const char* no_commands[1] = {nullptr};
};

// An execution error does not stop the commands after it. "(kesp-quit 1)" is not taken as the quit
// command: it goes to the extension like the others, and "(b)" still runs.
TEST_F(BatchTest, CommandsRunInOrderWithStatusLines) {
  testing::internal::CaptureStdout();
  run({"(a)", "(fail)", "(kesp-quit 1)", "(b)"});
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(evaluated, std::vector<std::string>({"(a)", "(fail)", "(kesp-quit 1)", "(b)"}));
  EXPECT_EQ(out,
            "batch command: executed successfully.\n"
            "batch command: experienced an execution error.\n"
            "batch command: executed successfully.\n"
            "batch command: executed successfully.\n");
}

TEST_F(BatchTest, RegistrationWithTooFewArgumentsIsACallingError) {
  procedural_db_register(&short_proc);
  testing::internal::CaptureStdout();
  run({"(a)"});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "batch command: experienced a calling error.\n");
  EXPECT_EQ(short_calls, 0);
  // Removed by record and not by name, because eval_proc is registered under the same name.
  procedural_db_unregister_record(&short_proc);
}

// With the extension gone nothing is evaluated, yet the perl-server command still gets a message
// of its own beside the general one.
TEST_F(BatchTest, MissingExtensionIgnoresCommandsButPerlServerMessageStays) {
  procedural_db_unregister("extension_quill_eval");
  run({"(extension-perl-server 1 2 3)", "(a)", "-"});
  EXPECT_TRUE(evaluated.empty());
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "extension_perl_server not available"));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "quill not available: batch mode disabled"));
}

// The input has 32 bytes, so the chunk sizes run from single bytes, through 31 with one byte left
// over, to the whole at once. Leading spaces, the carriage return and the empty line must not
// reach the commands. "(unterminated)" has no newline and therefore waits for the end of input.
TEST_F(BatchTest, StandardInputRunsLineByLineWhateverTheReadBoundaries) {
  const std::string input = "  (a)\n(b)\r\n\n(c c)\n(unterminated)";
  const std::vector<std::string> want = {"(a)", "(b)", "(c c)", "(unterminated)"};
  for (size_t chunk : {size_t(1), size_t(2), size_t(3), size_t(5), size_t(31), input.size()}) {
    evaluated.clear();
    // Each chunk size starts anew, without commands or input state from the one before.
    batch_reset();
    testing::internal::CaptureStdout();
    for (size_t i = 0; i < input.size(); i += chunk)
      batch_input_bytes(input.data() + i, std::min(chunk, input.size() - i));
    // Before the end only complete lines ran.
    EXPECT_EQ(evaluated.size(), 3u) << "chunk " << chunk;
    // A zero-length call means end of input: it runs the waiting last line and then shuts down.
    // This happens in a child process, so the parent's evaluated keeps its three entries. Status 7
    // means that all four commands ran and the shut-down finished, 8 that one of these failed.
    EXPECT_EXIT(
        {
          batch_input_bytes("", 0);
          exit(evaluated == want && app_exit_finish_done() ? 7 : 8);
        },
        ::testing::ExitedWithCode(7), "")
        << "chunk " << chunk;
    // Googletest allows one capture of standard output at a time, so this one has to end before
    // the next round starts its own.
    testing::internal::GetCapturedStdout();
  }
}

// Status 3 would show that run came back, so a 0 proves that the quit command itself ended the
// child.
TEST_F(BatchTest, QuitCommandInAnyCaseEndsWithStatusZeroAfterShutdown) {
  for (const char* quit : {"(kesp-quit 0)", "(KESP-QUIT 0)"}) {
    EXPECT_EXIT(
        {
          run({"(a)", quit, "(never)"});
          exit(3);
        },
        ::testing::ExitedWithCode(0), "")
        << quit;
  }
  // Without the extension the quit command still ends the program.
  procedural_db_unregister("extension_quill_eval");
  EXPECT_EXIT(
      {
        run({"(a)", "(kesp-quit 0)"});
        exit(3);
      },
      ::testing::ExitedWithCode(0), "");
}

// The label is cut just after a slash, keeping the longest tail that fits. With 24,
// ".kesp-1.1/parasiterc" has 20 characters and stays, since "user/" before it would make 25; with
// 14 only "parasiterc" fits. A text without a slash comes back whole, even when too long.
TEST(ShellHelpers, LabelShortening) {
  struct Case {
    const char* text;
    int max;
    const char* want;
  } cases[] = {
      {"/home/user/.kesp-1.1/parasiterc", 14, "parasiterc"},
      {"/home/user/.kesp-1.1/parasiterc", 24, ".kesp-1.1/parasiterc"},
      {"/a/b", 10, "/a/b"},
      {"a-long-text-without-any-slash", 5, "a-long-text-without-any-slash"},
      {"", 0, ""},
  };
  for (const auto& c : cases) EXPECT_STREQ(startup_shorten_label(c.text, c.max), c.want) << c.text;
}

// The header must be P6, a comment line, then both sizes on one line; "200" alone fails although a
// number follows on the next line. The maximum value is looked at just when need_maxval is set,
// which is why the same bytes without it pass in the second row.
TEST(ShellHelpers, SplashHeader) {
  TempDir dir;
  struct Case {
    std::string bytes;
    bool need_maxval;
    bool ok;
    int w, h;
  } cases[] = {
      {"P6\n# c\n200 80\n255\n", true, true, 200, 80},
      {"P6\n# c\n200 80\n", false, true, 200, 80},
      {"P6\n200 80\n255\n", true, false, 0, 0},  // no comment line
      {"P5\n# c\n200 80\n255\n", true, false, 0, 0},
      {"P6\n# c\n0 0\n255\n", true, false, 0, 0},
      {"P6\n# c\n-3 80\n255\n", true, false, 0, 0},
      {"P6\n# c\n100000 80\n255\n", true, false, 0, 0},
      {"P6\n# c\n200\n255\n", true, false, 0, 0},
      {"P6\n# c\n200 80\n65535\n", true, false, 0, 0},
      {"P6\n", false, false, 0, 0},
  };
  for (const auto& c : cases) {
    std::string path = dir.file("s.ppm");
    ASSERT_TRUE(write_file(path, c.bytes));
    FILE* fp = fopen(path.c_str(), "rb");
    int w = 0, h = 0;
    EXPECT_EQ(bool(splash_read_header(fp, &w, &h, c.need_maxval)), c.ok) << c.bytes;
    if (c.ok) {
      EXPECT_EQ(std::make_pair(w, h), std::make_pair(c.w, c.h)) << c.bytes;
    }
    // The test opened the file and closes it, so the reader must leave it open, also when it
    // rejects the header.
    fclose(fp);
  }
}

// A newline at the end adds no empty label, an empty line in the middle keeps its place, and an
// empty message gives an empty list.
TEST(ShellHelpers, MessageBoxLines) {
  struct Case {
    const char* message;
    std::vector<std::string> labels;
  } cases[] = {
      {"one\ntwo\n", {"one", "two"}},
      {"one\n\ntwo", {"one", "", "two"}},
      {"single", {"single"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    GList* lines = message_box_split_lines(c.message);
    std::vector<std::string> got;
    for (GList* l = lines; l; l = l->next) got.push_back(static_cast<const char*>(l->data));
    // The caller owns both the list and its strings; got already holds copies.
    g_list_free_full(lines, g_free);
    EXPECT_EQ(got, c.labels) << c.message;
  }
}

}  // namespace

namespace {

// Start-up without an interface needs no display; the shut-down's files
// show which path ran.
class LifecycleTest : public KespTest {
 protected:
  void SetUp() override {
    KespTest::SetUp();
    personal_ = dir_.file("personal");
    ASSERT_EQ(mkdir(personal_.c_str(), 0700), 0);
    unitrc_ = personal_ + "/unitrc";
    // A recognisable unit, so that a rewritten file can be told from an empty or default one.
    ASSERT_TRUE(write_file(unitrc_, "(unit-info \"furlong\" (factor 0.004971) (digits 2))\n"));
    g_setenv("KESP_DIRECTORY", personal_.c_str(), TRUE);
    g_setenv("KESP_DATADIR", (kesp_test_source_dir() + "/data").c_str(), TRUE);
    kesp_dirs_forget();
    no_interface = TRUE;
  }
  void TearDown() override {
    no_interface = FALSE;
    g_unsetenv("KESP_DIRECTORY");
    g_unsetenv("KESP_DATADIR");
    kesp_dirs_forget();
    KespTest::TearDown();
  }
  // A file replaced by renaming has a new inode number, even if its text is unchanged. A file that
  // can't be examined gives 0.
  static long inode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? long(st.st_ino) : 0;
  }
  std::string personal_, unitrc_;
};

TEST_F(LifecycleTest, FatalErrorRunsTheForcedShutdownThenExitsWithOne) {
  long before = inode(unitrc_);
  EXPECT_EXIT(
      {
        app_init();
        kesp_fatal_error("broken %d", 7);
      },
      ::testing::ExitedWithCode(1), "");
  // The forced shut-down rewrote the units (a new file renamed into place).
  EXPECT_NE(inode(unitrc_), before);
  // A missing file would also have changed the number, so the content is checked too.
  EXPECT_NE(read_file(unitrc_).find("\"furlong\""), std::string::npos);
}

// Ends with status 1 like the fatal error, but the unchanged inode shows that the units were not
// rewritten.
TEST_F(LifecycleTest, TerminateSavesNothing) {
  long before = inode(unitrc_);
  EXPECT_EXIT(
      {
        app_init();
        kesp_terminate("sigterm caught");
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(inode(unitrc_), before);
}

// The marker text is written after the first shut-down. If the second app_exit or app_exit_finish
// saved the units again, the marker would be gone and the child would end with 8.
TEST_F(LifecycleTest, ShutdownRunsOnce) {
  EXPECT_EXIT(
      {
        app_init();
        app_exit(FALSE);
        bool first = app_exit_finish_done();
        write_file(unitrc_, "# changed after the shut-down\n");
        app_exit(TRUE);
        app_exit_finish();
        exit(first && read_file(unitrc_) == "# changed after the shut-down\n" ? 7 : 8);
      },
      ::testing::ExitedWithCode(7), "");
}

}  // namespace

#include <sys/wait.h>
#include <unistd.h>

#include "app/signals.h"
#include "base/file_write.h"

namespace {

// A termination signal while a file is being rewritten ends the program at
// once, and the temporary file of that write goes with it.
TEST(TerminationPath, RemovesTheTemporaryFileOfAWriteInFlight) {
  TempDir dir;
  const std::string rc = dir.file("unitrc");
  ASSERT_TRUE(write_file(rc, "old"));
  // The child stops halfway through a write and signals itself. Status 1 must come from the signal
  // path: 2 means the write could not begin, 3 that the program outlived the signal.
  EXPECT_EXIT(
      {
        kesp_signals_install();
        KespFileWrite* w = nullptr;
        if (kesp_file_write_begin(rc.c_str(), 0644, &w) != 0) exit(2);
        kesp_file_write_append(w, "half", 4);
        kill(getpid(), SIGTERM);
        exit(3);
      },
      ::testing::ExitedWithCode(1), "");
  GDir* d = g_dir_open(dir.path().c_str(), 0, nullptr);
  std::vector<std::string> names;
  while (const char* n = g_dir_read_name(d)) names.push_back(n);
  g_dir_close(d);
  // GLib leaves out "." and "..", so any further name would be a leftover temporary file.
  EXPECT_EQ(names, std::vector<std::string>{"unitrc"});
  // The new bytes never reached the real file, which keeps its old text.
  EXPECT_EQ(read_file(rc), "old");
}

// The SIGCHLD handler reaps only the children handed to it: another waiter
// still gets its own child's status.
TEST(ChildReaping, OnlyHandedOverChildrenAreReaped) {
  // Runs in a child process so that the handlers stay out of the test runner. Of its two children,
  // the one kept must still deliver its status 5 to waitpid, while the one handed over must be
  // gone already, which waitpid reports as ECHILD. WNOHANG keeps that second check from blocking.
  EXPECT_EXIT(
      {
        kesp_signals_install();
        pid_t mine = fork();
        if (mine == 0) _exit(5);
        pid_t handed = fork();
        if (handed == 0) _exit(6);
        kesp_child_reap_later(handed);
        g_usleep(200000);  // both have ended and signalled by now
        int status = 0;
        bool own_status = waitpid(mine, &status, 0) == mine && WEXITSTATUS(status) == 5;
        bool reaped = waitpid(handed, &status, WNOHANG) < 0 && errno == ECHILD;
        exit(own_status && reaped ? 7 : 8);
      },
      ::testing::ExitedWithCode(7), "");
}

}  // namespace
