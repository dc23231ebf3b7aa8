#include "base/file_write.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>

#include <glib.h>

struct KespFileWrite {
  std::string target;     // the file renamed over: the link's final target
  std::string temporary;  // beside it
  int fd = -1;
  mode_t mode = 0600;
  int error = 0;  // the first failure
  int slot = -1;  // in the in-flight table
  off_t size = 0; // bytes appended
};

namespace {

constexpr char kMarker[] = ".kesp-tmp-";
constexpr int kRandomLength = 6;
// Long names are cut in the temporary name so that it still fits NAME_MAX.
constexpr size_t kMaxBaseInName = 200;
constexpr int kMaxLinkHops = 40;

// The temporary names the termination path removes: files, or working
// directories removed with everything in them. A slot's name is complete
// before its flag is set and the flag is cleared before the name changes,
// so a handler never reads a name being written.
constexpr int kSlots = 4;
struct InFlight {
  volatile sig_atomic_t used;
  volatile sig_atomic_t directory;
  char path[PATH_MAX];
};
InFlight in_flight[kSlots];

int register_in_flight(const std::string& path, bool directory = false) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; i++) {
    if (in_flight[i].used) continue;
    memcpy(in_flight[i].path, path.c_str(), path.size() + 1);
    in_flight[i].directory = directory;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    in_flight[i].used = 1;
    return i;
  }
  return -1;  // more at once than slots: only a later sweep helps
}

void unregister_in_flight(int slot) {
  if (slot < 0) return;
  in_flight[slot].used = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

std::string dir_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links to the file they finally name, which need not
// exist yet. 0 or an errno value.
int resolve_links(const char* path, std::string* out) {
  std::string p = path;
  for (int hops = 0; hops <= kMaxLinkHops; hops++) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *out = p;
      return 0;
    }
    char buf[PATH_MAX];
    ssize_t n = readlink(p.c_str(), buf, sizeof buf - 1);
    if (n < 0) return errno;
    if (size_t(n) >= sizeof buf - 1) return ENAMETOOLONG;
    std::string link(buf, size_t(n));
    p = link[0] == '/' ? link : dir_of(p) + "/" + link;
  }
  return ELOOP;
}

// An existing target is replaced only when it is a regular file that this
// process may open for writing: renaming needs only the directory's
// permission, so without this a save would replace a read-only file, another
// user's file or a device node. The kernel decides, the same way it does for
// any write (so root, who may write a file of mode 0444, may replace it).
// Nothing is truncated or written here.
int check_replaceable(const std::string& target, const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return EPERM;
  // O_NONBLOCK: should the name have become a FIFO since the stat, the open
  // fails instead of waiting for a reader.
  int fd = open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat now;
  int error = fstat(fd, &now) != 0 ? errno : !S_ISREG(now.st_mode) ? EPERM : 0;
  close(fd);
  return error;
}

mode_t current_umask() {
  mode_t m = umask(0);
  umask(m);
  return m;
}

std::string random_letters() {
  static const char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string s;
  for (int i = 0; i < kRandomLength; i++) s += kLetters[g_random_int_range(0, 62)];
  return s;
}

// What every temporary of target begins with; six letters follow.
std::string temporary_prefix(const std::string& target) {
  return dir_of(target) + "/." + base_of(target).substr(0, kMaxBaseInName) + kMarker +
         std::to_string(long(getpid())) + "-";
}

// Takes a temporary name apart: the process ID and the length of the target
// name in it (which begins after the leading dot).
bool parse_temporary_name(const char* name, pid_t* pid, size_t* target_length) {
  if (!name || name[0] != '.') return false;
  const char* marker = nullptr;
  for (const char* p = strstr(name, kMarker); p; p = strstr(p + 1, kMarker)) marker = p;
  if (!marker || marker == name + 1) return false;  // the target's name may not be empty
  const char* p = marker + strlen(kMarker);
  long value = 0;
  const char* digits = p;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + (*p - '0');
    if (value > INT_MAX) return false;
    p++;
  }
  if (p == digits || *p != '-') return false;
  p++;
  for (int i = 0; i < kRandomLength; i++, p++)
    if (!g_ascii_isalnum(*p)) return false;
  if (*p || value <= 0) return false;
  if (pid) *pid = pid_t(value);
  if (target_length) *target_length = size_t(marker - (name + 1));
  return true;
}

// ---- Removing a tree without following links (async-signal-safe) ----

constexpr int kMaxTreeDepth = 64;
constexpr dev_t kAnyDevice = dev_t(-1);

int remove_tree_at(int parent, const char* name, dev_t device, int depth);

// Removes every entry of the open directory fd (on file system device), then
// closes it. 0 or the first error.
int empty_directory(int fd, dev_t device, int depth) {
  int error = 0;
  alignas(struct dirent64) char buffer[2048];
  for (;;) {
    ssize_t n = getdents64(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = error ? error : errno;
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      if (unlinkat(fd, name, 0) == 0 || errno == ENOENT) continue;
      const int unlink_error = errno;
      int sub = unlink_error == EISDIR || unlink_error == EPERM
                    ? remove_tree_at(fd, name, device, depth + 1)
                    : unlink_error;
      if (sub == ENOTDIR) sub = unlink_error;  // no directory after all
      if (sub && !error) error = sub;
    }
  }
  close(fd);
  return error;
}

int remove_tree_at(int parent, const char* name, dev_t device, int depth) {
  if (depth > kMaxTreeDepth) return ELOOP;
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st;
  int error = fstat(fd, &st) != 0 ? errno : device != kAnyDevice && st.st_dev != device ? EXDEV : 0;
  if (error) {
    close(fd);
    return error;
  }
  error = empty_directory(fd, st.st_dev, depth);
  if (unlinkat(parent, name, AT_REMOVEDIR) != 0 && !error) error = errno;
  return error;
}

// ---- Sweeping leftovers ----

// Removes the leftovers in directory. With target_name, only those of that
// name: regular files and directories (trees), never this process's own.
// Without, those of every name, regular files only, this process's own
// included (at start-up nothing of ours is in flight).
int sweep(const std::string& directory, const std::string* target_name) {
  int dir_fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return 0;
  DIR* dir = fdopendir(dir_fd);
  if (!dir) {
    close(dir_fd);
    return 0;
  }
  int removed = 0;
  const uid_t me = geteuid();
  const pid_t self = getpid();
  while (struct dirent* entry = readdir(dir)) {
    pid_t pid = 0;
    size_t length = 0;
    if (!parse_temporary_name(entry->d_name, &pid, &length)) continue;
    if (target_name &&
        (length != target_name->size() || memcmp(entry->d_name + 1, target_name->data(), length) != 0))
      continue;
    struct stat st;
    if (fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != me) continue;
    const bool tree = target_name && S_ISDIR(st.st_mode);
    if (!S_ISREG(st.st_mode) && !tree) continue;
    // Another process may be writing this very file now.
    if (pid == self ? target_name != nullptr : !(kill(pid, 0) != 0 && errno == ESRCH)) continue;
    if (tree ? remove_tree_at(dir_fd, entry->d_name, kAnyDevice, 0) == 0
             : unlinkat(dir_fd, entry->d_name, 0) == 0)
      removed++;
  }
  closedir(dir);
  return removed;
}

int sweep_of_target(const std::string& target) {
  const std::string name = base_of(target).substr(0, kMaxBaseInName);
  return sweep(dir_of(target), &name);
}

void fail(KespFileWrite* w, int error) {
  if (!w->error) w->error = error ? error : EIO;
}

}  // namespace

int kesp_file_write_begin(const char* path, mode_t default_mode, KespFileWrite** out) {
  *out = nullptr;
  if (!path || !*path) return EINVAL;
  auto w = std::make_unique<KespFileWrite>();
  int error = resolve_links(path, &w->target);
  if (error) return error;
  struct stat st;
  if (stat(w->target.c_str(), &st) == 0) {
    error = check_replaceable(w->target, st);
    if (error) return error;
    w->mode = st.st_mode & 07777;
  } else {
    w->mode = default_mode & ~current_umask() & 07777;
  }
  sweep_of_target(w->target);

  const std::string prefix = temporary_prefix(w->target);
  for (int attempt = 0; attempt < 100; attempt++) {
    w->temporary = prefix + random_letters();
    w->slot = register_in_flight(w->temporary);
    w->fd = open(w->temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 0600);
    if (w->fd >= 0) {
      *out = w.release();
      return 0;
    }
    error = errno;
    unregister_in_flight(w->slot);
    w->slot = -1;
    if (error != EEXIST) break;
  }
  return error;
}

namespace {

// Writes all length bytes at offset, or appends them when offset is -1.
int write_all(KespFileWrite* w, const void* data, size_t length, off_t offset) {
  const char* p = static_cast<const char*>(data);
  while (length > 0) {
    ssize_t n = offset < 0 ? write(w->fd, p, length) : pwrite(w->fd, p, length, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(w, errno);
      return w->error;
    }
    if (n == 0) {
      fail(w, ENOSPC);
      return w->error;
    }
    p += n;
    length -= size_t(n);
    if (offset < 0)
      w->size += n;
    else
      offset += n;
  }
  return 0;
}

}  // namespace

int kesp_file_write_append(KespFileWrite* w, const void* data, size_t length) {
  if (w->error) return w->error;
  return write_all(w, data, length, -1);
}

int kesp_file_write_patch(KespFileWrite* w, off_t offset, const void* data, size_t length) {
  if (w->error) return w->error;
  if (offset < 0 || offset > w->size || length > size_t(w->size - offset)) {
    fail(w, EINVAL);
    return w->error;
  }
  return write_all(w, data, length, offset);
}

int kesp_file_write_commit(KespFileWrite* w) {
  if (!w->error && fchmod(w->fd, w->mode) != 0) fail(w, errno);
  if (!w->error && fsync(w->fd) != 0) fail(w, errno);
  // A close may report a write that failed late (a full disk on some file
  // systems): it counts like any other failure.
  if (close(w->fd) != 0) fail(w, errno);
  w->fd = -1;
  if (!w->error && rename(w->temporary.c_str(), w->target.c_str()) != 0) fail(w, errno);
  if (w->error) {
    unlink(w->temporary.c_str());
  } else {
    // The rename itself survives a crash once the directory is synced.
    int dir = open(dir_of(w->target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      fsync(dir);
      close(dir);
    }
  }
  unregister_in_flight(w->slot);
  int error = w->error;
  delete w;
  return error;
}

void kesp_file_write_abort(KespFileWrite* w) {
  if (w->fd >= 0) close(w->fd);
  unlink(w->temporary.c_str());
  unregister_in_flight(w->slot);
  delete w;
}

int kesp_file_write_check(const char* path) {
  if (!path || !*path) return EINVAL;
  std::string target;
  int error = resolve_links(path, &target);
  if (error) return error;
  struct stat st;
  return stat(target.c_str(), &st) == 0 ? check_replaceable(target, st) : 0;
}

int kesp_file_write_contents(const char* path, const void* data, size_t length,
                             mode_t default_mode) {
  KespFileWrite* w = nullptr;
  int error = kesp_file_write_begin(path, default_mode, &w);
  if (error) return error;
  kesp_file_write_append(w, data, length);
  return kesp_file_write_commit(w);
}

namespace {

ssize_t stream_write(void* cookie, const char* data, size_t length) {
  auto* w = static_cast<KespFileWrite*>(cookie);
  if (kesp_file_write_append(w, data, length) != 0) {
    errno = w->error;
    return -1;
  }
  return ssize_t(length);
}

}  // namespace

FILE* kesp_file_write_stream(KespFileWrite* w) {
  cookie_io_functions_t io = {nullptr, stream_write, nullptr, nullptr};
  FILE* f = fopencookie(w, "w", io);
  if (!f) fail(w, errno);
  return f;
}

bool kesp_file_write_is_temporary_name(const char* name, pid_t* pid) {
  return parse_temporary_name(name, pid, nullptr);
}

int kesp_file_write_remove_leftovers(const char* directory) {
  return directory ? sweep(directory, nullptr) : 0;
}

int kesp_file_write_remove_leftovers_of(const char* path) {
  if (!path || !*path) return 0;
  std::string target;
  return resolve_links(path, &target) == 0 ? sweep_of_target(target) : 0;
}

int kesp_file_write_make_work_dir(const char* path, std::string* dir) {
  if (!path || !*path) return EINVAL;
  std::string target;
  int error = resolve_links(path, &target);
  if (error) return error;
  sweep_of_target(target);
  const std::string prefix = temporary_prefix(target);
  for (int attempt = 0; attempt < 100; attempt++) {
    const std::string name = prefix + random_letters();
    const int slot = register_in_flight(name, true);
    if (mkdir(name.c_str(), 0700) == 0) {
      *dir = name;
      return 0;
    }
    error = errno;
    unregister_in_flight(slot);
    if (error != EEXIST) break;
  }
  return error;
}

int kesp_file_write_end_work_dir(const std::string& dir, bool keep) {
  // Removed before its registration ends: a signal meanwhile removes the rest.
  const int error = keep ? 0 : kesp_remove_tree(dir.c_str());
  for (int i = 0; i < kSlots; i++)
    if (in_flight[i].used && in_flight[i].directory && dir == in_flight[i].path)
      unregister_in_flight(i);
  return error;
}

int kesp_remove_tree(const char* path) {
  return path && *path ? remove_tree_at(AT_FDCWD, path, kAnyDevice, 0) : EINVAL;
}

void kesp_file_write_remove_in_flight() {
  for (int i = 0; i < kSlots; i++) {
    if (!in_flight[i].used) continue;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (in_flight[i].directory)
      kesp_remove_tree(in_flight[i].path);
    else
      unlink(in_flight[i].path);
  }
}
