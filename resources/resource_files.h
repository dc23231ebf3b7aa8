// Helpers shared by the resource readers and writers.
#pragma once

#include <glib.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

// Limits of what a reader allocates for one resource, checked before
// allocating: the pixel data of a brush mask or a pattern, and a name field.
inline constexpr uint64_t kResourceMaxPixelBytes = uint64_t(1) << 27;  // 128 MiB
inline constexpr uint32_t kResourceMaxNameField = 1 << 16;

// Opens a resource file for reading: only a regular file (a FIFO or a
// device is refused without waiting), read through a stream that stops
// after the largest resource a reader takes (the pixel data and a name
// field beside a header). Null when it cannot be opened so.
FILE* resource_open(const char* filename);

// A big-endian 32-bit word.
inline uint32_t resource_be32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Reads up to length bytes; returns how many arrived (fewer only at the end
// of the file or on an error).
size_t resource_read(FILE* fp, void* buffer, size_t length);

// The text of a name field: the bytes up to the first NUL, or the whole
// field when it holds none. Newly allocated.
char* resource_field_name(const char* field, size_t length);

// TRUE when a name typed by the user may become a file name in a resource
// directory: not empty, no "/", not starting with ".", no control
// characters (which would also break the text formats).
gboolean resource_name_is_safe(const char* name);
