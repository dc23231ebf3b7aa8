// PORT: the transform tools' calls into the dialogs above them: the
// progress indicator of a display and the image's locked paths. The tools
// may not include the dialogs' headers, so the shell installs this table at
// start-up and it stays. Null members, and everything before installation,
// do nothing: there is no progress indicator (so no events are handled
// during a commit) and images have no locked paths.
#pragma once

#include <glib.h>

struct QDisplay;
struct KespImage;
struct DrawCore;

struct TransformDialogsPort {
  // A progress indicator on the display with the message, or none; the
  // caller ends what it started.
  void* (*progress_start)(QDisplay* display, const char* message, gboolean important);
  // Shows (current − first) / (end − first) and handles every pending
  // toolkit event.
  void (*progress_update_and_flush)(int first, int end, int current, void* progress);
  void (*progress_end)(void* progress);
  // Copies of the image's locked paths for the transform's undo record
  // (the model's dialog port restores and frees them).
  GSList* (*paths_transform_start_undo)(KespImage* image);
  // Moves the image's locked paths through the matrix; with preview only
  // copies are moved, for the paths dialog's previews.
  void (*paths_transform_current_path)(KespImage* image, const double matrix[3][3],
                                       gboolean preview);
  // Draws the display's current path, when locked, through the matrix with
  // the core's inverting context.
  void (*paths_draw_current)(QDisplay* display, DrawCore* core, const double matrix[3][3]);
};

// Copies the table; installing null restores the defaults.
void transform_dialogs_port_install(const TransformDialogsPort* port);
const TransformDialogsPort& transform_dialogs_port();
