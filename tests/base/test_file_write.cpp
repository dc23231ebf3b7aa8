// The whole-file writer: contents, mode and links kept, failures leaving the
// old file, the temporary names, the sweep of leftovers and the removal on
// the termination path.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/file_write.h"
#include "tests/support/kesp_test.h"

namespace {

class FileWrite : public KespTest {
 protected:
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    GDir* d = g_dir_open(dir_.path().c_str(), 0, nullptr);
    while (const char* n = d ? g_dir_read_name(d) : nullptr) found.push_back(n);
    if (d) g_dir_close(d);
    std::sort(found.begin(), found.end());
    return found;
  }
  static mode_t mode_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  // Runs body in a child process; its exit status.
  template <typename F>
  static int in_child(F body) {
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }
};

TEST_F(FileWrite, ReplacesTheFileWholeAndKeepsItsMode) {
  const std::string f = dir_.file("rc");
  ASSERT_EQ(kesp_file_write_contents(f.c_str(), "new\n", 4, 0644), 0);
  EXPECT_EQ(read_file(f), "new\n");
  mode_t mask = umask(022);
  umask(mask);
  EXPECT_EQ(mode_of(f), 0644 & ~mask);

  for (mode_t mode : {0600, 0640, 0444}) {
    ASSERT_EQ(chmod(f.c_str(), mode), 0);
    ASSERT_EQ(kesp_file_write_contents(f.c_str(), "again", 5, 0644), 0);
    EXPECT_EQ(mode_of(f), mode);
    EXPECT_EQ(read_file(f), "again");
  }
  EXPECT_EQ(names(), std::vector<std::string>{"rc"});
}

TEST_F(FileWrite, WritesBesideTheTargetOfALink) {
  const std::string dots = dir_.file("dotfiles");
  ASSERT_EQ(mkdir(dots.c_str(), 0700), 0);
  ASSERT_TRUE(write_file(dots + "/unitrc", "old"));
  ASSERT_EQ(chmod((dots + "/unitrc").c_str(), 0600), 0);
  // A relative link to a relative link, and a link to a file not made yet.
  ASSERT_EQ(symlink("dotfiles/unitrc", dir_.file("middle").c_str()), 0);
  ASSERT_EQ(symlink("middle", dir_.file("unitrc").c_str()), 0);
  ASSERT_EQ(symlink((dots + "/later").c_str(), dir_.file("later").c_str()), 0);

  ASSERT_EQ(kesp_file_write_contents(dir_.file("unitrc").c_str(), "new", 3, 0644), 0);
  ASSERT_EQ(kesp_file_write_contents(dir_.file("later").c_str(), "made", 4, 0600), 0);
  struct stat st;
  for (const char* link : {"unitrc", "middle", "later"}) {
    ASSERT_EQ(lstat(dir_.file(link).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
  }
  EXPECT_EQ(read_file(dots + "/unitrc"), "new");
  EXPECT_EQ(mode_of(dots + "/unitrc"), 0600u);
  EXPECT_EQ(read_file(dots + "/later"), "made");
  EXPECT_EQ(names(), (std::vector<std::string>{"dotfiles", "later", "middle", "unitrc"}));

  // A loop of links is refused.
  ASSERT_EQ(symlink("loop-b", dir_.file("loop-a").c_str()), 0);
  ASSERT_EQ(symlink("loop-a", dir_.file("loop-b").c_str()), 0);
  EXPECT_EQ(kesp_file_write_contents(dir_.file("loop-a").c_str(), "x", 1, 0644), ELOOP);
}

// A write that fails part-way (a file-size limit, which root is held to as
// well) or a directory that is not one leaves the old file as it was and no
// temporary file.
TEST_F(FileWrite, AFailedWriteLeavesTheOldFile) {
  const std::string f = dir_.file("rc");
  ASSERT_TRUE(write_file(f, "old contents"));
  int status = in_child([&] {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {8, 8};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string big(4096, 'x');
    return kesp_file_write_contents(f.c_str(), big.data(), big.size(), 0644) == EFBIG ? 0 : 1;
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(read_file(f), "old contents");
  EXPECT_EQ(names(), std::vector<std::string>{"rc"});

  // Below a regular file: no directory to write in.
  EXPECT_EQ(kesp_file_write_contents((f + "/below").c_str(), "x", 1, 0644), ENOTDIR);
  // An aborted write leaves the target alone.
  KespFileWrite* w = nullptr;
  ASSERT_EQ(kesp_file_write_begin(f.c_str(), 0644, &w), 0);
  ASSERT_EQ(kesp_file_write_append(w, "partial", 7), 0);
  kesp_file_write_abort(w);
  EXPECT_EQ(read_file(f), "old contents");
  EXPECT_EQ(names(), std::vector<std::string>{"rc"});
}

TEST_F(FileWrite, TemporaryNames) {
  struct Case {
    const char* name;
    bool temporary;
    pid_t pid;
  } cases[] = {
      {".unitrc.kesp-tmp-123-aB3xYz", true, 123},
      {".a.kesp-tmp-x.kesp-tmp-9-000000", true, 9},
      {"unitrc.kesp-tmp-123-aB3xYz", false, 0},   // no leading dot
      {"..kesp-tmp-123-aB3xYz", false, 0},        // no target name
      {".unitrc.kesp-tmp-123-aB3xY", false, 0},   // five letters
      {".unitrc.kesp-tmp-123-aB3xYz~", false, 0},
      {".unitrc.kesp-tmp--aB3xYz", false, 0},
      {".unitrc.kesp-tmp-0-aB3xYz", false, 0},
      {".unitrc.kesp-tmp-99999999999-aB3xYz", false, 0},
      {"unitrc.XXXXXX", false, 0},
  };
  for (const auto& c : cases) {
    pid_t pid = 0;
    EXPECT_EQ(kesp_file_write_is_temporary_name(c.name, &pid), c.temporary) << c.name;
    if (c.temporary) {
      EXPECT_EQ(pid, c.pid) << c.name;
    }
  }
  // The names the writer makes are of that form, beside the target.
  KespFileWrite* w = nullptr;
  ASSERT_EQ(kesp_file_write_begin(dir_.file("unitrc").c_str(), 0644, &w), 0);
  std::vector<std::string> made = names();
  ASSERT_EQ(made.size(), 1u);
  pid_t pid = 0;
  EXPECT_TRUE(kesp_file_write_is_temporary_name(made[0].c_str(), &pid)) << made[0];
  EXPECT_EQ(made[0].rfind(".unitrc.", 0), 0u) << made[0];
  EXPECT_EQ(pid, getpid());
  EXPECT_EQ(mode_of(dir_.file(made[0])), 0600u);
  ASSERT_EQ(kesp_file_write_commit(w), 0);
}

TEST_F(FileWrite, LeftoversOfEndedProcessesAreRemoved) {
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const std::string d = std::to_string(dead), live = std::to_string(getppid());
  const std::string stale = ".unitrc.kesp-tmp-" + d + "-abcdef";
  const std::string busy = ".pluginrc.kesp-tmp-" + live + "-abcdef";  // still running
  const std::string link = ".parasiterc.kesp-tmp-" + d + "-abcdef";
  const std::string sub = ".sessionrc.kesp-tmp-" + d + "-abcdef";
  const std::string other = "unitrc.kesp-tmp-" + d + "-abcdef";
  for (const auto& n : {stale, busy, other}) ASSERT_TRUE(write_file(dir_.file(n), "x"));
  ASSERT_TRUE(write_file(dir_.file("target"), "keep"));
  ASSERT_EQ(symlink("target", dir_.file(link).c_str()), 0);
  ASSERT_EQ(mkdir(dir_.file(sub).c_str(), 0700), 0);
  std::vector<std::string> kept = {busy, link, sub, "target", other};
  // Another user's file is not ours to remove (only root can make one).
  const std::string foreign = ".devicerc.kesp-tmp-" + d + "-abcdef";
  if (geteuid() == 0) {
    ASSERT_TRUE(write_file(dir_.file(foreign), "x"));
    ASSERT_EQ(chown(dir_.file(foreign).c_str(), 65534, 65534), 0);
    kept.push_back(foreign);
  }
  std::sort(kept.begin(), kept.end());

  EXPECT_EQ(kesp_file_write_remove_leftovers(dir_.path().c_str()), 1);
  EXPECT_EQ(names(), kept);
  EXPECT_EQ(read_file(dir_.file("target")), "keep");
  EXPECT_EQ(kesp_file_write_remove_leftovers(dir_.file("missing").c_str()), 0);
}

// A termination signal in the middle of a write: the handler removes the
// temporary file, and the old file stays.
TEST_F(FileWrite, TheTerminationPathRemovesTheWriteInFlight) {
  const std::string f = dir_.file("rc");
  ASSERT_TRUE(write_file(f, "old"));
  int status = in_child([&] {
    signal(SIGTERM, [](int) {
      kesp_file_write_remove_in_flight();
      _exit(7);
    });
    KespFileWrite* w = nullptr;
    if (kesp_file_write_begin(f.c_str(), 0644, &w) != 0) return 1;
    kesp_file_write_append(w, "half", 4);
    kill(getpid(), SIGTERM);
    return 2;
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
  EXPECT_EQ(names(), std::vector<std::string>{"rc"});
  EXPECT_EQ(read_file(f), "old");

  // A write whose temporary file went cannot be committed.
  KespFileWrite* w = nullptr;
  ASSERT_EQ(kesp_file_write_begin(f.c_str(), 0644, &w), 0);
  kesp_file_write_remove_in_flight();
  EXPECT_EQ(kesp_file_write_commit(w), ENOENT);
  EXPECT_EQ(read_file(f), "old");
}

}  // namespace
