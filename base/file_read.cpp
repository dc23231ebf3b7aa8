/*
 * Reads files of an accepted kind up to a byte limit, reporting failure as an errno-style code
 * with 0 for success. kesp_file_open_regular checks and opens; kesp_file_read_regular then
 * collects the contents in a string, while kesp_file_fopen_regular wraps the descriptor in a stdio
 * stream whose callbacks keep the limit. A regular file's size is tested up front, and the bytes
 * are still counted while reading, since a file can grow and a pipe has no size to test.
 */
#include "base/file_read.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <string.h>
#include <unistd.h>

#include <glib.h>

#include "base/glib_ptr.h"
#include "base/intl.h"

namespace {

bool handed_over(const char* path) {
  return g_str_has_prefix(path, "/dev/fd/") || g_str_has_prefix(path, "/proc/self/fd/");
}

// 0 when st is a kind of file the caller reads, else the error.
int kind_error(const struct stat& st, bool pipe_allowed) {
  if (S_ISREG(st.st_mode) || (pipe_allowed && S_ISFIFO(st.st_mode))) return 0;
  return S_ISDIR(st.st_mode) ? EISDIR : KESP_READ_NOT_REGULAR;
}

// read(2) again after a signal.
ssize_t read_some(int fd, void* buf, size_t n) {
  ssize_t got;
  do got = read(fd, buf, n);
  while (got < 0 && errno == EINTR);
  return got;
}

// The bounded stream: the descriptor, where the stream stands in the file
// and how far it may go.
struct Bounded {
  int fd;
  off64_t position;
  off64_t bound;
};

ssize_t bounded_read(void* cookie, char* buf, size_t size) {
  auto* b = static_cast<Bounded*>(cookie);
  const off64_t room = b->bound - b->position;
  // A seek may have gone past the bound, so room can be negative.
  if (room <= 0) {
    // At the bound: the end of the file is fine, one byte more is not.
    char probe;
    const ssize_t got = read_some(b->fd, &probe, 1);
    if (got <= 0) return got;
    errno = EFBIG;
    return -1;
  }
  // With bound 100 and position 90, a request for 4096 bytes is cut to 10; the next call finds no
  // room and probes.
  const ssize_t got = read_some(b->fd, buf, size < size_t(room) ? size : size_t(room));
  if (got > 0) b->position += got;
  return got;
}

// Fails on a pipe, which lseek64 cannot move. Success stores the new position in *offset, as
// fopencookie requires.
int bounded_seek(void* cookie, off64_t* offset, int whence) {
  auto* b = static_cast<Bounded*>(cookie);
  const off64_t to = lseek64(b->fd, *offset, whence);
  if (to < 0) return -1;
  b->position = to;
  *offset = to;
  return 0;
}

int bounded_close(void* cookie) {
  auto* b = static_cast<Bounded*>(cookie);
  const int r = close(b->fd);
  delete b;
  return r;
}

}  // namespace

int kesp_file_open_regular(const char* path, unsigned flags, int* fd, struct stat* st) {
  *fd = -1;
  if (!path) return EFAULT;
  const bool pipe_allowed = (flags & KESP_READ_HANDED_PIPE) && handed_over(path);
  struct stat named;
  // The kind is checked before opening, because opening a device or a pipe can block or have
  // effects. The check is repeated on the descriptor, since the name may lead to another file by
  // then.
  if (stat(path, &named) != 0) return errno;
  if (int err = kind_error(named, pipe_allowed)) return err;
  // O_NONBLOCK keeps open from waiting on a pipe. It is taken off again below, so that later reads
  // wait for data instead of failing with EAGAIN.
  const int opened = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (opened < 0) return errno;
  struct stat now;
  int err = fstat(opened, &now) != 0 ? errno : kind_error(now, pipe_allowed);
  if (err == 0) {
    const int fl = fcntl(opened, F_GETFL);
    if (fl < 0 || fcntl(opened, F_SETFL, fl & ~O_NONBLOCK) < 0) err = errno;
  }
  if (err) {
    close(opened);
    return err;
  }
  *fd = opened;
  if (st) *st = now;
  return 0;
}

int kesp_file_read_fd(int fd, size_t max_bytes, std::string* out) {
  out->clear();
  char buf[65536];
  for (;;) {
    // One byte past the bound is asked for, to tell a file of exactly
    // max_bytes from a longer one.
    const size_t room = max_bytes - out->size();
    // With max_bytes 10, a file of 10 bytes fills the room and the next read, asking for 1, gets
    // 0: success. A file of 11 gives 11 at once, more than room: EFBIG.
    const ssize_t got = read_some(fd, buf, room < sizeof buf ? room + 1 : sizeof buf);
    if (got < 0) {
      const int err = errno;
      out->clear();
      return err;
    }
    if (got == 0) return 0;
    if (size_t(got) > room) {
      out->clear();
      return EFBIG;
    }
    out->append(buf, size_t(got));
  }
}

int kesp_file_read_regular(const char* path, size_t max_bytes, std::string* out,
                           struct stat* st) {
  out->clear();
  int fd;
  struct stat own;
  if (int err = kesp_file_open_regular(path, KESP_READ_REGULAR, &fd, &own)) return err;
  int err = S_ISREG(own.st_mode) && uint64_t(own.st_size) > max_bytes
                ? EFBIG
                : kesp_file_read_fd(fd, max_bytes, out);
  close(fd);
  if (err == 0 && st) *st = own;
  return err;
}

FILE* kesp_file_fopen_regular(const char* path, size_t max_bytes, unsigned flags, int* error,
                              struct stat* st) {
  int fd;
  struct stat own;
  *error = kesp_file_open_regular(path, flags, &fd, &own);
  if (*error) return nullptr;
  if (S_ISREG(own.st_mode) && uint64_t(own.st_size) > max_bytes) {
    close(fd);
    *error = EFBIG;
    return nullptr;
  }
  // From here the cookie owns the descriptor, and bounded_close releases both. When fopencookie
  // fails it does not call the close function, so that is done by hand.
  auto* cookie = new Bounded{fd, 0, off64_t(max_bytes)};
  static const cookie_io_functions_t functions = {bounded_read, nullptr, bounded_seek,
                                                  bounded_close};
  FILE* f = fopencookie(cookie, "rb", functions);
  if (!f) {
    *error = errno ? errno : ENOMEM;
    bounded_close(cookie);
    return nullptr;
  }
  // One reader: without the stream's lock every getc would take one.
  __fsetlocking(f, FSETLOCKING_BYCALLER);
  if (st) *st = own;
  return f;
}

const char* kesp_file_read_strerror(int error) {
  // Tested first because this code is not a system error that g_strerror could name.
  if (error == KESP_READ_NOT_REGULAR) return _("not a regular file");
  if (error == EFBIG) return _("larger than this reader takes");
  return g_strerror(error);
}

int kesp_file_read_or_report(const char* path, size_t max_bytes, std::string* out) {
  const int err = kesp_file_read_regular(path, max_bytes, out);
  // A missing file is returned as ENOENT without a message, so callers can treat it as normal.
  if (err != 0 && err != ENOENT) {
    GCharPtr shown(g_filename_display_name(path));
    g_message(_("Could not read \"%s\": %s"), shown.get(), kesp_file_read_strerror(err));
  }
  return err;
}
