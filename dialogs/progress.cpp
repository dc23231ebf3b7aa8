#include "dialogs/progress.h"

#include <math.h>

// STAND-IN: no bar is shown yet; the record only keeps the fraction.
Progress* progress_start(QDisplay* display, const char*, gboolean important,
                         GCallback cancel_callback, gpointer cancel_data) {
  if (!display && !important) return nullptr;
  auto* p = g_new0(Progress, 1);
  p->display = display;
  p->cancel_callback = cancel_callback;
  p->cancel_data = cancel_data;
  return p;
}

// STAND-IN: no message to show; the bar goes back to 0.
Progress* progress_restart(Progress* progress, const char*, GCallback cancel_callback,
                           gpointer cancel_data) {
  g_return_val_if_fail(progress != nullptr, nullptr);
  progress->fraction = 0;
  progress->cancel_callback = cancel_callback;
  progress->cancel_data = cancel_data;
  return progress;
}

// STAND-IN: keeps the fraction.
void progress_update(Progress* progress, double fraction) {
  g_return_if_fail(progress != nullptr);
  if (fraction >= 0 && fraction <= 1) progress->fraction = fraction;
}

// STAND-IN: keeps the fraction and handles the pending events.
void progress_update_and_flush(int minimum, int maximum, int current, Progress* progress) {
  if (maximum != minimum)
    progress_update(progress, double(current - minimum) / double(maximum - minimum));
  while (gtk_events_pending()) gtk_main_iteration();
}

// STAND-IN: frees the record.
void progress_end(Progress* progress) {
  g_return_if_fail(progress != nullptr);
  g_free(progress);
}
