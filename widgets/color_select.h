// The built-in colour selector: an XY area and a Z strip over one of six
// channels (H, S, V, R, G, B), a slider and a number entry per channel, a
// hex entry and the new and old swatches. It serves in two forms:
//
// - the stand-alone "Color Selection" dialog (color_select_new ... _free),
//   whose callback gets NOTEBOOK_STATE_OK with the current colour,
//   NOTEBOOK_STATE_CANCEL with the old one (also on a window close) and, with
//   wants updates, NOTEBOOK_STATE_UPDATE after every change; it never hides
//   itself;
// - a page of the colour notebook, registered once at start-up as "KESP"
//   by color_select_register_builtin (never unregistered; if a module took
//   the name first, the registration fails and that is ignored).
//
// The colour model and the area painters are in color_select_areas.h. The
// selector owns its graphics context (made at the first exposure) and, in
// dialog form, its window. Typed channel values are limited to their
// channel's range; typed hex text is applied on focus-out only when it is a
// "#" and six hex digits' worth of one unsigned number.
#pragma once

#include <gtk/gtk.h>

#include "widgets/color_notebook.h"
#include "widgets/core/color_select_areas.h"

enum ColorSelectRefresh {
  REFRESH_VALUES = 1 << 0,      // values from position; sliders, entries, new swatch
  REFRESH_POSITION = 1 << 1,    // position from values
  REFRESH_XY_AREA = 1 << 2,     // repaint the XY area and redraw it now
  REFRESH_Z_STRIP = 1 << 3,     // repaint the Z strip and redraw it now
  REFRESH_NEW_SWATCH = 1 << 4,  // paint the new swatch
  REFRESH_OLD_SWATCH = 1 << 5,  // paint the old swatch
};

// Same form as the notebook's client callback.
using ColorSelectCallback = ColorNotebookCallback;

struct ColorSelect {
  GtkWidget* shell;         // the dialog window; none for a notebook page
  GtkWidget* xy_color;      // 240 × 240 RGB preview
  GtkWidget* z_color;       // 15 × 240 RGB preview
  GtkWidget* new_color;     // swatches: drawing areas
  GtkWidget* orig_color;
  GtkWidget* toggles[COLOR_SELECT_N_CHANNELS];
  GtkWidget* entries[COLOR_SELECT_N_CHANNELS];
  GtkWidget* hex_entry;
  GtkAdjustment* slider_data[COLOR_SELECT_N_CHANNELS];
  int pos[3];  // cross-hair x, y; Z marker
  int values[COLOR_SELECT_N_CHANNELS];
  int z_color_fill;   // the Z channel, 0..5
  int xy_color_fill;  // the XY kind, 6..11
  int orig_values[3];
  ColorSelectCallback callback;
  gpointer client_data;
  int wants_updates;
  GdkGC* gc;
};

// Stand-alone dialog: built and shown.
ColorSelect* color_select_new(int r, int g, int b, ColorSelectCallback callback,
                              gpointer client_data, int wants_updates);
void color_select_show(ColorSelect* csp);
void color_select_hide(ColorSelect* csp);
void color_select_free(ColorSelect* csp);

// The old colour becomes (r, g, b); with set_current the current one too,
// and every view is refreshed (the client is notified twice then).
void color_select_set_color(ColorSelect* csp, int r, int g, int b, int set_current);
// Makes r, g, b the current colour (the new swatch, the areas, sliders and
// entries) and notifies the client as a change, leaving the old colour as
// it is.
void color_select_set_current(ColorSelect* csp, int r, int g, int b);
// Runs the steps of the flags in their order, then notifies the client
// when it wants updates.
void color_select_refresh(ColorSelect* csp, int flags);

// Steps of the refresh and of the handlers.
void color_select_sync_sliders(ColorSelect* csp, int skip);
void color_select_sync_entries(ColorSelect* csp, int skip);
void color_select_paint_swatch(ColorSelect* csp, gboolean old);
void color_select_render_area(GtkWidget* preview, int kind, const int values[6]);
// The markers, drawn by inverting (drawn twice at one place they vanish);
// limited to the area when one is given. Nothing without a graphics context.
void color_select_xy_marker(ColorSelect* csp, GdkRectangle* area);
void color_select_z_marker(ColorSelect* csp, GdkRectangle* area);

// The selector's widget for the colour, every handler connected; shown
// except for its top box.
GtkWidget* color_select_build(ColorSelect* csp, int r, int g, int b);

// The notebook page form.
struct ColorSelectPage {
  ColorSelectorCallback callback;
  gpointer client_data;
  ColorSelect* csp;
  GtkWidget* frame;
};
GtkWidget* color_select_page_new(int r, int g, int b, ColorSelectorCallback callback,
                                 gpointer data, gpointer* selector_data);
void color_select_page_free(gpointer selector_data);
void color_select_page_setcolor(gpointer selector_data, int r, int g, int b, int set_current);

// Registers the built-in selector as "KESP"; once at start-up.
void color_select_register_builtin();
