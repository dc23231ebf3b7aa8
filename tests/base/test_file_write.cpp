// The whole-file writer: contents, mode and links kept, failures leaving the
// old file, the temporary names, the sweep of leftovers and the removal on
// the termination path.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/file_write.h"
#include "tests/support/kesp_test.h"
#include "tests/support/unprivileged.h"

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

  for (mode_t mode : {0600, 0640, 0604}) {
    ASSERT_EQ(chmod(f.c_str(), mode), 0);
    ASSERT_EQ(kesp_file_write_contents(f.c_str(), "again", 5, 0644), 0);
    EXPECT_EQ(mode_of(f), mode);
    EXPECT_EQ(read_file(f), "again");
  }
  EXPECT_EQ(names(), std::vector<std::string>{"rc"});
}

// A patch overwrites bytes already appended; one reaching past them fails
// the write, which then keeps the old file.
TEST_F(FileWrite, PatchesOverwriteOnlyWhatWasAppended) {
  const std::string f = dir_.file("table");
  KespFileWrite* w = nullptr;
  ASSERT_EQ(kesp_file_write_begin(f.c_str(), 0644, &w), 0);
  ASSERT_EQ(kesp_file_write_append(w, "0000-body", 9), 0);
  EXPECT_EQ(kesp_file_write_patch(w, 0, "ab", 2), 0);
  EXPECT_EQ(kesp_file_write_patch(w, 2, "cd", 2), 0);
  EXPECT_EQ(kesp_file_write_patch(w, 9, "", 0), 0);
  ASSERT_EQ(kesp_file_write_append(w, "!", 1), 0);
  ASSERT_EQ(kesp_file_write_commit(w), 0);
  EXPECT_EQ(read_file(f), "abcd-body!");

  struct Case {
    off_t offset;
    size_t length;
  } past[] = {{9, 2}, {11, 0}, {-1, 1}, {0, 11}};
  for (const Case& c : past) {
    ASSERT_EQ(kesp_file_write_begin(f.c_str(), 0644, &w), 0);
    ASSERT_EQ(kesp_file_write_append(w, "new-bytes!", 10), 0);
    EXPECT_EQ(kesp_file_write_patch(w, c.offset, "zzzzzzzzzzz", c.length), EINVAL) << c.offset;
    EXPECT_EQ(kesp_file_write_append(w, "more", 4), EINVAL);
    EXPECT_EQ(kesp_file_write_commit(w), EINVAL);
    EXPECT_EQ(read_file(f), "abcd-body!");
  }
  EXPECT_EQ(names(), std::vector<std::string>{"table"});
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

// What the writer may not replace: a target (or a link's final target) that
// is no regular file, or one the user may not write. Each is refused with
// one error, nothing in the directory changes and the target stays what it
// was; links to the user's own regular files are still written through.
// The writer runs as an unprivileged user (a child that drops root's
// privileges when the tests run as root, since root may write any file).
TEST_F(FileWrite, RefusesTargetsItMayNotReplace) {
  const bool root = kesp_running_as_root();
  const uid_t user = kesp_unprivileged_uid();
  const gid_t group = kesp_unprivileged_gid();
  ASSERT_EQ(chmod(dir_.path().c_str(), 0711), 0);
  const std::string d = dir_.file("open");
  ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
  ASSERT_EQ(chmod(d.c_str(), 0777), 0);
  auto own = [&](const std::string& name, const char* text, mode_t mode) {
    const std::string p = d + "/" + name;
    EXPECT_TRUE(write_file(p, text));
    EXPECT_EQ(chown(p.c_str(), user, group), 0);
    EXPECT_EQ(chmod(p.c_str(), mode), 0);
  };
  auto link = [&](const std::string& to, const std::string& name) {
    EXPECT_EQ(symlink(to.c_str(), (d + "/" + name).c_str()), 0);
  };
  struct Case {
    const char* name;  // written through this name
    std::function<bool()> make;  // FALSE: the kind of file cannot be made here
    int error;
    const char* after;  // the final target's contents after the write (regular files)
  };
  const std::vector<Case> cases = {
      {"fifo", [&] { return mkfifo((d + "/fifo").c_str(), 0666) == 0; }, EPERM, nullptr},
      {"to-fifo", [&] { return mkfifo((d + "/fifo2").c_str(), 0666) == 0 &&
                               symlink("fifo2", (d + "/to-fifo").c_str()) == 0; },
       EPERM, nullptr},
      {"device", [&] { return root && mknod((d + "/device").c_str(), S_IFCHR | 0666,
                                            makedev(1, 3)) == 0; },
       EPERM, nullptr},
      {"to-device", [&] { link("/dev/null", "to-device"); return true; }, EPERM, nullptr},
      {"dir", [&] { return mkdir((d + "/dir").c_str(), 0777) == 0; }, EISDIR, nullptr},
      {"to-dir", [&] { link(d + "/dir", "to-dir"); return true; }, EISDIR, nullptr},
      {"readonly", [&] { own("readonly", "old", 0444); return true; }, EACCES, "old"},
      {"to-readonly", [&] { link("readonly", "to-readonly"); return true; }, EACCES, "old"},
      // Only root can make a file of another user's.
      {"foreign", [&] { return root && write_file(d + "/foreign", "old"); }, EACCES, "old"},
      {"to-foreign", [&] { return root && symlink("foreign", (d + "/to-foreign").c_str()) == 0; },
       EACCES, "old"},
      {"mine", [&] { own("mine", "old", 0640); return true; }, 0, "new"},
      {"to-mine", [&] { own("target", "old", 0600); link("target", "to-mine"); return true; },
       0, "new"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.make()) continue;
    const std::string p = d + "/" + c.name;
    struct stat before = {}, final_before = {};
    ASSERT_EQ(lstat(p.c_str(), &before), 0);
    ASSERT_EQ(stat(p.c_str(), &final_before), 0);
    std::vector<std::string> listed;
    GDir* dir = g_dir_open(d.c_str(), 0, nullptr);
    while (const char* n = dir ? g_dir_read_name(dir) : nullptr) listed.push_back(n);
    if (dir) g_dir_close(dir);
    std::sort(listed.begin(), listed.end());

    int status = kesp_run_unprivileged(
        [&] { return kesp_file_write_contents(p.c_str(), "new", 3, 0644); });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), c.error);

    struct stat after = {}, final_after = {};
    ASSERT_EQ(lstat(p.c_str(), &after), 0);
    ASSERT_EQ(stat(p.c_str(), &final_after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(final_after.st_mode, final_before.st_mode);
    if (c.error) {
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(final_after.st_ino, final_before.st_ino);
    }
    if (c.after) {
      EXPECT_EQ(read_file(p), c.after);
    }
    std::vector<std::string> now;
    dir = g_dir_open(d.c_str(), 0, nullptr);
    while (const char* n = dir ? g_dir_read_name(dir) : nullptr) now.push_back(n);
    if (dir) g_dir_close(dir);
    std::sort(now.begin(), now.end());
    EXPECT_EQ(now, listed);
  }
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
