// PORTS: what the internal procedures need of the shell, which sits above
// them and may not be included from here. The shell fills the table at
// start-up (install_ports, app/ports.h); it stays. Without a shell (tests
// that install nothing) the default does nothing: there is no program to
// quit. Installing copies the table; null slots take the default.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

struct ProcsPorts {
  // Quits the program: with force at once, otherwise as the Quit command
  // does (asking first when an interface shows unsaved images). Called from
  // the main loop, never from inside a procedure call.
  void (*quit)(gboolean force);
};

void procs_ports_install(const ProcsPorts& ports);
const ProcsPorts& procs_ports();
std::vector<std::string> procs_ports_unfilled();
