// The real kesp program: command line texts, batch quit, batch commands run
// by the test extension from the command line and from standard input, first
// run without an interface, the start-up order with the plug-ins, the files
// of the shut-down, signals and fatal errors. Each run has its own HOME,
// personal and data directories.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/kesp_test.h"
#include "tests/support/run_program.h"
#include "tests/support/special_files.h"

namespace {

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kesp_ = kesp_test_binary_dir() + "/app/kesp";
    ASSERT_TRUE(g_file_test(kesp_.c_str(), G_FILE_TEST_IS_EXECUTABLE)) << kesp_;
    personal_ = home_.file("personal");
    data_ = kesp_test_source_dir() + "/data";
  }

  std::vector<std::string> env() const {
    return program_env({"HOME=" + home_.path(), "KESP_DIRECTORY=" + personal_,
                        "KESP_DATADIR=" + data_, "LC_ALL=C", "PATH=/usr/bin:/bin",
                        "KESP_QUILL_LOG=" + quill_log()});
  }

  ProgramRun run(std::vector<std::string> args, GSpawnChildSetupFunc setup = no_core_dumps,
                 gpointer setup_data = nullptr, std::vector<std::string> extra_env = {}) {
    args.insert(args.begin(), {"timeout", "20", kesp_});
    auto e = env();
    for (auto& v : extra_env) {
      std::string name = v.substr(0, v.find('=') + 1);
      std::erase_if(e, [&](const std::string& x) { return x.compare(0, name.size(), name) == 0; });
      e.push_back(v);
    }
    return run_program(args, e, setup, setup_data);
  }

  // Starts the program, waits until its standard output holds the text,
  // sends the signal and collects the rest.
  // Standard input is a pipe the test keeps open, or closes at once.
  ProgramRun signal_after(std::vector<std::string> args, const std::string& ready, int sig,
                          bool close_input = false,
                          const std::function<void()>& before_signal = nullptr) {
    args.insert(args.begin(), kesp_);
    auto e = env();
    auto argv = c_strings(args);
    auto envp = c_strings(e);
    GPid pid;
    int in_fd, out_fd;
    GError* error = nullptr;
    ProgramRun r;
    bool ok = g_spawn_async_with_pipes(nullptr, argv.data(), envp.data(),
                                       GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL),
                                       no_core_dumps, nullptr, &pid, &in_fd, &out_fd, nullptr, &error);
    EXPECT_TRUE(ok);
    if (!ok) {
      g_error_free(error);
      return r;
    }
    if (close_input) {
      close(in_fd);
      in_fd = -1;
    }
    char buf[4096];
    bool sent = false;
    for (;;) {
      ssize_t n = read(out_fd, buf, sizeof buf);
      if (n <= 0) break;
      r.out.append(buf, size_t(n));
      if (!sent && r.out.find(ready) != std::string::npos) {
        if (before_signal) before_signal();
        kill(pid, sig);
        sent = true;
      }
    }
    EXPECT_TRUE(sent) << r.out;
    waitpid(pid, &r.status, 0);
    if (in_fd >= 0) close(in_fd);
    close(out_fd);
    g_spawn_close_pid(pid);
    return r;
  }

  // Starts the program with a pipe on its standard input, writes the first
  // piece at once and each further one after a pause, closes the pipe unless
  // keep_open, and collects standard output until the program ends.
  ProgramRun run_with_input(std::vector<std::string> args, const std::vector<std::string>& pieces,
                            bool keep_open = false) {
    args.insert(args.begin(), {"timeout", "20", kesp_});
    return run_program_with_input(args, env(), pieces, keep_open, no_core_dumps);
  }

  // The test extension on the default plug-in path (the personal
  // directory's "plug-ins").
  void install_extension() {
    std::string dir = personal_ + "/plug-ins";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(symlink(KESP_QUILL_EVAL_PATH, (dir + "/quill-eval-test").c_str()), 0);
  }

  std::string quill_log() const { return home_.path() + "/quill.log"; }

  // The lines of text that begin with the prefix.
  static std::vector<std::string> lines_with(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
      at = end + 1;
    }
    return found;
  }

  std::vector<std::string> personal_names() const {
    std::vector<std::string> names;
    GDir* dir = g_dir_open(personal_.c_str(), 0, nullptr);
    if (!dir) return names;
    while (const char* n = g_dir_read_name(dir)) names.push_back(n);
    g_dir_close(dir);
    std::sort(names.begin(), names.end());
    return names;
  }

  void make_personal() {
    ASSERT_EQ(mkdir(personal_.c_str(), 0700), 0);
    ASSERT_TRUE(write_file(personal_ + "/kesprc", "(undo-levels 3)\n"));
  }

  // The personal directory with a tile cache of 64 KB and the swap file in
  // the (new) directory swap, and the test extension.
  void small_cache_and_extension(const std::string& swap) {
    make_personal();
    install_extension();
    ASSERT_EQ(mkdir(swap.c_str(), 0700), 0);
    ASSERT_TRUE(write_file(personal_ + "/kesprc",
                           "(tile-cache-size 64k)\n(swap-path \"" + swap + "\")\n"));
  }

  static ino_t inode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }

  TempDir home_;
  std::string kesp_, personal_, data_;
};

const char kUsage[] =
    "Usage: %s [option ...] [files ...]\n"
    "Valid options are:\n"
    "  -h --help                Output this help.\n"
    "  -v --version             Output version info.\n"
    "  -b --batch <commands>    Run in batch mode.\n"
    "  -g --kesprc <kesprc>     Use an alternate kesprc file.\n"
    "  -n --no-interface        Run without a user interface.\n"
    "  -r --restore-session     Try to restore saved session.\n"
    "  --no-data                Do not load patterns, gradients, palettes, brushes.\n"
    "  --verbose                Show startup messages.\n"
    "  --no-splash              Do not show the startup window.\n"
    "  --no-splash-image        Do not add an image to the startup window.\n"
    "  --no-shm                 Do not use shared memory between KESP and its plugins.\n"
    "  --no-xshm                Do not use the X Shared Memory extension.\n"
    "  --console-messages       Display warnings to console instead of a dialog box.\n"
    "  --debug-handlers         Enable debugging signal handlers.\n"
    "  --display <display>      Use the designated X display.\n\n"
    "  --system-kesprc <kesprc> Use an alternate system kesprc file.\n";

TEST_F(ProgramTest, VersionAndUsageTexts) {
  std::string usage = kUsage;
  usage.replace(usage.find("%s"), 2, kesp_);
  const std::string version = "KESP version 1.1.5\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"--version"}, version},         {{"--help"}, usage},        {{"-v", "-h"}, version + usage},
      {{"--no-such-option"}, usage},    {{"-"}, usage},             {{"-n", "--kesprc"}, usage},
      {{"-n", "-b"}, usage},
  };
  for (const auto& c : cases) {
    ProgramRun r = run(c.args);
    EXPECT_TRUE(r.exited(0)) << ::testing::PrintToString(c.args) << " status " << r.status;
    EXPECT_EQ(r.out, c.out) << ::testing::PrintToString(c.args);
  }
}

TEST_F(ProgramTest, BatchQuitEndsWithoutTheExtension) {
  make_personal();
  ProgramRun r = run({"-n", "-b", "(kesp-quit 0)"});
  EXPECT_TRUE(r.exited(0)) << r.status << r.out << r.err;
  // The quit command ends the program even after commands that nothing runs.
  r = run({"-n", "-b", "(display \"x\")", "(KESP-QUIT 0)"});
  EXPECT_TRUE(r.exited(0)) << r.status << r.out << r.err;
  EXPECT_NE(r.err.find("quill not available: batch mode disabled"), std::string::npos) << r.err;
  // Without an interface and without the extension nothing could ever run:
  // the program ends instead of waiting for ever, and reports the failure.
  r = run({"-n", "-b", "(display \"x\")"});
  EXPECT_TRUE(r.exited(1)) << r.status << r.out << r.err;
  // Standard input is not even read when the extension is missing.
  r = run_with_input({"-n", "-b", "-", "(kesp-quit 0)"}, {"(append-line \"x\" \"y\")\n"});
  EXPECT_TRUE(r.exited(0)) << r.status << r.out;
  EXPECT_EQ(r.out.find("reading batch commands from stdin"), std::string::npos) << r.out;
}

TEST_F(ProgramTest, BatchCommandsRunThroughTheExtension) {
  make_personal();
  install_extension();
  const std::string trace = home_.file("trace");
  auto append = [&](const char* text) { return "(append-line \"" + trace + "\" \"" + text + "\")"; };
  const std::vector<std::string> commands = {
      append("one"), "(procedure-exists \"kesp_procedural_db_query\")",
      "(procedure-exists \"no_such_procedure\")", "(unbalanced",
      // Anything but the quit command itself goes to the extension, which
      // refuses this form.
      "(kesp-quit 0 1)", append("two"), "(Kesp-Quit 0)", append("three")};
  const std::vector<std::string> statuses = {
      "batch command: executed successfully.", "batch command: executed successfully.",
      "batch command: experienced an execution error.",
      "batch command: experienced an execution error."};
  // Without an interface, and with one (the start-up window and the
  // toolbox exist while the commands run).
  for (bool interface : {false, true}) {
    SCOPED_TRACE(interface ? "with interface" : "without interface");
    unlink(trace.c_str());
    unlink(quill_log().c_str());
    std::vector<std::string> args = {"-b"};
    if (!interface) args.insert(args.begin(), "-n");
    args.insert(args.end(), commands.begin(), commands.end());
    ProgramRun r = run(args);
    EXPECT_TRUE(r.exited(0)) << r.status << r.out << r.err;
    EXPECT_EQ(read_file(trace), "one\ntwo\n");
    // Each command as given, in the non-interactive run mode, one after the
    // other; nothing after the quit command.
    std::string log;
    for (size_t i = 0; i < 6; i++) log += "1 " + commands[i] + "\n";
    EXPECT_EQ(read_file(quill_log()), log);
    std::vector<std::string> lines = lines_with(r.out, "batch command:");
    ASSERT_EQ(lines.size(), 6u) << r.out;
    for (size_t i = 0; i < statuses.size(); i++) EXPECT_EQ(lines[i], statuses[i]) << i;
    EXPECT_EQ(lines[5], "batch command: executed successfully.");
    EXPECT_EQ(r.err.find("CRITICAL"), std::string::npos) << r.err;
  }
}

TEST_F(ProgramTest, StandardInputRunsLineByLineWhateverTheReads) {
  make_personal();
  install_extension();
  const std::string trace = home_.file("trace");
  auto append = [&](const char* text) { return "(append-line \"" + trace + "\" \"" + text + "\")"; };
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    bool keep_open;  // the quit command, not the end of input, ends the run
    std::vector<std::string> commands;
    std::string traced;
  } cases[] = {
      // Lines split inside a command, two in one write, CR LF and blank
      // lines, white space around, and a last line without its line feed.
      {"pieces",
       {append("a") + "\n" + append("b").substr(0, 7), append("b").substr(7) + "\r\n\n  \t",
        "   " + append("c c") + "\n" + append("d") + "\n", append("e")},
       false,
       {append("a"), append("b"), append("c c"), append("d"), append("e")},
       "a\nb\nc c\nd\ne\n"},
      {"quit", {append("x") + "\n(KESP-quit 0)\n" + append("y") + "\n"}, true, {append("x")}, "x\n"},
      {"empty", {}, false, {}, ""},
      // A line with a NUL is not run at all, the next one is.
      {"nul",
       {append("a") + std::string("\0junk", 5) + "\n" + append("b") + "\n" +
        std::string("\0", 1) + append("c")},
       false,
       {append("b")},
       "b\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    unlink(trace.c_str());
    unlink(quill_log().c_str());
    // A second "-" is ignored.
    ProgramRun r = run_with_input({"-n", "-b", "-", "-"}, c.pieces, c.keep_open);
    EXPECT_TRUE(r.exited(0)) << r.status << r.out;
    size_t first = r.out.find("reading batch commands from stdin\n");
    EXPECT_NE(first, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("reading batch commands", first + 1), std::string::npos) << r.out;
    EXPECT_EQ(read_file(trace), c.traced);
    std::string log;
    for (const auto& command : c.commands) log += "1 " + command + "\n";
    EXPECT_EQ(read_file(quill_log()), log);
    EXPECT_EQ(lines_with(r.out, "batch command: executed successfully.").size(),
              c.commands.size())
        << r.out;
    EXPECT_EQ(lines_with(r.out, "batch command: a line with a NUL byte is not run.").size(),
              std::string(c.name) == "nul" ? 2u : 0u)
        << r.out;
  }
}

TEST_F(ProgramTest, WithInterfaceStartsUpAndQuits) {
  make_personal();
  // The start-up window with its splash, the main window, then the quit.
  for (const char* splash : {"--verbose", "--no-splash", "--no-splash-image"}) {
    ProgramRun r = run({splash, "-b", "(kesp-quit 0)"});
    EXPECT_TRUE(r.exited(0)) << splash << " " << r.status << r.out << r.err;
    // "--no-splash" prints the progress lines too, "--no-splash-image" does not.
    bool lines = strcmp(splash, "--no-splash-image") != 0;
    EXPECT_EQ(r.out.find("parsing \"" + data_ + "/kesprc\"") != std::string::npos, lines) << r.out;
    EXPECT_EQ(r.err.find("CRITICAL"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("WARNING"), std::string::npos) << r.err;
  }
}

// With an interface and no personal directory the installation dialog comes
// first (its buttons are pressed in the window tests).
TEST_F(ProgramTest, FirstRunWithInterfaceShowsTheInstallationDialog) {
  std::vector<std::string> args = {kesp_};
  auto e = env();
  auto argv = c_strings(args);
  auto envp = c_strings(e);
  GPid pid;
  ASSERT_TRUE(g_spawn_async(nullptr, argv.data(), envp.data(),
                            GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                        G_SPAWN_STDERR_TO_DEV_NULL),
                            no_core_dumps, nullptr, &pid, nullptr));
  bool shown = false;
  for (int i = 0; i < 100 && !shown; i++) {
    char* tree = nullptr;
    const char* xwininfo[] = {"xwininfo", "-root", "-tree", nullptr};
    g_spawn_sync(nullptr, const_cast<char**>(xwininfo), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                 nullptr, &tree, nullptr, nullptr, nullptr);
    shown = tree && strstr(tree, "\"KESP Installation\": (\"kesp_installation\" \"Kesp\")");
    g_free(tree);
    if (!shown) g_usleep(50000);
  }
  EXPECT_TRUE(shown);
  EXPECT_FALSE(g_file_test(personal_.c_str(), G_FILE_TEST_EXISTS));
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  g_spawn_close_pid(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

TEST_F(ProgramTest, FirstRunWithoutInterfaceSkipsInstallation) {
  ProgramRun r = run({"-n", "-b", "(kesp-quit 0)"});
  EXPECT_TRUE(r.exited(0)) << r.status << r.err;
  EXPECT_EQ(r.out.find("The KESP is not properly installed for the current user\n"
                       "User installation was skipped because the '--no-interface' flag was "
                       "encountered\n"
                       "To perform user installation, run the KESP without the '--no-interface' "
                       "flag\n"),
            0u)
      << r.out;
  EXPECT_FALSE(g_file_test(personal_.c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(ProgramTest, VerboseStartupOrder) {
  make_personal();
  ProgramRun r = run({"-n", "--verbose", "-b", "(kesp-quit 0)"});
  EXPECT_TRUE(r.exited(0)) << r.status << r.err;
  // Progress lines in the order of the start-up steps.
  const std::vector<std::string> order = {
      "parsing \"" + personal_ + "/gtkrc\"", "\"" + personal_ + "/unitrc\"",
      "parsing \"" + data_ + "/kesprc\"", "parsing \"" + personal_ + "/kesprc\"",
      "\"" + personal_ + "/parasiterc\""};
  size_t at = 0;
  for (const auto& line : order) {
    size_t found = r.out.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << " after " << at << " in\n" << r.out;
    at = found + line.size();
  }
  // Without "--verbose" (and without "--no-splash") nothing of it is printed.
  r = run({"-n", "-b", "(kesp-quit 0)"});
  EXPECT_EQ(r.out.find("parsing"), std::string::npos) << r.out;
}

// A command of the command line waits for the extension in a nested main
// loop; lines from standard input, there before the program even started,
// still run only after the whole command line, one after the other.
TEST_F(ProgramTest, StandardInputRunsAfterTheCommandLine) {
  make_personal();
  install_extension();
  const std::string trace = home_.file("trace");
  auto append = [&](const char* text) { return "(append-line \"" + trace + "\" \"" + text + "\")"; };
  ProgramRun r = run_with_input({"-n", "-b", "-", append("argument 1"), append("argument 2")},
                                {append("line 1") + "\n" + append("line 2") + "\n"});
  EXPECT_TRUE(r.exited(0)) << r.status << r.out;
  EXPECT_EQ(read_file(trace), "argument 1\nargument 2\nline 1\nline 2\n");
}

// An extension that ends in the middle of a command is that command's
// execution error; the next command still runs.
TEST_F(ProgramTest, ExtensionDyingInACommandFailsOnlyThatCommand) {
  make_personal();
  install_extension();
  const std::string trace = home_.file("trace");
  ProgramRun r = run({"-n", "-b", "(exit-now)", "(append-line \"" + trace + "\" \"after\")",
                      "(kesp-quit 0)"});
  EXPECT_TRUE(r.exited(0)) << r.status << r.out << r.err;
  std::vector<std::string> lines = lines_with(r.out, "batch command:");
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_EQ(lines[0], "batch command: experienced an execution error.");
  EXPECT_EQ(lines[1], "batch command: executed successfully.");
  EXPECT_EQ(read_file(trace), "after\n");
}

TEST_F(ProgramTest, StartupQueriesPlugInsOnceAndCachesThemInPluginrc) {
  make_personal();
  install_extension();
  const std::string pluginrc = personal_ + "/pluginrc";
  ASSERT_TRUE(write_file(pluginrc, "# stale\n"));
  ino_t before = inode(pluginrc);
  ProgramRun r = run({"-n", "--verbose", "-b", "(kesp-quit 0)"});
  ASSERT_TRUE(r.exited(0)) << r.status << r.err;
  // The plug-ins come after the parasites, before the batch commands.
  const std::vector<std::string> order = {
      "parsing \"" + personal_ + "/kesprc\"", "\"" + personal_ + "/parasiterc\"",
      "parsing \"" + pluginrc + "\"",
      "query plug-in: \"" + personal_ + "/plug-ins/quill-eval-test\"\n",
      "writing \"" + pluginrc + "\"\n", "Starting extensions: \n"};
  size_t at = 0;
  for (const auto& line : order) {
    size_t found = r.out.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << " after " << at << " in\n" << r.out;
    at = found + line.size();
  }
  // Written whole to a new file and renamed over the old one; no temporary
  // file stays behind.
  EXPECT_NE(inode(pluginrc), before);
  EXPECT_NE(read_file(pluginrc).find("(proc-def \"extension_quill_eval\""), std::string::npos)
      << read_file(pluginrc);
  const std::vector<std::string> names = {"kesprc", "parasiterc", "plug-ins", "pluginrc", "unitrc"};
  EXPECT_EQ(personal_names(), names);

  // An up-to-date cache: no query, the file is left as it is, and the
  // procedure still runs.
  before = inode(pluginrc);
  std::string cached = read_file(pluginrc);
  const std::string trace = home_.file("trace");
  r = run({"-n", "--verbose", "-b", "(append-line \"" + trace + "\" \"cached\")", "(kesp-quit 0)"});
  ASSERT_TRUE(r.exited(0)) << r.status << r.err;
  EXPECT_EQ(r.out.find("query plug-in"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("writing \"" + pluginrc), std::string::npos) << r.out;
  EXPECT_EQ(inode(pluginrc), before);
  EXPECT_EQ(read_file(pluginrc), cached);
  EXPECT_EQ(read_file(trace), "cached\n");
  EXPECT_EQ(personal_names(), names);
}

TEST_F(ProgramTest, ShutdownRewritesOnlyFilesReadCompletely) {
  make_personal();
  const std::string unitrc = personal_ + "/unitrc", parasiterc = personal_ + "/parasiterc";
  ASSERT_TRUE(write_file(unitrc, "(unit-info \"furlong\" (factor 0.004971) (digits 2)\n"
                                 "  (symbol \"fur\") (abbreviation \"fur\")\n"
                                 "  (singular \"furlong\") (plural \"furlongs\"))\n"));
  ASSERT_TRUE(write_file(parasiterc, "(parasite \"kesp-comment\" 1 \"hello\")\n"));
  ino_t unit_before = inode(unitrc), parasite_before = inode(parasiterc);
  ProgramRun r = run({"-n", "-b", "(kesp-quit 0)"});
  ASSERT_TRUE(r.exited(0)) << r.status << r.err;
  // Written whole to a new file and renamed over the old one.
  EXPECT_NE(inode(unitrc), unit_before);
  EXPECT_NE(read_file(unitrc).find("\"furlong\""), std::string::npos) << read_file(unitrc);
  EXPECT_NE(inode(parasiterc), parasite_before);
  EXPECT_NE(read_file(parasiterc).find("kesp-comment"), std::string::npos) << read_file(parasiterc);

  // A file that start-up could not read to its end is left exactly as it is.
  const std::string broken = "(unit-info \"furlong\" (factor 0.004971) (digits";
  ASSERT_TRUE(write_file(unitrc, broken));
  unit_before = inode(unitrc);
  r = run({"-n", "-b", "(kesp-quit 0)"});
  ASSERT_TRUE(r.exited(0)) << r.status << r.err;
  EXPECT_EQ(inode(unitrc), unit_before);
  EXPECT_EQ(read_file(unitrc), broken);

  // No temporary file is left behind.
  GDir* dir = g_dir_open(personal_.c_str(), 0, nullptr);
  ASSERT_NE(dir, nullptr);
  std::vector<std::string> names;
  while (const char* n = g_dir_read_name(dir)) names.push_back(n);
  g_dir_close(dir);
  for (const auto& n : names)
    EXPECT_TRUE(n == "kesprc" || n == "unitrc" || n == "parasiterc") << n;
}

// The core pointer's tool from "devicerc" is the active one as soon as the
// start-up ends, so a run that saves the device status and quits at once
// writes it back.
TEST_F(ProgramTest, ARunThatQuitsAtOnceKeepsTheCorePointersTool) {
  make_personal();
  ASSERT_TRUE(write_file(personal_ + "/kesprc", "(save-device-status yes)\n"));
  const std::string devicerc = personal_ + "/devicerc";
  ASSERT_TRUE(write_file(devicerc, "(device \"Core Pointer\" (mode screen) (axes 2 x y) (keys 0)\n"
                                   "        (tool \"Pencil\") (foreground 10 20 30))\n"));
  ProgramRun r = run({"-b", "(kesp-quit 0)"});
  ASSERT_TRUE(r.exited(0)) << r.status << r.err;
  const std::string written = read_file(devicerc);
  const size_t core = written.find("(device \"Core Pointer\"");
  ASSERT_NE(core, std::string::npos) << written;
  const std::string statement = written.substr(core, written.find("\n(device", core) - core);
  EXPECT_NE(statement.find("(tool \"Pencil\")"), std::string::npos) << written;
  EXPECT_NE(statement.find("(foreground 10 20 30)"), std::string::npos) << written;
}

TEST_F(ProgramTest, TerminationSignalEndsAtOnceAndSavesNothing) {
  make_personal();
  const std::string unitrc = personal_ + "/unitrc";
  ASSERT_TRUE(write_file(unitrc, "# mine\n"));
  ino_t before = inode(unitrc);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    ProgramRun r = signal_after({"-n", "--verbose"}, "parasiterc", sig);
    EXPECT_TRUE(r.exited(1)) << sig << " status " << r.status;
    const char* reason = sig == SIGTERM ? "sigterm caught" : sig == SIGINT ? "sigint caught"
                                                                            : "sighup caught";
    EXPECT_NE(r.out.find(kesp_ + " terminated: " + reason + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(inode(unitrc), before);
    EXPECT_EQ(read_file(unitrc), "# mine\n");
  }
}

// A termination signal while tiles are swapped out: the swap file goes with
// the program.
TEST_F(ProgramTest, TerminationSignalRemovesTheSwapFile) {
  const std::string swap = home_.file("swap");
  small_cache_and_extension(swap);
  const std::string trace = home_.file("trace");
  // A 512 x 512 RGB layer (768 KB) does not fit the cache.
  const std::string fill = "(pdb-calls \"" + trace +
                           "\" \"IMG=kesp_image_new 512 512 0\" "
                           "\"LAY=kesp_layer_new $IMG 512 512 0 'big' 100 0\" "
                           "\"kesp_image_add_layer $IMG $LAY 0\" \"kesp_drawable_fill $LAY 2\")";
  auto swap_files = [&] {
    std::vector<std::string> found;
    GDir* d = g_dir_open(swap.c_str(), 0, nullptr);
    while (const char* n = d ? g_dir_read_name(d) : nullptr) found.push_back(n);
    if (d) g_dir_close(d);
    return found;
  };
  struct stat st = {};
  ProgramRun r = signal_after({"-n", "-b", fill, "(sleep-ms 10000)", "(kesp-quit 0)"},
                              "batch command: executed successfully.\n", SIGTERM, false, [&] {
                                const auto names = swap_files();
                                ASSERT_EQ(names.size(), 1u);
                                EXPECT_EQ(names[0].rfind("kespswap.", 0), 0u) << names[0];
                                ASSERT_EQ(stat((swap + "/" + names[0]).c_str(), &st), 0);
                              });
  EXPECT_TRUE(r.exited(1)) << r.status << r.out;
  EXPECT_GT(st.st_size, 0);
  EXPECT_NE(r.out.find(kesp_ + " terminated: sigterm caught\n"), std::string::npos) << r.out;
  EXPECT_EQ(swap_files(), std::vector<std::string>{}) << r.out;
  EXPECT_EQ(lines_with(read_file(trace), "kesp_drawable_fill 3").size(), 1u) << read_file(trace);
}

// An image larger than the tile cache, loaded, saved and deleted or left
// open: its swap space is given back, so the swap file is empty at the end.
TEST_F(ProgramTest, AnImageLargerThanTheCacheGivesItsSwapSpaceBack) {
  const std::string swap = home_.file("swap");
  small_cache_and_extension(swap);
  const std::string trace = home_.file("trace"), file = home_.file("big.tvd"),
                    copy = home_.file("copy.tvd");
  auto calls = [&](const std::vector<std::string>& list) {
    std::string c = "(pdb-calls \"" + trace + "\"";
    for (const auto& call : list) c += " \"" + call + "\"";
    return c + ")";
  };
  // A 700 x 600 RGBA layer (1.6 MB) does not fit the cache.
  const std::string make = calls(
      {"IMG=kesp_image_new 700 600 0", "LAY=kesp_layer_new $IMG 700 600 1 'big' 100 0",
       "kesp_image_add_layer $IMG $LAY 0", "kesp_drawable_fill $LAY 2",
       "kesp_file_save 1 $IMG $LAY '" + file + "' '" + file + "'", "kesp_image_delete $IMG"});
  auto again = [&](bool then_delete) {
    std::vector<std::string> list = {"IMG=kesp_file_load 1 '" + file + "' '" + file + "'",
                                     "LAY=kesp_image_get_active_layer $IMG",
                                     "kesp_file_save 1 $IMG $LAY '" + copy + "' '" + copy + "'"};
    if (then_delete) list.push_back("kesp_image_delete $IMG");
    return calls(list);
  };
  // Also an image still open when the program quits goes before the swap
  // file is checked.
  for (const std::string& command : {make, again(true), again(false)}) {
    unlink(trace.c_str());
    ProgramRun r = run({"-n", "-b", command, "(kesp-quit 0)"});
    EXPECT_TRUE(r.exited(0)) << r.status << r.out << r.err;
    const std::string t = read_file(trace);
    for (const auto& line : lines_with(t, "kesp_"))  // every call succeeded
      EXPECT_EQ(line.substr(line.find(' '), 2), " 3") << line;
    EXPECT_EQ(r.out.find("swap file not empty"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("swap file not empty"), std::string::npos) << r.err;
  }
  struct stat st;
  ASSERT_EQ(stat(copy.c_str(), &st), 0);
  EXPECT_EQ(read_file(copy), read_file(file));
}

// "--debug-handlers" asks what to do only on a terminal; without one the
// termination signal ends the program as always (the toolkit's question
// would read the end of input and exit with status 0).
TEST_F(ProgramTest, DebugHandlersWithoutATerminalStillExitOne) {
  make_personal();
  ProgramRun r = signal_after({"-n", "--verbose", "--debug-handlers"}, "parasiterc", SIGTERM, true);
  EXPECT_TRUE(r.exited(1)) << r.status << r.out;
  EXPECT_NE(r.out.find(kesp_ + " terminated: sigterm caught\n"), std::string::npos) << r.out;
}

// While a command waits for the extension the termination signal still ends
// the program at once.
TEST_F(ProgramTest, TerminationSignalDuringACommandEndsAtOnce) {
  make_personal();
  install_extension();
  ProgramRun r = signal_after({"-n", "-b", "(procedure-exists \"kesp_procedural_db_query\")",
                               "(sleep-ms 5000)", "(kesp-quit 0)"},
                              "batch command: executed successfully.\n", SIGTERM);
  EXPECT_TRUE(r.exited(1)) << r.status;
  EXPECT_NE(r.out.find(kesp_ + " terminated: sigterm caught\n"), std::string::npos) << r.out;
  // The waiting command never finished.
  EXPECT_EQ(lines_with(r.out, "batch command:").size(), 1u) << r.out;
}

TEST_F(ProgramTest, CrashSignalPrintsOnceAndTakesTheDefaultAction) {
  make_personal();
  const std::string unitrc = personal_ + "/unitrc";
  ASSERT_TRUE(write_file(unitrc, "# mine\n"));
  ino_t before = inode(unitrc);
  for (int sig : {SIGSEGV, SIGFPE}) {
    ProgramRun r = signal_after({"-n", "--verbose"}, "parasiterc", sig);
    EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == sig) << sig << " status " << r.status;
    const std::string line = kesp_ + ": fatal error: " + (sig == SIGSEGV ? "sigsegv" : "sigfpe") +
                             " caught\n";
    size_t first = r.out.find(line);
    EXPECT_NE(first, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("fatal error", first + line.size()), std::string::npos) << r.out;
    // No forced shut-down ran in the damaged process.
    EXPECT_EQ(inode(unitrc), before);
  }
}

void stdout_to_dead_pipe(gpointer fd) {
  no_core_dumps(nullptr);
  dup2(GPOINTER_TO_INT(fd), 1);
}

TEST_F(ProgramTest, BrokenPipeDoesNotEndTheProgram) {
  make_personal();
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  close(p[0]);  // nobody reads what the program prints
  std::vector<std::string> args = {kesp_, "-n", "--verbose", "-b", "(kesp-quit 0)"};
  auto e = env();
  auto argv = c_strings(args);
  auto envp = c_strings(e);
  int status = -1;
  ASSERT_TRUE(g_spawn_sync(nullptr, argv.data(), envp.data(), G_SPAWN_STDERR_TO_DEV_NULL,
                           stdout_to_dead_pipe, GINT_TO_POINTER(p[1]), nullptr, nullptr, &status,
                           nullptr));
  close(p[1]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(ProgramTest, FatalErrorExitsWithStatusOne) {
  make_personal();
  data_ = "relative/data";
  ProgramRun r = run({"-n", "-b", "(kesp-quit 0)"});
  EXPECT_TRUE(r.exited(1)) << r.status << r.out << r.err;
  EXPECT_NE((r.out + r.err).find("fatal error: KESP_DATADIR environment variable should be an "
                                 "absolute path."),
            std::string::npos)
      << r.out << r.err;
}

void close_descriptor(gpointer fd) {
  no_core_dumps(nullptr);
  close(GPOINTER_TO_INT(fd));
}

// A standard descriptor the caller closed is the null device to the program:
// the X connection never takes its number.
TEST_F(ProgramTest, ClosedStandardDescriptorsAreTheNullDevice) {
  make_personal();
  install_extension();
  // Standard input closed: batch input ends at once and nothing runs.
  for (bool interface : {false, true}) {
    SCOPED_TRACE(interface ? "with interface" : "without interface");
    std::vector<std::string> args = {"-b", "-"};
    if (!interface) args.insert(args.begin(), "-n");
    ProgramRun r = run(args, close_descriptor, GINT_TO_POINTER(0));
    EXPECT_TRUE(r.exited(0)) << r.status << r.out << r.err;
    EXPECT_NE(r.out.find("reading batch commands from stdin\n"), std::string::npos) << r.out;
    EXPECT_TRUE(lines_with(r.out, "batch command:").empty()) << r.out;
    EXPECT_EQ(read_file(quill_log()), "");
  }
  // Standard output or error closed: the start-up lines and messages go
  // nowhere, and the program with its windows runs to its end.
  for (int fd : {1, 2}) {
    ProgramRun r = run({"--verbose", "-b", "(no-such-command)", "(kesp-quit 0)"},
                       close_descriptor, GINT_TO_POINTER(fd));
    EXPECT_TRUE(r.exited(0)) << fd << " status " << r.status << r.out << r.err;
    if (fd == 2) {
      EXPECT_NE(r.out.find("parsing \"" + personal_ + "/kesprc\""), std::string::npos) << r.out;
    }
    EXPECT_EQ(r.err.find("xcb"), std::string::npos) << r.err;
  }
}

// Temporary files that an ended process left in the personal directory are
// removed at start-up; one of a process still running is not.
TEST_F(ProgramTest, StartupRemovesLeftoversOfInterruptedWrites) {
  make_personal();
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const std::string stale = personal_ + "/.unitrc.kesp-tmp-" + std::to_string(dead) + "-Ab12cd";
  const std::string busy =
      personal_ + "/.pluginrc.kesp-tmp-" + std::to_string(getpid()) + "-Ab12cd";
  ASSERT_TRUE(write_file(stale, std::string(100000, 'u')));
  ASSERT_TRUE(write_file(busy, "busy"));
  ProgramRun r = run({"-n", "-b", "(kesp-quit 0)"});
  ASSERT_TRUE(r.exited(0)) << r.status << r.err;
  EXPECT_FALSE(g_file_test(stale.c_str(), G_FILE_TEST_EXISTS));
  EXPECT_EQ(read_file(busy), "busy");
}

// A stand-in X display in front of the real one that drops the first
// connection, as a server does while it resets after its last client left,
// and relays the later ones.
class DroppingDisplay {
 public:
  // False when the real display is not a local one this can relay to.
  bool start(const std::string& auth_dir) {
    const char* real = getenv("DISPLAY");
    if (!real || real[0] != ':') return false;
    real_path_ = std::string("/tmp/.X11-unix/X") + std::string(real + 1).substr(0, std::string(real + 1).find('.'));
    for (number_ = 400; number_ < 500; number_++) {
      std::string path = "/tmp/.X11-unix/X" + std::to_string(number_);
      std::string lock = "/tmp/.X" + std::to_string(number_) + "-lock";
      if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS) || g_file_test(lock.c_str(), G_FILE_TEST_EXISTS))
        continue;
      listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un a = {};
      a.sun_family = AF_UNIX;
      snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
      if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(listener_, 8) == 0) {
        path_ = path;
        break;
      }
      close(listener_);
      listener_ = -1;
    }
    if (listener_ < 0) return false;
    // The real display's cookie under the stand-in's number.
    auth_ = auth_dir + "/Xauthority";
    const char* real_auth = getenv("XAUTHORITY");
    if (real_auth) {
      std::string cmd = "xauth -q -f '" + std::string(real_auth) + "' list '" + real + "'";
      char* out = nullptr;
      if (!g_spawn_command_line_sync(cmd.c_str(), &out, nullptr, nullptr, nullptr) || !out) return false;
      char** words = g_strsplit_set(out, " \t\n", -1);
      std::vector<std::string> w;
      for (char** p = words; *p; p++)
        if (**p) w.push_back(*p);
      g_strfreev(words);
      g_free(out);
      if (w.size() < 3) return false;
      std::string add = "xauth -q -f '" + auth_ + "' add :" + std::to_string(number_) + " " + w[1] + " " + w[2];
      if (!g_spawn_command_line_sync(add.c_str(), nullptr, nullptr, nullptr, nullptr)) return false;
    }
    thread_ = std::thread([this] { serve(); });
    return true;
  }
  ~DroppingDisplay() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
    if (!path_.empty()) unlink(path_.c_str());
  }
  std::string display() const { return ":" + std::to_string(number_); }
  const std::string& auth() const { return auth_; }
  int dropped() const { return dropped_; }

 private:
  void serve() {
    std::vector<std::pair<int, int>> pairs;
    while (!stop_) {
      std::vector<pollfd> fds = {{listener_, POLLIN, 0}};
      for (auto& [a, b] : pairs) {
        fds.push_back({a, POLLIN, 0});
        fds.push_back({b, POLLIN, 0});
      }
      if (poll(fds.data(), fds.size(), 50) <= 0) continue;
      const size_t polled = pairs.size();  // a pair accepted now is polled next time
      if (fds[0].revents & POLLIN) {
        int c = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0 && dropped_ == 0) {
          dropped_++;
          close(c);
        } else if (c >= 0) {
          int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
          sockaddr_un a = {};
          a.sun_family = AF_UNIX;
          snprintf(a.sun_path, sizeof a.sun_path, "%s", real_path_.c_str());
          if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            pairs.push_back({c, s});
          } else {
            close(c);
            close(s);
          }
        }
      }
      for (size_t i = 0; i < polled; i++) {
        bool closed = false;
        for (int side = 0; side < 2; side++) {
          if (!(fds[1 + 2 * i + size_t(side)].revents & (POLLIN | POLLHUP | POLLERR))) continue;
          int from = side ? pairs[i].second : pairs[i].first;
          int to = side ? pairs[i].first : pairs[i].second;
          char buf[65536];
          ssize_t n = read(from, buf, sizeof buf);
          if (n <= 0 || write(to, buf, size_t(n)) != n) closed = true;
        }
        if (closed) {
          close(pairs[i].first);
          close(pairs[i].second);
          pairs[i] = {-1, -1};
        }
      }
      std::erase_if(pairs, [](const std::pair<int, int>& p) { return p.first < 0; });
    }
    for (auto& [a, b] : pairs) {
      close(a);
      close(b);
    }
  }

  int number_ = 0, listener_ = -1;
  std::string path_, real_path_, auth_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> dropped_{0};
};

// A display that drops the program's first connection (a server resetting
// under parallel clients) is tried again instead of ending the program.
TEST_F(ProgramTest, ADroppedFirstDisplayConnectionIsTriedAgain) {
  make_personal();
  DroppingDisplay display;
  if (!display.start(home_.path())) GTEST_SKIP() << "no local X display to relay to";
  ProgramRun r = run({"-n", "-b", "(kesp-quit 0)"}, no_core_dumps, nullptr,
                     {"DISPLAY=" + display.display(), "XAUTHORITY=" + display.auth()});
  EXPECT_TRUE(r.exited(0)) << r.status << r.out << r.err;
  EXPECT_EQ(display.dropped(), 1);
  EXPECT_EQ(r.err.find("cannot open display"), std::string::npos) << r.err;
}

// FIFOs and a device in place of rc files neither block start-up nor feed
// it endless bytes; the files that could not be read are left as they are.
TEST_F(ProgramTest, SpecialFilesAsRcFilesAreRefused) {
  ASSERT_EQ(mkdir(personal_.c_str(), 0700), 0);
  const std::string kesprc = personal_ + "/kesprc", unitrc = personal_ + "/unitrc";
  const std::string parasiterc = personal_ + "/parasiterc", pluginrc = personal_ + "/pluginrc";
  const std::string alternate = home_.file("alternate"), zero = home_.file("zero");
  for (const auto& f : {kesprc, unitrc, parasiterc, pluginrc, alternate})
    ASSERT_EQ(mkfifo(f.c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"-n", "-b", "(kesp-quit 0)"},
           {"-n", "-g", alternate, "--system-kesprc", zero, "-b", "(kesp-quit 0)"}}) {
    ProgramRun r = run(args);
    EXPECT_TRUE(r.exited(0)) << r.status << r.out << r.err;
    const std::string personal_rc = args.size() > 3 ? alternate : kesprc;
    for (const auto& f : {unitrc, personal_rc, parasiterc, pluginrc})
      EXPECT_NE(r.out.find("error opening: \"" + f + "\"\n"), std::string::npos) << f << r.out;
    if (args.size() > 3) {
      EXPECT_NE(r.out.find("error opening: \"" + zero + "\"\n"), std::string::npos) << r.out;
    }
    struct stat st;
    for (const auto& f : {kesprc, unitrc, parasiterc}) {
      ASSERT_EQ(lstat(f.c_str(), &st), 0);
      EXPECT_TRUE(S_ISFIFO(st.st_mode)) << f;
    }
  }
}

// "menurc" or "gtkrc" as a FIFO, a link to an endless device or a directory,
// in a run whose plug-ins make the menus: the start neither waits nor reads
// without end, says why the file was not read, and the shut-down leaves it
// as it is.
TEST_F(ProgramTest, SpecialFilesAsMenurcOrGtkrcAreRefused) {
  ASSERT_EQ(mkdir(personal_.c_str(), 0700), 0);
  const std::vector<std::string> args = {"-n", "--system-kesprc", kesp_test_binary_dir() + "/kesprc",
                                         "-b", "(kesp-quit 0)"};
  // A first run queries the plug-ins and writes the menus' own file.
  ProgramRun r = run(args);
  ASSERT_TRUE(r.exited(0)) << r.status << r.out << r.err;
  ASSERT_TRUE(g_file_test((personal_ + "/menurc").c_str(), G_FILE_TEST_IS_REGULAR)) << r.err;
  for (const char* name : {"menurc", "gtkrc"}) {
    const std::string file = personal_ + "/" + name;
    for (const SpecialFile& s : special_files()) {
      SCOPED_TRACE(std::string(name) + ", " + s.what);
      g_remove(file.c_str());
      ASSERT_TRUE(s.make(file));
      struct stat before;
      ASSERT_EQ(lstat(file.c_str(), &before), 0);
      r = run(args);
      EXPECT_TRUE(r.exited(0)) << r.status << r.out << r.err;
      const std::string reason = s.reason();
      EXPECT_NE(r.err.find("Could not read \"" + file + "\": " + reason + "\n"), std::string::npos)
          << r.err;
      EXPECT_EQ(r.err.find("Could not write"), std::string::npos) << r.err;
      struct stat after;
      ASSERT_EQ(lstat(file.c_str(), &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
      g_remove(file.c_str());
    }
  }
}

// A run that skipped the installation has no personal directory: it ends
// without trying to write its files there, and makes none.
TEST_F(ProgramTest, ARunWithoutAPersonalDirectoryWritesNothingThere) {
  ProgramRun r = run({"-n", "--system-kesprc", kesp_test_binary_dir() + "/kesprc", "-b",
                      "(kesp-quit 0)"});
  EXPECT_TRUE(r.exited(0)) << r.status << r.out << r.err;
  EXPECT_NE(r.out.find("User installation was skipped"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("Could not write"), std::string::npos) << r.err;
  EXPECT_FALSE(g_file_test(personal_.c_str(), G_FILE_TEST_EXISTS));
}

// A command line of megabytes from standard input runs whole, in time
// linear in its length (the read buffer was rescanned from its start after
// every small read).
TEST_F(ProgramTest, ALongStandardInputLineRunsWhole) {
  make_personal();
  install_extension();
  const std::string trace = home_.file("trace");
  const std::string text(4 << 20, 'k');
  const std::string command = "(append-line \"" + trace + "\" \"" + text + "\")";
  ProgramRun r = run_with_input({"-n", "-b", "-"}, {command + "\n" + command});
  EXPECT_TRUE(r.exited(0)) << r.status << r.out.substr(0, 2000);
  EXPECT_EQ(lines_with(r.out, "batch command: executed successfully.").size(), 2u)
      << r.out.substr(0, 2000);
  EXPECT_TRUE(read_file(trace) == text + "\n" + text + "\n") << read_file(trace).size();
}

}  // namespace
