/*
 * Opens and reads resource files within a size bound, and handles the names stored in them or
 * typed for them.
 */
#include "resources/resource_files.h"

#include <string.h>

#include "base/file_read.h"

FILE* resource_open(const char* filename) {
  // 134217728 + 65536 + 4096 bytes, the last term leaving room for a header.
  constexpr size_t kBound = size_t(kResourceMaxPixelBytes) + kResourceMaxNameField + 4096;
  int error = 0;
  return kesp_file_fopen_regular(filename, kBound, KESP_READ_REGULAR, &error);
}

size_t resource_read(FILE* fp, void* buffer, size_t length) {
  return fread(buffer, 1, length, fp);
}

char* resource_field_name(const char* field, size_t length) {
  const void* nul = memchr(field, '\0', length);
  // An 8-byte field holding "Pine" and four NULs gives "Pine".
  return g_strndup(field, nul ? size_t(static_cast<const char*>(nul) - field) : length);
}

gboolean resource_name_is_safe(const char* name) {
  if (!name || !name[0] || name[0] == '.') return FALSE;
  // Read as unsigned, so UTF-8 bytes from 0x80 up are not mistaken for control characters.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; p++)
    if (*p == '/' || *p < 0x20 || *p == 0x7f) return FALSE;
  return TRUE;
}
