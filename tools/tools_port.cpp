/*
 * Keeps one process-wide table of function pointers in which every entry can be called without a
 * null test.
 */
#include "tools/tools_port.h"

namespace {
void no_widget(GtkWidget*) {}
void no_update() {}
const ToolsShellPort defaults = {no_widget, no_widget, no_widget, no_update};
ToolsShellPort port = defaults;
}  // namespace

void tools_shell_port_install(const ToolsShellPort* p) {
  // Starting from the defaults means a second install drops earlier hooks that the new table
  // leaves null.
  port = defaults;
  if (!p) return;
  if (p->dialog_register) port.dialog_register = p->dialog_register;
  if (p->restore_geometry) port.restore_geometry = p->restore_geometry;
  if (p->record_geometry) port.record_geometry = p->record_geometry;
  if (p->device_status_update) port.device_status_update = p->device_status_update;
}

const ToolsShellPort& tools_shell_port() { return port; }
