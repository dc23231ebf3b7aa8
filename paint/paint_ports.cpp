/*
 * Keeps one table of progress functions for the whole program, starting with defaults that do
 * nothing. Installing fills it against those defaults, and the unfilled query compares the two,
 * reporting by slot name.
 */
#include "paint/paint_ports.h"

#include "base/port_table.h"

namespace {

const PaintPorts defaults = {
    {[](QDisplay*, const char*, gboolean) -> void* { return nullptr; }, [](int, int, int, void*) {},
     [](void*) {}}};
const char* const slot_names[] = {"dialogs.progress_start", "dialogs.progress_update_and_flush",
                                  "dialogs.progress_end"};
PaintPorts current = defaults;

}  // namespace

void paint_ports_install(const PaintPorts& ports) { port_table::fill(current, ports, defaults); }
const PaintPorts& paint_ports() { return current; }
std::vector<std::string> paint_ports_unfilled() {
  return port_table::unfilled(current, defaults, slot_names);
}
