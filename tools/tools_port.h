// PORT: the tools' calls into the shell and the dialogs above them. The
// dialog registry, the session and the device status window are the shell's
// and the dialogs'; the tools may not include their headers, so the shell
// installs this table at start-up and it stays. Null members, and everything
// before installation, do nothing.
#pragma once

#include <gtk/gtk.h>

struct ToolsShellPort {
  // Registers a dialog with the dialog registry (Tab hiding, busy cursors).
  void (*dialog_register)(GtkWidget* dialog);
  // Moves the "Tool Options" window to the position recorded under
  // "tool-options", and records it there.
  void (*restore_geometry)(GtkWidget* window);
  void (*record_geometry)(GtkWidget* window);
  // Refreshes the current input device's row of the device status window.
  void (*device_status_update)();
};

// Copies the table; installing null restores the defaults.
void tools_shell_port_install(const ToolsShellPort* port);
const ToolsShellPort& tools_shell_port();
