/*
 * Keeps the one table of services that the plug-in host calls, and forwards the host's calls to
 * it. The table starts as a copy of the defaults, and installing fills it from the caller's table
 * and those defaults. The plug_in_ui functions check their arguments first, so the installed slots
 * are spared empty entry lists and null paths or records.
 */
#include "pdb/pdb_ports.h"

namespace {

// Each macro turns a slot into a string and a trailing comma, such as "menus.add_entries", so that
// the three lists join into one initializer.
#define MENUS_NAME(name, ...) "menus." #name,
#define PROGRESS_NAME(name, ...) "progress." #name,
#define HOST_NAME(name, ...) "host." #name,

const PdbPorts defaults = {{PDB_MENUS_SLOTS(PORT_SLOT_DEFAULT)},
                           {PDB_PROGRESS_SLOTS(PORT_SLOT_DEFAULT)},
                           {PDB_HOST_SLOTS(PORT_SLOT_DEFAULT)}};
// The names run in the member order of PdbPorts: menus, progress, host. Keep both orders alike.
const char* const slot_names[] = {PDB_MENUS_SLOTS(MENUS_NAME) PDB_PROGRESS_SLOTS(PROGRESS_NAME)
                                      PDB_HOST_SLOTS(HOST_NAME)};
// Has to stay below defaults, which it copies when it is initialized.
PdbPorts current = defaults;

}  // namespace

void pdb_ports_install(const PdbPorts& ports) { port_table::fill(current, ports, defaults); }
const PdbPorts& pdb_ports() { return current; }
std::vector<std::string> pdb_ports_unfilled() {
  return port_table::unfilled(current, defaults, slot_names);
}

void plug_in_ui_menus_create(const PlugInMenuEntry* entries, int n) {
  if (n > 0) current.menus.add_entries(entries, n);
}

void plug_in_ui_menus_destroy(const char* path) {
  if (path) current.menus.remove_entry(path);
}

void plug_in_ui_menus_set_sensitive(const char* path, gboolean sensitive) {
  if (path) current.menus.set_sensitive(path, sensitive);
}

void plug_in_ui_menus_set_sensitive_translated(const char* prefix, const char* path,
                                               gboolean sensitive) {
  if (prefix && path) current.menus.set_sensitive_translated(prefix, path, sensitive);
}

gpointer plug_in_ui_progress_start(QDisplay* display, const char* message, gboolean important,
                                   PlugInProgressCancel cancel, gpointer data) {
  return current.progress.start(display, message, important, cancel, data);
}

gpointer plug_in_ui_progress_restart(gpointer progress, const char* message,
                                     PlugInProgressCancel cancel, gpointer data) {
  // A null record stays null: restarting never starts a new display.
  if (!progress) return progress;
  return current.progress.restart(progress, message, cancel, data);
}

void plug_in_ui_progress_update(gpointer progress, float fraction) {
  if (progress) current.progress.update(progress, fraction);
}

void plug_in_ui_progress_end(gpointer progress) {
  if (progress) current.progress.end(progress);
}

void plug_in_ui_procedures_gone() { current.host.procedures_gone(); }
