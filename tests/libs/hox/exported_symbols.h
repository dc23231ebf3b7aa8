// The dynamic symbols a shared library defines, as `nm -D --defined-only`
// lists them, for the tests that pin each library's exported interface.
#pragma once

#include <glib.h>

#include <set>
#include <sstream>
#include <string>

inline std::set<std::string> exported_symbols(const std::string& library) {
  std::set<std::string> names;
  const char* argv[] = {"nm", "-D", "--defined-only", library.c_str(), nullptr};
  char* out = nullptr;
  int status = -1;
  if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                    nullptr, &out, nullptr, &status, nullptr))
    return names;
  std::istringstream lines(out ? out : "");
  g_free(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (fields >> address >> type >> name) names.insert(name);
  }
  return names;
}
