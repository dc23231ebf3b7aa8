/*
 * Keeps the one table of service slots that model_ports() hands out, usable before any install
 * because it starts as a copy of the defaults.
 */
#include "model/model_ports.h"

#include "base/intl.h"

namespace {

#define DISPLAY_NAME(name, ...) "display." #name,
#define TOOLS_NAME(name, ...) "tools." #name,
#define PAINT_NAME(name, ...) "paint." #name,
#define CONTEXT_NAME(name, ...) "context." #name,
#define DIALOGS_NAME(name, ...) "dialogs." #name,

// The default get_by_ID goes back through model_ports(), so it uses installed active and ID slots.
const ModelPorts defaults = {
    {MODEL_DISPLAY_SLOTS(PORT_SLOT_DEFAULT)}, {MODEL_TOOLS_SLOTS(PORT_SLOT_DEFAULT)},
    {MODEL_PAINT_SLOTS(PORT_SLOT_DEFAULT)},   {MODEL_CONTEXT_SLOTS(PORT_SLOT_DEFAULT)},
    {MODEL_DIALOGS_SLOTS(PORT_SLOT_DEFAULT)},
};
// Each macro ends in a comma, joining the lists in ModelPorts' member order.
const char* const slot_names[] = {
    MODEL_DISPLAY_SLOTS(DISPLAY_NAME) MODEL_TOOLS_SLOTS(TOOLS_NAME) MODEL_PAINT_SLOTS(PAINT_NAME)
        MODEL_CONTEXT_SLOTS(CONTEXT_NAME) MODEL_DIALOGS_SLOTS(DIALOGS_NAME)};
ModelPorts current = defaults;

}  // namespace

void model_ports_install(const ModelPorts& ports) { port_table::fill(current, ports, defaults); }
const ModelPorts& model_ports() { return current; }
std::vector<std::string> model_ports_unfilled() {
  return port_table::unfilled(current, defaults, slot_names);
}
