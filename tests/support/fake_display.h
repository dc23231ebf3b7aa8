// A display record for the tests of what lies below the display subsystem.
// The model and the plug-in host see a QDisplay only through the display
// port's ID and image; a test makes FakeDisplays, passes them as QDisplay*
// (display()) and installs fake_display_ID and fake_display_image in the port
// (the model recorder's table has them already).
#pragma once

#include "bench/support/model_port.h"
#include "model/model_ports.h"

struct FakeDisplay {
  int ID;
  KespImage* image;
  QDisplay* display() { return reinterpret_cast<QDisplay*>(this); }
};

inline int fake_display_ID(QDisplay* d) {
  return d ? reinterpret_cast<FakeDisplay*>(d)->ID : 0;
}
inline KespImage* fake_display_image(QDisplay* d) {
  return d ? reinterpret_cast<FakeDisplay*>(d)->image : nullptr;
}

// Installs a display port that only reads FakeDisplays.
inline void fake_display_port_install() {
  ModelDisplayPort port{};
  port.ID = fake_display_ID;
  port.image = fake_display_image;
  replace_model_port(&ModelPorts::display, port);
}
