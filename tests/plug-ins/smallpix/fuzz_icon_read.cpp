// The icon reader on any bytes: it must never read past them, and what it
// accepts must have the pixels its size says.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "plug-ins/smallpix/icon_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's length, so any overread shows.
  char* text = static_cast<char*>(malloc(size ? size : 1));
  for (size_t i = 0; i < size; i++) text[i] = char(data[i]);
  IconPicture p;
  std::string error;
  if (icon_read(text, size, &p, &error) &&
      p.pixels.size() != size_t(p.width) * size_t(p.height) * 2)
    abort();
  free(text);
  return 0;
}
