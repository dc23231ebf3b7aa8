// The tip of the day: one hint at a time from the data directory's
// "tips/kesp_tips.txt" (the name is translated), stepped through with
// "Previous Tip" and "Next Tip", with "Show tip next time" deciding whether
// the window opens at start-up ("show-tips").
//
// The window is built once and hidden, not destroyed, when closed; closing
// it writes "show-tips" into the personal kesprc when it changed since it
// was last written, and counts it as written only when the write succeeded.
#pragma once

#include <gtk/gtk.h>

#include "dialogs/tips_file.h"

// Reads the tips when none are read yet; makes "last-tip-shown" a valid
// index; builds the window on the first call; shows it when hidden, raises
// it when shown.
void tips_dialog_create();
// "clicked" of the two step buttons: "prev" back, anything else forward.
void tips_show_next(GtkWidget* widget, gpointer direction);
// "toggled" of the check button: stores 1 or 0 at the address.
void tips_toggle_update(GtkWidget* widget, gpointer show_tips_address);
// "Close" and the window manager's close: hides, writes "show-tips" when it
// changed. TRUE (the window is kept).
gboolean tips_dialog_hide(GtkWidget* widget, gpointer data);

// For tests: the window (none before the first call), its label and the
// tip table.
GtkWidget* tips_dialog_window();
GtkWidget* tips_dialog_label();
const TipTable& tips_dialog_table();
