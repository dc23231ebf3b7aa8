// Input devices and the device status window.
#pragma once

#include <glib.h>

// One record per input device of the window system; with an interface at
// start-up.
void devices_init();
// Reads "devicerc" and applies the current device's saved settings.
void devices_restore();
// Writes "devicerc" when "save-device-status" is set and destroys the
// device status window; at shut-down.
void device_status_free();

// Create once and show the Input Devices dialog / the Device Status window.
void input_dialog_create();
void device_status_create();

// The input device used last; the core pointer (0) until another is used.
extern guint32 current_device;
// Refreshes that device's row of the device status window.
void device_status_update(guint32 deviceid);
