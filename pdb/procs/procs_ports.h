// PORTS: what the internal procedures alone ask of the shell above them
// (base/port_table.h). The shell fills the table at start-up
// (install_ports, app/ports.h); it stays. Without a shell (tests that
// install nothing) the default does nothing: there is no program to quit.
// Installing copies the table; null slots take the default.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

#include "base/port_table.h"

#define PROCS_SLOTS(SLOT)                                                                    \
  /* Quits the program: with force at once, otherwise as the Quit command does (asking     \
     first when an interface shows unsaved images). Called from the main loop, never from  \
     inside a procedure call. */                                                             \
  SLOT(quit, "app", void, (gboolean force), {})

struct ProcsPorts {
  PROCS_SLOTS(PORT_SLOT_MEMBER)
};

void procs_ports_install(const ProcsPorts& ports);
const ProcsPorts& procs_ports();
std::vector<std::string> procs_ports_unfilled();
