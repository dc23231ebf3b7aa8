// Input devices: each pointing device keeps its own brush, pattern, tool and
// foreground colour, switched when input arrives from another device, and
// its input configuration (mode, axis uses, keys); both are stored in the
// personal file "devicerc", read back through the rc-file parser.
//
// The window system's devices are reached through a DeviceLayer (the
// toolkit's by default; tests install a fake one). The active settings are
// the brushes', patterns', palette's and tools' own, called directly; a
// device's tool is selected through its toolbox button
// (tools_select_with_button). Records keep brush
// and pattern names, looked up again when they are applied, so that a
// refresh of the brush or pattern lists leaves nothing dangling. Main-loop
// thread only; only with an interface.
#pragma once

#include <gdk/gdk.h>
#include <glib.h>

#include <string>
#include <vector>

#include "base/kesprc.h"

// The core pointer's id.
constexpr guint32 CORE_POINTER_ID = 0xfedc;

struct DeviceInfo {
  guint32 device_id = 0;  // 0 for a record made only from "devicerc"
  std::string name;
  bool has_tool_settings = false;
  bool is_present = false;
  // The copies of an absent device's configuration; a present device's
  // live values are the layer's.
  int mode = 0;
  std::vector<int> axes;
  std::vector<KesprcDeviceKey> keys;
  bool has_brush = false, has_pattern = false;
  std::string brush, pattern;
  int tool = 0;
  guchar foreground[3] = {0, 0, 0};
};

// One device as the window system shows it now.
struct DeviceLayerDevice {
  guint32 id;
  std::string name;
  int mode;                           // 0 disabled, 1 screen, 2 window
  std::vector<int> axes;              // uses: 0 ignore .. 5 ytilt, 6 wheel
  std::vector<KesprcDeviceKey> keys;  // modifiers 1 shift, 4 control, 8 alt
};

struct DeviceLayer {
  // The present devices in the window system's order.
  std::vector<DeviceLayerDevice> (*list)();
  void (*set_mode)(guint32 id, int mode);
  void (*set_axis_use)(guint32 id, int axis, int use);
  void (*set_key)(guint32 id, int index, guint keyval, int modifiers);
  // The id of the device an event came from.
  guint32 (*event_device)(GdkEvent* event);
};
// The toolkit's devices: the core pointer is CORE_POINTER_ID, the others
// get ids from 1 in the order first seen, kept for the run.
DeviceLayer devices_toolkit_layer();
// Replaces the layer (before devices_init).
void devices_set_layer(const DeviceLayer& layer);
// The layer in use.
const DeviceLayer& devices_layer();
// The toolkit layer's id of a toolkit device.
guint32 devices_toolkit_id(GdkDevice* device);
// The toolkit's device that is current_device; the core pointer when the
// current device is not one of the toolkit's.
GdkDevice* devices_current_toolkit_device();

// The records: present devices in the layer's order, then absent ones in
// the order of their first "devicerc" statement. Records keep their names;
// they are appended, never removed one by one (devices_reset_for_tests
// clears them all).
extern std::vector<DeviceInfo> devices_info;
// The device of the last input; the core pointer at first.
extern guint32 current_device;
// True while a device's settings are being applied.
extern bool suppress_update;

// The record of a present device, or null.
DeviceInfo* device_info_find(guint32 device_id);

// One record per present device.
void devices_init();
// Reads "devicerc" and applies the current device's settings.
void devices_restore();
// The receiver of each "device" statement (kesprc_hooks).
void devices_rc_update(const char* name, int mask, int mode, int num_axes, const int* axes,
                       int num_keys, const KesprcDeviceKey* keys, const char* brush_name,
                       int tool, guchar red, guchar green, guchar blue, const char* pattern_name);
// True when the event came from another device, which is now current.
gboolean devices_check_change(GdkEvent* event);
// Makes the device current: the old one's settings saved, the new one's
// applied in the order brush, tool, foreground, pattern.
void select_device(guint32 device_id);
// The active settings into the current device's record.
void devices_save_current_info();
// The file's bytes for the records as they stand (the present devices'
// configuration from the layer).
std::string devices_rc_format();
// Writes "devicerc" whole; 0 or the errno of the failure, which is also
// reported. After a "devicerc" that could not be read to its end nothing is
// written (what followed the error would be lost): EALREADY.
int devices_write_rc();
// Forgets the records and the read state. For test fixtures only.
void devices_reset_for_tests();

// The Input Devices dialog (the toolkit's): made at the first call and
// kept until the toolkit destroys it; later calls show or raise it. Its
// Save writes "devicerc"; enabling or disabling a device refreshes that
// device's Device Status row.
void create_input_dialog();
