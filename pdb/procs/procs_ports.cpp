/*
 * Keeps one process-wide table of shell callbacks, which starts as a copy of the defaults and is
 * compared with them to find unfilled slots.
 */
#include "pdb/procs/procs_ports.h"

namespace {
const ProcsPorts defaults = {PROCS_SLOTS(PORT_SLOT_DEFAULT)};
const char* const slot_names[] = {PROCS_SLOTS(PORT_SLOT_NAME)};
ProcsPorts current = defaults;
}  // namespace

void procs_ports_install(const ProcsPorts& ports) { port_table::fill(current, ports, defaults); }
const ProcsPorts& procs_ports() { return current; }
std::vector<std::string> procs_ports_unfilled() {
  return port_table::unfilled(current, defaults, slot_names);
}
