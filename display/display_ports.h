// PORT: the display's calls into the subsystems above it. The user context
// and the image menu belong to the shell, the active tool to the tools, the
// layers and channels dialog to the dialogs; the display may not include
// their headers, so the shell installs this table at start-up and it stays.
// Null members, and everything before installation, take the defaults: no
// user context (no active display), no image menu, no tool, no dialog.
#pragma once

#include <gtk/gtk.h>

struct QDisplay;
struct KespImage;

// The actions of the active tool's control (the tools' TOOL_PAUSE,
// TOOL_RESUME, TOOL_HALT).
enum QDisplayToolAction { QDISPLAY_TOOL_PAUSE = 0, QDISPLAY_TOOL_RESUME = 1, QDISPLAY_TOOL_HALT = 2 };

struct QDisplayShellPort {
  // The display attribute of the user context "User", and setting it (none
  // clears it; a display also makes its image the context's image).
  QDisplay* (*context_display)();
  void (*set_context_display)(QDisplay* display);
  // The shared image menu and its accelerator group, made on first use.
  void (*image_menu)(GtkWidget** menu, GtkAccelGroup** accel_group);
  // Pauses, resumes or halts the active tool on the display (nested pauses
  // count); halting also forgets the display and drawable of a tool bound
  // to it.
  void (*tool_control)(int action, QDisplay* display);
  // The layers and channels dialog: brought up to date after a flush of all
  // displays; the image's thumbnail re-rendered (a display was made).
  void (*lc_dialog_flush)();
  void (*lc_dialog_preview_dirty)(KespImage* image);
};

// Copies the table; installing null restores every default.
void qdisplay_shell_port_install(const QDisplayShellPort* port);
const QDisplayShellPort& qdisplay_shell_port();
