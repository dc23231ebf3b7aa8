// A device's tool through the real start-up and the shell's real ports
// (the dialogs tests put a fake port there): the tool "devicerc" gives the
// core pointer is active when the start-up returns, and a switch to another
// device selects that device's tool before the switch returns, while the
// Device Status rows are held. Xvfb has only the core pointer: the devices
// module sees a second one through a fake device list.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "app/app_procs.h"
#include "bench/support/gui_events.h"
#include "dialogs/devices.h"
#include "resources/palettes.h"
#include "tests/app/startup_fixture.h"
#include "tests/dialogs/device_fixtures.h"
#include "tests/support/screenshot.h"
#include "tools/tools.h"
#include "tools/tools_ports.h"

namespace {

constexpr guint32 kPen = 1;

// Whether the Device Status rows were held at each refresh the tools asked
// for, recorded in front of the shell's own refresh.
std::vector<bool> refreshes_held;
void (*shell_refresh)() = nullptr;

void record_refresh() {
  refreshes_held.push_back(suppress_update);
  shell_refresh();
}

// An event from the device, as the fake device list reads it.
gboolean motion_from(guint32 device) {
  GdkEvent* e = gdk_event_new(GDK_MOTION_NOTIFY);
  e->motion.x = device;
  const gboolean changed = devices_check_change(e);
  gdk_event_free(e);
  return changed;
}

using DeviceToolsTest = InterfaceStartupTest;

TEST_F(DeviceToolsTest, RestoredAndSwitchedToolsAreActiveWhenTheCallsReturn) {
  ASSERT_TRUE(write_file(personal_ + "/devicerc",
                         "(device \"Core Pointer\" (mode screen) (axes 2 x y) (keys 0)\n"
                         "        (tool \"Pencil\") (foreground 10 20 30))\n"
                         "(device \"Pen\" (mode screen) (axes 2 x y) (keys 0)\n"
                         "        (tool \"Ink\") (foreground 1 2 3))\n"));
  devfix::fake_devices = {{CORE_POINTER_ID, "Core Pointer", 1, {1, 2}, {}},
                          {kPen, "Pen", 1, {1, 2}, {}}};
  devices_set_layer(devfix::fake_layer);
  app_init();

  // Nothing of the main loop has run yet.
  ASSERT_NE(active_tool, nullptr);
  EXPECT_EQ(active_tool->type, PENCIL) << "the core pointer's tool after devices_restore";
  EXPECT_TRUE(GTK_TOGGLE_BUTTON(tool_info[PENCIL].tool_widget)->active) << "the toolbox shows it";
  gui_events::settle(200, 10);
  EXPECT_TRUE(screenshots::take(screenshots::dir() + "/toolbox-device-tool.png"));

  ToolsPorts ports = tools_ports();
  shell_refresh = ports.shell.device_status_update;
  ports.shell.device_status_update = record_refresh;
  tools_ports_install(ports);

  ASSERT_TRUE(motion_from(kPen));
  EXPECT_EQ(active_tool->type, INK) << "the pen's tool when the switch returns";
  EXPECT_TRUE(GTK_TOGGLE_BUTTON(tool_info[INK].tool_widget)->active);
  EXPECT_EQ(refreshes_held, std::vector<bool>{true}) << "the tool's refresh inside the switch";
  guchar r, g, b;
  palette_get_foreground(&r, &g, &b);
  EXPECT_EQ(r * 65536 + g * 256 + b, 0x010203);

  // Back to the core pointer, its tool again; what the main loop runs
  // afterwards changes nothing.
  refreshes_held.clear();
  ASSERT_TRUE(motion_from(CORE_POINTER_ID));
  EXPECT_EQ(active_tool->type, PENCIL);
  gui_events::pump();
  EXPECT_EQ(active_tool->type, PENCIL);
  EXPECT_EQ(refreshes_held, std::vector<bool>{true});

  // The Pencil button still down while the move tool took over without the
  // toolbox (as it does for a floating selection): the pen's Pencil is
  // selected all the same.
  tools_select(MOVE);
  devices_info[1].tool = PENCIL;
  ASSERT_TRUE(motion_from(kPen));
  EXPECT_EQ(active_tool->type, PENCIL);

  // A tool the toolbox has no button for is left alone.
  ASSERT_TRUE(motion_from(CORE_POINTER_ID));
  devices_info[1].tool = SCALE;
  ASSERT_TRUE(motion_from(kPen));
  EXPECT_EQ(active_tool->type, MOVE);

  ports.shell.device_status_update = shell_refresh;
  tools_ports_install(ports);
  devices_set_layer(devices_toolkit_layer());
}

}  // namespace
