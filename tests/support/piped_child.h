// A child process joined to the test by two pipes, as the editor joins a
// plug-in, and the check that a process has ended.
#pragma once

#include <glib.h>
#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// The test's ends of the two pipes: binary, unbuffered channels that close
// their descriptors with their last reference.
struct PipedChild {
  pid_t pid = -1;
  GIOChannel* read = nullptr;   // what the child writes
  GIOChannel* write = nullptr;  // what the child reads
};

// Forks; the child runs body(read_fd, write_fd) with its own two ends (the
// test's ends closed) and exits with 127 should body return. False, with c
// untouched, when a pipe or the fork fails.
template <typename Body>
bool piped_child_start(PipedChild* c, Body body) {
  int to_child[2], to_test[2];
  if (pipe(to_child) != 0) return false;
  if (pipe(to_test) != 0) {
    close(to_child[0]);
    close(to_child[1]);
    return false;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    for (int fd : {to_child[0], to_child[1], to_test[0], to_test[1]}) close(fd);
    return false;
  }
  if (pid == 0) {
    close(to_child[1]);
    close(to_test[0]);
    body(to_child[0], to_test[1]);
    _exit(127);
  }
  close(to_child[0]);
  close(to_test[1]);
  auto channel = [](int fd) {
    GIOChannel* ch = g_io_channel_unix_new(fd);
    g_io_channel_set_encoding(ch, nullptr, nullptr);
    g_io_channel_set_buffered(ch, FALSE);
    g_io_channel_set_close_on_unref(ch, TRUE);
    return ch;
  };
  c->pid = pid;
  c->read = channel(to_test[0]);
  c->write = channel(to_child[1]);
  return true;
}

// Starts a plug-in program the way the editor does: "-kesp", its read and
// write descriptors, then the further arguments.
inline bool piped_child_exec(PipedChild* c, const std::string& program,
                             const std::vector<std::string>& args) {
  return piped_child_start(c, [&](int read_fd, int write_fd) {
    std::vector<std::string> words = {program, "-kesp", std::to_string(read_fd),
                                      std::to_string(write_fd)};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
  });
}

// Closes the test's ends (the child sees the end of its input) and waits for
// the child; its wait status.
inline int piped_child_finish(PipedChild* c) {
  if (c->write) g_io_channel_unref(c->write);
  if (c->read) g_io_channel_unref(c->read);
  c->write = c->read = nullptr;
  int status = 0;
  if (c->pid > 0)
    while (waitpid(c->pid, &status, 0) < 0 && errno == EINTR) {
    }
  c->pid = -1;
  return status;
}

// TRUE once the process has ended within five seconds. A zombie counts:
// reparented, it may wait for a parent that does not reap.
inline bool process_gone(pid_t pid) {
  const std::string stat_path = "/proc/" + std::to_string(pid) + "/stat";
  for (int i = 0; i < 500; i++) {
    if (kill(pid, 0) != 0) return true;
    gchar* stat = nullptr;
    if (g_file_get_contents(stat_path.c_str(), &stat, nullptr, nullptr)) {
      const std::string s = stat;
      g_free(stat);
      const size_t paren = s.rfind(')');
      if (paren != std::string::npos && paren + 2 < s.size() && s[paren + 2] == 'Z') return true;
    }
    g_usleep(10000);
  }
  return false;
}
