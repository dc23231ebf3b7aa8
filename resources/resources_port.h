// PORT: the resources' calls into the subsystems above them: the toolbox's
// colour area (app/), the display colours (display/) and the device status
// window (dialogs/). resources/ may not include those folders, so the shell
// installs this table at start-up; the table stays when those subsystems are
// built. Until then, and in tests that install nothing, every call does
// nothing and the colour area's active colour is the foreground (0).
//
// Installing copies the table; null members take the default. Installing
// null restores every default.
#pragma once

#include <glib.h>

struct KespResourcesPort {
  // display_colour_store of the display's foreground (background) pixel.
  void (*store_foreground_pixel)(guchar r, guchar g, guchar b);
  void (*store_background_pixel)(guchar r, guchar g, guchar b);
  // color_area_update: redraws the toolbox's colour area.
  void (*color_area_update)();
  // device_status_update of the current input device.
  void (*device_status_update)();
  // The colour area's active colour: 0 the foreground, 1 the background.
  int (*active_color)();
};

void kesp_resources_port_install(const KespResourcesPort* port);
const KespResourcesPort& kesp_resources_port();
