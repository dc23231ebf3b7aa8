#include "dialogs/paths.h"

#include <gtk/gtk.h>

#include "model/kesp_image.h"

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

namespace {
constexpr char kFileRecord[] = "paths-file-record";
}

// STAND-IN: until the path model exists, the record read from a file is
// kept as it is, so that saving the image again does not lose its paths.
bool paths_file_record(KespImage* image, TvdPaths* out) {
  auto* kept = static_cast<TvdPaths*>(g_object_get_data(G_OBJECT(image), kFileRecord));
  if (!kept) return false;
  *out = *kept;
  return true;
}

// STAND-IN: see paths_file_record.
void paths_set_file_record(KespImage* image, const TvdPaths& paths) {
  g_object_set_data_full(G_OBJECT(image), kFileRecord, new TvdPaths(paths),
                         [](gpointer p) { delete static_cast<TvdPaths*>(p); });
}
