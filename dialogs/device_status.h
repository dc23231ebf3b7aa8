// The "Device Status" window: one row per input device present at start-up
// with its name (sunken for the current device), its tool's icon, its
// foreground colour, brush and pattern as the devices module keeps them
// (devices.h). Holding button 1 on a brush or pattern larger than the
// 20 × 20 preview shows it whole in a popup. Save writes "devicerc"; Close
// hides the window, which lives until the window manager closes it.
//
// Brushes and patterns are looked up by the record's name at each redraw,
// so a refreshed list leaves nothing dangling. Main-loop thread only; only
// with an interface.
#pragma once

#include <gtk/gtk.h>

#include <vector>

// The size of a row's colour, brush and pattern previews.
constexpr int DEVICE_PREVIEW_SIZE = 20;

struct DeviceStatusDialog {
  int num_devices = 0;
  guint32 current = guint32(-1);  // the row marked current; -1 none yet
  std::vector<guint32> ids;
  GtkWidget* shell = nullptr;
  GtkWidget* table = nullptr;
  std::vector<GtkWidget*> frames, tools, colors, brushes, patterns, eventboxes;
};

// The window while it exists, else null; it owns the record.
extern DeviceStatusDialog* deviceD;

// Builds the window once, or shows or raises it.
void create_device_status();
// Refreshes the device's row (the current device's record is refreshed from
// the active settings first); nothing while the window is absent or while a
// device's settings are being applied. A disabled device's row is hidden.
void device_status_update(guint32 device_id);
// Moves the current mark to current_device's row.
void device_status_update_current();
// At shut-down: writes "devicerc" when "save-device-status" is set, records
// the window's place and destroys it.
void device_status_free();

// The popups that show a row's brush (kind 1) or pattern (kind 2) whole,
// made once and kept. x and y are within the row's preview; the popup is
// centred there and kept on the screen.
void brush_popup_open(int row, int x, int y, const char* brush_name);
void pattern_popup_open(int row, int x, int y, const char* pattern_name);
void device_popup_close(int kind);
// The popup windows while they exist (kind 1 or 2), else null.
GtkWidget* device_popup_window(int kind);
