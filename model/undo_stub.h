// STAND-INS for the services of later subsystems that the undo records and
// the layer stacks call: the transform tool's record and outline, the paths
// kept for transform undo, the select-by-colour preview, guide exposure and
// busy cursors. Each is the least that those callers need, under the name
// the real service will have; the subsystems that provide the real thing
// replace this file.
#pragma once

#include <glib.h>

#include "pixel/tile_manager.h"

struct KespImage;
struct KespDrawable;
struct KespGuide;
struct Tool;

// The paint core's stroke state (PaintCore) comes from model/model4_pending.h.
#include "model/model4_pending.h"

// ---- Tools: transform tool and outline ----
struct DrawCore {
  int paused_count;
  int draw_count;  // how many times the outline was redrawn (for tests)
};

void draw_core_resume(DrawCore* core, Tool* tool);

// The transform tool's private record.
struct TransformCore {
  DrawCore* core;
  double trans_info[8];
  TileManager* original;
};

enum { TOOL_INACTIVE = 0, TOOL_ACTIVE = 1 };

// Makes the image current in the By Color Selection dialog (and marks it
// shown there); here only counted.
void by_color_select_set_image(KespImage* image);

// ---- Dialogs: paths kept for transform undo ----
// New list of copies of the image's locked paths (none here).
GSList* paths_save_locked_for_undo(KespImage* image);
void paths_restore_saved_locked(KespImage* image, GSList* saved);
void paths_free_saved_locked(GSList* saved);

// ---- Display ----
void qdisplays_expose_guide(KespImage* image, KespGuide* guide);
void kesp_add_busy_cursors();
void kesp_remove_busy_cursors(void* ignored);

// ---- The service record ----
// While the recording stand-in of the services exists, the undo operations
// note their calls in it as well (model/services_stub.h), so that tests see
// what an operation asked of the undo history.
void undo_note(const char* name, KespImage* image, int a = 0, int b = 0, int c = 0, int d = 0);
