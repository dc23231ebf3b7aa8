// The shell wires the program together: every folder that calls upward
// keeps a port table (`<folder>_ports.h`), and install_ports fills all of
// them, each slot with the function of the subsystem that answers it (a
// stand-in where that subsystem is not built yet). The start-up runs it
// first, before any subsystem starts; calls through a port made earlier
// take its defaults.
#pragma once

#include <string>
#include <vector>

void install_ports();

// Every slot of every port that still holds its do-nothing default
// ("model.display.update_area", ...); empty once install_ports ran.
std::vector<std::string> ports_unfilled();
