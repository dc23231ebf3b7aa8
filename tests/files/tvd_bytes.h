// The native format's bytes by hand, for tests that write files of their
// own: a big-endian builder with slots to fill in later, and reading and
// writing whole files. Needs neither the model nor the toolkit.
#pragma once

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "tests/support/kesp_test.h"

namespace tvd_test {

using Bytes = std::vector<unsigned char>;

inline Bytes file_bytes(const std::string& path) {
  std::string s = read_file(path);
  return Bytes(s.begin(), s.end());
}
inline bool put_bytes(const std::string& path, const Bytes& b) {
  return write_file(path, std::string(b.begin(), b.end()));
}

// Big-endian bytes, with slots to fill in later.
struct Builder {
  Bytes b;
  size_t pos() const { return b.size(); }
  Builder& u8(unsigned v) {
    b.push_back(static_cast<unsigned char>(v));
    return *this;
  }
  Builder& u32(uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<unsigned char>(v >> s));
    return *this;
  }
  Builder& f32(float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    return u32(v);
  }
  Builder& str(const char* s) {
    u32(uint32_t(strlen(s) + 1));
    b.insert(b.end(), s, s + strlen(s) + 1);
    return *this;
  }
  Builder& raw(const char* s, size_t n) {
    b.insert(b.end(), s, s + n);
    return *this;
  }
  Builder& prop(uint32_t type, uint32_t v) { return u32(type).u32(4).u32(v); }
  size_t slot() {
    size_t at = pos();
    u32(0);
    return at;
  }
  void fill(size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + size_t(i)] = static_cast<unsigned char>(v >> (24 - 8 * i));
  }
};

inline void set_u32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + size_t(i)] = static_cast<unsigned char>(v >> (24 - 8 * i));
}
inline uint32_t get_u32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

}  // namespace tvd_test
