// A colour panel: a framed swatch of one RGB colour. A click with the first
// button opens a colour notebook on the colour (without updates); its OK
// takes the chosen colour into the panel, Cancel keeps the old one, and
// either hides the notebook until the next click.
//
// The caller packs and shows `widget` (the frame belongs to its dialog) and
// reads `color` when it needs the colour. color_panel_free frees the
// panel, its notebook and its graphics context, not the frame.
#pragma once

#include <gtk/gtk.h>

struct ColorNotebook;

struct ColorPanelPrivate {
  GtkWidget* drawing_area;
  GdkGC* gc;  // made at the first exposure
  ColorNotebook* color_notebook;
  gboolean color_notebook_active;
};

struct ColorPanel {
  GtkWidget* widget;  // the frame
  guchar color[3];
  ColorPanelPrivate* private_part;
};

// color may be null (black); the swatch is width × height pixels.
ColorPanel* color_panel_new(const guchar* color, int width, int height);
void color_panel_free(ColorPanel* color_panel);
