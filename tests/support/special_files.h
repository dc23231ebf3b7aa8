// The files a reader that opens by name must refuse at once, without
// waiting for ever or reading without end, and two ways to run such a
// reader so that a fault that comes back fails the test instead of hanging
// the suite. Both deadlines are safety nets only: a reader that works ends
// long before them, and the test goes on as soon as it has.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One kind of file that is no regular file, made at a path.
struct SpecialFile {
  const char* what;
  bool (*make)(const std::string& path);
  // What the regular-file reader answers for it: EISDIR for the directory,
  // KESP_READ_NOT_REGULAR (base/file_read.h) for the others.
  int error;
  // The reason its messages give: the system's text for a directory, "not
  // a regular file" for the others.
  std::string reason() const;
};

// A FIFO that nobody writes, a symbolic link to a device of endless bytes
// (/dev/zero), a directory.
const std::vector<SpecialFile>& special_files();

// What a body run in a child process gave back.
struct ChildRun {
  bool ended = false;  // false: the body had not ended at the deadline and was killed
  int status = -1;     // the child's wait status
  std::string value;   // what the body returned
  std::string err;     // what the child and its own children wrote on standard error
};

// Runs body in a forked child process, in a process group of its own, with
// its standard error caught. The child ends as soon as body returns, or is
// killed at the deadline if the body has not returned by then; then
// everything it started is ended too, also processes in groups of their own
// (plug-ins), which this process takes over for that while it waits. The
// body runs on a copy of the test process: what it should report (log
// messages, results) it returns as text.
ChildRun run_in_child(const std::function<std::string()>& body, int deadline_seconds = 120);

// For a reader that must run in the test's own process (one that works on
// windows, whose server connection a child cannot share): should the reader
// block on the FIFO at path, a writer opens the FIFO at the deadline and
// closes it again (and again for every later open, until the guard goes), so
// the reader sees its end and the test fails on what it then did instead of
// hanging. Destroying the guard ends the watch at once.
class FifoDeadline {
 public:
  explicit FifoDeadline(std::string path, int seconds = 120);
  ~FifoDeadline();
  FifoDeadline(const FifoDeadline&) = delete;
  FifoDeadline& operator=(const FifoDeadline&) = delete;
  // True when the reader had to be released.
  bool fired() const { return fired_; }

 private:
  std::string path_;
  std::mutex mutex_;
  std::condition_variable stop_signal_;
  bool stop_ = false;
  std::atomic<bool> fired_{false};
  std::thread thread_;
};
