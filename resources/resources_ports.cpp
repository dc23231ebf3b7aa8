/*
 * Keeps the current table of resource slots, starting with the defaults, and passes installation
 * and the report of unfilled slots to the port_table helpers.
 */
#include "resources/resources_ports.h"

namespace {
const ResourcesPorts defaults = {RESOURCES_SLOTS(PORT_SLOT_DEFAULT)};
const char* const slot_names[] = {RESOURCES_SLOTS(PORT_SLOT_NAME)};
ResourcesPorts current = defaults;
}  // namespace

void resources_ports_install(const ResourcesPorts& ports) {
  port_table::fill(current, ports, defaults);
}
const ResourcesPorts& resources_ports() { return current; }
std::vector<std::string> resources_ports_unfilled() {
  return port_table::unfilled(current, defaults, slot_names);
}
