// Runs a step in a forked child whose files may not grow beyond a few bytes
// (RLIMIT_FSIZE, with SIGXFSZ ignored so that the write fails with EFBIG
// instead of ending the child): a full disk that root cannot write past
// either.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace size_limited {

// The child's exit status: step's result (true gives 0), or -1 when the child
// did not exit normally.
inline int run(rlim_t max_bytes, const std::function<bool()>& step) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {max_bytes, max_bytes};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    _exit(step() ? 0 : 1);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace size_limited
