// PORT: what the internal procedures need of the shell, which sits above
// them and may not be included from here. The shell installs its table once
// at start-up; the port stays. Without a shell (tests that install nothing)
// the default does nothing: there is no program to quit.
//
// Installing copies the table; null members take the default. Installing
// null restores every default.
#pragma once

#include <glib.h>

struct KespAppPort {
  // Quits the program: with force at once, otherwise as the Quit command
  // does (asking first when an interface shows unsaved images). Called from
  // the main loop, never from inside a procedure call.
  void (*exit)(gboolean force);
};

void kesp_app_port_install(const KespAppPort* port);
const KespAppPort& kesp_app_port();
