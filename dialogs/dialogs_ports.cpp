#include "dialogs/dialogs_ports.h"

#include "base/port_table.h"

namespace {
KespImage* no_image() { return nullptr; }
void no_menu(GtkWidget** menu, GtkAccelGroup** accel_group) {
  if (menu) *menu = nullptr;
  if (accel_group) *accel_group = nullptr;
}
void no_sensitive(const char*, gboolean) {}
void no_widget(GtkWidget*) {}
void no_flag(gboolean) {}
void nothing() {}
const char* no_name() { return nullptr; }
void no_select(const char*) {}
int no_tool() { return 0; }
void no_tool_select(int) {}
const char* no_tool_name(int) { return nullptr; }
void black(guchar* r, guchar* g, guchar* b) { *r = *g = *b = 0; }
void no_colour(int, int, int) {}
GdkPixmap* no_pixmap(GtkWidget*, int) { return nullptr; }
GtkTooltips* no_tips() { return nullptr; }

const DialogsPorts defaults = {no_image,     no_menu,   no_sensitive, no_menu,  no_sensitive,
                               no_widget,    no_widget, no_widget,    no_widget,
                               no_flag,      no_flag,   nothing,
                               no_menu,      no_sensitive,
                               no_name,      no_select, no_name,      no_select, no_tool,
                               no_tool_select, no_tool_name, black,   no_colour,
                               no_pixmap,    no_tips,   no_widget,    no_widget};
const char* const slot_names[] = {"user_image",          "layers_menu",
                                  "layers_menu_set_sensitive", "channels_menu",
                                  "channels_menu_set_sensitive", "dialog_register",
                                  "dialog_unregister",   "lc_restore_geometry",
                                  "lc_record_geometry",  "paint_options_set_global",
                                  "tool_tips_enable",    "session_list_clear",
                                  "paths_menu",          "paths_menu_set_sensitive",
                                  "active_brush_name",
                                  "select_brush_name",   "active_pattern_name",
                                  "select_pattern_name", "active_tool_type",
                                  "select_tool_type",    "tool_name",
                                  "get_foreground",      "set_foreground",
                                  "tool_pixmap",         "tool_tips",
                                  "device_status_restore_geometry",
                                  "device_status_record_geometry"};
DialogsPorts current = defaults;
}  // namespace

void dialogs_ports_install(const DialogsPorts& ports) {
  port_table::fill(current, ports, defaults);
}
const DialogsPorts& dialogs_ports() { return current; }
std::vector<std::string> dialogs_ports_unfilled() {
  return port_table::unfilled(current, defaults, slot_names);
}
