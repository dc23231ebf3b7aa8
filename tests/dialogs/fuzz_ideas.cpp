// The "ideas" reader and the drop-text splitter on any bytes: no undefined
// behaviour, no name above the cap, and writing what was read reaches a
// fixed point after one round.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "dialogs/idea_file.h"

namespace {

IdeaFileRead read_buffer(const std::string& bytes, IdeaGeometry* g, std::vector<std::string>* names) {
  FILE* fp = bytes.empty() ? fopen("/dev/null", "rb")
                           : fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
  if (!fp) abort();
  const IdeaFileRead r = ideas_read_stream(fp, g, names);
  fclose(fp);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  IdeaGeometry g{};
  std::vector<std::string> names;
  read_buffer(bytes, &g, &names);
  for (const std::string& n : names)
    if (n.empty() || n.size() > size_t(IDEA_NAME_MAX)) abort();
  const std::string once = ideas_format(g, names);
  IdeaGeometry g2{};
  std::vector<std::string> names2;
  if (read_buffer(once, &g2, &names2) != IdeaFileRead::complete) abort();
  if (ideas_format(g2, names2) != once) abort();
  const IdeaGeometry c = idea_geometry_clamp(g, 1024, 768);
  if (c.x < 0 || c.y < 0 || c.width < 0 || c.width > 1024 || c.height > 768) abort();
  for (const std::string& f : idea_uri_list_files(bytes.data(), bytes.size()))
    if (f.empty()) abort();
  return 0;
}
