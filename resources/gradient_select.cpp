/*
 * Runs the windows that list gradients and passes each choice on. A chosen row reaches
 * gradient_select_row_callback, which stores the gradient in the dialog's record and then either
 * sends samples of it to a procedure (a popup with a callback_name) or makes it current (the main
 * dialog). Changes to the gradient list arrive through the functions ending in _all, which for_all
 * applies to the open dialogs. Sends meet in gradient_select_run_callback, guarded by one flag
 * shared by all dialogs. Rows are matched to gradients by index, so every clist must keep the
 * order of gradients_list.
 */
#include "resources/gradient_select.h"

#include <string.h>

#include <vector>

#include "base/intl.h"
#include "pdb/procedural_db.h"
#include "resources/gradient_editor.h"
#include "resources/palette_import_dialog.h"
#include "widgets/kesp_ui.h"
#include "widgets/widgets_ports.h"

GradientSelect* gradient_select_dialog = nullptr;
GSList* gradient_select_active_dialogs = nullptr;

namespace {

// TRUE while a callback procedure runs: a send it causes is dropped.
gboolean gradient_callback_busy = FALSE;

// A negative row turns into a huge index through the cast (-1 becomes 4294967295), for which
// g_slist_nth_data returns null, so callers need just the null test.
Gradient* gradient_at(int row) {
  return static_cast<Gradient*>(g_slist_nth_data(gradients_list, guint(row)));
}

// Every popup, then the main dialog.
template <typename F>
void for_all(F f) {
  for (GSList* l = gradient_select_active_dialogs; l;) {
    auto* gsp = static_cast<GradientSelect*>(l->data);
    // The next node is read before f runs, so f may unlink and free the popup it is given.
    l = l->next;
    f(gsp);
  }
  if (gradient_select_dialog) f(gradient_select_dialog);
}

// Zeroing idle_id matters as much as removing the source: zero is what lets
// gradient_select_update_all queue another send.
void cancel_pending_send(GradientSelect* gsp) {
  if (gsp->idle_id) g_source_remove(gsp->idle_id);
  gsp->idle_id = 0;
}

gboolean pending_send(gpointer data) {
  auto* gsp = static_cast<GradientSelect*>(data);
  // Cleared before the send, because returning FALSE already removes this source; otherwise
  // cancel_pending_send, reached through the send, would remove it a second time while it runs.
  gsp->idle_id = 0;
  gradient_select_run_callback(gsp, FALSE);
  return FALSE;
}

// Also runs when code selects a row, as gradient_select_set_gradient does. While
// gradient_select_new is still building a dialog, neither branch applies: callback_name is null
// and gradient_select_dialog does not point to the new record yet, so the choice is just stored.
void gradient_select_row_callback(GtkWidget*, gint row, gint, GdkEventButton*, gpointer data) {
  auto* gsp = static_cast<GradientSelect*>(data);
  Gradient* grad = gradient_at(row);
  if (!grad) return;
  gsp->grad = grad;
  if (gsp->callback_name) {
    gradient_select_run_callback(gsp, FALSE);
  } else if (gsp == gradient_select_dialog) {
    // Already current (a refill): choosing it again would only redraw the
    // editor and make the popups showing it send it twice.
    if (grad != current_gradient) gradients_set_active_by_name(grad->name);
    palette_import_gradient_update(grad);
  }
}

gint gradient_select_delete_callback(GtkWidget* widget, GdkEvent*, gpointer data) {
  gradient_select_close_callback(widget, data);
  // TRUE stops GTK from destroying the window itself: the main dialog must survive hidden, and a
  // popup has already been destroyed by the close callback.
  return TRUE;
}

void gradient_select_edit_callback(GtkWidget*, gpointer data) {
  auto* gsp = static_cast<GradientSelect*>(data);
  gradient_editor_create(TRUE);
  if (gsp->grad) gradients_set_active_by_name(gsp->grad->name);
}

}  // namespace

// An empty, null or unknown initial_gradient falls back to the current gradient. The record starts
// zeroed, so until the caller sets callback_name the dialog sends nothing.
GradientSelect* gradient_select_new(const char* title, const char* initial_gradient) {
  // The rows are drawn with the editor's pixmaps.
  if (!gradient_editor) gradient_editor_create(FALSE);
  auto* gsp = g_new0(GradientSelect, 1);
  gsp->sample_size = 40;

  gsp->shell = gtk_dialog_new();
  gtk_window_set_wmclass(GTK_WINDOW(gsp->shell), "gradselection", "Kesp");
  gtk_window_set_policy(GTK_WINDOW(gsp->shell), FALSE, TRUE, FALSE);
  gtk_window_set_title(GTK_WINDOW(gsp->shell), title ? title : _("Gradient Selection"));
  gtk_signal_connect(GTK_OBJECT(gsp->shell), "delete_event",
                     GTK_SIGNAL_FUNC(gradient_select_delete_callback), gsp);

  GtkWidget* vbox = gtk_vbox_new(FALSE, 1);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 1);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(gsp->shell)->vbox), vbox, TRUE, TRUE, 0);
  GtkWidget* hbox = gtk_hbox_new(FALSE, 8);
  gtk_box_pack_start(GTK_BOX(vbox), hbox, TRUE, TRUE, 0);
  gsp->clist = ed_gradient_list_new(hbox);
  gtk_widget_set_size_request(gsp->clist, 200, 250);
  gtk_signal_connect(GTK_OBJECT(gsp->clist), "select_row",
                     GTK_SIGNAL_FUNC(gradient_select_row_callback), gsp);

  ActionAreaButton buttons[] = {{N_("Edit"), gradient_select_edit_callback, gsp, nullptr},
                                {N_("Close"), gradient_select_close_callback, gsp, nullptr}};
  action_area_build(GTK_DIALOG(gsp->shell), buttons, 2, 1);

  Gradient* chosen = nullptr;
  if (initial_gradient && initial_gradient[0])
    for (GSList* l = gradients_list; l && !chosen; l = l->next)
      if (strcmp(static_cast<Gradient*>(l->data)->name, initial_gradient) == 0)
        chosen = static_cast<Gradient*>(l->data);
  if (!chosen) chosen = current_gradient;
  gsp->grad = chosen;

  gtk_widget_show_all(vbox);
  // The GC needs the shell's GdkWindow, which exists only once the shell is realized, and filling
  // the list needs the GC; hence realize, GC, fill, and only then show.
  gtk_widget_realize(gsp->shell);
  gsp->gc = gdk_gc_new(gsp->shell->window);
  const int row = ed_fill_gradient_list(gsp->gc, gsp->clist, chosen);
  gtk_widget_show(gsp->shell);
  if (row != -1) gtk_clist_moveto(GTK_CLIST(gsp->clist), row, 0, 0.0, 0.0);
  return gsp;
}

// Serves both kinds of dialog: removing a record that is not in the popup list changes nothing,
// and the global is reset only when it points to this record.
void gradient_select_free(GradientSelect* gsp) {
  if (!gsp) return;
  cancel_pending_send(gsp);
  g_free(gsp->callback_name);
  gradient_select_active_dialogs = g_slist_remove(gradient_select_active_dialogs, gsp);
  if (gsp->gc) g_object_unref(gsp->gc);
  if (gsp == gradient_select_dialog) gradient_select_dialog = nullptr;
  g_free(gsp);
}

void gradient_select_dialogs_check() {
  for (GSList* l = gradient_select_active_dialogs; l;) {
    auto* gsp = static_cast<GradientSelect*>(l->data);
    // Closing frees gsp and its list node, so the successor is fetched first.
    l = l->next;
    if (procedural_db_lookup(gsp->callback_name)) continue;
    gradient_select_active_dialogs = g_slist_remove(gradient_select_active_dialogs, gsp);
    // The procedure is gone: close without a send.
    g_free(gsp->callback_name);
    // With a null name gradient_select_run_callback returns at once, so the close below sends
    // nothing, and gradient_select_free does not free the string again.
    gsp->callback_name = nullptr;
    gradient_select_close_callback(nullptr, gsp);
  }
}

void gradient_dialog_create() {
  if (!gradient_select_dialog) {
    gradient_select_dialog = gradient_select_new(_("Gradients"), nullptr);
    widgets_ports().dialogs.add(gradient_select_dialog->shell);
    widgets_ports().places.restore(gradient_select_dialog->shell, WINDOW_PLACE_GRADIENTS);
  } else if (!GTK_WIDGET_VISIBLE(gradient_select_dialog->shell)) {
    gtk_widget_show(gradient_select_dialog->shell);
  } else {
    gdk_window_raise(gradient_select_dialog->shell->window);
  }
}

void gradient_dialog_save_session() {
  if (gradient_select_dialog)
    widgets_ports().places.record(gradient_select_dialog->shell, WINDOW_PLACE_GRADIENTS, 0,
                                  0);
}

// Samples the gradient and runs the procedure synchronously. The busy test comes before the
// cancel, so a request dropped here leaves a send that is waiting in the idle handler in place.
void gradient_select_run_callback(GradientSelect* gsp, gboolean closing) {
  if (!gsp || !gsp->callback_name || gradient_callback_busy) return;
  gradient_callback_busy = TRUE;
  // This send carries the latest state; one still waiting would repeat it.
  cancel_pending_send(gsp);
  if (procedural_db_lookup(gsp->callback_name) && gsp->grad) {
    const int n = gsp->sample_size < 1 ? 1 : gsp->sample_size;
    std::vector<double> samples(size_t(n) * 4);
    Gradient* previous = current_gradient;
    // grad_get_color_at reads the global current_gradient, so the popup's gradient takes its place
    // during sampling. It is put back before the procedure runs, which therefore sees the user's
    // real choice.
    current_gradient = gsp->grad;
    for (int k = 0; k < n; k++) {
      // Sample k of n at k / (n - 1) exactly, so that the last is at 1.0.
      const double pos = n == 1 ? 0.0 : double(k) / double(n - 1);
      // Four doubles per sample: with n = 40 the array holds 160, sample 39 starts at index 156,
      // and its position is 39 / 39 = 1.0.
      double* s = &samples[size_t(k) * 4];
      grad_get_color_at(pos, &s[0], &s[1], &s[2], &s[3]);
    }
    current_gradient = previous;
    int nvalues = 0;
    Argument* values = procedural_db_run_proc(
        gsp->callback_name, &nvalues, PDB_STRING, gsp->grad->name, PDB_INT32, 4 * n,
        PDB_FLOATARRAY, samples.data(), PDB_INT32, closing ? 1 : 0, PDB_END);
    if (!values || nvalues < 0 || values[0].value.pdb_int != PDB_SUCCESS)
      g_message(_("failed to run gradient callback function"));
    // values[0] is the status and is not counted in nvalues, hence the one extra element.
    procedural_db_destroy_args(values, nvalues + 1);
  }
  gradient_callback_busy = FALSE;
}

// The closing send needs callback_name and grad, so it must come before the record is freed. The
// shell pointer is copied out because gsp is gone by the time the window is destroyed.
void gradient_select_close_callback(GtkWidget*, gpointer data) {
  auto* gsp = static_cast<GradientSelect*>(data);
  if (GTK_WIDGET_VISIBLE(gsp->shell)) gtk_widget_hide(gsp->shell);
  if (gsp == gradient_select_dialog) return;
  gradient_select_run_callback(gsp, TRUE);
  GtkWidget* shell = gsp->shell;
  gradient_select_free(gsp);
  gtk_widget_destroy(shell);
}

gboolean gradient_select_set_gradient(GradientSelect* gsp, const char* name) {
  if (!gsp || !name) return FALSE;
  int row = 0;
  for (GSList* l = gradients_list; l; l = l->next, row++) {
    if (strcmp(static_cast<Gradient*>(l->data)->name, name) != 0) continue;
    // Selecting the row emits select_row, so gradient_select_row_callback does the storing and
    // sending; nothing more is needed here.
    gtk_clist_select_row(GTK_CLIST(gsp->clist), row, -1);
    gtk_clist_moveto(GTK_CLIST(gsp->clist), row, 0, 0.5, 0.0);
    return TRUE;
  }
  return FALSE;
}

void gradient_select_rename_all(int row, Gradient* gradient) {
  for_all([&](GradientSelect* gsp) {
    gtk_clist_set_text(GTK_CLIST(gsp->clist), row, 1, gradient->name);
  });
}

void gradient_select_insert_all(int row, Gradient* gradient) {
  for_all([&](GradientSelect* gsp) {
    gtk_clist_freeze(GTK_CLIST(gsp->clist));
    ed_insert_gradient_row(gsp->gc, gsp->clist, row, gradient, TRUE);
    gtk_clist_thaw(GTK_CLIST(gsp->clist));
  });
}

void gradient_select_insert_copy_all(int row, Gradient* gradient) {
  gradient_select_insert_all(row, gradient);
}

void gradient_select_delete_all(int row, Gradient* gradient) {
  for_all([&](GradientSelect* gsp) {
    gtk_clist_remove(GTK_CLIST(gsp->clist), row);
    // A dialog never keeps a freed gradient: it takes the current one,
    // which a popup sends at its next send.
    if (gsp->grad == gradient) gsp->grad = current_gradient != gradient ? current_gradient : nullptr;
  });
}

void gradient_select_clear_all() {
  for_all([](GradientSelect* gsp) {
    gtk_clist_freeze(GTK_CLIST(gsp->clist));
    gtk_clist_clear(GTK_CLIST(gsp->clist));
    gtk_clist_thaw(GTK_CLIST(gsp->clist));
    // The list is about to be freed and read again.
    cancel_pending_send(gsp);
    // A null grad also blocks sends until gradient_select_refill_all sets it again. A popup's own
    // choice is not remembered across the two calls: it comes back with the current gradient.
    gsp->grad = nullptr;
  });
}

void gradient_select_refill_all() {
  for_all([](GradientSelect* gsp) {
    gsp->grad = current_gradient;
    const int row = ed_fill_gradient_list(gsp->gc, gsp->clist, current_gradient);
    if (row != -1) gtk_clist_moveto(GTK_CLIST(gsp->clist), row, 0, 0.0, 0.0);
  });
}

void gradient_select_update_all(int row, Gradient* gradient) {
  for_all([&](GradientSelect* gsp) {
    gtk_clist_set_text(GTK_CLIST(gsp->clist), row, 1, gradient->name);
    // The pixmap is the gradient's own, redrawn by the editor: the row only
    // needs repainting.
    gtk_widget_queue_draw(gsp->clist);
    // A nonzero idle_id means a send is already queued, so three edits before the idle handler
    // runs give one send, sampled from the gradient's state at that time. The main dialog has no
    // callback_name and queues nothing.
    if (gsp->callback_name && gsp->grad == gradient && !gsp->idle_id)
      gsp->idle_id = g_idle_add(pending_send, gsp);
  });
  palette_import_gradient_update(gradient);
}
