// PORTS: the services above the plug-in host that the host and the folders
// over it ask for (base/port_table.h): the menus and their entries'
// sensitivity and state (the shell's), the progress indicators (the
// dialogs'), and what the host alone asks (the resources' popups). The
// shell fills this table at start-up (install_ports, app/ports.h) and it
// stays; in tests a recorder stands there. Null slots, and everything
// before installation, do nothing: every menu call does nothing, a menu
// asked for is none, and progress_start gives no record. Installing copies
// the table.
//
// Ownership: texts passed to the table stay the caller's (copy them to keep
// them). A progress record is whatever progress start returns; the caller
// hands it back to restart, update and end, and forgets it after end.
//
// The start-up status line is startup_update_status (base/startup_status.h);
// the active display and a display by ID come from the model's display port
// (model/model_ports.h).
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "base/port_table.h"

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

// The menus: "<Toolbox>", "<Image>", "<Load>", "<Save>", "<Layers>",
// "<Channels>" and "<Paths>", each made on first use.
#define PDB_MENUS_SLOTS(SLOT)                                                                 \
  /* Adds entries to the menu named by each path's first component. */                       \
  SLOT(add_entries, "app", void, (const PlugInMenuEntry* entries, int n), {})                \
  /* Removes the entry of a (translated) menu path. */                                        \
  SLOT(remove_entry, "app", void, (const char* path), {})                                    \
  SLOT(set_sensitive, "app", void, (const char* path, gboolean sensitive), {})               \
  /* prefix such as "<Image>", untranslated path below it ("/Stack/Raise Layer"). */          \
  SLOT(set_sensitive_translated, "app", void,                                                \
       (const char* prefix, const char* path, gboolean sensitive), {})                       \
  /* The state of a toggle entry; a changed toggle runs its command. */                      \
  SLOT(set_state_translated, "app", void, (const char* prefix, const char* path, gboolean state), \
       {})                                                                                   \
  /* The menu named prefix ("<Layers>") and its accelerator group, either may be null. */    \
  SLOT(get, "app", void, (const char* prefix, GtkWidget** menu, GtkAccelGroup** accel_group), { \
    if (menu) *menu = nullptr;                                                               \
    if (accel_group) *accel_group = nullptr;                                                 \
  })

// The progress indicators.
#define PDB_PROGRESS_SLOTS(SLOT)                                                              \
  /* With a display: its status bar and progress bar; without one and with important: a     \
     dialog with a Cancel button; otherwise null. cancel may be null. */                     \
  SLOT(start, "dialogs", gpointer,                                                           \
       (QDisplay * display, const char* message, gboolean important,                        \
        PlugInProgressCancel cancel, gpointer data),                                         \
       { return nullptr; })                                                                  \
  /* New message (null: "Please wait..."), bar back to 0, Cancel reconnected. */              \
  SLOT(restart, "dialogs", gpointer,                                                         \
       (gpointer progress, const char* message, PlugInProgressCancel cancel, gpointer data), \
       { return progress; })                                                                 \
  /* Fractions outside 0..1 are ignored. */                                                  \
  SLOT(update, "dialogs", void, (gpointer progress, float fraction), {})                     \
  /* Shows (current − first) / (end − first) and handles every pending toolkit event, so    \
     that the window redraws and Cancel can be pressed. Null does nothing. */                \
  SLOT(update_and_flush, "dialogs", void, (int first, int end, int current, gpointer progress), \
       {})                                                                                   \
  SLOT(end, "dialogs", void, (gpointer progress), {})

// What the plug-in host alone asks.
#define PDB_HOST_SLOTS(SLOT)                                                                  \
  /* A plug-in ended and its temporary procedures are gone: the popups whose callback       \
     procedure went with them close. */                                                      \
  SLOT(procedures_gone, "resources", void, (), {})

struct PdbMenusPort {
  PDB_MENUS_SLOTS(PORT_SLOT_MEMBER)
};
struct PdbProgressPort {
  PDB_PROGRESS_SLOTS(PORT_SLOT_MEMBER)
};
struct PdbHostPort {
  PDB_HOST_SLOTS(PORT_SLOT_MEMBER)
};

struct PdbPorts {
  PdbMenusPort menus;
  PdbProgressPort progress;
  PdbHostPort host;
};

void pdb_ports_install(const PdbPorts& ports);
const PdbPorts& pdb_ports();
std::vector<std::string> pdb_ports_unfilled();

// The calls the host makes; each goes to the installed table, and none
// with a null path or progress record.
void plug_in_ui_menus_create(const PlugInMenuEntry* entries, int n);
void plug_in_ui_menus_destroy(const char* path);
void plug_in_ui_menus_set_sensitive(const char* path, gboolean sensitive);
void plug_in_ui_menus_set_sensitive_translated(const char* prefix, const char* path,
                                               gboolean sensitive);
gpointer plug_in_ui_progress_start(QDisplay* display, const char* message, gboolean important,
                                   PlugInProgressCancel cancel, gpointer data);
gpointer plug_in_ui_progress_restart(gpointer progress, const char* message,
                                     PlugInProgressCancel cancel, gpointer data);
void plug_in_ui_progress_update(gpointer progress, float fraction);
void plug_in_ui_progress_end(gpointer progress);
void plug_in_ui_procedures_gone();
