// Port tables: a folder's calls into the folders above it, which it may not
// include. Each folder that calls upward keeps one table of function
// pointers, `<Folder>Ports` in `<folder>/<folder>_ports.h`, with
// `<folder>_ports_install` and `<folder>_ports`; the shell fills every slot
// once at start-up (install_ports, app/ports.h) and tests install recorders.
// A table holds function pointers and nothing else: these helpers walk it
// slot by slot.
//
// Installing copies the table; a null slot takes the folder's default (the
// least that is honest without the subsystem above), so installing an empty
// table restores every default.
#pragma once

#include <stddef.h>
#include <string.h>

#include <string>
#include <type_traits>
#include <vector>

namespace port_table {

using Slot = void (*)();

template <typename Table>
constexpr size_t slot_count() {
  static_assert(std::is_trivially_copyable_v<Table>);
  static_assert(sizeof(Table) % sizeof(Slot) == 0, "a port table holds function pointers only");
  return sizeof(Table) / sizeof(Slot);
}

// into = given, with the default in every slot that given leaves null.
template <typename Table>
void fill(Table& into, const Table& given, const Table& defaults) {
  constexpr size_t n = slot_count<Table>();
  Slot g[n], d[n];
  memcpy(g, &given, sizeof g);
  memcpy(d, &defaults, sizeof d);
  for (size_t i = 0; i < n; i++)
    if (!g[i]) g[i] = d[i];
  memcpy(&into, g, sizeof g);
}

// The names of the slots that still hold their default; names lists every
// slot in the order of the table's members.
template <typename Table, size_t N>
std::vector<std::string> unfilled(const Table& current, const Table& defaults,
                                  const char* const (&names)[N]) {
  constexpr size_t n = slot_count<Table>();
  static_assert(N == n, "one name per slot");
  Slot c[n], d[n];
  memcpy(c, &current, sizeof c);
  memcpy(d, &defaults, sizeof d);
  std::vector<std::string> left;
  for (size_t i = 0; i < n; i++)
    if (c[i] == d[i]) left.push_back(names[i]);
  return left;
}

}  // namespace port_table
