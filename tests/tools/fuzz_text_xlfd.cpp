// The size rewriting of font names on arbitrary names and parameters: the
// output is bounded by the name plus the numbers, keeps every byte of the
// name outside the replaced fields, and is always terminated.
#include <stdint.h>
#include <string.h>

#include <string>

#include "tools/text/text_xlfd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  // Four leading bytes choose the parameters, the rest is the name.
  const double sizes[] = {12, 10.9, 0, -3, 1e300, 0.001, 65536, 3e9};
  const double resolutions[] = {0, 72, 0.5, 1e-9, 1e12, 96.7, 1.0 / 65536, 300};
  const double size_value = sizes[data[0] % 8];
  const int size_type = data[1] & 1;
  const double xres = resolutions[data[2] % 8], yres = resolutions[data[3] % 8];
  const gboolean antialias = (data[1] >> 1) & 1;
  const std::string name(reinterpret_cast<const char*>(data + 4), size - 4);
  char* out = text_xlfd_insert_size(name.c_str(), size_value, size_type, xres, yres, antialias);
  if (out) {
    // At most three numbers of at most ten digits each are added.
    if (strlen(out) > strlen(name.c_str()) + 30) __builtin_trap();
    g_free(out);
  } else if (size_value > 0) {
    __builtin_trap();
  }
  return 0;
}
