// What the colour-tool dialogs share: the tool record every colour tool
// makes, the preserve flag around image-map calls, the preview, OK and
// Cancel of a dialog on its image map, and small builders and readers for
// their dialogs.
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
struct QDisplay;
struct KespDrawable;
struct HistogramWidget;

// A new tool of the type for the colour tools: INACTIVE, scroll lock and
// auto snap on, no private record; a press remembers the display and its
// image's active drawable, the cursor is the top-left arrow, and control
// runs `halt` on TOOL_HALT. The first call for a type makes its options
// page (title) into *options and registers it.
Tool* color_tool_new(int type, const char* options_title, ToolOptions** options,
                     void (*halt)());

// The display's active drawable when the tool works on it (any but indexed
// ones, or only colour ones when rgb_only); none otherwise, after telling
// the user `refusal` when there is a drawable.
KespDrawable* color_tool_drawable(QDisplay* display, gboolean rgb_only, const char* refusal);

// Sets the active tool's preserve flag around calls that change the image,
// so that its "dirty" signal does not start the tool again.
void color_tool_preserve(gboolean on);
// Aborts the map under the preserve flag, then flushes the displays.
void color_tool_abort(ImageMap* map);
// Aborts *map, when there is one, under the preserve flag without
// flushing the displays, and clears it.
void color_tool_discard(ImageMap** map);
// Clears the active tool's display and drawable (after OK and Cancel).
void color_tool_release_active();

// What the shared preview, OK, Cancel and close work on: a colour tool
// keeps one, filled when it makes its dialog. The pointers lead into that
// dialog, which lives for the whole run; an unfilled record (no dialog)
// means nothing to halt or free.
struct ColorToolDialog {
  GtkWidget** shell;
  ImageMap** image_map;  // none when no adjustment is under way
  int* preview;          // the Preview toggle's state
  // Applies the image map with the tool's settings (data: the dialog).
  void (*apply)(gpointer dialog);
  gpointer dialog;
  // What a preview without image map says, and at which level.
  const char* no_map;
  GLogLevelFlags no_map_level;
};

// Applies under the preserve flag; without an image map only says so.
void color_tool_preview(ColorToolDialog* tool);
// Previews when the Preview toggle is on (after a change of a setting).
void color_tool_changed(ColorToolDialog* tool);
// OK (data: the record): hides the dialog; applies unless the preview
// shows it already, commits (one undo step), clears the map; releases the
// active tool.
void color_tool_ok(GtkWidget*, gpointer tool);
// Cancel (data: the record): hides the dialog, aborts the map (the
// drawable back as it was), releases the active tool.
void color_tool_cancel(GtkWidget*, gpointer tool);
// The window's close request: Cancel, the window kept.
gboolean color_tool_close_request(gpointer tool);
// Cancel, when the dialog has been made.
void color_tool_halt(ColorToolDialog* tool);
// At shut-down, when the dialog has been made: discards the map, destroys
// the window.
void color_tool_dialog_free(ColorToolDialog* tool);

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

// A "Preview" check button, on, packed at the end of box; toggling it
// sets the record's flag and previews when on.
GtkWidget* color_tool_preview_button(GtkWidget* box, ColorToolDialog* tool);
// The dialog's action area: the extra button (when labelled, data: the
// dialog), then OK and Cancel on the record; the first is the default.
void color_tool_action_area(ColorToolDialog* tool, const char* extra_label = nullptr,
                            void (*extra)(GtkWidget*, gpointer) = nullptr);

// A horizontal box (spacing) packed at the end of vbox, shown, that starts
// with a label of text.
GtkWidget* color_tool_labelled_row(GtkWidget* vbox, const char* text, int spacing = 2);
// An option menu, shown, of the first `count` channels of Value, Red,
// Green, Blue and Alpha; choosing channel i calls chosen(item,
// GINT_TO_POINTER(i)). The items are returned in items[0 .. count).
GtkWidget* color_tool_channel_menu(int count, void (*chosen)(GtkWidget*, gpointer),
                                   GtkWidget** items);

// A histogram view (256 x 150) in an etched frame, shown, packed at the end
// of vbox, centred there when `centred`; its "rangechanged" is connected to
// range_changed(data).
HistogramWidget* color_tool_histogram_view(GtkWidget* vbox, gboolean centred,
                                           GCallback range_changed, gpointer data);

// A horizontal scale over a new adjustment value..lower..upper (step 1,
// page 1, page size 0) without decimals, its value above, delayed
// updates, size w x h; value_changed connected to changed(data).
GtkWidget* color_tool_scale(double value, double lower, double upper, int w, int h,
                            GCallback changed, gpointer data, GtkAdjustment** adjustment);
