// The procedure-database browser's window: a list of procedure names with a
// search by name or by blurb, and the declaration of the selected one; the
// window widens (never narrows) to show a declaration whole, at most to the
// screen's width. The window runs in the caller's toolkit main loop; the
// toolkit must be initialised first.
#pragma once

#include <gtk/gtk.h>

#include "plug-ins/procview/core/procview_model.h"

// Builds the browser (its record is never freed), shows it filled with all
// procedures and returns the dialog. With an apply callback the window has
// "Apply", and closing it only destroys it; without one, closing it also
// leaves the main loop.
GtkWidget* kesp_proc_view(ProcBrowserApplyCallback apply_callback);

// "select_row" of the list: shows the declaration of the row's procedure.
void procedure_select_callback(GtkWidget* widget, gint row, gint column, GdkEventButton* bevent,
                               gpointer data);

// Fills the list anew from the search's query (all, or by the entry's text).
void procview_search(ProcBrowserWindow* procview, ProcviewSearch kind);
