// A recorder for everything above the image model: installs tables in the
// model's ports (model/model_ports.h) and follows every image of the image
// set, noting each call and each signal in one record, in order, so that a
// test sees what the model asked of displays, tools, palettes and dialogs
// (what it recorded for undo is read on the image's stacks, model/undo.h).
// A signal is noted under the name of the call its follower in the program
// makes ("repaint" as "qdisplays_update_area", the set's "flush" as
// "qdisplays_flush"). Colours, the active display and the active tool are
// settable.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

#include "model/model_ports.h"

struct KespImage;

struct ServiceCall {
  std::string name;  // the port call's name in the program's terms
  KespImage* image;
  int a, b, c, d;
};

// Installs the recording tables and starts afresh: an empty record, black on
// white, no active display, no active tool. Call in each test's set-up.
void kesp_model_recorder_install();
// Puts every port back to its default and stops following the images.
void kesp_model_recorder_uninstall();

const std::vector<ServiceCall>& kesp_service_calls();
void kesp_service_calls_clear();
int kesp_service_count(const char* name);

// The colours the paint context's port gives (black / white after install).
void kesp_service_set_palette(const unsigned char fg[3], const unsigned char bg[3]);
// What the display port reports as active (also installs the recording
// display table, for callers that record nothing else).
void kesp_service_set_active_display(QDisplay* gdisp);

// A tool for the tool port: a transform tool when transform is set, a paint
// tool when paint is set.
struct FakeTool {
  int type;
  int state;  // TOOL_ACTIVE after a transform resumes
  int ID;
  QDisplay* gdisp;
  gboolean preserve;
  bool transform;
  double trans_info[8];
  TileManager* original;
  int outline_paused;  // pauses of the transform outline still to resume
  int outline_draws;   // how often the outline was drawn again
  bool paint;
  KespPaintPoint last;
};
enum { TOOL_INACTIVE = 0, TOOL_ACTIVE = 1 };
void kesp_service_set_active_tool(FakeTool* tool);
