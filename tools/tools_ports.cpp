/*
 * Holds the current table of transform and paths slots, whose defaults and names are generated
 * from the same slot lists.
 */
#include "tools/tools_ports.h"

namespace {

#define TRANSFORM_NAME(name, ...) "transform." #name,
#define PATHS_NAME(name, ...) "paths." #name,

const ToolsPorts defaults = {{TOOLS_TRANSFORM_SLOTS(PORT_SLOT_DEFAULT)},
                             {TOOLS_PATHS_SLOTS(PORT_SLOT_DEFAULT)}};
// The lists are expanded in the member order of ToolsPorts, so name i belongs to slot i.
const char* const slot_names[] = {TOOLS_TRANSFORM_SLOTS(TRANSFORM_NAME)
                                      TOOLS_PATHS_SLOTS(PATHS_NAME)};
ToolsPorts current = defaults;

}  // namespace

void tools_ports_install(const ToolsPorts& ports) { port_table::fill(current, ports, defaults); }
const ToolsPorts& tools_ports() { return current; }
std::vector<std::string> tools_ports_unfilled() {
  return port_table::unfilled(current, defaults, slot_names);
}
