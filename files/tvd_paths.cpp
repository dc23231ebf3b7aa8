/*
 * Holds the process-wide pair of paths callbacks, which do nothing until others are installed.
 */
#include "files/tvd_paths.h"

namespace {

bool no_paths(KespImage*, TvdPaths*) { return false; }
void drop_paths(KespImage*, const TvdPaths&) {}

const TvdPathsPort defaults = {no_paths, drop_paths};
TvdPathsPort current = defaults;

}  // namespace

// Restarts from the defaults, so a null port or member drops the earlier callback.
void tvd_paths_port_install(const TvdPathsPort* port) {
  current = defaults;
  if (!port) return;
  if (port->get) current.get = port->get;
  if (port->set) current.set = port->set;
}

const TvdPathsPort& tvd_paths_port() { return current; }
