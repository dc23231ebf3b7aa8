// Progress indicators: how far a long operation has come, in the status
// area of the display it belongs to or, when important, in a "Progress"
// dialog of its own. The caller owns a Progress from progress_start to
// progress_end; a start that shows nothing returns none and the caller
// skips every later call.
//
// The display form borrows the display's status bar, bar and Cancel button;
// when the display's window is destroyed before progress_end the indicator
// is detached and its later calls change nothing on the screen. The dialog
// form owns its window; the window manager's close runs the cancel callback
// (once per close) and leaves the window to progress_end.
#pragma once

#include <gtk/gtk.h>

struct QDisplay;

struct Progress {
  QDisplay* display;  // none for the dialog form, and once the display died
  GtkWidget* dialog;  // dialog form only
  GtkWidget* label;
  GtkWidget* progressbar;   // the dialog's, or the display's
  GtkWidget* cancelbutton;  // the dialog's, or the display's
  GCallback cancel_callback;  // runs as (widget, cancel_data)
  gpointer cancel_data;

  gulong cancel_handler;   // on the Cancel button's "clicked"
  gulong display_handler;  // on the display window's "destroy"
  guint message_id;        // the status bar message pushed, 0 when none
  double fraction;         // what the bar shows
  double flushed_fraction;  // at the last redraw of progress_update_and_flush
  gint64 flushed_time;      // its monotonic time, microseconds
};

// A new indicator: in the display's status area when its window is shown;
// else, when important, a "Progress" dialog; else none.
Progress* progress_start(QDisplay* display, const char* message, gboolean important,
                         GCallback cancel_callback, gpointer cancel_data);
// New message (none: the display keeps none, the dialog says "Please
// wait..."), the bar back to 0, Cancel connected anew. Returns progress.
Progress* progress_restart(Progress* progress, const char* message, GCallback cancel_callback,
                           gpointer cancel_data);
// A fraction outside 0..1 (or not a number) is ignored.
void progress_update(Progress* progress, double fraction);
// The bar moves on by 0.01, back to 0 past 1.
void progress_step(Progress* progress);
// Shows (current − minimum) / (maximum − minimum), then handles every pending
// toolkit event, so that the window redraws and Cancel can be pressed. The
// events are handled only when the bar moved by 1 % or 50 ms went by since
// the last time, so a caller may report every row. None does nothing.
void progress_update_and_flush(int minimum, int maximum, int current, Progress* progress);
void progress_end(Progress* progress);

// These indicators as the progress port of the plug-in host's table
// (pdb/pdb_ports.h), every slot filled.
struct PdbProgressPort;
PdbProgressPort progress_port();
