// One owned file descriptor, closed when the holder goes out of scope, so
// that no exit path of a function can leak or close it twice. Move-only:
// exactly one holder closes. An empty holder (-1) closes nothing.
//
//   UniqueFd read_end, write_end;
//   if (!unique_fd_pipe(&read_end, &write_end, O_CLOEXEC)) return FALSE;
//   ...
//   hand_over(read_end.release());  // the receiver closes it from here on
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <utility>

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes the held descriptor (not retried on EINTR: on this system the
  // descriptor is gone either way) and holds fd instead.
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  // Gives the descriptor to the caller; the holder is empty afterwards.
  [[nodiscard]] int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// A new pipe (pipe2 with flags) into two holders; false with errno set and
// both holders left as they were when it fails.
inline bool unique_fd_pipe(UniqueFd* read_end, UniqueFd* write_end, int flags) {
  int fds[2];
  if (pipe2(fds, flags) < 0) return false;
  read_end->reset(fds[0]);
  write_end->reset(fds[1]);
  return true;
}
