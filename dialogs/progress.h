// Progress indicators: how far a long operation has come, in the status
// area of the display it belongs to or, when important, in a "Progress"
// dialog of its own. The caller owns a Progress from progress_start to
// progress_end.
#pragma once

#include <gtk/gtk.h>

struct QDisplay;

struct Progress {
  QDisplay* display;  // none for the dialog form
  double fraction;
  GCallback cancel_callback;
  gpointer cancel_data;
};

// A new indicator, or none (without a display unless important).
Progress* progress_start(QDisplay* display, const char* message, gboolean important,
                         GCallback cancel_callback, gpointer cancel_data);
// The same indicator with a new message (none: "Please wait..."), the bar
// back to 0 and Cancel connected to the new callback.
Progress* progress_restart(Progress* progress, const char* message, GCallback cancel_callback,
                           gpointer cancel_data);
// A fraction outside 0..1 (or not a number) is ignored.
void progress_update(Progress* progress, double fraction);
// Shows (current − minimum) / (maximum − minimum), then handles every pending
// toolkit event.
void progress_update_and_flush(int minimum, int maximum, int current, Progress* progress);
void progress_end(Progress* progress);
