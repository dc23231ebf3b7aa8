// The paths of an image: Bezier outlines kept with the image, of which the
// locked ones follow the transform tools and are restored by their undo.
#pragma once

#include <glib.h>

#include "files/tvd_paths.h"

struct KespImage;
struct QDisplay;
struct DrawCore;

// Copies of every locked path of the image, in list order (tattoos kept);
// none when there is none. Freed by paths_transform_free_undo.
GSList* paths_transform_start_undo(KespImage* image);
void paths_transform_free_undo(GSList* saved);
// Puts the saved points back into the image's paths of the same tattoos.
void paths_transform_do_undo(KespImage* image, GSList* saved);
// Moves every locked path of the image through the matrix; with
// preview_only copies are moved, for the paths dialog's previews.
void paths_transform_current_path(KespImage* image, const double matrix[3][3],
                                  gboolean preview_only);
// Draws the display's current path, when locked, through the matrix with
// the core's inverting context.
void paths_draw_current(QDisplay* display, DrawCore* core, const double matrix[3][3]);

// The image's paths as the native format read them (the files' paths
// port): kept with the image until it goes, and given back unchanged when
// it is saved. FALSE when the image has none.
bool paths_file_record(KespImage* image, TvdPaths* out);
void paths_set_file_record(KespImage* image, const TvdPaths& paths);
