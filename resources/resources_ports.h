// PORTS: the resources' calls into the subsystems above them: the toolbox's
// colour area and indicators (app/), the display colours (display/), the
// device status window (dialogs/), the global paint options and the
// paint-mode menu (tools/), and the dialog list, session geometry and query
// boxes (app/). resources/ may not include those
// folders, so the shell fills this table at start-up (install_ports,
// app/ports.h); it stays when those subsystems are built. Until then, and in
// tests that install nothing, every call does nothing and the colour area's
// active colour is the foreground (0). Installing copies the table; null
// slots take the default.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

// The resource windows whose place the session remembers.
enum ResourceWindow {
  RESOURCE_WINDOW_BRUSHES,
  RESOURCE_WINDOW_PATTERNS,
  RESOURCE_WINDOW_PALETTE,
  RESOURCE_WINDOW_GRADIENTS
};

struct ResourcesPorts {
  // The colour area's active colour: 0 the foreground, 1 the background.
  int (*active_color)();
  // The global paint options' opacity (0..1) and paint mode.
  double (*global_opacity)();
  void (*set_global_opacity)(double opacity);
  int (*global_paint_mode)();
  void (*set_global_paint_mode)(int mode);
  // The paint-mode option menu's menu: each item's "activate" calls callback
  // with the item and its mode number. Null when there is none.
  GtkWidget* (*paint_mode_menu_new)(GtkSignalFunc callback, gpointer data);
  // Adds a window to the dialogs the toolbox's Tab hides and shows.
  void (*dialog_register)(GtkWidget* dialog);
  // Moves the window to its remembered place (and size with set_size).
  void (*session_set_geometry)(GtkWidget* window, ResourceWindow which, gboolean set_size);
  // Remembers the window's place; a width or height above 0 is stored as
  // the remembered size.
  void (*session_get_geometry)(GtkWidget* window, ResourceWindow which, int width, int height);
  // Asks for a string in a small dialog (initial may be null); OK hands the
  // new string (g_free it) to callback as value. Nothing happens without one.
  GtkWidget* (*query_string_box)(const char* title, const char* message, const char* initial,
                                 GtkObject* object, const char* signal,
                                 void (*callback)(GtkWidget* ok, gpointer data, gpointer value),
                                 gpointer data);
  // A query box asking for a name, the initial name shown as it is (never
  // translated); OK hands callback (ok button, data, new string owned by the
  // receiver) the text. Returns the dialog, or null when there is none.
  GtkWidget* (*query_name_box)(const char* title, const char* message, const char* name,
                               void (*callback)(GtkWidget*, gpointer, gpointer), gpointer data);
};

void resources_ports_install(const ResourcesPorts& ports);
const ResourcesPorts& resources_ports();
std::vector<std::string> resources_ports_unfilled();
