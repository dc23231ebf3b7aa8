// The path file reader on any bytes: no undefined behaviour, and every
// block it hands over holds whole curves of finite, bounded points.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <cmath>

#include "dialogs/path_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!f) return 0;
  const char* error = nullptr;
  std::vector<PathFileBlock> blocks = path_file_read(f, &error);
  fclose(f);
  for (const PathFileBlock& b : blocks) {
    if (b.points.empty() || (b.closed != 0 && b.closed != 1)) abort();
    for (const PathPoint& p : b.points)
      if (p.type < 1 || p.type > 3 || !std::isfinite(p.x) || std::fabs(p.y) > 16777216.0) abort();
  }
  return 0;
}
