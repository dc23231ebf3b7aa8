/*
 * Shows how far a long job has come and lets the user cancel it, with widgets borrowed from a
 * display or in a dialog built for the job. progress_start picks the form and fills the Progress
 * record; later calls set a fraction and show_fraction draws it the same way for both. When the
 * widgets die early, a destroy handler clears their pointers, and the later calls test those
 * pointers before they touch the screen. progress_end must come last, since it frees the record.
 */
#include "dialogs/progress.h"

#include <math.h>

#include "base/check.h"
#include "base/intl.h"
#include "display/qdisplay.h"
#include "pdb/pdb_ports.h"

namespace {

constexpr const char* kContext = "progress";
constexpr double kFlushStep = 0.01;
constexpr gint64 kFlushInterval = 50 * 1000;  // microseconds

GtkStatusbar* statusbar_of(Progress* p) {
  return p->display ? GTK_STATUSBAR(p->display->statusbar) : nullptr;
}

// Removes the message by its id instead of popping the top one, so a message pushed later by other
// code stays. The id becomes 0 in every case, and a second call then does nothing.
void pop_message(Progress* p) {
  GtkStatusbar* bar = statusbar_of(p);
  if (bar && p->message_id)
    gtk_statusbar_remove(bar, gtk_statusbar_get_context_id(bar, kContext), p->message_id);
  p->message_id = 0;
}

void push_message(Progress* p, const char* message) {
  GtkStatusbar* bar = statusbar_of(p);
  if (bar && message)
    p->message_id = gtk_statusbar_push(bar, gtk_statusbar_get_context_id(bar, kContext), message);
}

void show_fraction(Progress* p) {
  if (p->progressbar) gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(p->progressbar), p->fraction);
}

// The display's window is going: its status bar, bar and button go with it.
void display_destroyed(GtkWidget*, gpointer data) {
  auto* p = static_cast<Progress*>(data);
  p->display = nullptr;
  // The widgets die with the window, so no handler needs disconnecting. With null pointers and ids
  // of 0, progress_end is left with nothing but freeing the record.
  p->progressbar = p->cancelbutton = nullptr;
  p->cancel_handler = p->display_handler = 0;
  p->message_id = 0;
}

// The dialog went some other way than progress_end: forget its widgets.
void dialog_destroyed(GtkWidget*, gpointer data) {
  auto* p = static_cast<Progress*>(data);
  p->dialog = p->label = p->progressbar = p->cancelbutton = nullptr;
  p->cancel_handler = 0;
}

// The window manager's close is a Cancel; the window stays for progress_end.
gboolean dialog_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* p = static_cast<Progress*>(data);
  if (p->cancel_callback && p->cancelbutton)
    reinterpret_cast<void (*)(GtkWidget*, gpointer)>(p->cancel_callback)(p->cancelbutton,
                                                                          p->cancel_data);
  // TRUE stops GTK's default answer to the close, which would destroy the window while the job
  // still runs.
  return TRUE;
}

// Swaps the Cancel callback in both places that use it: the button's handler and the stored pair
// that dialog_delete calls. The old handler goes before the new one is connected, so that one
// click does not run both. The same pair again leaves the live connection alone.
void progress_signal_setup(Progress* p, GCallback callback, gpointer data) {
  if (p->cancel_callback == callback && p->cancel_data == data) return;
  if (p->cancel_handler && p->cancelbutton)
    g_signal_handler_disconnect(p->cancelbutton, p->cancel_handler);
  p->cancel_handler = 0;
  if (callback && p->cancelbutton)
    p->cancel_handler = g_signal_connect(p->cancelbutton, "clicked", callback, data);
  if (p->cancelbutton) gtk_widget_set_sensitive(p->cancelbutton, callback != nullptr);
  p->cancel_callback = callback;
  p->cancel_data = data;
}

void build_dialog(Progress* p, const char* message) {
  p->dialog = gtk_dialog_new();
  gtk_window_set_wmclass(GTK_WINDOW(p->dialog), "plug_in_progress", "Kesp");
  gtk_window_set_title(GTK_WINDOW(p->dialog), _("Progress"));
  GtkDialog* dialog = GTK_DIALOG(p->dialog);
  gtk_container_set_border_width(GTK_CONTAINER(dialog->action_area), 2);
  g_signal_connect(p->dialog, "delete_event", G_CALLBACK(dialog_delete), p);
  g_signal_connect(p->dialog, "destroy", G_CALLBACK(dialog_destroyed), p);

  GtkWidget* vbox = gtk_vbox_new(FALSE, 2);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 2);
  gtk_box_pack_start(GTK_BOX(dialog->vbox), vbox, TRUE, TRUE, 0);
  p->label = gtk_label_new(message ? message : _("Please wait..."));
  gtk_misc_set_alignment(GTK_MISC(p->label), 0.0, 0.5);
  gtk_box_pack_start(GTK_BOX(vbox), p->label, FALSE, TRUE, 0);
  p->progressbar = gtk_progress_bar_new();
  gtk_widget_set_size_request(p->progressbar, 150, 20);
  gtk_box_pack_start(GTK_BOX(vbox), p->progressbar, TRUE, TRUE, 0);

  p->cancelbutton = gtk_button_new_with_label(_("Cancel"));
  GTK_WIDGET_SET_FLAGS(p->cancelbutton, GTK_CAN_DEFAULT);
  gtk_box_pack_start(GTK_BOX(dialog->action_area), p->cancelbutton, TRUE, TRUE, 0);
  gtk_widget_grab_default(p->cancelbutton);
  gtk_widget_show_all(p->dialog);
}

}  // namespace

Progress* progress_start(QDisplay* display, const char* message, gboolean important,
                         GCallback cancel_callback, gpointer cancel_data) {
  const bool shown = display && display->shell && GTK_WIDGET_VISIBLE(display->shell);
  if (!shown && !important) return nullptr;
  auto* p = g_new0(Progress, 1);
  if (shown) {
    p->display = display;
    p->progressbar = display->progressbar;
    p->cancelbutton = display->cancelbutton;
    push_message(p, message);
    if (display->progress_count != 0)
      g_warning("%d progress bars already active for display %p\n", display->progress_count,
                static_cast<void*>(display));
    display->progress_count++;
    p->display_handler =
        g_signal_connect(display->shell, "destroy", G_CALLBACK(display_destroyed), p);
  } else {
    build_dialog(p, message);
  }
  progress_signal_setup(p, cancel_callback, cancel_data);
  // The setup leaves the button alone when there is no callback to change.
  gtk_widget_set_sensitive(p->cancelbutton, cancel_callback != nullptr);
  return p;
}

Progress* progress_restart(Progress* p, const char* message, GCallback cancel_callback,
                           gpointer cancel_data) {
  kesp_return_val_if_fail(p != NULL, nullptr);
  // A detached indicator takes the second branch, where both message calls do nothing without a
  // display.
  if (p->dialog) {
    gtk_label_set_text(GTK_LABEL(p->label), message ? message : _("Please wait..."));
  } else {
    pop_message(p);
    push_message(p, message);
  }
  p->fraction = 0;
  show_fraction(p);
  progress_signal_setup(p, cancel_callback, cancel_data);
  return p;
}

void progress_update(Progress* progress, double fraction) {
  kesp_return_if_fail(progress != NULL);
  if (!(fraction >= 0.0 && fraction <= 1.0)) return;  // NaN fails both
  progress->fraction = fraction;
  show_fraction(progress);
}

void progress_step(Progress* progress) {
  kesp_return_if_fail(progress != NULL);
  double f = progress->fraction + 0.01;
  // progress_update ignores values above 1, so without the wrap the bar would stick at its end.
  // From 0.5 the step gives 0.51; from 1.0 the sum is 1.01 and the bar goes to 0.
  progress_update(progress, f > 1.0 ? 0.0 : f);
}

void progress_update_and_flush(int minimum, int maximum, int current, Progress* progress) {
  if (!progress) return;
  // An empty range would divide by zero, so the bar then keeps its place, but events may still be
  // handled below. With ends of 0 and 200, a current of 50 gives 0.25.
  if (maximum != minimum)
    progress_update(progress, double(current - minimum) / double(maximum - minimum));
  // Handling the events costs far more than one row of most jobs.
  const gint64 now = g_get_monotonic_time();
  // A flushed_time of 0 means no flush so far, so the first call gets past this test. In a job of
  // 1000 rows, about ten rows must then pass, or 50 ms, before the next flush.
  if (fabs(progress->fraction - progress->flushed_fraction) < kFlushStep &&
      now - progress->flushed_time < kFlushInterval && progress->flushed_time != 0)
    return;
  // Both marks are set before the loop because an event handler may call in here again, and must
  // then measure from this flush.
  progress->flushed_fraction = progress->fraction;
  progress->flushed_time = now;
  while (gtk_events_pending()) gtk_main_iteration();
}

void progress_end(Progress* p) {
  kesp_return_if_fail(p != NULL);
  // Done while the button still exists: a borrowed Cancel button outlives this record and must not
  // keep a handler with the job's data.
  progress_signal_setup(p, nullptr, nullptr);
  if (p->dialog) {
    g_signal_handlers_disconnect_by_func(p->dialog, reinterpret_cast<gpointer>(dialog_destroyed),
                                         p);
    gtk_widget_destroy(p->dialog);
  } else if (p->display) {
    pop_message(p);
    p->fraction = 0;
    show_fraction(p);
    if (p->display->progress_count > 0) p->display->progress_count--;
    // The display's window lives on, and its later destroy would write into the freed record.
    g_signal_handler_disconnect(p->display->shell, p->display_handler);
  }
  g_free(p);
}

// Adapts the typed functions to the untyped handles of the table. A start that shows nothing
// returns null here too, and of the other slots update_and_flush alone takes that null without a
// failed check.
PdbProgressPort progress_port() {
  return {
      .start = [](QDisplay* d, const char* message, gboolean important,
                  PlugInProgressCancel cancel, gpointer data) -> gpointer {
        return progress_start(d, message, important, G_CALLBACK(cancel), data);
      },
      .restart = [](gpointer progress, const char* message, PlugInProgressCancel cancel,
                    gpointer data) -> gpointer {
        return progress_restart(static_cast<Progress*>(progress), message, G_CALLBACK(cancel),
                                data);
      },
      .update =
          [](gpointer progress, float fraction) {
            progress_update(static_cast<Progress*>(progress), fraction);
          },
      .update_and_flush =
          [](int first, int end, int current, gpointer progress) {
            progress_update_and_flush(first, end, current, static_cast<Progress*>(progress));
          },
      .end = [](gpointer progress) { progress_end(static_cast<Progress*>(progress)); },
  };
}
