// PORTS: the display's calls into the subsystems above it. The user context
// and the image menu belong to the shell, the active tool to the tools, the
// layers and channels dialog and the layer-cycling popup to the dialogs; the
// display may not include their headers, so the shell fills this table at
// start-up (install_ports, app/ports.h) and it stays. Null slots, and
// everything before installation, take the defaults: no user context (no
// active display), no image menu, no tool, no dialog.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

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

struct DisplayPorts {
  // The display attribute of the user context "User", and setting it (none
  // clears it; a display also makes its image the context's image).
  QDisplay* (*user_display)();
  void (*set_user_display)(QDisplay* display);
  // The shared image menu and its accelerator group, made on first use.
  void (*image_menu)(GtkWidget** menu, GtkAccelGroup** accel_group);
  // Pauses, resumes or halts the active tool on the display (nested pauses
  // count); halting also forgets the display and drawable of a tool bound
  // to it.
  void (*tool_control)(int action, QDisplay* display);
  // FALSE when there is no active tool; otherwise its description.
  gboolean (*active_tool)(QDisplayTool* tool);
  // Calls one handler of the active tool.
  void (*tool_event)(int handler, GdkEvent* event, QDisplay* display);
  // Makes the active tool anew for the display (its type kept).
  void (*tool_initialize)(QDisplay* display);
  // Binds the active tool to the drawable (a tool that preserves its state).
  void (*tool_set_drawable)(KespDrawable* drawable);
  // The ruler press: makes Move the active tool and starts dragging a new
  // guide of that orientation (1 horizontal, 2 vertical) on the display.
  void (*start_guide)(int orientation, QDisplay* display);
  // The layer-cycling popup, forward (1) or backward (-1).
  void (*layer_select_open)(KespImage* image, int direction, guint32 time);
  // Hides or shows the dialogs (Tab).
  void (*dialog_toggle_all)();
  // The watch on every registered dialog, or off again (busy cursors).
  void (*dialogs_busy_cursor)(gboolean busy);
  // The image menu's entries by their untranslated path below "<Image>":
  // sensitivity, and the state of a toggle (a changed toggle runs its
  // command).
  void (*image_menu_set_sensitive)(const char* path, gboolean sensitive);
  void (*image_menu_set_state)(const char* path, gboolean state);
  // Every canvas event, for the input devices: TRUE when it came from
  // another device than the last one, which is now the current one.
  gboolean (*device_check_change)(GdkEvent* event);
  // The input device the last event came from (the core pointer by default).
  GdkDevice* (*current_device)();
};

// Copies the table; null slots take the default.
void display_ports_install(const DisplayPorts& ports);
const DisplayPorts& display_ports();
std::vector<std::string> display_ports_unfilled();
