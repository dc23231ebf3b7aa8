// PORTS: the resources' calls into the subsystems above them: the toolbox's
// colour area and indicators (app/), the display colours (display/) and the
// device status window (dialogs/). resources/ may not include those
// folders, so the shell fills this table at start-up (install_ports,
// app/ports.h); it stays when those subsystems are built. Until then, and in
// tests that install nothing, every call does nothing and the colour area's
// active colour is the foreground (0). Installing copies the table; null
// slots take the default.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

struct ResourcesPorts {
  // display_colour_store of the display's foreground (background) pixel.
  void (*store_foreground_pixel)(guchar r, guchar g, guchar b);
  void (*store_background_pixel)(guchar r, guchar g, guchar b);
  // Redraws the toolbox's colour area.
  void (*color_area_update)();
  // The active brush, pattern or foreground colour changed: the toolbox's
  // indicators and the current device's row of the device status show it.
  void (*indicators_update)();
  // The colour area's active colour: 0 the foreground, 1 the background.
  int (*active_color)();
};

void resources_ports_install(const ResourcesPorts& ports);
const ResourcesPorts& resources_ports();
std::vector<std::string> resources_ports_unfilled();
