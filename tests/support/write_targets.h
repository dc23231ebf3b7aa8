// The table of targets that every writer built on the whole-file writer
// (base/file_write.h) must refuse or write through: a FIFO, a device node
// made in the test's folder, a directory, a link to each, a file of mode
// 0444, another user's file, a link to each of these, and the user's own
// files of modes 0640 and 0600, plain and behind a link. A refused target,
// and what a link names, stays as it was (the same inode, mode and
// contents); a written one gets the new contents through the link and keeps
// its mode; the folder gains and loses no entry either way (no temporary is
// left, a link stays a link).
#pragma once

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/kesp_test.h"
#include "tests/support/unprivileged.h"

namespace write_targets {

struct Options {
  // The writer runs in a child process that drops root's privileges
  // (kesp_run_unprivileged). Off, it runs in the test's own process (a
  // plug-in run by the test's editor): the rows only an unprivileged writer
  // can tell apart, mode 0444 and another user's file, are left out.
  bool unprivileged = true;
  // The writer returns the exact errno value; off, only 0 or not 0 counts.
  bool exact_errors = true;
};

// Makes the targets in a new folder "targets" under dir and calls
// write(path) for each; write returns 0 after a write, else an error (an
// errno value with exact_errors; at most 255 when it runs unprivileged, as
// it becomes the child's exit status). written(contents) tells whether a
// written target holds what the writer wrote.
inline void check(const std::string& dir, const std::function<int(const std::string&)>& write,
                  const std::function<bool(const std::string&)>& written, Options options = {}) {
  const bool root = kesp_running_as_root();
  const uid_t user = kesp_unprivileged_uid();
  const gid_t group = kesp_unprivileged_gid();
  // The unprivileged writer reaches the folder through dir.
  ASSERT_EQ(chmod(dir.c_str(), 0711), 0);
  const std::string d = dir + "/targets";
  ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
  ASSERT_EQ(chmod(d.c_str(), 0777), 0);
  auto own = [&](const std::string& name, mode_t mode) {
    const std::string p = d + "/" + name;
    EXPECT_TRUE(write_file(p, "old"));
    EXPECT_EQ(chown(p.c_str(), user, group), 0);
    EXPECT_EQ(chmod(p.c_str(), mode), 0);
    return true;
  };
  auto link = [&](const std::string& to, const std::string& name) {
    return symlink(to.c_str(), (d + "/" + name).c_str()) == 0;
  };
  struct Case {
    const char* name;  // written through this name
    std::function<bool()> make;  // false: this kind of file cannot be made here
    int error;  // 0: written
    bool unprivileged_only;
  };
  const std::vector<Case> cases = {
      {"fifo", [&] { return mkfifo((d + "/fifo").c_str(), 0666) == 0; }, EPERM, false},
      {"to-fifo", [&] { return link("fifo", "to-fifo"); }, EPERM, false},
      {"device", [&] { return root && mknod((d + "/device").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
       EPERM, false},
      {"to-device", [&] { return link("/dev/null", "to-device"); }, EPERM, false},
      {"dir", [&] { return mkdir((d + "/dir").c_str(), 0777) == 0; }, EISDIR, false},
      {"to-dir", [&] { return link(d + "/dir", "to-dir"); }, EISDIR, false},
      {"readonly", [&] { return own("readonly", 0444); }, EACCES, true},
      {"to-readonly", [&] { return link("readonly", "to-readonly"); }, EACCES, true},
      // Only root can make a file of another user's.
      {"foreign", [&] { return root && write_file(d + "/foreign", "old"); }, EACCES, true},
      {"to-foreign", [&] { return root && link("foreign", "to-foreign"); }, EACCES, true},
      {"mine", [&] { return own("mine", 0640); }, 0, false},
      {"private", [&] { return own("private", 0600); }, 0, false},
      {"to-mine", [&] { return own("target", 0600) && link("target", "to-mine"); }, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.make() || (c.unprivileged_only && !options.unprivileged)) continue;
    const std::string p = d + "/" + c.name;
    struct stat before = {}, final_before = {};
    ASSERT_EQ(lstat(p.c_str(), &before), 0);
    ASSERT_EQ(stat(p.c_str(), &final_before), 0);
    const std::vector<std::string> listed = dir_entries(d);

    int result = -1;
    if (options.unprivileged) {
      const int status = kesp_run_unprivileged([&] { return write(p); });
      ASSERT_TRUE(WIFEXITED(status)) << status;
      result = WEXITSTATUS(status);
    } else {
      result = write(p);
    }
    if (options.exact_errors) {
      EXPECT_EQ(result, c.error);
    } else {
      EXPECT_EQ(result != 0, c.error != 0) << result;
    }

    struct stat after = {}, final_after = {};
    ASSERT_EQ(lstat(p.c_str(), &after), 0);
    ASSERT_EQ(stat(p.c_str(), &final_after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(final_after.st_mode, final_before.st_mode);
    if (c.error) {
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(final_after.st_ino, final_before.st_ino);
      if (S_ISREG(final_before.st_mode)) {
        EXPECT_EQ(read_file(p), "old");
      }
    } else {
      EXPECT_TRUE(written(read_file(p)));
    }
    EXPECT_EQ(dir_entries(d), listed);
  }
}

}  // namespace write_targets
