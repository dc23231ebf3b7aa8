// Start-up progress: any start-up step may report through
// startup_update_status. It does nothing until the start-up window registers
// itself (only with an interface and without "--no-splash") and again after
// the window is gone, so callers need not care whether a window exists.
//
// first, second: the two status lines, nullptr leaves a line unchanged;
// fraction: the progress bar, a value outside 0..1 (pass -1) leaves it alone.
#pragma once

#include <glib.h>

void startup_update_status(const char* first, const char* second, double fraction);

// Installed by the start-up window while it exists; nullptr removes it.
using KespStartupStatusSink = void (*)(const char* first, const char* second, double fraction);
void startup_set_status_sink(KespStartupStatusSink sink);
