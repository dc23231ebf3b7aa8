// The pattern selection dialog and the pattern popups of plug-ins.
//
// One record per dialog, owned by it. The main dialog (no title) makes the
// picked pattern active; a popup keeps its own choice and reports it to the
// plug-in's callback procedure. A popup remembers its pattern by name and
// looks it up again before each use, since a refresh frees every pattern.
#pragma once

#include <gtk/gtk.h>

#include <vector>

#include "resources/patterns.h"
#include "resources/select_grid.h"

struct PatternSelect {
  GtkWidget* shell;
  GtkWidget* preview;  // a drawing area showing pixels (RGB)
  GtkObject* sbar_data;
  GtkWidget* options_box;
  GtkWidget* pattern_name;
  GtkWidget* pattern_size;
  GtkWidget* popup_shell;
  GtkWidget* popup_preview;
  guint popup_timeout_tag;
  char* callback_name;  // owned; null for the main dialog
  char* pattern;        // a popup's pattern by name (owned), or null
  SelectGrid grid;      // 32-pixel cells, 6 × 6 at start
  int old_row;
  int old_col;
  std::vector<guchar> pixels;
  int canvas_width;
  int canvas_height;
};

extern GList* pattern_popups;

// Builds and shows a dialog; without a title the main dialog. A popup's
// initial pattern is found by name, else the active one. Never fails.
PatternSelect* pattern_select_new(const char* title, const char* initial_pattern);
// Shows the dialog's pattern in the labels and frames the cell of that
// index (a negative one: labels only).
void pattern_select_select_index(PatternSelect* psp, int index);
// Frees the record, its popup window and a pending timeout (the main
// dialog's window place is remembered first); the window is the caller's.
void pattern_select_free(PatternSelect* psp);
// The popup's pattern (looked up by name), else the active pattern.
Pattern* pattern_select_pattern(PatternSelect* psp);
// Runs the popup's callback with the seven values of its pattern; nothing
// without a callback or inside a running one.
void pattern_select_run_callback(PatternSelect* psp, gboolean closing);
// Closes, without a report, every popup whose callback procedure is gone.
void pattern_select_dialogs_check();
// Close: hides the window; a popup then reports, is destroyed and freed.
void pattern_select_close(PatternSelect* psp);
// Draws the visible rows of the grid into pixels.
void pattern_select_draw(PatternSelect* psp);
