#include "pdb/procs/procs_ports.h"

#include "base/port_table.h"

namespace {
void no_quit(gboolean) {}
const ProcsPorts defaults = {no_quit};
const char* const slot_names[] = {"quit"};
ProcsPorts current = defaults;
}  // namespace

void procs_ports_install(const ProcsPorts& ports) { port_table::fill(current, ports, defaults); }
const ProcsPorts& procs_ports() { return current; }
std::vector<std::string> procs_ports_unfilled() {
  return port_table::unfilled(current, defaults, slot_names);
}
