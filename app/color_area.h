// The toolbox's colour area: the foreground and background colours as two
// overlapping squares, with the reset icon (bottom left) and the swap icon
// (top right). A click on the square of the active colour edits it in the
// colour notebook; a click on the other square makes that one active.
//
// The palette code holds the two colours and calls color_area_update when
// either changes. The area is made once by the toolbox and lives with it.
#pragma once

#include <gtk/gtk.h>

enum { FOREGROUND = 0, BACKGROUND = 1 };

// The colour that clicks, the palette dialog and the indexed-palette editor
// act on: FOREGROUND (initial) or BACKGROUND.
extern int active_color;

enum ColorAreaTarget {
  COLOR_AREA_NONE = -1,
  COLOR_AREA_FOREGROUND = 0,
  COLOR_AREA_BACKGROUND = 1,
  COLOR_AREA_SWAP = 2,
  COLOR_AREA_DEFAULT = 3,
};

// The zone of (x, y) in an area of width × height; the foreground square
// wins where the two overlap. No display needed.
ColorAreaTarget color_area_target(int x, int y, int width, int height);

// A drawing area of the size; the two 13 × 13 icon pixmaps are referenced
// and kept. Button 1 acts on the zone under the pointer.
GtkWidget* color_area_create(int width, int height, GdkPixmap* default_pixmap,
                             GdkPixmap* swap_pixmap);
// Redraws the area; nothing before it is created and first exposed.
void color_area_update();
// Fills the rectangle with one colour as an RGB image.
void color_area_draw_rect(GdkDrawable* drawable, GdkGC* gc, int x, int y, int width, int height,
                          guchar r, guchar g, guchar b);
// Forgets the area and frees the notebook (the toolbox is being destroyed).
void color_area_free();

// The editor: null until the first edit. edit_active while it is open for
// an edit.
struct ColorNotebook;
ColorNotebook* color_area_notebook();
gboolean color_area_edit_active();
