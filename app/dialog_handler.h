// The dialog registry: the long-lived top-level dialogs and the toolbox, so
// that the Tab key can hide and show them all and long operations can put
// the watch cursor on them.
//
// The registry keeps plain pointers to the windows and forgets a window when
// it is destroyed, also one whose owner never unregistered it. Registering
// does not change the window; unregistering a window that is not registered
// does nothing.
//
// dialog_toggle_all is one step of a three-step cycle: hide every visible
// dialog and the toolbox; show the toolbox again; show the dialogs it hid.
// Each step drains the pending events (nested main-loop iterations); a call
// made while a step is draining does nothing.
#pragma once

#include <gtk/gtk.h>

void dialog_register(GtkWidget* dialog);
void dialog_register_toolbox(GtkWidget* toolbox);
void dialog_unregister(GtkWidget* dialog);

void dialog_toggle_all();
// Shows the toolbox when the Tab cycle hid it and it is not visible.
void dialog_show_toolbox();

// The watch cursor on every visible registered window (and the Load Image
// dialog), and taking it off again.
void dialogs_set_busy_cursor();
void dialogs_unset_busy_cursor();

// For tests: whether the window is registered (as a dialog or as the
// toolbox), and the step the next toggle takes (0, 1 or 2).
gboolean dialog_is_registered(GtkWidget* window);
int dialog_toggle_state();
