// An X server of its own for a test that needs another depth than the
// shared one: Xvfb on a free display number (it picks the number itself and
// reports it), stopped again when the object goes.
#pragma once

#include <glib.h>
#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

class XvfbServer {
  // The server goes with the test program, even when the test crashes.
  static void child_setup(gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }

 public:
  XvfbServer(int width, int height, int depth) {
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
  ~XvfbServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status;
      waitpid(pid_, &status, 0);
      g_spawn_close_pid(pid_);
    }
  }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // ":N", or empty when the server did not start.
  const std::string& display() const { return display_; }

 private:
  GPid pid_ = 0;
  std::string display_;
};
