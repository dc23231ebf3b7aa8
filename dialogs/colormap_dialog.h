// The "Indexed Color Palette" window: the colormap of one indexed image of
// a set as a grid of cells, an entry to pick, and its colour changed through
// the colour selection or a typed hex triplet, or appended (up to 256).
//
// The dialog follows the set: its "Image:" menu lists the indexed members
// and is rebuilt when one is added, removed, renamed, converted or has its
// colormap changed. It writes the image's colormap in place, emits the
// image's "colormap_changed" (the index, or -1 after an append) and marks
// the image dirty. It is made once and lives until the program ends;
// closing it hides it. A left click on a cell emits "selected".
#pragma once

#include <gtk/gtk.h>

#include "dialogs/colormap_grid.h"

struct KespImage;
struct KespSet;
struct ColorSelect;

struct KespColormapDialog {
  GtkDialog dialog;

  KespImage* image;  // shown, or none
  int col_index;     // kept below the image's number of colours
  GtkWidget* vbox;   // insensitive while no indexed image exists
  GtkWidget* palette;  // colour preview
  GtkWidget* image_menu;
  GtkWidget* option_menu;
  KespSet* context;
  gulong event_handler;  // the palette's "event", blocked while no image is shown
  ColormapGrid grid;     // columns (xn), rows (yn), cell size
  GtkWidget* index_entry;
  GtkWidget* hex_entry;
  int rename_handler, cmap_changed_handler;  // set handler indexes
  GtkWidget* add_item;
  ColorSelect* color_select;  // made at the first edit
  // What an open colour selection writes to: the image and index it was
  // opened on, not whatever is shown when it answers.
  KespImage* edit_image;
  int edit_index;
  GtkWidget* area;   // the event box around the palette's frame
  GtkWidget* frame;
  gboolean blocked;  // event_handler is blocked
  guchar* pixels;    // the palette's RGB rows as last drawn
  int pixels_width, pixels_height;
  gulong add_signal, remove_signal;  // on the set
};

struct KespColormapDialogClass {
  GtkDialogClass parent_class;
  void (*selected)(KespColormapDialog* dialog);
};

GtkType kesp_colormap_dialog_get_type();

// A new dialog over the set's indexed images, not shown yet.
KespColormapDialog* kesp_colormap_dialog_create(KespSet* images);
using ColormapSelectedFunc = void (*)(KespColormapDialog* dialog, void* data);
// The handler runs on the dialog's "selected" (an entry picked).
void kesp_colormap_dialog_connect_selected(ColormapSelectedFunc handler, void* data,
                                           KespColormapDialog* dialog);
void kesp_colormap_dialog_selected(KespColormapDialog* dialog);
void kesp_colormap_dialog_show(KespColormapDialog* dialog);
// The image shown (or none) and the selected colormap index.
KespImage* kesp_colormap_dialog_image(KespColormapDialog* dialog);
int kesp_colormap_dialog_col_index(KespColormapDialog* dialog);
