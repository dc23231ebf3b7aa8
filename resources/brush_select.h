// The brush selection dialog and the brush popups of plug-ins.
//
// One record per dialog, owned by it. The main dialog (no title) makes the
// picked brush active and edits the global paint options; a brush picked
// there goes on to the toolbox and the next stroke as brushes_set_active
// (resources/brushes.h) says. A popup keeps its
// own brush (holding a reference, so that a refresh of the brush list never
// leaves it dangling) and reports every change to the plug-in's callback
// procedure, and once more with the closing flag when the user closes it.
#pragma once

#include <gtk/gtk.h>

#include <vector>

#include "resources/brush.h"
#include "resources/select_grid.h"

struct BrushSelect {
  GtkWidget* shell;
  GtkWidget* left_box;
  GtkWidget* options_holder;
  GtkWidget* grid_box;
  GtkWidget* options_box;
  GtkWidget* preview;  // a drawing area showing canvas
  GtkObject* sbar_data;
  GtkWidget* right_column;
  GtkWidget* brush_name;
  GtkWidget* brush_size;
  GtkObject* opacity_data;
  GtkObject* spacing_scale_data;
  GtkWidget* edit_button;
  GtkWidget* new_button;
  GtkWidget* option_menu;
  GtkWidget* brush_popup;
  GtkWidget* brush_popup_preview;
  guint popup_timeout_tag;
  char* callback_name;  // owned; null for the main dialog
  KespBrush* brush;     // a popup's brush, one reference held
  int spacing_value;
  double opacity_value;
  int paint_mode;
  SelectGrid grid;  // 24 × 24 cells, 5 × 5 at start
  int redraw;
  int old_row;
  int old_col;
  std::vector<guchar> pixels;  // the grid as gray bytes, preview-sized
  int canvas_width;
  int canvas_height;
  guint spacing_handler;  // the spacing slider's "value_changed"
};

extern GList* brush_popups;

// Builds and shows a dialog; without a title the main dialog. A popup whose
// initial brush is found takes opacity, spacing (0 or more) and mode from
// the arguments; otherwise they are ignored. Never fails.
BrushSelect* brush_select_new(const char* title, const char* initial_brush, double opacity,
                              int spacing, int paint_mode);
// Shows the dialog's brush in the labels and frames the cell of that
// position of the brush list (a negative position: nothing).
void brush_select_select(BrushSelect* bsp, int index);
// Frees the record (the main dialog's window place and grid size are
// remembered first), its popup window and a pending preview timeout; the
// window itself is the caller's to destroy.
void brush_select_free(BrushSelect* bsp);
// Runs the popup's callback procedure with the nine values of its brush;
// nothing for the main dialog, without a callback or inside a running one.
void brush_select_run_callback(BrushSelect* bsp, gboolean closing);
// Shows or hides the Opacity and Mode rows (null: the main dialog).
void brush_select_show_paint_options(BrushSelect* bsp, gboolean on);
// Closes, without a report, every popup whose callback procedure is gone.
void brush_select_dialogs_check();
// The Close button and the window's delete event (data: the dialog): hides
// the window; a popup then reports, is destroyed and freed.
void brush_select_close_callback(GtkWidget* widget, gpointer data);

// The grid drawn into the record's pixels; only the rows that show.
void brush_select_draw_brushes(BrushSelect* bsp);
