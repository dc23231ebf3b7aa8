// Temporary buffers and their swap files.
#include "pixel/temp_buf.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/glib_ptr.h"
#include "base/intl.h"
#include "base/settings.h"
#include "pixel/paint_funcs.h"

namespace {

// Part of each swap file's name. It goes up on failed attempts too, so a retry builds a new name
// instead of meeting the old one.
int g_swap_counter = 0;

// Each factor is widened before multiplying, so large buffers don't overflow int: 40000 × 20000 ×
// 4 gives 3,200,000,000 bytes, past the int limit of 2,147,483,647.
size_t data_size(const TempBuf* buf) {
  return size_t(buf->width) * size_t(buf->height) * size_t(buf->bytes);
}

void print_system_error(const char* prefix, int err) {
  fprintf(stderr, "%s: %s\n", prefix, g_strerror(err));
}

// When all channels are equal, one memset covers the buffer; otherwise row 0 is painted and copied
// down. Two-byte buffers take the row path even if both bytes match.
void fill(TempBuf* buf, const guchar* color) {
  // With height 0 there is no row 0, and painting one would write past the single byte allocated.
  if (buf->width <= 0 || buf->height <= 0) return;
  const size_t row = size_t(buf->width) * buf->bytes;
  const bool uniform =
      buf->bytes == 1 ||
      (buf->bytes == 3 && color[0] == color[1] && color[1] == color[2]) ||
      (buf->bytes == 4 && color[0] == color[1] && color[1] == color[2] && color[2] == color[3]);
  if (uniform) {
    memset(buf->data, color[0], data_size(buf));
    return;
  }
  color_pixels(buf->data, color, buf->width, buf->bytes);
  for (int y = 1; y < buf->height; y++) memcpy(buf->data + y * row, buf->data, row);
}

}  // namespace

TempBuf* temp_buf_new(int width, int height, int bytes, int x, int y, const guchar* color) {
  TempBuf* buf = g_new0(TempBuf, 1);
  buf->width = width;
  buf->height = height;
  buf->bytes = bytes;
  buf->x = x;
  buf->y = y;
  // At least one byte, because g_malloc(0) returns null and null data stands for swapped-out
  // pixels. g_malloc ends the program on failure, so there is no null check.
  buf->data = static_cast<guchar*>(g_malloc(MAX(data_size(buf), 1)));
  if (color) fill(buf, color);
  return buf;
}

TempBuf* temp_buf_resize(TempBuf* buf, int bytes, int x, int y, int width, int height) {
  if (!buf) return temp_buf_new(width, height, bytes, x, y, nullptr);
  const size_t size = size_t(width) * size_t(height) * size_t(bytes);
  // Byte counts are compared, not shapes: going from 10 × 20 × 3 to 20 × 10 × 3 keeps the 600
  // bytes as they lie, without rearranging pixels.
  if (size != data_size(buf)) {
    // Must run before the new dimensions are stored, since the swap-in works out the file's length
    // from the old ones.
    temp_buf_unswap(buf);
    buf->data = static_cast<guchar*>(g_realloc(buf->data, MAX(size, 1)));
  }
  buf->bytes = bytes;
  buf->x = x;
  buf->y = y;
  buf->width = width;
  buf->height = height;
  return buf;
}

void temp_buf_free(TempBuf* buf) {
  if (!buf) return;
  g_free(buf->data);
  // A swapped buffer is dropped without being read back; its file just goes.
  if (buf->swapped && buf->filename) {
    if (unlink(buf->filename) != 0)
      g_message("Error in temp buf disk swapping: information swapped to disk was lost!");
  }
  g_free(buf->filename);
  g_free(buf);
}

guchar* temp_buf_data(TempBuf* buf) {
  if (buf->swapped) temp_buf_unswap(buf);
  return buf->data;
}

void temp_buf_swap(TempBuf* buf) {
  if (!buf || buf->swapped) return;
  // Every failing return below has to call keep_in_memory, which takes this mark back.
  buf->swapped = true;
  GCharPtr name(g_strdup_printf("%s/kesp%d.%d", temp_path ? temp_path : g_get_tmp_dir(),
                                int(getpid()), g_swap_counter++));
  // The pixels stay in memory.
  auto keep_in_memory = [&] { buf->swapped = false; };

  struct stat st;
  if (stat(name.get(), &st) == 0 && S_ISDIR(st.st_mode)) {
    g_message(_("Error in temp buf caching: \"%s\" is a directory (cannot overwrite)"), name.get());
    keep_in_memory();
    return;
  }
  // Exclusive creation: the name is predictable and may sit in a shared
  // directory, so an existing file or link is never written through.
  const int fd = open(name.get(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  FILE* fp = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (!fp) {
    // Saved at once, since close and unlink may overwrite errno. A valid fd here means fdopen
    // failed on a file this call created, so it is removed; if open failed, whatever holds the
    // name is left alone.
    const int err = errno;
    if (fd >= 0) {
      close(fd);
      unlink(name.get());
    }
    print_system_error("Error in temp buf caching", err);
    g_message(_("Cannot write \"%s\""), name.get());
    keep_in_memory();
    return;
  }
  const size_t size = data_size(buf);
  // The data is written as one item, so a result of 1 means all of it went out. An empty buffer
  // counts as written, because fwrite returns 0 for size 0.
  const size_t written = size ? fwrite(buf->data, size, 1, fp) : 1;
  const int write_err = errno;
  // fclose flushes what stdio still holds, so a full disk may show up only here; success is judged
  // after it.
  const int closed = fclose(fp);
  if (written != 1 || closed != 0) {
    unlink(name.get());
    print_system_error("Write error on temp buf", closed != 0 ? errno : write_err);
    g_message(_("Cannot write \"%s\""), name.get());
    keep_in_memory();
    return;
  }
  // The memory goes only once the file is complete. The buffer then owns the name, freed by
  // temp_buf_unswap or temp_buf_free.
  g_free(buf->data);
  buf->data = nullptr;
  buf->filename = name.release();
}

void temp_buf_unswap(TempBuf* buf) {
  if (!buf || !buf->swapped) return;
  buf->swapped = false;
  if (buf->data) return;  // its swap-out failed: the pixels never left
  const size_t size = data_size(buf);
  buf->data = static_cast<guchar*>(g_malloc(MAX(size, 1)));
  bool complete = false;
  struct stat st;
  if (buf->filename && stat(buf->filename, &st) == 0) {
    FILE* fp = fopen(buf->filename, "rb");
    if (!fp) {
      print_system_error("Error in temp buf caching", errno);
    } else {
      complete = size == 0 || fread(buf->data, size, 1, fp) == 1;
      if (!complete) print_system_error("Read error on temp buf", errno);
      fclose(fp);
    }
    unlink(buf->filename);
  }
  // After a failed read the buffer still counts as in memory, with undefined pixels, so callers
  // get a usable pointer.
  if (!complete) g_message(_("Error in temp buf caching: information swapped to disk was lost!"));
  g_free(buf->filename);
  buf->filename = nullptr;
}

void temp_buf_swap_free() {}

MaskBuf* mask_buf_new(int width, int height) {
  const guchar zero = 0;
  return temp_buf_new(width, height, 1, 0, 0, &zero);
}

void mask_buf_free(MaskBuf* buf) { temp_buf_free(buf); }

guchar* mask_buf_data(MaskBuf* buf) { return temp_buf_data(buf); }
