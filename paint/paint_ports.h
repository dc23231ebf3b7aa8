// PORTS: the paint tools' calls into the dialogs above them: the progress
// indicator of a display, which a long fill reports to. The paint tools may
// not include the dialogs' headers, so the shell fills this table at
// start-up (install_ports, app/ports.h) and it stays. Null slots, and
// everything before installation, do nothing: there is no progress
// indicator, so no events are handled during a fill. Installing copies the
// table.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

struct QDisplay;

struct PaintDialogsPort {
  // A progress indicator on the display with the message, or none; the
  // caller ends what it started.
  void* (*progress_start)(QDisplay* display, const char* message, gboolean important);
  // Shows (current − first) / (end − first) and handles every pending
  // toolkit event.
  void (*progress_update_and_flush)(int first, int end, int current, void* progress);
  void (*progress_end)(void* progress);
};

struct PaintPorts {
  PaintDialogsPort dialogs;
};

void paint_ports_install(const PaintPorts& ports);
const PaintPorts& paint_ports();
std::vector<std::string> paint_ports_unfilled();
