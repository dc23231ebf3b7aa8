// PORTS: the tools' calls into the shell and the dialogs above them: the
// dialog registry, the session and the device status window for the tool
// options; the progress indicator of a display and the image's locked paths
// for the transform tools; the paths page for the Bezier tool's curve. The
// tools may not include their headers, so the
// shell fills this table at start-up (install_ports, app/ports.h) and it
// stays. Null slots, and everything before installation, do nothing: there
// is no progress indicator (so no events are handled during a commit) and
// images have no locked paths. Installing copies the table.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

struct QDisplay;
struct KespImage;
struct DrawCore;
struct BezierSelect;

struct ToolsShellPort {
  // Registers a dialog with the dialog registry (Tab hiding, busy cursors).
  void (*dialog_register)(GtkWidget* dialog);
  // Moves the "Tool Options" window to the position recorded under
  // "tool-options", and records it there.
  void (*options_restore_geometry)(GtkWidget* window);
  void (*options_record_geometry)(GtkWidget* window);
};

struct ToolsTransformPort {
  // A progress indicator on the display with the message, or none; the
  // caller ends what it started.
  void* (*progress_start)(QDisplay* display, const char* message, gboolean important);
  // Shows (current − first) / (end − first) and handles every pending
  // toolkit event.
  void (*progress_update_and_flush)(int first, int end, int current, void* progress);
  void (*progress_end)(void* progress);
  // Copies of the image's locked paths for the transform's undo record
  // (the model's dialogs port restores and frees them).
  GSList* (*paths_transform_start_undo)(KespImage* image);
  // Moves the image's locked paths through the matrix; with preview only
  // copies are moved, for the paths dialog's previews.
  void (*paths_transform_current_path)(KespImage* image, const double matrix[3][3],
                                       gboolean preview);
  // Draws the display's current path, when locked, through the matrix with
  // the core's inverting context.
  void (*paths_draw_current)(QDisplay* display, DrawCore* core, const double matrix[3][3]);
};

struct ToolsPathsPort {
  // Stores the Bezier tool's curve into the display's image as its current
  // path (a new path when none is current); after every press that left
  // points.
  void (*first_button_press)(BezierSelect* bezier_sel, QDisplay* display);
  // The curve changed (a drag ended): refreshes the paths page, then stores
  // the curve as above.
  void (*newpoint_current)(BezierSelect* bezier_sel, QDisplay* display);
  // A new Bezier tool was made: the page's selected path is to be loaded
  // again.
  void (*new_bezier_select_tool)();
};

struct ToolsPorts {
  ToolsShellPort shell;
  ToolsTransformPort transform;
  ToolsPathsPort paths;
};

void tools_ports_install(const ToolsPorts& ports);
const ToolsPorts& tools_ports();
std::vector<std::string> tools_ports_unfilled();
