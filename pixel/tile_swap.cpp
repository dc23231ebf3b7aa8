#include "pixel/tile_swap.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <vector>

#include "base/glib_ptr.h"
#include "base/intl.h"
#include "base/settings.h"

namespace {
std::map<int, SwapFile*> swap_files;
std::vector<SwapFile*> open_files;  // in the order they were opened
int next_swap_num = 1;
// Each failure is reported once until the next success of its kind.
bool seek_err_msg = true;
bool read_err_msg = true;
bool write_err_msg = true;
bool open_err_msg = true;

bool is_default(const SwapFile* f) { return f->swap_func == tile_swap_default; }

// The names of the default files made so far, for the termination path. A
// slot's name is complete before its flag is set and the flag is cleared
// before the name is given up, so a handler never reads a name being written.
constexpr int kCreatedSlots = 8;
struct CreatedFile {
  volatile sig_atomic_t used;
  char path[PATH_MAX];
};
CreatedFile created_files[kCreatedSlots];

void note_created(const char* path) {
  const size_t n = strlen(path);
  if (n >= PATH_MAX) return;
  for (CreatedFile& c : created_files) {
    if (c.used) continue;
    memcpy(c.path, path, n + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    c.used = 1;
    return;
  }
}

void forget_created(const char* path) {
  for (CreatedFile& c : created_files)
    if (c.used && strcmp(c.path, path) == 0) {
      c.used = 0;
      std::atomic_signal_fence(std::memory_order_seq_cst);
    }
}

// Every slot of the default file holds a whole tile, whatever its extent.
off_t slot_size(const Tile* tile) { return off_t(tile->bpp) * TILE_WIDTH * TILE_HEIGHT; }

void close_file(SwapFile* f) {
  if (f->fd >= 0) close(f->fd);
  f->fd = -1;
  open_files.erase(std::remove(open_files.begin(), open_files.end(), f), open_files.end());
}

// An earlier run with this process number left its file behind (a stale
// file of a dead process is swept at start-up): only a plain file of our
// own with one link is replaced.
bool remove_own_leftover(const char* name) {
  for (const auto& [num, f] : swap_files)
    if (f->created && strcmp(f->filename, name) == 0) return false;  // in use by this run
  struct stat st;
  if (lstat(name, &st) != 0) return false;
  if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1) return false;
  return unlink(name) == 0;
}

void tile_swap_open(SwapFile* f) {
  if (int(open_files.size()) >= SWAP_MAX_OPEN_FILES) close_file(open_files.front());
  // Created exclusively, so a planted file or symbolic link at the name is
  // never written through; later opens reuse the file this run made.
  int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC;
  if (!f->created) flags |= O_CREAT | O_EXCL;
  int fd = open(f->filename, flags, 0600);
  if (fd < 0 && !f->created && errno == EEXIST && remove_own_leftover(f->filename))
    fd = open(f->filename, flags, 0600);
  if (fd < 0) {
    if (open_err_msg) g_message("%s", _("unable to open swap file...BAD THINGS WILL HAPPEN SOON"));
    open_err_msg = false;
    return;
  }
  open_err_msg = true;
  f->fd = fd;
  if (!f->created && is_default(f)) note_created(f->filename);
  f->created = true;
  if (is_default(f)) static_cast<SwapFileSpace*>(f->user_data)->cur_position = 0;
  open_files.push_back(f);
}

// Moves the descriptor to offset; a failure shows the system error when
// show_errno is set, else -1 as swap in shows it.
bool seek_to(int fd, SwapFileSpace* space, off_t offset, bool show_errno) {
  if (space->cur_position == offset) return true;
  space->cur_position = offset;
  if (lseek(fd, offset, SEEK_SET) != offset) {
    int shown = show_errno ? errno : -1;
    if (seek_err_msg) g_message(_("unable to seek to tile location on disk: %d"), shown);
    seek_err_msg = false;
    space->cur_position = -1;
    return false;
  }
  return true;
}

void swap_in_default(int fd, Tile* tile, SwapFileSpace* space) {
  if (tile->data) return;
  if (!seek_to(fd, space, tile->swap_offset, false)) return;
  // Not zeroed first: the read fills it, and a failed read zeroes the rest.
  tile->data = tile_data_new(tile);
  int nleft = tile_size(tile);
  guchar* p = tile->data;
  while (nleft > 0) {
    ssize_t err;
    do {
      errno = 0;  // end of file reports error number 0
      err = read(fd, p, nleft);
    } while (err == -1 && (errno == EAGAIN || errno == EINTR));
    if (err <= 0) {
      if (read_err_msg)
        g_message(_("unable to read tile data from disk: %d/%d ( %d ) bytes read"), int(err),
                  errno, nleft);
      read_err_msg = false;
      space->cur_position = -1;
      memset(p, 0, nleft);
      return;
    }
    nleft -= err;
    p += err;
  }
  space->cur_position += tile_size(tile);
  seek_err_msg = true;
  read_err_msg = true;
}

void swap_out_default(int fd, Tile* tile, SwapFileSpace* space) {
  if (tile->swap_offset == -1)
    tile->swap_offset = tile_swap_find_offset(space, slot_size(tile));
  if (!seek_to(fd, space, tile->swap_offset, true)) return;
  int nleft = tile_size(tile);
  const guchar* p = tile->data;
  while (nleft > 0) {
    ssize_t err;
    do {
      err = write(fd, p, nleft);
    } while (err == -1 && errno == EINTR);
    if (err <= 0) {
      if (write_err_msg)
        g_message(_("unable to write tile data to disk: %d ( %d ) bytes written"), int(err), nleft);
      write_err_msg = false;
      space->cur_position = -1;
      return;  // the tile stays dirty
    }
    nleft -= err;
    p += err;
  }
  space->cur_position += tile_size(tile);
  tile->dirty = false;
  seek_err_msg = true;
  write_err_msg = true;
}

void swap_delete_default(int fd, Tile* tile, SwapFileSpace* space) {
  if (tile->swap_offset == -1) return;
  off_t start = tile->swap_offset;
  tile_swap_free_space(space, fd, start, start + slot_size(tile));
  tile->swap_offset = -1;
}
}  // namespace

int tile_swap_add(const char* filename, SwapFunc swap_func, gpointer user_data) {
  auto* f = g_new0(SwapFile, 1);
  f->filename = g_strdup(filename);
  f->swap_num = next_swap_num++;
  if (swap_func) {
    f->swap_func = swap_func;
    f->user_data = user_data;
  } else {
    f->swap_func = tile_swap_default;
    f->user_data = new SwapFileSpace();
  }
  f->fd = -1;
  f->created = false;
  swap_files[f->swap_num] = f;
  return f->swap_num;
}

void tile_swap_command(Tile* tile, int command) {
  auto it = swap_files.find(tile->swap_num);
  if (it == swap_files.end()) {
    g_warning("could not find swap file for tile");
    return;
  }
  SwapFile* f = it->second;
  if (f->fd == -1) {
    tile_swap_open(f);
    if (f->fd == -1) return;
  }
  while (f->swap_func(f->fd, tile, command, f->user_data)) {
  }
}

void tile_swap_in(Tile* tile) {
  if (tile->swap_offset == -1) {
    tile_alloc(tile);
    return;
  }
  tile_swap_command(tile, SWAP_IN);
  // A copy that could not be read leaves zeroed pixels, never a locked tile
  // without memory.
  if (!tile->data) tile_alloc(tile);
}

bool tile_swap_out(Tile* tile) {
  // Success is the procedure clearing the dirty bit; set it first so that a
  // tile cached only for want of a swap copy is not taken as written.
  tile->dirty = true;
  tile_swap_command(tile, SWAP_OUT);
  return !tile->dirty;
}

void tile_swap_delete(Tile* tile) { tile_swap_command(tile, SWAP_DELETE); }

int tile_swap_default(int fd, Tile* tile, int cmd, gpointer user_data) {
  auto* space = static_cast<SwapFileSpace*>(user_data);
  switch (cmd) {
    case SWAP_IN:
      swap_in_default(fd, tile, space);
      break;
    case SWAP_IN_ASYNC:
      break;
    case SWAP_OUT:
      swap_out_default(fd, tile, space);
      break;
    case SWAP_DELETE:
      swap_delete_default(fd, tile, space);
      break;
    case SWAP_COMPRESS:
      g_warning("tile_swap_default: SWAP_COMPRESS: UNFINISHED");
      break;
    default:
      break;
  }
  return 0;
}

off_t tile_swap_find_offset(SwapFileSpace* space, off_t bytes) {
  for (size_t i = 0; i < space->gaps.size(); i++) {
    SwapGap& g = space->gaps[i];
    if (g.end - g.start >= bytes) {
      off_t offset = g.start;
      g.start += bytes;
      if (g.start == g.end) space->gaps.erase(space->gaps.begin() + i);
      return offset;
    }
  }
  off_t offset = space->file_end;
  space->file_end += SWAP_FILE_GROWTH;
  if (offset + bytes < space->file_end) space->gaps.push_back({offset + bytes, space->file_end});
  return offset;
}

void tile_swap_free_space(SwapFileSpace* space, int fd, off_t start, off_t end) {
  auto& gaps = space->gaps;
  if (gaps.empty()) {
    gaps.push_back({start, end});
  } else {
    for (size_t i = 0; i < gaps.size(); i++) {
      SwapGap& g = gaps[i];
      if (g.start == end) {
        g.start = start;
        if (i > 0 && gaps[i - 1].end == start) {
          gaps[i - 1].end = g.end;
          gaps.erase(gaps.begin() + i);
        }
        break;
      }
      if (g.end == start) {
        g.end = end;
        if (i + 1 < gaps.size() && gaps[i + 1].start == end) {
          gaps[i + 1].start = g.start;
          gaps.erase(gaps.begin() + i);
        }
        break;
      }
      if (g.start > end) {
        gaps.insert(gaps.begin() + i, {start, end});
        break;
      }
      if (i + 1 == gaps.size()) {
        gaps.push_back({start, end});
        break;
      }
    }
  }
  if (gaps.back().end == space->file_end) {
    space->file_end = gaps.back().start;
    if (fd >= 0 && ftruncate(fd, space->file_end) != 0)
      g_warning("unable to truncate swap file: %s", g_strerror(errno));
    gaps.pop_back();
  }
}

void tile_swap_exit() {
  int balance = tile_lock_balance();
  for (auto& [num, f] : swap_files) {
    if (balance != 0) g_warning("tile ref count balance: %d\n", balance);
    if (is_default(f)) {
      auto* space = static_cast<SwapFileSpace*>(f->user_data);
      if (space->file_end != 0) {
        g_warning("swap file not empty: \"%s\"\n", f->filename);
        for (const SwapGap& g : space->gaps) printf("  %6ld - %6ld\n", long(g.start), long(g.end));
        fflush(stdout);
      }
    }
    close_file(f);
    if (is_default(f)) {
      // Only a file this run created is ours to delete.
      if (f->created) {
        forget_created(f->filename);
        unlink(f->filename);
      }
      delete static_cast<SwapFileSpace*>(f->user_data);
    }
    g_free(f->filename);
    g_free(f);
  }
  swap_files.clear();
  open_files.clear();
  next_swap_num = 1;
  seek_err_msg = read_err_msg = write_err_msg = open_err_msg = true;
}

void tile_swap_remove_files() {
  for (CreatedFile& c : created_files) {
    if (!c.used) continue;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    unlink(c.path);
  }
}

const SwapFile* tile_swap_find(int swap_num) {
  auto it = swap_files.find(swap_num);
  return it == swap_files.end() ? nullptr : it->second;
}

SwapFileSpace* tile_swap_get_space(int swap_num) {
  auto it = swap_files.find(swap_num);
  if (it == swap_files.end() || !is_default(it->second)) return nullptr;
  return static_cast<SwapFileSpace*>(it->second->user_data);
}

int tile_swap_open_count() { return int(open_files.size()); }

void swap_files_remove_stale() {
  if (!swap_path) return;
  GDir* dir = g_dir_open(swap_path, 0, nullptr);
  if (!dir) return;
  const char* name;
  while ((name = g_dir_read_name(dir))) {
    if (strncmp(name, "kespswap.", 9) != 0) continue;
    const char* digits = name + 9;
    if (!*digits || strspn(digits, "0123456789") != strlen(digits)) continue;
    errno = 0;
    unsigned long long pid = strtoull(digits, nullptr, 10);
    // Zero or an out-of-range number would probe a process group or nothing.
    if (errno != 0 || pid == 0 || pid > (unsigned long long)INT_MAX) continue;
    // Another user's live process also fails the probe (EPERM): only a
    // process that no longer exists frees its file.
    if (kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
    GCharPtr path(g_build_filename(swap_path, name, nullptr));
    struct stat st;
    if (lstat(path.get(), &st) == 0 && !S_ISDIR(st.st_mode) && st.st_uid == geteuid())
      unlink(path.get());
  }
  g_dir_close(dir);
}

int tile_swap_setup() {
  if (!swap_path || !*swap_path) {
    g_free(swap_path);
    swap_path = g_strdup(g_get_tmp_dir());
  }
  swap_files_remove_stale();
  GCharPtr name(g_strdup_printf("%s/kespswap.%lu", swap_path, (unsigned long)getpid()));
  return tile_swap_add(name.get(), nullptr, nullptr);
}
