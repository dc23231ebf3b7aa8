#include "dialogs/devices.h"

#include "base/intl.h"

// STAND-IN: no device records yet.
void devices_init() {}
// STAND-IN: nothing to restore.
void devices_restore() {}
// STAND-IN: nothing to write or destroy.
void device_status_free() {}

guint32 current_device = 0;
// STAND-IN: there is no device status window yet.
void device_status_update(guint32) {}
// STAND-IN: there is no Input Devices dialog yet.
void input_dialog_create() { g_message(_("The Input Devices dialog is not available yet.")); }
// STAND-IN: there is no device status window yet.
void device_status_create() { g_message(_("The Device Status window is not available yet.")); }
