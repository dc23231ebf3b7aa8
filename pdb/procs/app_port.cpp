/*
 * Keeps a copied table whose exit is never null, because each install starts from the default.
 */
#include "pdb/procs/app_port.h"

namespace {
void no_exit(gboolean) {}
const KespAppPort default_app = {no_exit};
KespAppPort app = default_app;
}  // namespace

void kesp_app_port_install(const KespAppPort* port) {
  app = default_app;
  if (port && port->exit) app.exit = port->exit;
}

const KespAppPort& kesp_app_port() { return app; }
