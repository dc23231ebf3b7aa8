// The about window's logo reader on any bytes: no undefined behaviour, and
// only sizes in 1..4096 get through to the pixel reader.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "dialogs/about_logo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FILE* fp = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!fp) return 0;
  int w = 0, h = 0;
  if (about_logo_read_header(fp, &w, &h)) {
    if (w < 1 || h < 1 || w > 4096 || h > 4096) abort();
    if (size_t(w) * size_t(h) * 3 <= size) g_free(about_logo_read_pixels(fp, w, h));
  }
  fclose(fp);
  return 0;
}
