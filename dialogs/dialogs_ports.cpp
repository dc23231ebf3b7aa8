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
GdkPixmap* no_pixmap(GtkWidget*, int) { return nullptr; }
GtkTooltips* no_tips() { return nullptr; }

const DialogsPorts defaults = {no_image,     no_menu,   no_sensitive, no_menu,  no_sensitive,
                               no_widget,    no_widget, no_widget,    no_widget,
                               no_flag,   nothing,
                               no_menu,      no_sensitive,
                               no_pixmap,    no_tips,   no_widget,    no_widget};
const char* const slot_names[] = {"user_image",          "layers_menu",
                                  "layers_menu_set_sensitive", "channels_menu",
                                  "channels_menu_set_sensitive", "dialog_register",
                                  "dialog_unregister",   "lc_restore_geometry",
                                  "lc_record_geometry",
                                  "tool_tips_enable",    "session_list_clear",
                                  "paths_menu",          "paths_menu_set_sensitive",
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
