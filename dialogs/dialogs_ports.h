// PORTS: what the dialogs need of the application shell above them: the
// user context, the "<Layers>", "<Channels>" and "<Paths>" menus, the dialog registry and the session
// geometry of the layers and channels window, and what the preferences
// change in the tools, the toolbox and the session. The dialogs may not include
// the shell's headers, so the shell fills this table at start-up
// (install_ports, app/ports.h) and it stays. Null slots, and everything
// before installation, do nothing (no user context, no "<Layers>" menu, no
// registry, no session geometry). Installing copies the table.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

struct KespImage;

struct DialogsPorts {
  // The user context's image.
  KespImage* (*user_image)();
  // The "<Layers>" pop-up menu and its accelerator group, made on first use.
  void (*layers_menu)(GtkWidget** menu, GtkAccelGroup** accel_group);
  // A "<Layers>" entry by its untranslated path ("/Stack/Raise Layer").
  void (*layers_menu_set_sensitive)(const char* path, gboolean sensitive);
  // The "<Channels>" pop-up menu and its entries, likewise.
  void (*channels_menu)(GtkWidget** menu, GtkAccelGroup** accel_group);
  void (*channels_menu_set_sensitive)(const char* path, gboolean sensitive);
  // The dialog registry (Tab hides and shows the dialogs, busy cursors).
  void (*dialog_register)(GtkWidget* dialog);
  void (*dialog_unregister)(GtkWidget* dialog);
  // The session geometry "lc-dialog" of the layers and channels window:
  // applied at creation, recorded at free.
  void (*lc_restore_geometry)(GtkWidget* window);
  void (*lc_record_geometry)(GtkWidget* window);
  // The preferences: the toolbox's tooltips switch, and emptying the list of
  // recorded window geometries ("Clear Saved Window Positions").
  void (*tool_tips_enable)(gboolean enable);
  void (*session_list_clear)();
  // The "<Paths>" pop-up menu and its entries, like the "<Channels>" ones.
  void (*paths_menu)(GtkWidget** menu, GtkAccelGroup** accel_group);
  void (*paths_menu_set_sensitive)(const char* path, gboolean sensitive);
  // For the Device Status window: a tool's 22 × 22 icon drawn for the
  // parent's window (the caller owns it; null when there is none), the
  // toolbox's shared tooltips (null before the toolbox), and its session
  // place "device-status" applied (position only) and recorded.
  GdkPixmap* (*tool_pixmap)(GtkWidget* parent, int type);
  GtkTooltips* (*tool_tips)();
  void (*device_status_restore_geometry)(GtkWidget* window);
  void (*device_status_record_geometry)(GtkWidget* window);
};

void dialogs_ports_install(const DialogsPorts& ports);
const DialogsPorts& dialogs_ports();
std::vector<std::string> dialogs_ports_unfilled();
