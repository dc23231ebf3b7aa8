#include "dialogs/paths.h"

// STAND-IN: images have no paths yet, so none is locked.
GSList* paths_transform_start_undo(KespImage*) { return nullptr; }

// STAND-IN: nothing was saved.
void paths_transform_free_undo(GSList* saved) { g_slist_free(saved); }

// STAND-IN: nothing to put back.
void paths_transform_do_undo(KespImage*, GSList*) {}

// STAND-IN: no locked path to move.
void paths_transform_current_path(KespImage*, const double[3][3], gboolean) {}

// STAND-IN: no path to draw.
void paths_draw_current(QDisplay*, DrawCore*, const double[3][3]) {}
