// PORTS: what the tools alone ask of the paths dialog above them
// (base/port_table.h): the image's locked paths for the transform tools and
// the paths page for the Bezier tool's curve. The dialog list, the window
// places and the progress indicators are the widgets' and the plug-in
// host's ports (widgets/widgets_ports.h, pdb/pdb_ports.h). The shell fills
// this table at start-up (install_ports, app/ports.h) and it stays. Null
// slots, and everything before installation, do nothing: images have no
// locked paths. Installing copies the table.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "base/port_table.h"

struct QDisplay;
struct KespImage;
struct DrawCore;
struct BezierSelect;

#define TOOLS_TRANSFORM_SLOTS(SLOT)                                                          \
  /* Copies of the image's locked paths for the transform's undo record (the model's       \
     dialogs port restores and frees them). */                                              \
  SLOT(paths_transform_start_undo, "dialogs", GSList*, (KespImage * image),                 \
       { return nullptr; })                                                                 \
  /* Moves the image's locked paths through the matrix; with preview only copies are       \
     moved, for the paths dialog's previews. */                                             \
  SLOT(paths_transform_current_path, "dialogs", void,                                       \
       (KespImage * image, const double matrix[3][3], gboolean preview), {})                \
  /* Draws the display's current path, when locked, through the matrix with the core's     \
     inverting context. */                                                                  \
  SLOT(paths_draw_current, "dialogs", void,                                                 \
       (QDisplay * display, DrawCore * core, const double matrix[3][3]), {})

#define TOOLS_PATHS_SLOTS(SLOT)                                                              \
  /* Stores the Bezier tool's curve into the display's image as its current path (a new    \
     path when none is current); after every press that left points. */                     \
  SLOT(first_button_press, "dialogs", void, (BezierSelect * bezier_sel, QDisplay* display), {}) \
  /* The curve changed (a drag ended): refreshes the paths page, then stores the curve as  \
     above. */                                                                              \
  SLOT(newpoint_current, "dialogs", void, (BezierSelect * bezier_sel, QDisplay* display), {}) \
  /* A new Bezier tool was made: the page's selected path is to be loaded again. */         \
  SLOT(new_bezier_select_tool, "dialogs", void, (), {})

struct ToolsTransformPort {
  TOOLS_TRANSFORM_SLOTS(PORT_SLOT_MEMBER)
};
struct ToolsPathsPort {
  TOOLS_PATHS_SLOTS(PORT_SLOT_MEMBER)
};

struct ToolsPorts {
  ToolsTransformPort transform;
  ToolsPathsPort paths;
};

void tools_ports_install(const ToolsPorts& ports);
const ToolsPorts& tools_ports();
std::vector<std::string> tools_ports_unfilled();
