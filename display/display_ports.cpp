#include "display/display_ports.h"

#include "base/port_table.h"

namespace {

QDisplay* no_display() { return nullptr; }
void no_set(QDisplay*) {}
void no_menu(GtkWidget** menu, GtkAccelGroup** accel) {
  if (menu) *menu = nullptr;
  if (accel) *accel = nullptr;
}
void no_tool(int, QDisplay*) {}
void no_flush() {}
gboolean no_active_tool(QDisplayTool*) { return FALSE; }
void no_tool_event(int, GdkEvent*, QDisplay*) {}
void no_initialize(QDisplay*) {}
void no_drawable(KespDrawable*) {}
void no_guide(int, QDisplay*) {}
void no_layer_select(KespImage*, int, guint32) {}
void no_busy(gboolean) {}
void no_menu_flag(const char*, gboolean) {}
gboolean no_device_change(GdkEvent*) { return FALSE; }
GdkDevice* core_pointer() { return gdk_device_get_core_pointer(); }

const DisplayPorts defaults = {no_display, no_set,         no_menu,       no_tool,
                                    no_active_tool, no_tool_event,
                                    no_initialize, no_drawable, no_guide,      no_layer_select,
                                    no_flush,   no_busy,        no_menu_flag,  no_menu_flag,
                                    no_device_change, core_pointer};
const char* const slot_names[] = {
    "user_display",      "set_user_display",  "image_menu",
    "tool_control",
    "active_tool",       "tool_event",        "tool_initialize",
    "tool_set_drawable", "start_guide",       "layer_select_open",
    "dialog_toggle_all", "dialogs_busy_cursor", "image_menu_set_sensitive",
    "image_menu_set_state", "device_check_change", "current_device"};
DisplayPorts current = defaults;

}  // namespace

void display_ports_install(const DisplayPorts& ports) { port_table::fill(current, ports, defaults); }
const DisplayPorts& display_ports() { return current; }
std::vector<std::string> display_ports_unfilled() {
  return port_table::unfilled(current, defaults, slot_names);
}
