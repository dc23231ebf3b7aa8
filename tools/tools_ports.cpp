#include "tools/tools_ports.h"

#include "base/port_table.h"

namespace {
void no_widget(GtkWidget*) {}

const ToolsPorts defaults = {
    {no_widget, no_widget, no_widget},
    {[](QDisplay*, const char*, gboolean) -> void* { return nullptr; },
     [](int, int, int, void*) {},
     [](void*) {},
     [](KespImage*) -> GSList* { return nullptr; },
     [](KespImage*, const double[3][3], gboolean) {},
     [](QDisplay*, DrawCore*, const double[3][3]) {}},
    {[](BezierSelect*, QDisplay*) {}, [](BezierSelect*, QDisplay*) {}, [] {}},
};
const char* const slot_names[] = {
    "shell.dialog_register",          "shell.options_restore_geometry",
    "shell.options_record_geometry",
    "transform.progress_start",       "transform.progress_update_and_flush",
    "transform.progress_end",         "transform.paths_transform_start_undo",
    "transform.paths_transform_current_path", "transform.paths_draw_current",
    "paths.first_button_press",       "paths.newpoint_current",
    "paths.new_bezier_select_tool"};
ToolsPorts current = defaults;
}  // namespace

void tools_ports_install(const ToolsPorts& ports) { port_table::fill(current, ports, defaults); }
const ToolsPorts& tools_ports() { return current; }
std::vector<std::string> tools_ports_unfilled() {
  return port_table::unfilled(current, defaults, slot_names);
}
