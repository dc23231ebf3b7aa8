// PORTS: what the plug-in host needs of the user interface above it: menu
// entries (the shell's menus), the displays by ID (display/) and the
// progress display (dialogs/). The shell fills this table at start-up
// (install_ports, app/ports.h) and it stays; in tests a recorder stands
// there. Null slots, and everything before installation, do nothing: every
// menu call does nothing, no display is found, and progress_start gives no
// record. Installing copies the table.
//
// Ownership: texts passed to the table stay the caller's (copy them to keep
// them). A progress record is whatever progress_start returns; the host hands
// it back to restart, update and end, and forgets it after progress_end.
//
// The start-up status line is startup_update_status (app/startup_status.h);
// the active display is qdisplay_active of the display services.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

struct QDisplay;
struct ProcedureRecord;

// A menu pick: the widget (opaque here) and the entry's callback data.
using PlugInMenuCallback = void (*)(gpointer widget, gpointer callback_data);

struct PlugInMenuEntry {
  const char* path;         // translated menu path, "<Image>/Filters/..."
  const char* accelerator;  // or NULL
  PlugInMenuCallback callback;
  gpointer callback_data;
};

// Cancel pressed in a progress display.
using PlugInProgressCancel = void (*)(gpointer widget, gpointer data);

struct PdbPorts {
  // Adds entries to the menu named by each path's first component.
  void (*add_menu_entries)(const PlugInMenuEntry* entries, int n);
  // Removes the entry of a (translated) menu path.
  void (*remove_menu_entry)(const char* path);
  void (*menu_set_sensitive)(const char* path, gboolean sensitive);
  // prefix such as "<Image>", untranslated path below it.
  void (*menu_set_sensitive_translated)(const char* prefix, const char* path, gboolean sensitive);
  // The display with that ID, or NULL.
  QDisplay* (*display_by_ID)(int id);
  // With a display: its status bar and progress bar; without one and with
  // important: a dialog with a Cancel button; otherwise NULL.
  gpointer (*progress_start)(QDisplay* display, const char* message, gboolean important,
                             PlugInProgressCancel cancel, gpointer data);
  // New message (NULL: "Please wait..."), bar back to 0, Cancel reconnected.
  gpointer (*progress_restart)(gpointer progress, const char* message, PlugInProgressCancel cancel,
                               gpointer data);
  // Fractions outside 0..1 are ignored.
  void (*progress_update)(gpointer progress, float fraction);
  void (*progress_end)(gpointer progress);
  // A plug-in ended and its temporary procedures are gone: the popups whose
  // callback procedure went with them close.
  void (*procedures_gone)();
};

void pdb_ports_install(const PdbPorts& ports);
const PdbPorts& pdb_ports();
std::vector<std::string> pdb_ports_unfilled();

// The calls the host makes; each goes to the installed table.
void plug_in_ui_menus_create(const PlugInMenuEntry* entries, int n);
void plug_in_ui_menus_destroy(const char* path);
void plug_in_ui_menus_set_sensitive(const char* path, gboolean sensitive);
void plug_in_ui_menus_set_sensitive_translated(const char* prefix, const char* path,
                                               gboolean sensitive);
QDisplay* plug_in_ui_display_get_by_ID(int id);
gpointer plug_in_ui_progress_start(QDisplay* display, const char* message, gboolean important,
                                   PlugInProgressCancel cancel, gpointer data);
gpointer plug_in_ui_progress_restart(gpointer progress, const char* message,
                                     PlugInProgressCancel cancel, gpointer data);
void plug_in_ui_progress_update(gpointer progress, float fraction);
void plug_in_ui_progress_end(gpointer progress);
void plug_in_ui_procedures_gone();
