// PORTS: what the dialogs alone ask of the shell above them
// (base/port_table.h): the user context's image, the toolbox's tooltips and
// tool icons, and emptying the recorded window places. Their menus, the
// dialog list, the window places and the query boxes are the plug-in
// host's and the widgets' ports (pdb/pdb_ports.h, widgets/widgets_ports.h);
// the brushes, patterns, colours and tools they call directly. The shell
// fills this table at start-up (install_ports, app/ports.h) and it stays.
// Null slots, and everything before installation, do nothing (no user
// context, no toolbox). Installing copies the table.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "base/port_table.h"

struct KespImage;

#define DIALOGS_SLOTS(SLOT)                                                                  \
  /* The user context's image. */                                                           \
  SLOT(user_image, "app", KespImage*, (), { return nullptr; })                              \
  /* The preferences: the toolbox's tooltips switch, and emptying the list of recorded     \
     window places ("Clear Saved Window Positions"). */                                     \
  SLOT(tool_tips_enable, "app", void, (gboolean enable), {})                                \
  SLOT(session_list_clear, "app", void, (), {})                                             \
  /* For the Device Status window: a tool's 22 x 22 icon drawn for the parent's window     \
     (the caller owns it; null when there is none), and the toolbox's shared tooltips      \
     (null before the toolbox). */                                                          \
  SLOT(tool_pixmap, "app", GdkPixmap*, (GtkWidget * parent, int type), { return nullptr; }) \
  SLOT(tool_tips, "app", GtkTooltips*, (), { return nullptr; })

struct DialogsPorts {
  DIALOGS_SLOTS(PORT_SLOT_MEMBER)
};

void dialogs_ports_install(const DialogsPorts& ports);
const DialogsPorts& dialogs_ports();
std::vector<std::string> dialogs_ports_unfilled();
