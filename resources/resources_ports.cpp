#include "resources/resources_ports.h"

#include "base/port_table.h"

namespace {
void no_pixel(guchar, guchar, guchar) {}
void nothing() {}
int foreground_active() { return 0; }

const ResourcesPorts defaults = {no_pixel, no_pixel, nothing, nothing, foreground_active};
const char* const slot_names[] = {"store_foreground_pixel", "store_background_pixel",
                                  "color_area_update", "indicators_update", "active_color"};
ResourcesPorts current = defaults;
}  // namespace

void resources_ports_install(const ResourcesPorts& ports) {
  port_table::fill(current, ports, defaults);
}
const ResourcesPorts& resources_ports() { return current; }
std::vector<std::string> resources_ports_unfilled() {
  return port_table::unfilled(current, defaults, slot_names);
}
