// The menus: seven item factories, each named by its path prefix —
// "<Toolbox>" (the toolbox's menu bar), "<Image>" (the image windows' popup),
// "<Load>" and "<Save>" (the file-type menus of the Open and Save dialogs),
// "<Layers>", "<Channels>" and "<Paths>" (the dialogs' popups).
//
// Entries are filed and found under their untranslated paths with the
// prefix ("<Image>/File/Save"); only the labels are translated. Every
// function but menus_quit creates the menus first when they do not exist.
//
// Accelerators are kept in the toolkit's accelerator map under the same
// paths. menus_init reads the personal "menurc" into it; menus_quit writes
// the changed accelerators back — only when this run read that file to its
// end or found none in an existing personal directory, and always whole
// through a temporary file, so a run that never read it (a failed start, a
// run without menus, one that found a FIFO or a device there) leaves it as
// it was, and a run without a personal directory writes none. "menurc" is
// read as a regular file of at most 16 MiB.
//
// The toolbox's File menu keeps the recently opened files ("last-opened-size"
// entries, read when the menus are made): a name already listed stays where
// it is, a new one goes on top and pushes out the oldest.
#pragma once

#include <gtk/gtk.h>

// A menu pick of a run-time entry: the menu item and the entry's data.
using MenuCallback = void (*)(gpointer widget, gpointer data);

// An entry added at run time (plug-ins, file handlers). The texts are the
// caller's; the created item is stored in `widget`.
struct MenuEntry {
  const char* path;         // with the prefix: "<Image>/Filters/Blur/Gaussian"
  const char* accelerator;  // toolkit notation ("<control>G") or nullptr
  MenuCallback callback;
  gpointer callback_data;
  GtkWidget* widget;
};

void menus_init();

// The factory's menu (menu bar for the toolbox) and accelerator group; either
// place may be nullptr.
void menus_get_toolbox_menu(GtkWidget** menu, GtkAccelGroup** accel_group);
void menus_get_image_menu(GtkWidget** menu, GtkAccelGroup** accel_group);
void menus_get_load_menu(GtkWidget** menu, GtkAccelGroup** accel_group);
void menus_get_save_menu(GtkWidget** menu, GtkAccelGroup** accel_group);
void menus_get_layers_menu(GtkWidget** menu, GtkAccelGroup** accel_group);
void menus_get_channels_menu(GtkWidget** menu, GtkAccelGroup** accel_group);
void menus_get_paths_menu(GtkWidget** menu, GtkAccelGroup** accel_group);

// Adds the entries to the factories their prefixes name. In "<Image>" every
// submenu level an entry opens begins with a tear-off, and File ends with
// its separator, Close and Quit after entries added there.
void menus_create(MenuEntry* entries, int n);
// Removes the entry of the full path from every factory.
void menus_destroy(const char* path);

// Full path with prefix. A missing entry (or, for the state, one that is no
// toggle) is a warning and changes nothing. Setting a toggle's state runs its
// command when the state changes.
void menus_set_sensitive(const char* path, gboolean sensitive);
void menus_set_state(const char* path, gboolean state);
// Prefix such as "<Image>" and the untranslated path below it.
void menus_set_sensitive_translated(const char* prefix, const char* path, gboolean sensitive);
void menus_set_state_translated(const char* prefix, const char* path, gboolean state);

// Puts a file name into the recent-file list (see above).
void menus_last_opened_add(const char* filename);
// The recent-file entries' command: opens the list's name at position action.
void menus_last_opened_command(GtkWidget* widget, gpointer data, guint action);
// The list, most recent first (owned by the menus).
GSList* menus_last_opened_list();

// Writes "menurc" (see above) and releases the factories and the list;
// menus made afterwards start afresh.
void menus_quit();

// The menus port of the plug-in host's table (pdb/pdb_ports.h), served by
// these menus: every menu named above can be asked for by its prefix
// ("<Layers>"), all made on first use.
struct PdbMenusPort;
PdbMenusPort menus_port();
