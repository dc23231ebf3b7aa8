// Reading a file by a name the program did not create: rc files, the
// document index, data files, images, archives, path files, the toolkit's
// style file. Every reader of the editor and of the plug-ins opens such a
// file through here (the plug-in library kesp116 carries this code too).
//
// Only a regular file is read. The name is looked at (links followed) before
// anything is opened, so a FIFO without a writer cannot make the open wait
// and no device is ever opened; it is then opened O_RDONLY | O_NONBLOCK |
// O_NOCTTY | O_CLOEXEC and checked again on the descriptor, since the name
// may have changed in between, and the reads block as usual.
//
// Every read is bounded: the caller states the most bytes it takes. A longer
// file fails with EFBIG instead of being read in part, so that no reader
// takes a cut file for a whole one. The bound holds also for "regular" files
// of the kernel's own that report no size and go on and on.
//
// Failure is reported one way: a function returns 0 on success, otherwise an
// errno value: the open's own (ENOENT for a missing file, EACCES, ELOOP ...),
// EISDIR for a directory, KESP_READ_NOT_REGULAR for a FIFO, a device or a
// socket, EFBIG beyond the bound. kesp_file_read_strerror gives the text
// for messages; what a caller does next is its own (as a rule: its message,
// then on as for a missing file).
#pragma once

#include <errno.h>
#include <stddef.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>

// The error for a name that is neither a regular file nor a directory.
constexpr int KESP_READ_NOT_REGULAR = EINVAL;

enum KespReadFlags : unsigned {
  KESP_READ_REGULAR = 0,
  // A name "/dev/fd/N" or "/proc/self/fd/N" may also be a pipe the caller
  // was handed (process substitution gives one): read like a file, up to
  // the bound.
  KESP_READ_HANDED_PIPE = 1,
};

// Opens path for reading. On success *fd is the new descriptor (the caller
// closes it) and *st, when given, what it is; on failure *fd is -1.
int kesp_file_open_regular(const char* path, unsigned flags, int* fd, struct stat* st = nullptr);

// Reads the descriptor from its current position to its end into *out
// (replaced): at most max_bytes, else EFBIG and *out empty.
int kesp_file_read_fd(int fd, size_t max_bytes, std::string* out);

// Opens and reads the whole file at path (see above); *out is empty on
// failure, *st (when given) set on success.
int kesp_file_read_regular(const char* path, size_t max_bytes, std::string* out,
                           struct stat* st = nullptr);

// A stream over the file at path for readers that parse as they go, or null
// with *error set. Reads, and seeks, reach at most max_bytes into the file; a
// read past that point fails (ferror, errno EFBIG) where a longer file goes
// on, so a parser that reads to its end either sees the whole file or an
// error. A file already longer than the bound at the open fails at once with
// EFBIG. fileno gives no descriptor for it: what the file is comes in *st.
// The stream takes no lock (it is for the one thread that reads it); the
// caller closes it with fclose.
FILE* kesp_file_fopen_regular(const char* path, size_t max_bytes, unsigned flags, int* error,
                              struct stat* st = nullptr);

// The text of an error these functions give, for messages: "not a regular
// file", "larger than this reader takes", or the system's text.
const char* kesp_file_read_strerror(int error);

// For a reader that goes on without the file whatever kept it from being
// read: reads the whole file at path like kesp_file_read_regular, with the
// same result, and for any error but ENOENT (a missing file is no error)
// gives the message (at the message level) "Could not read "NAME": WHY".
int kesp_file_read_or_report(const char* path, size_t max_bytes, std::string* out);

// The most of the personal "gtkrc" the toolkit is given, by the editor and
// by every plug-in that opens a window: a style file of thousands of lines
// stays below a megabyte.
constexpr size_t KESP_GTKRC_MAX_BYTES = size_t(16) << 20;
