/*
 * Keeps the table in use, at first a query box that opens nothing, and leaves merging and the
 * search for unfilled slots to port_table.
 */
#include "model/ui/model_ui_ports.h"

#include "base/port_table.h"

namespace {

GtkWidget* no_query_box(const char*, const char*, const char*, GtkObject*, const char*, QueryFunc,
                        gpointer) {
  return nullptr;
}

const ModelUiPorts defaults = {no_query_box};
// Matches the one member of ModelUiPorts.
const char* const slot_names[] = {"query_string_box"};
ModelUiPorts current = defaults;

}  // namespace

void model_ui_ports_install(const ModelUiPorts& ports) {
  port_table::fill(current, ports, defaults);
}
const ModelUiPorts& model_ui_ports() { return current; }
std::vector<std::string> model_ui_ports_unfilled() {
  return port_table::unfilled(current, defaults, slot_names);
}
