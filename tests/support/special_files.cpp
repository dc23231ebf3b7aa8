#include "tests/support/special_files.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <set>

#include <glib.h>

#include "base/file_read.h"

namespace {

bool make_fifo(const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }
bool make_zero_link(const std::string& path) { return symlink("/dev/zero", path.c_str()) == 0; }
bool make_directory(const std::string& path) { return mkdir(path.c_str(), 0700) == 0; }

// Milliseconds on the monotonic clock.
long long now_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// The processes whose parent is this one.
std::set<pid_t> own_children() {
  std::set<pid_t> found;
  const pid_t self = getpid();
  GDir* dir = g_dir_open("/proc", 0, nullptr);
  while (const char* name = dir ? g_dir_read_name(dir) : nullptr) {
    if (name[0] < '0' || name[0] > '9') continue;
    gchar* stat = nullptr;
    if (!g_file_get_contents(("/proc/" + std::string(name) + "/stat").c_str(), &stat, nullptr,
                             nullptr))
      continue;
    // "pid (command) state ppid ...": the command may hold blanks.
    const char* close_paren = strrchr(stat, ')');
    int ppid = 0;
    if (close_paren && sscanf(close_paren + 1, " %*c %d", &ppid) == 1 && ppid == self)
      found.insert(pid_t(atoi(name)));
    g_free(stat);
  }
  if (dir) g_dir_close(dir);
  return found;
}

std::string read_all(int fd) {
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = pread(fd, buf, sizeof buf, off_t(out.size()))) > 0;) out.append(buf, size_t(n));
  return out;
}

}  // namespace

const std::vector<SpecialFile>& special_files() {
  static const std::vector<SpecialFile> kinds = {
      {"a FIFO", make_fifo, KESP_READ_NOT_REGULAR},
      {"a link to an endless device", make_zero_link, KESP_READ_NOT_REGULAR},
      {"a directory", make_directory, EISDIR},
  };
  return kinds;
}

std::string SpecialFile::reason() const {
  return error == EISDIR ? g_strerror(EISDIR) : "not a regular file";
}

ChildRun run_in_child(const std::function<std::string()>& body, int deadline_seconds) {
  ChildRun run;
  int result[2];
  if (pipe2(result, O_CLOEXEC) != 0) return run;
  FILE* err = tmpfile();
  if (!err) {
    close(result[0]);
    close(result[1]);
    return run;
  }
  fflush(stdout);
  fflush(stderr);
  // What the child starts in groups of their own (the plug-in host gives
  // every plug-in one) comes back to this process when the child ends, so
  // that it can be ended too.
  const std::set<pid_t> before = own_children();
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    setpgid(0, 0);
    close(result[0]);
    dup2(fileno(err), 2);
    const std::string value = body();
    for (size_t done = 0; done < value.size();) {
      const ssize_t put = write(result[1], value.data() + done, value.size() - done);
      if (put <= 0) break;
      done += size_t(put);
    }
    _exit(0);
  }
  close(result[1]);
  if (pid < 0) {
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    close(result[0]);
    fclose(err);
    return run;
  }
  setpgid(pid, pid);  // also here, so the group exists whoever runs first
  const long long deadline = now_ms() + deadline_seconds * 1000LL;
  char buf[4096];
  for (;;) {
    const long long left = deadline - now_ms();
    if (left <= 0) break;
    struct pollfd p = {result[0], POLLIN, 0};
    const int ready = poll(&p, 1, int(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t got = read(result[0], buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      run.ended = true;  // the child closes its end only as it exits
      break;
    }
    run.value.append(buf, size_t(got));
  }
  close(result[0]);
  if (!run.ended) kill(-pid, SIGKILL);
  while (waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {
  }
  // Whatever the child started and left behind goes with it: its group, and
  // every process that came back here (each one ended may hand on its own).
  kill(-pid, SIGKILL);
  for (bool more = true; more;) {
    more = false;
    for (pid_t left : own_children()) {
      if (before.count(left)) continue;
      kill(left, SIGKILL);
      waitpid(left, nullptr, 0);
      more = true;
    }
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
  run.err = read_all(fileno(err));
  fclose(err);
  return run;
}

FifoDeadline::FifoDeadline(std::string path, int seconds) : path_(std::move(path)) {
  thread_ = std::thread([this, seconds] {
    std::unique_lock<std::mutex> lock(mutex_);
    if (stop_signal_.wait_for(lock, std::chrono::seconds(seconds), [this] { return stop_; }))
      return;
    // Past the deadline: a writer that comes and goes ends a blocked open or
    // read, again for every later one until the guard goes. Opening without
    // blocking fails while no reader has the FIFO open.
    while (!stop_) {
      const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        close(fd);
        fired_ = true;
      }
      stop_signal_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stop_; });
    }
  });
}

FifoDeadline::~FifoDeadline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  stop_signal_.notify_all();
  thread_.join();
}
