// The plug-in host with real child processes over real pipes: the test
// plug-in program (built on kesp116) is queried, then run on images; it
// exchanges tiles, calls the editor's procedures and other plug-ins, serves
// temporary procedures, and misbehaves in every way the host must survive.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <dirent.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "base/settings.h"
#include "bench/support/plug_in_test_host.h"
#include "pdb/pdb_ports.h"
#include "pdb/plug_in_params.h"
#include "tests/support/fake_display.h"
#include "tests/support/kesp_test.h"
#include "tests/support/model_recorder.h"
#include "tests/support/model_recorder.h"
#include "tests/support/piped_child.h"

namespace {

using testhost::no_children;
using testhost::open_fd_count;

// Each test runs real child processes and must leave the host as it found it. SetUp counts the
// open descriptors and starts two timers: one notes the input watches of open plug-ins, the other
// ends a run that hangs. expect_clean then compares against that count and those notes. The timers
// fire only while the main context iterates, as it does when the host waits for a plug-in.
class PlugInRun : public KespTest {
 protected:
  static void SetUpTestSuite() {
    testhost::init();
    // The main context's own wake-up descriptor exists before any count.
    g_main_context_iteration(nullptr, FALSE);
  }
  void SetUp() override {
    KespTest::SetUp();
    // Children inherit the environment. A mode or log name left by an earlier test would change
    // how the next plug-in behaves.
    unsetenv("KESP_TESTPLUG_MODE");
    unsetenv("KESP_TESTPLUG_LOG");
    // Generous limits for ordinary runs. Tests that need a timeout lower them, so they are set
    // again for every test.
    plug_in_exit_timeout_ms = 5000;
    plug_in_reply_timeout_ms = 5000;
    testhost::recorded.clear();
    testhost::updates.clear();
    testhost::flushes = 0;
    fds_before_ = open_fd_count();
    watch_ids_.clear();
    // Fires every millisecond, so that the watch of even a short run is likely to be seen.
    recorder_ = g_timeout_add(1, record_watches, &watch_ids_);
    // A run that never ends fails the test instead of hanging it.
    watchdog_ = g_timeout_add(20000, on_watchdog, nullptr);
  }
  // The timers go first because one of them holds a pointer to a member of this fixture. Killing
  // what is still open keeps a failed test from passing its plug-ins on to the next one.
  void TearDown() override {
    g_source_remove(watchdog_);
    g_source_remove(recorder_);
    plug_in_kill();
    unsetenv("KESP_TESTPLUG_MODE");
    KespTest::TearDown();
  }
  // Keeps the source alive after firing: a second hang in the same test is caught too, and
  // TearDown can still remove the source by its ID.
  static gboolean on_watchdog(gpointer) {
    ADD_FAILURE() << "watchdog: a plug-in run did not end";
    plug_in_kill();
    return G_SOURCE_CONTINUE;
  }
  // Notes the input watch of every open plug-in while runs go on.
  static gboolean record_watches(gpointer data) {
    auto* ids = static_cast<std::vector<guint>*>(data);
    // An input_id of 0 means that the plug-in has no watch. The same ID is noted again at each
    // tick, which does no harm to the later lookups.
    for (GSList* l = open_plug_ins; l; l = l->next)
      if (guint id = static_cast<PlugIn*>(l->data)->input_id) ids->push_back(id);
    return G_SOURCE_CONTINUE;
  }
  // Everything a finished run must leave behind: nothing.
  void expect_clean() {
    // A watch that outlives its run would go on firing for a descriptor that is closed or already
    // reused, so no noted ID may still name a source.
    for (guint id : watch_ids_)
      EXPECT_EQ(g_main_context_find_source_by_id(nullptr, id), nullptr) << "watch " << id;
    EXPECT_EQ(open_plug_ins, nullptr);
    EXPECT_EQ(current_plug_in, nullptr);
    EXPECT_TRUE(no_children());
    // The count has to be equal, so a descriptor closed once too often is caught as well as one
    // left open.
    EXPECT_EQ(open_fd_count(), fds_before_);
  }
  int fds_before_ = 0;
  guint watchdog_ = 0;
  guint recorder_ = 0;
  std::vector<guint> watch_ids_;
};

// A run that gives no result at all becomes -1, so a comparison with an expected status fails
// instead of reading through null.
int status_of(Argument* r) { return r ? r[0].value.pdb_int : -1; }

// What follows the word on each line of the test plug-in's log that begins
// with it.
std::vector<std::string> log_values(const std::string& log, const std::string& word) {
  std::ifstream in(log);
  std::vector<std::string> out;
  // The space belongs to the prefix, so the word must match as a whole: "arg" does not pick up a
  // line that begins with "args". A log that does not exist gives an empty list.
  const std::string start = word + " ";
  for (std::string line; std::getline(in, line);)
    if (line.rfind(start, 0) == 0) out.push_back(line.substr(start.size()));
  return out;
}

// No run is made here: the procedures are already in the database because the suite's set-up had
// the program queried. The declared counts and types are what later tests rely on when they read
// results.
TEST_F(PlugInRun, QueryInstallsTheProgramsProcedures) {
  ProcedureRecord* invert = procedural_db_lookup("plug_in_test_invert");
  ASSERT_NE(invert, nullptr);
  EXPECT_EQ(invert->proc_type, PLUGIN);
  EXPECT_EQ(invert->num_args, 3);
  EXPECT_EQ(invert->args[2].arg_type, PDB_DRAWABLE);
  EXPECT_STREQ(invert->exec.filename, testhost::plug_in_program().c_str());
  ProcedureRecord* echo = procedural_db_lookup("plug_in_test_echo");
  ASSERT_NE(echo, nullptr);
  EXPECT_EQ(echo->num_values, 4);
  EXPECT_EQ(echo->values[3].arg_type, PDB_COLOR);
  ProcedureRecord* ext = procedural_db_lookup("extension_test_ack");
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(ext->proc_type, EXTENSION);
}

TEST_F(PlugInRun, InvertsA130x70RgbImageTileByTileIncludingTheEdgeTiles) {
  // With tiles of 64 × 64 this size gives three columns, 64, 64 and 2 pixels wide, and two rows,
  // 64 and 6 high. Four of the six tiles are therefore cut at an edge.
  KespDrawable* d = testhost::make_drawable(
      130, 70, 0, [](int x, int y, int c) { return (x * 7 + y * 13 + c * 71) & 255; });
  std::vector<guchar> before = testhost::pixels(d);
  std::string log = dir_.file("argv.log");
  setenv("KESP_TESTPLUG_LOG", log.c_str(), 1);
  int n = -1;
  Argument* r = procedural_db_run_proc("plug_in_test_invert", &n, PDB_INT32, 1, PDB_IMAGE,
                                       pdb_image_to_id(kesp_drawable_qimage(d)), PDB_DRAWABLE,
                                       drawable_ID(d), PDB_END);
  // The procedure declares no return values, so n is 0. The result still has the status in its
  // first element, which is why one element is destroyed.
  EXPECT_EQ(n, 0);
  EXPECT_EQ(status_of(r), PDB_SUCCESS);
  procedural_db_destroy_args(r, 1);
  std::vector<guchar> after = testhost::pixels(d);
  ASSERT_EQ(after.size(), before.size());
  size_t wrong = 0;
  for (size_t i = 0; i < after.size(); i++)
    if (after[i] != 255 - before[i]) wrong++;
  EXPECT_EQ(wrong, 0u);
  // The plug-in's own calls into the database came back to it.
  ASSERT_EQ(testhost::updates.size(), 1u);
  // A single update for the whole 130 × 70 area, not one for each tile.
  EXPECT_EQ(testhost::updates[0], (std::vector<int>{drawable_ID(d), 0, 0, 130, 70}));
  EXPECT_EQ(testhost::flushes, 1);
  expect_clean();

  // Its argument vector, and it held only its two pipes beyond 0 to 2.
  std::vector<std::string> args = log_values(log, "arg"), fds = log_values(log, "fd");
  // The program, a marker, the two pipe descriptors as decimal text and the tile width and height.
  ASSERT_EQ(args.size(), 6u);
  EXPECT_EQ(args[0], testhost::plug_in_program());
  EXPECT_EQ(args[1], "-kesp");
  EXPECT_EQ(args[4], "64");
  EXPECT_EQ(args[5], "64");
  // The descriptors stay text and both lists are sorted as text, so the order in which the plug-in
  // listed them does not matter. One more entry would mean that a descriptor of the host leaked
  // into the child.
  std::vector<std::string> expected_fds = {"0", "1", "2", args[2], args[3]};
  std::sort(fds.begin(), fds.end());
  std::sort(expected_fds.begin(), expected_fds.end());
  EXPECT_EQ(fds, expected_fds);
}

// The editor's input may be batch commands: a plug-in gets /dev/null instead,
// and what waits on the editor's input stays there.
TEST_F(PlugInRun, PlugInStandardInputIsDevNullNotTheEditors) {
  KespDrawable* d = testhost::make_drawable(8, 8, 0, [](int, int, int) { return 1; });
  std::string log = dir_.file("stdin.log");
  setenv("KESP_TESTPLUG_LOG", log.c_str(), 1);
  // Keeps the real standard input so that it can be put back after the run.
  int saved = dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  const char batch[] = "(kesp-quit 0)\n";
  // Written before the run, so the bytes are already waiting when the plug-in starts. A plug-in
  // that shared this input could take them.
  ASSERT_EQ(write(p[1], batch, sizeof batch - 1), ssize_t(sizeof batch - 1));
  dup2(p[0], STDIN_FILENO);
  close(p[0]);
  int n = -1;
  Argument* r = procedural_db_run_proc("plug_in_test_invert", &n, PDB_INT32, 1, PDB_IMAGE,
                                       pdb_image_to_id(kesp_drawable_qimage(d)), PDB_DRAWABLE,
                                       drawable_ID(d), PDB_END);
  EXPECT_EQ(status_of(r), PDB_SUCCESS);
  procedural_db_destroy_args(r, 1);
  // Closing the last write end makes the read below return 0 if the pipe was drained. With it
  // open, the test would block in that case.
  close(p[1]);
  char left[64] = {};
  ssize_t got = read(STDIN_FILENO, left, sizeof left);
  // Restored before anything is checked, because expect_clean compares descriptor counts and the
  // duplicate has to be closed by then.
  dup2(saved, STDIN_FILENO);
  close(saved);
  EXPECT_EQ(std::string(left, got > 0 ? size_t(got) : 0), std::string(batch));
  expect_clean();

  EXPECT_EQ(log_values(log, "stdin"), std::vector<std::string>{"/dev/null"});
  std::vector<std::string> fds = log_values(log, "fd");
  // Output and errors are still there.
  EXPECT_NE(std::find(fds.begin(), fds.end(), "1"), fds.end());
  EXPECT_NE(std::find(fds.begin(), fds.end(), "2"), fds.end());
}

// Ignored signals and the blocked mask survive exec: the editor ignores
// SIGPIPE (and may inherit more), a plug-in must start with the defaults.
TEST_F(PlugInRun, APlugInStartsWithDefaultSignalDispositionsAndNothingBlocked) {
  std::string log = dir_.file("signals.log");
  setenv("KESP_TESTPLUG_LOG", log.c_str(), 1);
  struct sigaction ign, old_int, old_pipe;
  memset(&ign, 0, sizeof ign);
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  // Ignores SIGINT only for this run, as a signal the editor might have inherited as ignored. The
  // next call changes nothing: it just reads how the host treats SIGPIPE.
  sigaction(SIGINT, &ign, &old_int);
  sigaction(SIGPIPE, nullptr, &old_pipe);
  sigset_t usr1, old_mask;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  // A blocked signal is inherited through both fork and exec, so the plug-in starts with nothing
  // blocked only if the host clears the mask for it.
  sigprocmask(SIG_BLOCK, &usr1, &old_mask);
  int n = 0;
  Argument* r =
      procedural_db_run_proc("plug_in_test_sleep", &n, PDB_INT32, 1, PDB_INT32, 1, PDB_END);
  // The mask and SIGINT are restored before the first check, so a failing check cannot leave them
  // changed for later tests.
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGINT, &old_int, nullptr);
  EXPECT_EQ(status_of(r), PDB_SUCCESS);
  procedural_db_destroy_args(r, 2);
  EXPECT_EQ(old_pipe.sa_handler, SIG_IGN);  // the host's own
  // Only an ignored disposition survives exec (handlers do not; a sanitizer
  // runtime installs its own in the plug-in), so none may be ignored.
  std::vector<std::string> ignored, logged = log_values(log, "sig");
  // Without this count an empty log would pass, since it lists no ignored signal either.
  EXPECT_EQ(logged.size(), 10u);
  for (const std::string& v : logged)
    if (v.find(" ignored") != std::string::npos) ignored.push_back(v);
  EXPECT_EQ(ignored, std::vector<std::string>{});
  EXPECT_EQ(log_values(log, "blocked"), std::vector<std::string>{"0"});
  expect_clean();
}

// A temporary procedure's return that arrives while a synchronous run waits
// is not the run's result (here it does not even match the declaration).
TEST_F(PlugInRun, AStrayTemporaryReturnIsNotTakenAsTheRunsResult) {
  setenv("KESP_TESTPLUG_MODE", "stray_temp_return", 1);
  int n = 0;
  Argument* r =
      procedural_db_run_proc("plug_in_test_sleep", &n, PDB_INT32, 1, PDB_INT32, 7, PDB_END);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(status_of(r), PDB_SUCCESS);
  // The sleep procedure returns its argument, so 7 can only have come from the run's own return.
  EXPECT_EQ(r[1].value.pdb_int, 7);
  procedural_db_destroy_args(r, 2);
  EXPECT_FALSE(log_.contains(G_LOG_LEVEL_MESSAGE, "do not match"));
  expect_clean();
}

// Only a plug-in being queried has a program definition to hold a PLUGIN
// procedure: one installed during a run is ignored with a warning.
TEST_F(PlugInRun, APlugInProcedureInstalledDuringARunIsIgnored) {
  setenv("KESP_TESTPLUG_MODE", "install_in_run", 1);
  int n = 0;
  Argument* r =
      procedural_db_run_proc("plug_in_test_sleep", &n, PDB_INT32, 1, PDB_INT32, 4, PDB_END);
  EXPECT_EQ(status_of(r), PDB_SUCCESS);
  EXPECT_EQ(r[1].value.pdb_int, 4);
  procedural_db_destroy_args(r, 2);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING,
                            "installed procedure \"plug_in_test_late\" outside its query"));
  // The warning alone would not show that the procedure was refused, so the database is searched
  // for it too.
  EXPECT_EQ(procedural_db_lookup("plug_in_test_late"), nullptr);
  expect_clean();
}

TEST_F(PlugInRun, PixelRegionsReachTheShadowAcrossTileBordersAndStoredDataPersists) {
  // The values stay at 127 or below, so adding up to 3 cannot overflow a byte.
  KespDrawable* d = testhost::make_drawable(
      130, 70, 0, [](int x, int y, int c) { return (x * 3 + y * 5 + c) & 127; });
  std::vector<guchar> src = testhost::pixels(d);
  // Each run is a new process, so a count that reaches 2 must have been kept by the host in
  // between.
  for (int run = 1; run <= 2; run++) {
    int n = -1;
    Argument* r = procedural_db_run_proc("plug_in_test_regions", &n, PDB_INT32, 1, PDB_IMAGE,
                                         pdb_image_to_id(kesp_drawable_qimage(d)), PDB_DRAWABLE,
                                         drawable_ID(d), PDB_END);
    ASSERT_EQ(status_of(r), PDB_SUCCESS);
    EXPECT_EQ(r[1].value.pdb_int, run);  // counted in data stored by the previous run
    procedural_db_destroy_args(r, 2);
  }
  std::vector<guchar> shadow = testhost::pixels(d, true);
  auto at = [](const std::vector<guchar>& px, int x, int y, int c) {
    // Three bytes a pixel in rows of 130, so this works only for the RGB drawable of this test.
    return int(px[size_t(y * 130 + x) * 3 + c]);
  };
  int wrong = 0;
  for (int y = 0; y < 70; y++)
    for (int x = 0; x < 130; x++) {
      // The areas overlap and the first match wins: (129, 5) expects 3, (129, 40) expects 2 and
      // (60, 40) expects 1. The block of columns 50 to 119 from row 30 down crosses the tile
      // borders at 64 in both directions. Pixels with -1 were not written, so the shadow's content
      // there is not checked.
      int add = y == 5 ? 3 : x == 129 ? 2 : (x >= 50 && x < 120 && y >= 30) ? 1 : -1;
      if (add < 0) continue;
      for (int c = 0; c < 3; c++)
        if (at(shadow, x, y, c) != at(src, x, y, c) + add) wrong++;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(testhost::pixels(d), src);  // the drawable itself is untouched
  expect_clean();
}

TEST_F(PlugInRun, APlugInReadsDeclarationsFromTheDatabase) {
  // The plug-in returns what it learned as one line of text: arguments stand before the arrow and
  // return values after it, each as type and name. An unknown name gives the word "unknown" with a
  // successful run, so the lookup failure stays inside the plug-in.
  struct Case {
    const char* procedure;
    const char* text;
  } cases[] = {
      {"test_host_double", "|0|0:run_mode|0:value|->|0:value|=test_host_double"},
      {"plug_in_test_sleep",
       "Sleeps, then returns its argument|1|0:run_mode|0:ms|->|0:value|=plug_in_test_sleep"},
      {"no_such_procedure", "unknown"},
  };
  for (const Case& c : cases) {
    int n = -1;
    Argument* r = procedural_db_run_proc("plug_in_test_describe", &n, PDB_INT32, 1, PDB_STRING,
                                         c.procedure, PDB_END);
    ASSERT_EQ(status_of(r), PDB_SUCCESS);
    EXPECT_STREQ(static_cast<char*>(r[1].value.pdb_pointer), c.text);
    procedural_db_destroy_args(r, 2);
  }
  expect_clean();
}

TEST_F(PlugInRun, ValuesTravelBothWays) {
  // 1.5 and -2.25 are exact in binary, and 1e300 is far beyond the range of a float. Exact
  // comparison therefore shows that the values crossed the pipes as doubles.
  gdouble floats[3] = {1.5, -2.25, 1e300};
  guchar color[3] = {10, 200, 30};
  int n = -1;
  // The 3 is both a value to be echoed and the length of the float array after it. The accented
  // letter checks that bytes beyond ASCII survive.
  Argument* r = procedural_db_run_proc("plug_in_test_echo", &n, PDB_INT32, 1, PDB_STRING,
                                       "héllo", PDB_INT32, 3, PDB_FLOATARRAY, floats, PDB_COLOR,
                                       color, PDB_END);
  ASSERT_EQ(n, 4);
  ASSERT_EQ(status_of(r), PDB_SUCCESS);
  EXPECT_STREQ(static_cast<char*>(r[1].value.pdb_pointer), "héllo");
  EXPECT_EQ(r[2].value.pdb_int, 3);
  gdouble* back = static_cast<gdouble*>(r[3].value.pdb_pointer);
  EXPECT_EQ(back[0], 1.5);
  EXPECT_EQ(back[1], -2.25);
  EXPECT_EQ(back[2], 1e300);
  guchar* c = static_cast<guchar*>(r[4].value.pdb_pointer);
  EXPECT_EQ(c[0], 10);
  EXPECT_EQ(c[1], 200);
  EXPECT_EQ(c[2], 30);
  procedural_db_destroy_args(r, n + 1);
  expect_clean();
}

TEST_F(PlugInRun, CallsFromThePlugInIntoTheDatabaseAndIntoAnotherPlugIn) {
  struct Case {
    const char* procedure;
    int value;
    int status;
    int expected;
  } cases[] = {
      {"test_host_double", 21, PDB_SUCCESS, 42},
      {"plug_in_test_sleep", 5, PDB_SUCCESS, 5},  // a nested synchronous run
      {"no_such_procedure", 1, PDB_EXECUTION_ERROR, -1},  // one INT32 0: no status
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.procedure);
    int n = -1;
    Argument* r = procedural_db_run_proc("plug_in_test_call", &n, PDB_INT32, 1, PDB_STRING,
                                         c.procedure, PDB_INT32, c.value, PDB_END);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(status_of(r), c.status);
    // A failed call leaves its declared value at 0, so the -1 in the table only marks that no
    // result is expected.
    EXPECT_EQ(r[1].value.pdb_int, c.status == PDB_SUCCESS ? c.expected : 0);
    procedural_db_destroy_args(r, 2);
    // Checked inside the loop, so that the trace names the case that left something behind.
    expect_clean();
  }
}

// X waits for a plug-in that finishes first; meanwhile Y waits for a slower
// one. Each must get its own values.
struct InnerRun {
  Argument* result = nullptr;
  bool ran = false;
};

// Runs from the main loop while the outer wait is going on, so this run is nested inside that wait
// on the same stack. It removes itself after one run.
gboolean start_inner(gpointer data) {
  InnerRun* inner = static_cast<InnerRun*>(data);
  int n = 0;
  inner->result = procedural_db_run_proc("plug_in_test_sleep", &n, PDB_INT32, 1, PDB_INT32, 400,
                                         PDB_END);
  inner->ran = true;
  return G_SOURCE_REMOVE;
}

TEST_F(PlugInRun, TwoWaitsFinishingOutOfOrderEachGetTheirOwnValues) {
  InnerRun inner;
  // The outer run needs 100 ms and the inner one starts at 20 ms and needs 400. The outer
  // plug-in's return thus arrives first, but its caller can go on only after the inner wait has
  // unwound. A single shared slot for results would mix the two up.
  g_timeout_add(20, start_inner, &inner);
  int n = 0;
  Argument* outer =
      procedural_db_run_proc("plug_in_test_sleep", &n, PDB_INT32, 1, PDB_INT32, 100, PDB_END);
  // Shows that the runs really overlapped; otherwise the value checks would prove nothing about
  // order.
  ASSERT_TRUE(inner.ran);
  ASSERT_EQ(status_of(outer), PDB_SUCCESS);
  ASSERT_EQ(status_of(inner.result), PDB_SUCCESS);
  EXPECT_EQ(outer[1].value.pdb_int, 100);
  EXPECT_EQ(inner.result[1].value.pdb_int, 400);
  procedural_db_destroy_args(outer, 2);
  procedural_db_destroy_args(inner.result, 2);
  expect_clean();
}

// One fault: the mode that makes the test plug-in commit it, the procedure to run, and the level
// and part of the message by which the host must report it.
struct Misbehaviour {
  const char* mode;
  const char* procedure;
  GLogLevelFlags level;
  const char* fragment;
};

class PlugInMisbehaves : public PlugInRun, public ::testing::WithParamInterface<Misbehaviour> {};

// Each fault must give an execution error, a report and a clean host, and afterwards the same
// program must run normally. The limits drop to 300 ms because some modes end only by a timeout.
TEST_P(PlugInMisbehaves, IsClosedAndKilledAndTheHostGoesOn) {
  const Misbehaviour& m = GetParam();
  plug_in_reply_timeout_ms = 300;
  plug_in_exit_timeout_ms = 300;
  // Every byte starts at 9, and a correct inversion makes it 246. The check near the end allows
  // just these two, since good tiles may have been written before the fault, but never a third
  // value.
  KespDrawable* d = testhost::make_drawable(130, 70, 0, [](int, int, int) { return 9; });
  setenv("KESP_TESTPLUG_MODE", m.mode, 1);
  int n = -1;
  Argument* r;
  // The tile faults need a procedure that works on a drawable; the others use the echo with its
  // four arguments.
  if (strcmp(m.procedure, "plug_in_test_invert") == 0) {
    r = procedural_db_run_proc(m.procedure, &n, PDB_INT32, 1, PDB_IMAGE,
                               pdb_image_to_id(kesp_drawable_qimage(d)), PDB_DRAWABLE,
                               drawable_ID(d), PDB_END);
  } else {
    gdouble f[1] = {0.5};
    guchar color[3] = {1, 2, 3};
    r = procedural_db_run_proc(m.procedure, &n, PDB_INT32, 1, PDB_STRING, "x", PDB_INT32, 1,
                               PDB_FLOATARRAY, f, PDB_COLOR, color, PDB_END);
  }
  EXPECT_EQ(status_of(r), PDB_EXECUTION_ERROR);
  // On failure the values come back as plain integers, even where a string or an array is
  // declared, so a caller does not find a pointer in them.
  for (int i = 1; i <= n; i++) EXPECT_EQ(r[i].arg_type, PDB_INT32);
  procedural_db_destroy_args(r, n + 1);
  EXPECT_TRUE(log_.contains(m.level, m.fragment)) << m.fragment;
  // If no watch had been noted, the watch check in expect_clean would pass without testing
  // anything.
  EXPECT_FALSE(watch_ids_.empty());
  expect_clean();
  // A tile the plug-in got wrong changed nothing.
  for (guchar v : testhost::pixels(d)) ASSERT_TRUE(v == 9 || v == 246);

  // Without the mode the next child behaves, so success here shows that the fault left no lasting
  // state in the host.
  unsetenv("KESP_TESTPLUG_MODE");
  n = -1;
  r = procedural_db_run_proc("plug_in_test_sleep", &n, PDB_INT32, 1, PDB_INT32, 7, PDB_END);
  EXPECT_EQ(status_of(r), PDB_SUCCESS);
  EXPECT_EQ(r[1].value.pdb_int, 7);
  procedural_db_destroy_args(r, 2);
  expect_clean();
}

// The mode names become the test names, so each has to be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Faults, PlugInMisbehaves,
    ::testing::Values(
        Misbehaviour{"exit_early", "plug_in_test_echo", G_LOG_LEVEL_WARNING, "unexpected EOF"},
        Misbehaviour{"unknown_msg", "plug_in_test_echo", G_LOG_LEVEL_WARNING,
                     "could not find handler for message: 13"},
        Misbehaviour{"huge_length", "plug_in_test_echo", G_LOG_LEVEL_WARNING, "wire_read"},
        Misbehaviour{"bad_tile", "plug_in_test_invert", G_LOG_LEVEL_WARNING,
                     "tile of the wrong size"},
        Misbehaviour{"hang_tile", "plug_in_test_invert", G_LOG_LEVEL_WARNING,
                     "did not answer in time"},
        Misbehaviour{"short_return", "plug_in_test_echo", G_LOG_LEVEL_MESSAGE,
                     "that do not match the 4 it declares"}),
    [](const ::testing::TestParamInfo<Misbehaviour>& info) { return std::string(info.param.mode); });

TEST_F(PlugInRun, APlugInThatDoesNotExitAfterItsReturnIsKilledAndItsValuesKept) {
  // The run's values arrive before the plug-in lingers. After 200 ms the host stops waiting and
  // kills it, yet the run still counts as a success.
  plug_in_exit_timeout_ms = 200;
  setenv("KESP_TESTPLUG_MODE", "linger", 1);
  int n = 0;
  Argument* r =
      procedural_db_run_proc("plug_in_test_sleep", &n, PDB_INT32, 1, PDB_INT32, 3, PDB_END);
  EXPECT_EQ(status_of(r), PDB_SUCCESS);
  EXPECT_EQ(r[1].value.pdb_int, 3);
  procedural_db_destroy_args(r, 2);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "did not exit after its run; killing it"));
  expect_clean();
}

// Takes the first matching line. 0 means that it has not been written yet, which lets a caller
// poll; the text after the word has to begin with a number, or stoi throws.
pid_t logged_pid(const std::string& log, const std::string& word) {
  std::vector<std::string> v = log_values(log, word);
  return v.empty() ? 0 : pid_t(std::stoi(v[0]));
}

// A program the plug-in started (holding its pipes) ends with the plug-in.
TEST_F(PlugInRun, WhatAPlugInStartedEndsWhenThePlugInIsClosed) {
  std::string log = dir_.file("spawn.log");
  setenv("KESP_TESTPLUG_LOG", log.c_str(), 1);
  setenv("KESP_TESTPLUG_MODE", "spawn", 1);
  int n = 0;
  Argument* r =
      procedural_db_run_proc("plug_in_test_sleep", &n, PDB_INT32, 1, PDB_INT32, 2, PDB_END);
  EXPECT_EQ(status_of(r), PDB_SUCCESS);
  procedural_db_destroy_args(r, 2);
  pid_t grandchild = logged_pid(log, "grandchild");
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(process_gone(grandchild));
  // Reached only when the check above has failed: the stray process is ended so that it does not
  // outlive the test.
  if (!process_gone(grandchild)) kill(grandchild, SIGKILL);
  expect_clean();
}

// The termination path: a host process killed by TERM while a plug-in runs
// ends the plug-in and what it started through plug_in_kill_groups.
void on_term(int) {
  // Leaves through _exit, so the forked copy of the test program runs no exit handlers. The status
  // 1 sets this path apart from the child's own exit with 0.
  plug_in_kill_groups();
  _exit(1);
}

TEST_F(PlugInRun, TheTerminationPathEndsEveryPlugInGroup) {
  std::string log = dir_.file("term.log");
  setenv("KESP_TESTPLUG_LOG", log.c_str(), 1);
  setenv("KESP_TESTPLUG_MODE", "spawn_hang", 1);
  // Output still buffered at the fork would exist in both processes and could be printed twice.
  fflush(nullptr);
  pid_t host = fork();
  if (host == 0) {
    // Ends the child if the signal never comes, since its run hangs on purpose.
    alarm(30);
    signal(SIGTERM, on_term);
    int n = 0;
    (void)procedural_db_run_proc("plug_in_test_sleep", &n, PDB_INT32, 1, PDB_INT32, 2, PDB_END);
    _exit(0);
  }
  ASSERT_GT(host, 0);
  pid_t plug_in = 0, grandchild = 0;
  // Polls for up to 1000 * 10 ms = 10 seconds. The signal may be sent only once the grandchild has
  // logged itself, or there would be no complete group to end.
  for (int i = 0; i < 1000 && !grandchild; i++) {
    g_usleep(10000);
    plug_in = logged_pid(log, "pid");
    grandchild = logged_pid(log, "grandchild");
  }
  ASSERT_GT(grandchild, 0);
  ASSERT_GT(plug_in, 0);
  kill(host, SIGTERM);
  int st = 0;
  waitpid(host, &st, 0);
  // Exit status 1 comes from on_term. Death by the signal itself or a finished run would show as
  // something else.
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1) << st;
  EXPECT_TRUE(process_gone(plug_in));
  EXPECT_TRUE(process_gone(grandchild));
  for (pid_t p : {plug_in, grandchild})
    if (!process_gone(p)) kill(p, SIGKILL);
  expect_clean();
}

// The plug-in started first (the list is newest first).
gboolean destroy_oldest(gpointer) {
  // Does nothing when no plug-in is open. In the test below the last list entry is the caller,
  // because the plug-in it called was put in front of it.
  if (open_plug_ins) plug_in_destroy(static_cast<PlugIn*>(g_slist_last(open_plug_ins)->data));
  return G_SOURCE_REMOVE;
}

TEST_F(PlugInRun, ACallerDestroyedWhileItsCallRunsIsFreedOnlyAfterTheCallReturns) {
  // The caller waits inside its own message handler for the plug-in it
  // called; it is destroyed (as Cancel does) before that plug-in answers.
  g_timeout_add(100, destroy_oldest, nullptr);
  int n = 0;
  // The called plug-in sleeps for 300 ms and the caller is destroyed at 100 ms, in the middle of
  // its call. Its own run fails at that point, while the record must last until the handler that
  // still uses it has returned. The loop below waits for that.
  Argument* r = procedural_db_run_proc("plug_in_test_call", &n, PDB_INT32, 1, PDB_STRING,
                                       "plug_in_test_sleep", PDB_INT32, 300, PDB_END);
  EXPECT_EQ(status_of(r), PDB_EXECUTION_ERROR);
  procedural_db_destroy_args(r, 2);
  while (open_plug_ins) g_main_context_iteration(nullptr, TRUE);
  expect_clean();
}

gboolean kill_all(gpointer) {
  plug_in_kill();
  return G_SOURCE_REMOVE;
}

// The kill comes at 150 ms, long before the watchdog. The waiting run must notice that its plug-in
// has gone and return an error with a value of 0, not wait for a reply.
TEST_F(PlugInRun, AHungRunEndsWhenThePlugInsAreKilled) {
  setenv("KESP_TESTPLUG_MODE", "hang_run", 1);
  g_timeout_add(150, kill_all, nullptr);
  int n = 0;
  Argument* r =
      procedural_db_run_proc("plug_in_test_sleep", &n, PDB_INT32, 1, PDB_INT32, 3, PDB_END);
  EXPECT_EQ(status_of(r), PDB_EXECUTION_ERROR);
  EXPECT_EQ(r[1].value.pdb_int, 0);
  procedural_db_destroy_args(r, 2);
  expect_clean();
}

TEST_F(PlugInRun, AnExtensionAcknowledgesAndServesATemporaryProcedure) {
  ProcedureRecord* ext = procedural_db_lookup("extension_test_ack");
  ASSERT_NE(ext, nullptr);
  // Started as start-up starts extensions: returns once acknowledged.
  EXPECT_EQ(plug_in_run(ext, nullptr, 0, FALSE, TRUE, -1), nullptr);
  ASSERT_EQ(g_slist_length(open_plug_ins), 1u);
  ProcedureRecord* temp = procedural_db_lookup("test_temp_square");
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(temp->proc_type, TEMPORARY);

  // The success status only says that the request was sent. The squares arrive later through a
  // call that the extension makes to the host, so the loop below runs the main context until both,
  // 49 and 9, are recorded.
  for (int v : {7, 3}) {
    int n = -1;
    Argument* r = procedural_db_run_proc("test_temp_square", &n, PDB_INT32, v, PDB_END);
    // The host does not wait for a temporary procedure.
    EXPECT_EQ(status_of(r), PDB_SUCCESS);
    EXPECT_EQ(n, 1);
    procedural_db_destroy_args(r, 2);
  }
  while (testhost::recorded.size() < 2) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(testhost::recorded, (std::vector<int>{49, 9}));
  EXPECT_EQ(g_slist_length(open_plug_ins), 1u);

  plug_in_kill();
  // A temporary procedure lives in its extension's process, so it must leave the database together
  // with that process.
  EXPECT_EQ(procedural_db_lookup("test_temp_square"), nullptr);
  expect_clean();
}

// The starter waits for an acknowledgement that cannot come any more. The end of the process has
// to end that wait as well.
TEST_F(PlugInRun, AnExtensionThatExitsBeforeAcknowledgingDoesNotLeaveItsStarterWaiting) {
  setenv("KESP_TESTPLUG_MODE", "ext_exit", 1);
  ProcedureRecord* ext = procedural_db_lookup("extension_test_ack");
  EXPECT_EQ(plug_in_run(ext, nullptr, 0, FALSE, TRUE, -1), nullptr);
  while (open_plug_ins) g_main_context_iteration(nullptr, TRUE);
  expect_clean();
}

TEST_F(PlugInRun, AProgramNotOnThePlugInPathIsReportedAndNothingStarts) {
  // The path is a GLib string owned by the variable, so the old one is freed and the new one must
  // come from g_strdup. The search is limited to this test's own directory.
  g_free(plug_in_path);
  plug_in_path = g_strdup(dir_.path().c_str());
  EXPECT_EQ(plug_in_new("kesp-no-such-plug-in"), nullptr);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE,
                            "unable to locate plug-in: \"kesp-no-such-plug-in\""));
  expect_clean();
}

TEST_F(PlugInRun, AProgramThatCannotBeStartedIsReportedWithoutLeaks) {
  std::string path = dir_.file("not-executable");
  ASSERT_TRUE(write_file(path, "data"));
  PlugIn* plug_in = plug_in_new(path.c_str());
  // The file exists, so a record is made for it; the failure comes only when it is to be started.
  ASSERT_NE(plug_in, nullptr);
  EXPECT_FALSE(plug_in_open(plug_in));  // destroys the record
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "unable to run plug-in: " + path));
  expect_clean();
}

// Lets exactly `room` more descriptors be opened while it is alive.
class DescriptorRoom {
 public:
  // New descriptors must be numbered below the limit, so the limit is raised until the free
  // numbers below it equal the room. With 0, 1, 2 and 5 open and a room of 2, it stops at 5: five
  // numbers less three in use leaves 3 and 4.
  explicit DescriptorRoom(int room) {
    getrlimit(RLIMIT_NOFILE, &old_);
    std::vector<int> open;
    // Listing the directory opens a descriptor of its own, which is closed again below and so must
    // not count as in use.
    DIR* dir = opendir("/proc/self/fd");
    while (dirent* e = readdir(dir))
      if (e->d_name[0] != '.' && atoi(e->d_name) != dirfd(dir)) open.push_back(atoi(e->d_name));
    closedir(dir);
    rlim_t limit = 0;
    for (;; limit++) {
      const long below = std::count_if(open.begin(), open.end(), [&](int fd) { return rlim_t(fd) < limit; });
      if (long(limit) - below == room) break;
    }
    rlimit lowered = old_;
    // Only the soft limit is lowered. The hard limit stays, which lets the destructor raise it
    // again without special rights.
    lowered.rlim_cur = limit;
    setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~DescriptorRoom() { setrlimit(RLIMIT_NOFILE, &old_); }

 private:
  rlimit old_{};
};

// Running out of descriptors at each of the three pipes: whatever was made
// before is closed again, the record goes, nothing is started.
TEST_F(PlugInRun, APipeThatCannotBeMadeLeavesNoDescriptorOpen) {
  // Each pipe takes two descriptors. A room of 0 or 1 fails at the first pipe, 3 at the second and
  // 5 at the third.
  for (int room : {0, 1, 3, 5}) {
    SCOPED_TRACE(room);
    // Without this the message of an earlier round would satisfy the check in this one.
    log_.clear();
    PlugIn* plug_in = plug_in_new(testhost::plug_in_program().c_str());
    ASSERT_NE(plug_in, nullptr);
    gboolean opened;
    {
      // The limit is lifted at the end of this block, before expect_clean needs descriptors of its
      // own to count the open ones.
      DescriptorRoom limit(room);
      opened = plug_in_open(plug_in);  // destroys the record on failure
    }
    EXPECT_FALSE(opened);
    EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "unable to open pipe"));
    expect_clean();
  }
}

// Unlike log_values this keeps the whole line, so procedure, mode and display can be compared at
// once and in order.
std::vector<std::string> run_lines(const std::string& log) {
  std::ifstream in(log);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("run ", 0) == 0) out.push_back(line);
  return out;
}

TEST_F(PlugInRun, RepeatRunsTheLastProcedureOnTheActiveDisplayWithoutWaiting) {
  std::string log = dir_.file("runs.log");
  setenv("KESP_TESTPLUG_LOG", log.c_str(), 1);
  KespDrawable* d = testhost::make_drawable(70, 10, 0, [](int, int, int) { return 100; });
  KespImage* image = kesp_drawable_qimage(d);
  // A repeated run works on the image's active layer, so the drawable is put there directly. The
  // pointer is taken out again before the image is cleaned up.
  image->active_layer = reinterpret_cast<KespLayer*>(d);
  FakeDisplay display = {5, image};

  // Nothing to repeat, then no display: nothing starts.
  last_plug_in = nullptr;
  kesp_service_set_active_display(display.display());
  plug_in_repeat(0);
  // Now there is a procedure to repeat but no active display, the second of the two cases in which
  // nothing may start.
  last_plug_in = procedural_db_lookup("plug_in_test_invert");
  kesp_service_set_active_display(nullptr);
  plug_in_repeat(0);
  EXPECT_EQ(open_plug_ins, nullptr);
  EXPECT_TRUE(run_lines(log).empty());

  kesp_service_set_active_display(display.display());
  // Without an interface the procedure runs in mode 2, with one in mode 0, as the log shows at the
  // end. Each run is finished before the next, so the two inversions do not overlap.
  for (int with_interface : {0, 1}) {
    plug_in_repeat(with_interface);
    EXPECT_EQ(g_slist_length(open_plug_ins), 1u);  // returned at once
    while (open_plug_ins) g_main_context_iteration(nullptr, TRUE);
  }
  // The display is a local variable and the repeated procedure is global state, so both are
  // cleared before the test returns.
  kesp_service_set_active_display(nullptr);
  last_plug_in = nullptr;
  image->active_layer = nullptr;
  EXPECT_EQ(run_lines(log), (std::vector<std::string>{"run plug_in_test_invert mode 2 display 5",
                                                      "run plug_in_test_invert mode 0 display 5"}));
  // 100 becomes 155 and then 100 again; the two log lines are what shows that both runs took
  // place.
  EXPECT_EQ(testhost::pixels(d)[0], 100);  // inverted twice
  expect_clean();
}

TEST_F(PlugInRun, ClosingTwiceDoesNothingTheSecondTime) {
  PlugIn* plug_in = plug_in_new(testhost::plug_in_program().c_str());
  ASSERT_TRUE(plug_in_open(plug_in));
  // The popups are told once that the plug-in's procedures went.
  static int gone = 0;
  // The ports are global, so a copy is kept and installed again at the end. The counter is static
  // because the callback captures nothing.
  const PdbPorts saved = pdb_ports();
  PdbPorts counting = saved;
  counting.host.procedures_gone = [] { gone++; };
  pdb_ports_install(counting);
  plug_in_close(plug_in, TRUE);
  // Closing ends the process but keeps the record, which is why it can still be read here and has
  // to be destroyed separately.
  EXPECT_FALSE(plug_in->open);
  EXPECT_EQ(gone, 1);
  plug_in_close(plug_in, TRUE);
  EXPECT_EQ(gone, 1);
  pdb_ports_install(saved);
  plug_in_destroy(plug_in);
  expect_clean();
}

// A wait that times out does so only after its deadline: the query loop
// reads the clock again afterwards to say why it kills a plug-in.
TEST_F(PlugInRun, AWaitTimesOutOnlyOnceItsDeadlineHasPassed) {
  PlugIn* plug_in = plug_in_new(testhost::plug_in_program().c_str());
  ASSERT_TRUE(plug_in_open(plug_in));
  // The deadlines lie from 1.00 to 1.95 ms ahead in steps of 0.05. A wait cut to whole
  // milliseconds would turn 1.95 into 1 and return almost a millisecond early.
  for (int i = 0; i < 20; i++) {
    // Fractions of a millisecond, where a wait rounded down ended early.
    gint64 deadline = g_get_monotonic_time() + 1000 + 50 * i;
    // The plug-in was opened but asked for nothing, so it sends nothing and every wait can only
    // end by its deadline.
    ASSERT_EQ(plug_in_wait_for_input(plug_in, deadline), PLUG_IN_TIMED_OUT);
    EXPECT_GE(g_get_monotonic_time(), deadline) << "slice " << i;
  }
  plug_in_close(plug_in, TRUE);
  plug_in_destroy(plug_in);
  expect_clean();
}

}  // namespace
