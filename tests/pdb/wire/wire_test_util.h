// Helpers for the wire tests: hand-written byte strings, a capturing writer
// hook and read channels over in-memory files and pipes.
#pragma once

#include <glib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

// Bytes from a hand-written spelling: two-digit hex tokens, and "quoted"
// ASCII text (no NUL added), separated by blanks.
inline std::string bytes(const char* spelling) {
  std::string out;
  const char* p = spelling;
  while (*p) {
    if (*p == ' ' || *p == '\n') {
      p++;
    } else if (*p == '"') {
      p++;
      while (*p && *p != '"') out += *p++;
      if (*p) p++;
    } else {
      char hex[3] = {p[0], p[1], 0};
      out += static_cast<char>(strtol(hex, nullptr, 16));
      p += 2;
    }
  }
  return out;
}

// The 56-character text of 1.0 and 0.5 as doubles travel.
inline const char* kOneText = "1.00000000000000000000000000000000000000000000000000e+00";
inline const char* kHalfText = "5.00000000000000000000000000000000000000000000000000e-01";

// Everything written through the wire goes into `captured`.
inline std::string captured;
inline gboolean capture_writer(GIOChannel*, const guint8* buf, gulong count) {
  captured.append(reinterpret_cast<const char*>(buf), count);
  return TRUE;
}
inline gboolean ok_flusher(GIOChannel*) { return TRUE; }

inline GIOChannel* binary_channel(int fd) {
  GIOChannel* ch = g_io_channel_unix_new(fd);
  g_io_channel_set_encoding(ch, nullptr, nullptr);
  g_io_channel_set_buffered(ch, FALSE);
  g_io_channel_set_close_on_unref(ch, TRUE);
  return ch;
}

// A read channel over an in-memory file holding the bytes (any size).
inline GIOChannel* channel_with(const std::string& data) {
  int fd = memfd_create("wire-test", 0);
  if (fd < 0) return nullptr;
  if (!data.empty() && write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()))
    return nullptr;
  lseek(fd, 0, SEEK_SET);
  return binary_channel(fd);
}
