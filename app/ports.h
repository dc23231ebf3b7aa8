// The shell wires the program together (base/port_table.h): install_ports
// fills every port table (`<folder>_ports.h`), each slot by name with the
// function of the subsystem that answers it, and connects, once per
// program, the listeners of what changed: the displays to every image
// (qdisplays_follow_images), then the layers and channels dialog, the
// palette import dialog and the toolbox to the images and the image set,
// the layers and channels dialog to the displays, and the colour area, the
// indicators, the Device Status window and the display colours to the
// paint context, each in the order it must run. The start-up runs it
// first, before any subsystem starts; calls through a port made earlier
// take its defaults.
#pragma once

#include <string>
#include <vector>

void install_ports();

// Every slot of every port that still holds its do-nothing default
// ("model.display.active", ...); empty once install_ports ran.
std::vector<std::string> ports_unfilled();
