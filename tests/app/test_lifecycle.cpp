// Start-up and shut-down without an interface: the forced shut-down of a
// fatal error, termination, the single final shut-down, and child reaping.
#include <gtest/gtest.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/app_procs.h"
#include "app/signals.h"
#include "base/errors.h"
#include "base/file_write.h"
#include "base/flags.h"
#include "base/kesp_dirs.h"
#include "tests/support/kesp_test.h"
#include "tests/support/personal_dir.h"

namespace {

// Start-up without an interface needs no display; the shut-down's files
// show which path ran.
class LifecycleTest : public KespTest {
 protected:
  void SetUp() override {
    KespTest::SetUp();
    g_setenv("KESP_DATADIR", (kesp_test_source_dir() + "/data").c_str(), TRUE);
    personal_ = personal_dir_enter(dir_);
    unitrc_ = personal_ + "/unitrc";
    ASSERT_TRUE(write_file(unitrc_, "(unit-info \"furlong\" (factor 0.004971) (digits 2))\n"));
    no_interface = TRUE;
  }
  void TearDown() override {
    no_interface = FALSE;
    g_unsetenv("KESP_DATADIR");
    personal_dir_leave();
    KespTest::TearDown();
  }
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
  EXPECT_NE(read_file(unitrc_).find("\"furlong\""), std::string::npos);
}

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

// A termination signal while a file is being rewritten ends the program at
// once, and the temporary file of that write goes with it.
TEST(TerminationPath, RemovesTheTemporaryFileOfAWriteInFlight) {
  TempDir dir;
  const std::string rc = dir.file("unitrc");
  ASSERT_TRUE(write_file(rc, "old"));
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
  EXPECT_EQ(names, std::vector<std::string>{"unitrc"});
  EXPECT_EQ(read_file(rc), "old");
}

// The SIGCHLD handler reaps only the children handed to it: another waiter
// still gets its own child's status.
TEST(ChildReaping, OnlyHandedOverChildrenAreReaped) {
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

// A handed-over child that someone else reaped first (waiting for it gives
// ECHILD) gives its slot back: after more such children than the reaper has
// slots, a further handed-over child is still reaped.
TEST(ChildReaping, ChildrenReapedElsewhereGiveTheirSlotsBack) {
  EXPECT_EXIT(
      {
        kesp_signals_install();
        for (int i = 0; i < 200; i++) {
          pid_t p = fork();
          if (p == 0) _exit(0);
          if (i % 4 != 3) waitpid(p, nullptr, 0);  // reaped before it is handed over
          kesp_child_reap_later(p);
        }
        pid_t last = fork();
        if (last == 0) _exit(0);
        kesp_child_reap_later(last);
        // Looked at without reaping it: gone (ECHILD) once the handler took it.
        for (int i = 0; i < 200; i++) {
          g_usleep(10000);
          siginfo_t info;
          if (waitid(P_PID, id_t(last), &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD)
            exit(7);
        }
        exit(8);
      },
      ::testing::ExitedWithCode(7), "");
}

}  // namespace
