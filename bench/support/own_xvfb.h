// An X server of the program's own, for a test or benchmark that needs
// another size or depth than the shared display, or a screen no other
// program draws on: Xvfb on a free display number (the server picks the
// number itself and reports it through -displayfd), at 100 dpi and without
// TCP. The object owns the server: the destructor stops and reaps it. It
// does not touch DISPLAY; the caller points the toolkit at display().
#pragma once

#include <glib.h>
#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

class OwnXvfb {
  // The server goes with the test program, even when the test crashes.
  static void child_setup(gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }

 public:
  OwnXvfb(int width, int height, int depth) {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string screen =
        std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb",  "-displayfd", fd.c_str(),   "-screen", "0", screen.c_str(),
                          "-dpi",  "100",        "-nolisten",  "tcp",     nullptr};
    GPid pid = 0;
    const auto flags = GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                   G_SPAWN_LEAVE_DESCRIPTORS_OPEN | G_SPAWN_STDOUT_TO_DEV_NULL |
                                   G_SPAWN_STDERR_TO_DEV_NULL);
    const bool spawned = g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, flags, child_setup,
                                       nullptr, &pid, nullptr);
    close(fds[1]);
    if (spawned) {
      pid_ = pid;
      std::string number;
      pollfd p = {fds[0], POLLIN, 0};
      char c;
      while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
      if (!number.empty()) display_ = ":" + number;
    }
    close(fds[0]);
  }
  ~OwnXvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status;
      waitpid(pid_, &status, 0);
      g_spawn_close_pid(pid_);
    }
  }
  OwnXvfb(const OwnXvfb&) = delete;
  OwnXvfb& operator=(const OwnXvfb&) = delete;

  // ":N", or empty when the server did not start or did not report its
  // number within ten seconds.
  const std::string& display() const { return display_; }

 private:
  GPid pid_ = 0;
  std::string display_;
};
