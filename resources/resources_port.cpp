/*
 * Holds the one table of calls that the resources make into higher subsystems, with do-nothing
 * functions as defaults so callers need no null checks.
 */
#include "resources/resources_port.h"

namespace {
void no_pixel(guchar, guchar, guchar) {}
void nothing() {}
int foreground_active() { return 0; }

const KespResourcesPort defaults = {no_pixel, no_pixel, nothing, nothing, foreground_active};
KespResourcesPort port = defaults;

template <typename F>
void take(F& slot, F given) {
  if (given) slot = given;
}
}  // namespace

void kesp_resources_port_install(const KespResourcesPort* p) {
  // Starting from the defaults means a null member never keeps a function from an earlier
  // installation.
  port = defaults;
  if (!p) return;
  take(port.store_foreground_pixel, p->store_foreground_pixel);
  take(port.store_background_pixel, p->store_background_pixel);
  take(port.color_area_update, p->color_area_update);
  take(port.device_status_update, p->device_status_update);
  take(port.active_color, p->active_color);
}

const KespResourcesPort& kesp_resources_port() { return port; }
