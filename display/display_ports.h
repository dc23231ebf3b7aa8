// PORTS: what the display alone asks of the subsystems above it
// (base/port_table.h): the user context (the shell's), the active tool
// (the tools'), the layer-cycling popup and the input devices (the
// dialogs'). The image menu is the plug-in host's menus port
// (pdb/pdb_ports.h), the dialog list the widgets' (widgets/widgets_ports.h);
// what the displays announce are signals of qdisplays() (display/qdisplay.h).
// The shell fills this table at start-up (install_ports, app/ports.h) and
// it stays. Null slots, and everything before installation, take the
// defaults: no user context (no active display), no tool, no dialog.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "base/port_table.h"

struct QDisplay;
struct KespImage;
struct KespDrawable;

// The actions of the active tool's control (the tools' TOOL_PAUSE,
// TOOL_RESUME, TOOL_HALT).
enum QDisplayToolAction { QDISPLAY_TOOL_PAUSE = 0, QDISPLAY_TOOL_RESUME = 1, QDISPLAY_TOOL_HALT = 2 };

// What the display reads of the active tool.
constexpr int kToolStateActive = 1;
constexpr int kMoveToolType = 6;
struct QDisplayTool {
  int type;
  int state;  // kToolStateActive while it works on a display
  gboolean scroll_lock;
  gboolean auto_snap;
  gboolean preserve;
  QDisplay* display;
  KespDrawable* drawable;
};
// The active tool's handlers, each called as handler(tool, event, display).
enum QDisplayToolHandler {
  QDISPLAY_TOOL_BUTTON_PRESS,
  QDISPLAY_TOOL_BUTTON_RELEASE,
  QDISPLAY_TOOL_MOTION,
  QDISPLAY_TOOL_ARROW_KEYS,
  QDISPLAY_TOOL_MODIFIER_KEY,
  QDISPLAY_TOOL_CURSOR_UPDATE
};

#define DISPLAY_SLOTS(SLOT)                                                                  \
  /* The display attribute of the user context "User", and setting it (none clears it; a   \
     display also makes its image the context's image). */                                  \
  SLOT(user_display, "app", QDisplay*, (), { return nullptr; })                             \
  SLOT(set_user_display, "app", void, (QDisplay * display), {})                             \
  /* Pauses, resumes or halts the active tool on the display (nested pauses count);        \
     halting also forgets the display and drawable of a tool bound to it. */                \
  SLOT(tool_control, "tools", void, (int action, QDisplay* display), {})                    \
  /* FALSE when there is no active tool; otherwise its description. */                      \
  SLOT(active_tool, "tools", gboolean, (QDisplayTool * tool), { return FALSE; })            \
  /* Calls one handler of the active tool. */                                                \
  SLOT(tool_event, "tools", void, (int handler, GdkEvent* event, QDisplay* display), {})    \
  /* Makes the active tool anew for the display (its type kept). */                          \
  SLOT(tool_initialize, "tools", void, (QDisplay * display), {})                            \
  /* Binds the active tool to the drawable (a tool that preserves its state). */             \
  SLOT(tool_set_drawable, "tools", void, (KespDrawable * drawable), {})                     \
  /* The ruler press: makes Move the active tool and starts dragging a new guide of that   \
     orientation (1 horizontal, 2 vertical) on the display. */                              \
  SLOT(start_guide, "tools", void, (int orientation, QDisplay* display), {})                \
  /* The layer-cycling popup, forward (1) or backward (-1). */                               \
  SLOT(layer_select_open, "dialogs", void, (KespImage * image, int direction, guint32 time), \
       {})                                                                                  \
  /* Every canvas event, for the input devices: TRUE when it came from another device than \
     the last one, which is now the current one. */                                         \
  SLOT(device_check_change, "dialogs", gboolean, (GdkEvent * event), { return FALSE; })     \
  /* The input device the last event came from (the core pointer by default). */            \
  SLOT(current_device, "dialogs", GdkDevice*, (), { return gdk_device_get_core_pointer(); })

struct DisplayPorts {
  DISPLAY_SLOTS(PORT_SLOT_MEMBER)
};

// Copies the table; null slots take the default.
void display_ports_install(const DisplayPorts& ports);
const DisplayPorts& display_ports();
std::vector<std::string> display_ports_unfilled();
