// PORTS: what the resources alone ask of the tools above them
// (base/port_table.h): the paint-mode menu of the brush dialog. The
// colours, the active colour and the global opacity and paint mode are the
// paint context of the model's ports (model/model_ports.h), the window
// places, the dialog list and the query boxes the widgets' ports
// (widgets/widgets_ports.h). The shell fills the table at start-up
// (install_ports, app/ports.h) and it stays; until then there is no menu.
// Installing copies the table; null slots take the default.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "base/port_table.h"

#define RESOURCES_SLOTS(SLOT)                                                        \
  /* The paint-mode option menu's menu: each item's "activate" calls callback with  \
     the item and its mode number. Null when there is none. */                       \
  SLOT(paint_mode_menu_new, "tools", GtkWidget*, (GtkSignalFunc callback, gpointer data), \
       { return nullptr; })

struct ResourcesPorts {
  RESOURCES_SLOTS(PORT_SLOT_MEMBER)
};

void resources_ports_install(const ResourcesPorts& ports);
const ResourcesPorts& resources_ports();
std::vector<std::string> resources_ports_unfilled();
