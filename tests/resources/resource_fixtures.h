// Resource files written by the tests: binary brush and pattern headers,
// and a recorder of the resources' port.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "resources/resources_ports.h"

namespace resfix {

inline std::string be32(uint32_t v) {
  std::string s(4, '\0');
  s[0] = char(v >> 24);
  s[1] = char(v >> 16);
  s[2] = char(v >> 8);
  s[3] = char(v);
  return s;
}

// A brush file: version 2 has the magic and the spacing; name_field is the
// field's exact bytes (add the NUL yourself).
inline std::string brush_file(uint32_t version, uint32_t width, uint32_t height,
                              const std::string& name_field, const std::string& mask,
                              uint32_t spacing = 20, uint32_t bytes = 1,
                              const std::string& magic = "KESP") {
  const uint32_t fixed = version == 1 ? 20 : 28;
  std::string s = be32(fixed + uint32_t(name_field.size())) + be32(version) + be32(width) +
                  be32(height) + be32(bytes);
  if (version != 1) s += magic + be32(spacing);
  return s + name_field + mask;
}

inline std::string pattern_file(uint32_t version, uint32_t width, uint32_t height, uint32_t bytes,
                                const std::string& name_field, const std::string& pixels,
                                const std::string& magic = "KPAT") {
  return be32(24 + uint32_t(name_field.size())) + be32(version) + be32(width) + be32(height) +
         be32(bytes) + magic + name_field + pixels;
}

// Records the calls through the resources' port while it is alive.
class PortRecorder {
 public:
  PortRecorder() {
    current_ = this;
    static const ResourcesPorts port = {
        [](guchar r, guchar g, guchar b) { current_->note("fg_pixel", r, g, b); },
        [](guchar r, guchar g, guchar b) { current_->note("bg_pixel", r, g, b); },
        [] { current_->calls.push_back("color_area_update"); },
        [] { current_->calls.push_back("indicators_update"); },
        [] { return current_->active; }};
    resources_ports_install(port);
  }
  ~PortRecorder() {
    resources_ports_install({});
    current_ = nullptr;
  }
  std::vector<std::string> calls;
  int active = 0;

 private:
  void note(const char* what, int r, int g, int b) {
    calls.push_back(std::string(what) + " " + std::to_string(r) + "," + std::to_string(g) + "," +
                    std::to_string(b));
  }
  static inline PortRecorder* current_ = nullptr;
};

}  // namespace resfix
