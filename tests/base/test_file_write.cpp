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
#include <functional>
#include <string>
#include <vector>

#include "base/file_write.h"
#include "tests/support/kesp_test.h"
#include "tests/support/write_targets.h"

namespace {

class FileWrite : public KespTest {
 protected:
  // The entries of the test's directory, or of another one, sorted.
  std::vector<std::string> names(const std::string& in = "") const {
    return dir_entries(in.empty() ? dir_.path() : in);
  }
  static mode_t mode_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  // The ID of a process that has ended.
  static pid_t dead_pid() {
    pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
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
  write_targets::check(
      dir_.path(), [](const std::string& p) { return kesp_file_write_contents(p.c_str(), "new", 3, 0644); },
      [](const std::string& contents) { return contents == "new"; });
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

// A write removes the leftovers of its own name (beside the link's final
// target): files and whole working directories of ended processes that
// belong to the user. Its own process's, those of running processes, other
// names, links, FIFOs and other users' entries stay; nothing is followed
// out of a working directory.
TEST_F(FileWrite, AWriteRemovesTheLeftoversOfItsName) {
  const std::string dead = std::to_string(dead_pid()), live = std::to_string(getppid()),
                    self = std::to_string(getpid());
  const std::string sub = dir_.file("sub");
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  ASSERT_TRUE(write_file(dir_.file("outside"), "keep"));
  ASSERT_EQ(symlink("sub/x.tvd", dir_.file("link.tvd").c_str()), 0);
  const std::string long_name(230, 'n');
  struct Case {
    std::string name;  // in sub
    char kind;         // 'f' file, 'd' directory with contents, 'l' link, 'p' FIFO, 'o' another user's
    bool removed;
  };
  std::vector<Case> cases = {
      {".x.tvd.kesp-tmp-" + dead + "-abcdef", 'f', true},
      {".x.tvd.kesp-tmp-" + dead + "-work01", 'd', true},
      {".x.tvd.kesp-tmp-" + live + "-abcdef", 'f', false},
      {".x.tvd.kesp-tmp-" + self + "-abcdef", 'f', false},
      {".x.tvd.kesp-tmp-" + dead + "-link01", 'l', false},
      {".x.tvd.kesp-tmp-" + dead + "-fifo01", 'p', false},
      {".y.tvd.kesp-tmp-" + dead + "-abcdef", 'f', false},
      {"..x.tvd.kesp-tmp-" + dead + "-abcdef", 'f', false},
      {".x.tvd.kesp-tmp-" + dead + "-abcdef~", 'f', false},
      // Long names are cut to 200 bytes in the temporary name.
      {"." + long_name.substr(0, 200) + ".kesp-tmp-" + dead + "-abcdef", 'f', true},
  };
  if (geteuid() == 0) cases.push_back({".x.tvd.kesp-tmp-" + dead + "-other1", 'o', false});
  for (const Case& c : cases) {
    const std::string p = sub + "/" + c.name;
    switch (c.kind) {
      case 'd':
        ASSERT_EQ(mkdir(p.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((p + "/deeper").c_str(), 0700), 0);
        ASSERT_TRUE(write_file(p + "/deeper/l0.jpg", "x"));
        ASSERT_EQ(symlink(dir_.file("outside").c_str(), (p + "/out").c_str()), 0);
        ASSERT_EQ(symlink(dir_.path().c_str(), (p + "/up").c_str()), 0);
        break;
      case 'l': ASSERT_EQ(symlink(dir_.path().c_str(), p.c_str()), 0); break;
      case 'p': ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); break;
      case 'o':
        ASSERT_TRUE(write_file(p, "x"));
        ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
        break;
      default: ASSERT_TRUE(write_file(p, "x"));
    }
  }
  ASSERT_EQ(kesp_file_write_contents(dir_.file("link.tvd").c_str(), "new", 3, 0644), 0);
  ASSERT_EQ(kesp_file_write_contents((sub + "/" + long_name).c_str(), "new", 3, 0644), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct stat st;
    EXPECT_EQ(lstat((sub + "/" + c.name).c_str(), &st) != 0, c.removed);
  }
  EXPECT_EQ(read_file(sub + "/x.tvd"), "new");
  EXPECT_EQ(read_file(dir_.file("outside")), "keep");
  EXPECT_EQ(names(), (std::vector<std::string>{"link.tvd", "outside", "sub"}));

  // The sweep alone, as a load calls it: nothing is written.
  const std::string again = sub + "/.x.tvd.kesp-tmp-" + dead + "-again1";
  ASSERT_TRUE(write_file(again, "x"));
  EXPECT_EQ(kesp_file_write_remove_leftovers_of(dir_.file("link.tvd").c_str()), 1);
  EXPECT_FALSE(g_file_test(again.c_str(), G_FILE_TEST_EXISTS));
  EXPECT_EQ(kesp_file_write_remove_leftovers_of(dir_.file("missing/x").c_str()), 0);
}

// A working directory is made beside the file a name finally stands for, in
// the temporary form of that file's name and private; the termination path
// removes it while it is registered, and a later sweep of the name removes
// one its ended process left.
TEST_F(FileWrite, WorkDirectoriesAreNamedAfterTheirFile) {
  const std::string sub = dir_.file("sub");
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  ASSERT_EQ(symlink("sub/a.qlt", dir_.file("a.qlt").c_str()), 0);
  std::string work;
  ASSERT_EQ(kesp_file_write_make_work_dir(dir_.file("a.qlt").c_str(), &work), 0);
  EXPECT_EQ(work.rfind(sub + "/.a.qlt.kesp-tmp-", 0), 0u) << work;
  pid_t pid = 0;
  EXPECT_TRUE(kesp_file_write_is_temporary_name(work.substr(sub.size() + 1).c_str(), &pid)) << work;
  EXPECT_EQ(pid, getpid());
  struct stat st;
  ASSERT_EQ(stat(work.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // Kept: no longer the termination path's.
  EXPECT_EQ(kesp_file_write_end_work_dir(work, true), 0);
  kesp_file_write_remove_in_flight();
  EXPECT_TRUE(g_file_test(work.c_str(), G_FILE_TEST_IS_DIR));
  EXPECT_EQ(kesp_remove_tree(work.c_str()), 0);

  // The termination path removes a registered one with what is in it.
  ASSERT_EQ(kesp_file_write_make_work_dir(dir_.file("a.qlt").c_str(), &work), 0);
  ASSERT_TRUE(write_file(work + "/arc.tar", "x"));
  kesp_file_write_remove_in_flight();
  EXPECT_FALSE(g_file_test(work.c_str(), G_FILE_TEST_EXISTS));
  EXPECT_EQ(kesp_file_write_end_work_dir(work, false), ENOENT);

  // Left by a process that ended without cleaning up: the next one of the
  // name removes it.
  const int status = in_child([&] {
    std::string left;
    if (kesp_file_write_make_work_dir(dir_.file("a.qlt").c_str(), &left) != 0) return 1;
    return write_file(left + "/PRP", "x") ? 0 : 2;
  });
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_EQ(names(sub).size(), 1u);
  ASSERT_EQ(kesp_file_write_make_work_dir(dir_.file("a.qlt").c_str(), &work), 0);
  EXPECT_EQ(names(sub), std::vector<std::string>{work.substr(sub.size() + 1)});
  EXPECT_EQ(kesp_file_write_end_work_dir(work, false), 0);

  EXPECT_EQ(kesp_file_write_make_work_dir(dir_.file("none/b.qlt").c_str(), &work), ENOENT);
}

// Printed bytes reach the file through the stream; a write that fails under
// it fails the stream's close and the commit, and the old file stays.
TEST_F(FileWrite, AStreamAppendsToTheWrite) {
  const std::string f = dir_.file("paths");
  ASSERT_TRUE(write_file(f, "old contents"));
  KespFileWrite* w = nullptr;
  ASSERT_EQ(kesp_file_write_begin(f.c_str(), 0644, &w), 0);
  FILE* stream = kesp_file_write_stream(w);
  ASSERT_NE(stream, nullptr);
  std::string expected;
  for (int i = 0; i < 5000; i++) {
    fprintf(stream, "TYPE: %d X: %d\n", i % 3 + 1, i);
    expected += "TYPE: " + std::to_string(i % 3 + 1) + " X: " + std::to_string(i) + "\n";
  }
  EXPECT_EQ(fclose(stream), 0);
  ASSERT_EQ(kesp_file_write_commit(w), 0);
  EXPECT_EQ(read_file(f), expected);

  ASSERT_TRUE(write_file(f, "old contents"));
  const int status = in_child([&] {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {8, 8};
    setrlimit(RLIMIT_FSIZE, &limit);
    KespFileWrite* w = nullptr;
    if (kesp_file_write_begin(f.c_str(), 0644, &w) != 0) return 1;
    FILE* stream = kesp_file_write_stream(w);
    for (int i = 0; i < 5000; i++) fprintf(stream, "line %d\n", i);
    if (fclose(stream) != EOF) return 2;
    return kesp_file_write_commit(w) == EFBIG ? 0 : 3;
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(read_file(f), "old contents");
  EXPECT_EQ(names(), std::vector<std::string>{"paths"});
}

// A tree is removed without following a link out of it, also one given in
// its place.
TEST_F(FileWrite, RemovingATreeFollowsNoLinks) {
  const std::string work = dir_.file("work"), outside = dir_.file("outside");
  ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
  ASSERT_TRUE(write_file(outside + "/keep", "keep"));
  ASSERT_EQ(symlink(outside.c_str(), (work + "/dirlink").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/keep").c_str(), (work + "/filelink").c_str()), 0);
  std::string deep = work;
  for (int i = 0; i < 10; i++) {
    deep += "/d" + std::to_string(i);
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    ASSERT_TRUE(write_file(deep + "/f", "x"));
  }
  ASSERT_EQ(mkfifo((work + "/fifo").c_str(), 0600), 0);
  // More entries than one read of the directory returns.
  for (int i = 0; i < 300; i++) ASSERT_TRUE(write_file(work + "/member" + std::to_string(i), "x"));
  EXPECT_EQ(kesp_remove_tree(work.c_str()), 0);
  EXPECT_FALSE(g_file_test(work.c_str(), G_FILE_TEST_EXISTS));
  EXPECT_EQ(read_file(outside + "/keep"), "keep");

  ASSERT_EQ(symlink(outside.c_str(), dir_.file("top").c_str()), 0);
  EXPECT_NE(kesp_remove_tree(dir_.file("top").c_str()), 0);
  EXPECT_NE(kesp_remove_tree((outside + "/keep").c_str()), 0);
  EXPECT_EQ(read_file(outside + "/keep"), "keep");
  EXPECT_EQ(kesp_remove_tree(dir_.file("missing").c_str()), ENOENT);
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
