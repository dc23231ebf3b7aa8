// The member check on any bytes: as a name, and as a tar archive whose
// headers are walked.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "plug-ins/qlt/core/qlt_members.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name(reinterpret_cast<const char*>(data), size);
  int index = -1;
  qlt_member_kind(name.c_str(), &index);
  std::vector<std::string> names;
  std::string error;
  qlt_tar_members(
      [&](uint64_t offset, uint8_t* block) {
        if (offset > size || size - offset < 512) return false;
        memcpy(block, data + offset, 512);
        return true;
      },
      &names, &error);
  for (const std::string& n : names)
    if (qlt_member_kind(n.c_str()) == QLT_MEMBER_NONE) __builtin_trap();
  return 0;
}
