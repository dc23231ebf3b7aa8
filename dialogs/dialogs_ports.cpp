/*
 * Expands one slot list into the do-nothing table and the slot names, so both keep the same order,
 * and starts the current table from those defaults.
 */
#include "dialogs/dialogs_ports.h"

namespace {
const DialogsPorts defaults = {DIALOGS_SLOTS(PORT_SLOT_DEFAULT)};
const char* const slot_names[] = {DIALOGS_SLOTS(PORT_SLOT_NAME)};
DialogsPorts current = defaults;
}  // namespace

void dialogs_ports_install(const DialogsPorts& ports) {
  port_table::fill(current, ports, defaults);
}
const DialogsPorts& dialogs_ports() { return current; }
std::vector<std::string> dialogs_ports_unfilled() {
  return port_table::unfilled(current, defaults, slot_names);
}
