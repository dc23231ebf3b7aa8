#include "resources/resources_ports.h"

#include "base/port_table.h"

namespace {
int foreground_active() { return 0; }
// Without the tools every dialog shows full opacity and the normal mode.
double full_opacity() { return 1.0; }
void no_opacity(double) {}
int normal_mode() { return 0; }
void no_mode(int) {}
GtkWidget* no_menu(GtkSignalFunc, gpointer) { return nullptr; }
void no_register(GtkWidget*) {}
void no_set_geometry(GtkWidget*, ResourceWindow, gboolean) {}
void no_get_geometry(GtkWidget*, ResourceWindow, int, int) {}
GtkWidget* no_string_query(const char*, const char*, const char*, GtkObject*, const char*,
                    void (*)(GtkWidget*, gpointer, gpointer), gpointer) {
  return nullptr;
}
GtkWidget* no_name_query(const char*, const char*, const char*, void (*)(GtkWidget*, gpointer, gpointer),
                    gpointer) {
  return nullptr;
}

const ResourcesPorts defaults = {foreground_active, full_opacity,  no_opacity,     normal_mode,
                                 no_mode,         no_menu,         no_register,    no_set_geometry,
                                 no_get_geometry, no_string_query, no_name_query};
const char* const slot_names[] = {
    "active_color",           "global_opacity",
    "set_global_opacity",     "global_paint_mode",      "set_global_paint_mode",
    "paint_mode_menu_new",    "dialog_register",        "session_set_geometry",
    "session_get_geometry",   "query_string_box",
    "query_name_box"};
ResourcesPorts current = defaults;
}  // namespace

void resources_ports_install(const ResourcesPorts& ports) {
  port_table::fill(current, ports, defaults);
}
const ResourcesPorts& resources_ports() { return current; }
std::vector<std::string> resources_ports_unfilled() {
  return port_table::unfilled(current, defaults, slot_names);
}
