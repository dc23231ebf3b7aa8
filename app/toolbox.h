// The toolbox: the program's main window, with the "<Toolbox>" menu bar, a
// grid of tool buttons (one radio button per row of the tool table that has
// a picture, filling 3 columns left to right), the colour area and, unless
// "show-indicators" is off or the program runs with `no_data`, the brush and
// pattern indicators.
//
// Built once at start-up with an interface. Closing it through the window
// manager asks to quit (app_exit, not forced); its destruction finishes the
// shut-down. toolbox_free records its place and destroys it without that.
// Rows without a picture get a radio button that is never shown; choosing
// the tool from a menu clicks it.
#pragma once

#include <gtk/gtk.h>

void toolbox_create();
void toolbox_free();

// Selects the tool of a tool-table row through its button (placed or not),
// before returning, so the toolbox shows it down; a row without a button
// (no toolbox yet) is selected directly. Clicking, not activating: GTK
// carries out a button's activation only later from a main-loop timer, and
// not at all for a button never shown. A button already down is still
// followed when another tool became active without the toolbox (the move
// and path tools choose theirs directly).
void toolbox_select_tool(int tool_type);

// The toolbox window, or nullptr when there is none.
GtkWidget* toolbox_window();
// The tooltips of the tool buttons and the colour area (null before the
// toolbox is made).
GtkTooltips* toolbox_tool_tips();
// The colour area widget and the indicator area (null without one).
GtkWidget* toolbox_color_area();
GtkWidget* toolbox_indicator_area();

// A pixmap of the character image ("." transparent, "a" to "h" eight grays)
// in the window's depth; with a mask place, also its one-bit mask of the
// pixels that are not transparent. The caller owns both.
GdkPixmap* create_pixmap(GdkWindow* parent, GdkBitmap** mask, const char** data, int width,
                         int height);
// A pixmap widget of the image and its mask.
GtkWidget* create_pixmap_widget(GdkWindow* parent, const char** data, int width, int height);
// The 22 × 22 picture of a tool, without mask; the transform variants 10 to
// 12 show the picture of 9, a tool without one the default picture. The
// parent must be realized.
GdkPixmap* create_tool_pixmap(GtkWidget* parent, int tool_type);
// The character picture create_tool_pixmap draws.
const char** tool_pixmap_data(int tool_type);
