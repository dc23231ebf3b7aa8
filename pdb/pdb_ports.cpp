#include "pdb/pdb_ports.h"

#include "base/port_table.h"

namespace {
void no_entries(const PlugInMenuEntry*, int) {}
void no_remove(const char*) {}
void no_sensitive(const char*, gboolean) {}
void no_sensitive_translated(const char*, const char*, gboolean) {}
QDisplay* no_display(int) { return nullptr; }
gpointer no_progress(QDisplay*, const char*, gboolean, PlugInProgressCancel, gpointer) {
  return nullptr;
}
gpointer same_progress(gpointer progress, const char*, PlugInProgressCancel, gpointer) {
  return progress;
}
void no_update(gpointer, float) {}
void no_end(gpointer) {}
void nothing_gone() {}

const PdbPorts defaults = {no_entries,  no_remove,     no_sensitive, no_sensitive_translated,
                           no_display,  no_progress,   same_progress, no_update,
                           no_end,      nothing_gone};
const char* const slot_names[] = {
    "add_menu_entries", "remove_menu_entry", "menu_set_sensitive",
    "menu_set_sensitive_translated", "display_by_ID", "progress_start",
    "progress_restart", "progress_update", "progress_end", "procedures_gone"};
PdbPorts current = defaults;
}  // namespace

void pdb_ports_install(const PdbPorts& ports) { port_table::fill(current, ports, defaults); }
const PdbPorts& pdb_ports() { return current; }
std::vector<std::string> pdb_ports_unfilled() {
  return port_table::unfilled(current, defaults, slot_names);
}

void plug_in_ui_menus_create(const PlugInMenuEntry* entries, int n) {
  if (n > 0) current.add_menu_entries(entries, n);
}

void plug_in_ui_menus_destroy(const char* path) {
  if (path) current.remove_menu_entry(path);
}

void plug_in_ui_menus_set_sensitive(const char* path, gboolean sensitive) {
  if (path) current.menu_set_sensitive(path, sensitive);
}

void plug_in_ui_menus_set_sensitive_translated(const char* prefix, const char* path,
                                               gboolean sensitive) {
  if (prefix && path) current.menu_set_sensitive_translated(prefix, path, sensitive);
}

QDisplay* plug_in_ui_display_get_by_ID(int id) { return current.display_by_ID(id); }

gpointer plug_in_ui_progress_start(QDisplay* display, const char* message, gboolean important,
                                   PlugInProgressCancel cancel, gpointer data) {
  return current.progress_start(display, message, important, cancel, data);
}

gpointer plug_in_ui_progress_restart(gpointer progress, const char* message,
                                     PlugInProgressCancel cancel, gpointer data) {
  if (!progress) return progress;
  return current.progress_restart(progress, message, cancel, data);
}

void plug_in_ui_progress_update(gpointer progress, float fraction) {
  if (progress) current.progress_update(progress, fraction);
}

void plug_in_ui_progress_end(gpointer progress) {
  if (progress) current.progress_end(progress);
}

void plug_in_ui_procedures_gone() { current.procedures_gone(); }
