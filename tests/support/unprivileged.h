// Runs a piece of a test as a user without privileges: in a child process
// that, when the tests run as root, drops to the user and group "nobody"
// (65534) first, since root may write any file whatever its mode or owner.
// Files the body should be able to write must be made writable for that
// user (kesp_unprivileged_uid/gid give it).
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

inline bool kesp_running_as_root() { return geteuid() == 0; }
inline uid_t kesp_unprivileged_uid() { return kesp_running_as_root() ? 65534 : geteuid(); }
inline gid_t kesp_unprivileged_gid() { return kesp_running_as_root() ? 65534 : getegid(); }

// The child's exit status as waitpid reports it; body returns the exit code
// (255 is taken for a failure to drop the privileges).
template <typename F>
int kesp_run_unprivileged(F body) {
  pid_t pid = fork();
  if (pid == 0) {
    if (kesp_running_as_root() &&
        (setgroups(0, nullptr) != 0 || setgid(kesp_unprivileged_gid()) != 0 ||
         setuid(kesp_unprivileged_uid()) != 0))
      _exit(255);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}
