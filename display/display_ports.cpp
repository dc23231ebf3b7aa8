/*
 * Expands the one slot list into default functions and slot names, so both keep the same order,
 * and holds the installed table in current.
 */
#include "display/display_ports.h"

namespace {
const DisplayPorts defaults = {DISPLAY_SLOTS(PORT_SLOT_DEFAULT)};
const char* const slot_names[] = {DISPLAY_SLOTS(PORT_SLOT_NAME)};
DisplayPorts current = defaults;
}  // namespace

void display_ports_install(const DisplayPorts& ports) { port_table::fill(current, ports, defaults); }
const DisplayPorts& display_ports() { return current; }
std::vector<std::string> display_ports_unfilled() {
  return port_table::unfilled(current, defaults, slot_names);
}
