// What the colour-tool dialogs share: the tool record every colour tool
// makes, the preserve flag around image-map calls, and small builders and
// readers for their dialogs.
//
// Each colour tool keeps one dialog for the whole run (made at its first
// initialisation, hidden by OK and Cancel, reused) and one ImageMap per use
// of the dialog: made by initialise, applied on every change while preview
// is on, committed by OK (one undo step), aborted by Cancel (the drawable
// back as it was).
#pragma once

#include <gtk/gtk.h>

#include "tools/tools.h"

struct ToolOptions;
struct ImageMap;

// A new tool of the type for the colour tools: INACTIVE, scroll lock and
// auto snap on, no private record; a press remembers the display and its
// image's active drawable, the cursor is the top-left arrow, and control
// runs `halt` on TOOL_HALT. The first call for a type makes its options
// page (title) into *options and registers it.
Tool* color_tool_new(int type, const char* options_title, ToolOptions** options,
                     void (*halt)());

// Sets the active tool's preserve flag around calls that change the image,
// so that its "dirty" signal does not start the tool again.
void color_tool_preserve(gboolean on);
// The image-map calls under the preserve flag.
void color_tool_commit(ImageMap* map);
void color_tool_abort(ImageMap* map);  // then flushes the displays
// Clears the active tool's display and drawable (after OK and Cancel).
void color_tool_release_active();

// A dialog window titled `title` with the window-manager class (wmclass,
// "Kesp") whose close request calls close(data) and keeps the window; the
// vertical box (border 2, spacing 2) for its controls is returned in *vbox.
GtkWidget* color_tool_dialog_new(const char* title, const char* wmclass, GCallback close,
                                 gpointer data, GtkWidget** vbox);
// Shows the dialog, raising it when it is already on screen.
void color_tool_dialog_show(GtkWidget* shell);
void color_tool_dialog_hide(GtkWidget* shell);

// The number an entry holds (text that is no number reads as 0).
double color_tool_entry_value(GtkWidget* entry);
// Writes text into an entry.
void color_tool_entry_set(GtkWidget* entry, const char* format, double value);

// A "Preview" check button, on, connected to toggled(data), packed at the
// end of box.
GtkWidget* color_tool_preview_button(GtkWidget* box, GCallback toggled, gpointer data);

// A horizontal scale over a new adjustment value..lower..upper (step 1,
// page 1, page size 0) without decimals, its value above, delayed
// updates, size w x h; value_changed connected to changed(data).
GtkWidget* color_tool_scale(double value, double lower, double upper, int w, int h,
                            GCallback changed, gpointer data, GtkAdjustment** adjustment);
