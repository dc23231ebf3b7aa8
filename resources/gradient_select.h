// The gradient selection dialogs: the main one (its choice becomes the
// current gradient) and the popups of plug-ins, each keeping its own
// gradient and sending a sampled copy of it to the plug-in's callback
// procedure whenever it is chosen or changed, and once more with the
// closing flag when the user closes the popup.
//
// The dialogs draw their rows with the gradient editor's row functions, so
// the editor is built (hidden) before the first dialog. The editor keeps
// every dialog's list in step with the gradient list through the
// notifications below.
#pragma once

#include <gtk/gtk.h>

#include "resources/gradients.h"

struct GradientSelect {
  GtkWidget* shell;
  GtkWidget* clist;     // column 0 the list pixmap, column 1 the name
  char* callback_name;  // owned; null for the main dialog
  Gradient* grad;       // the chosen gradient; never a deleted one
  int sample_size;      // positions sent to the callback, 1 .. 10000
  GdkGC* gc;
  guint idle_id;        // a send waiting in the idle handler, or 0
};

// The main dialog, null until first opened; afterwards only hidden.
extern GradientSelect* gradient_select_dialog;
// The open popups, newest first (GradientSelect*).
extern GSList* gradient_select_active_dialogs;

// Builds and shows a dialog (title null: "Gradient Selection") choosing the
// first gradient named initial_gradient, else the current one. The caller
// of a popup then sets callback_name (g_strdup) and sample_size and puts it
// at the front of gradient_select_active_dialogs. Never fails.
GradientSelect* gradient_select_new(const char* title, const char* initial_gradient);
// Frees the record (nothing for null): callback_name, a pending send, and
// its place in gradient_select_active_dialogs. The widgets are the caller's
// to destroy first.
void gradient_select_free(GradientSelect* gsp);
// Closes, as Close does, every popup whose callback procedure is gone.
void gradient_select_dialogs_check();
// Opens the main dialog, or shows or raises it.
void gradient_dialog_create();
// Records the main dialog's window place at shut-down (when it exists).
void gradient_dialog_save_session();
// Sends the dialog's gradient, sampled sample_size times over 0.0 .. 1.0,
// to its callback procedure: name, 4·n, the r, g, b, a samples, closing.
// Nothing for null, the main dialog, an unknown procedure, or while another
// send runs. A failed run logs "failed to run gradient callback function".
void gradient_select_run_callback(GradientSelect* gsp, gboolean closing);
// The Close button and the window's delete event (data: the dialog): hides
// the window; a popup then sends with closing 1, is destroyed and freed.
// The main dialog keeps its record.
void gradient_select_close_callback(GtkWidget* widget, gpointer data);
// Chooses the first gradient of that name in the dialog's list (a popup
// then sends it); FALSE when there is none.
gboolean gradient_select_set_gradient(GradientSelect* gsp, const char* name);

// Notifications from the gradient editor, applied to every popup and then
// to the main dialog.
void gradient_select_rename_all(int row, Gradient* gradient);
void gradient_select_insert_all(int row, Gradient* gradient);
void gradient_select_insert_copy_all(int row, Gradient* gradient);
// The gradient at row is being deleted: its row goes, and a dialog that
// chose it takes the current gradient (which must not be the deleted one).
void gradient_select_delete_all(int row, Gradient* gradient);
void gradient_select_clear_all();
void gradient_select_refill_all();
// The gradient was edited: its row is redrawn and each popup showing it
// sends it once, coalesced in an idle handler (one send per popup however
// many changes came meanwhile).
void gradient_select_update_all(int row, Gradient* gradient);
