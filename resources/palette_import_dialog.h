// The "Import Palette" dialog of the palette editor: makes a new palette
// from samples of a gradient or from the most frequent colours of an open
// image (palette_import.h does the colour work). At most one exists; it
// follows the image list (the image model calls the three image functions)
// and the gradient chosen in the gradient selection dialog. It is destroyed
// after every import, by its close button and window close, and by Close of
// either palette window.
#pragma once

#include <gtk/gtk.h>

struct Gradient;
struct KespImage;
struct PaletteDialog;

struct PaletteImportDialog {
  PaletteDialog* editor;  // where the palettes are made
  GtkWidget* dialog;
  GtkWidget* preview;  // 80 × 80 drawing area showing `pixels`
  GtkWidget* entry;    // the name of the palette to make
  GtkWidget* preview_box;
  GtkWidget* select_button;  // "select": the gradient selection dialog
  GtkWidget* image_menu;     // option menu of the open images, or null
  GtkWidget* image_menu_menu;
  GtkWidget* image_item;     // the source menu's "Image" and "Gradient"
  GtkWidget* gradient_item;
  GtkWidget* type_menu;
  GtkWidget* interval_scale;
  GtkWidget* interval_label;
  GtkWidget* import_button;
  GtkWidget* close_button;
  GtkObject* interval;     // 1 .. 128
  GtkObject* sample_size;  // 2 .. 10000
  int import_type;         // 0 gradient, 1 image
  KespImage* image;        // the image shown and imported, or null
  guchar pixels[80 * 80 * 3];
  int preview_width, preview_height;
};

extern PaletteImportDialog* palette_import_dialog;

// The editor's Import: builds the dialog for the editor and shows it, or
// raises it.
void palette_import_open(PaletteDialog* editor);
// Destroys the dialog and forgets it; nothing when there is none.
void palette_import_close();
// Switches the source: 0 the gradient, 1 the open images.
void palette_import_set_source(int type);
// Runs the import as the "import" button does (the dialog then closes).
void palette_import_run();

// The image model's notifications: an image was made, is going away, got a
// new file name.
void palette_import_image_new(KespImage* image);
void palette_import_image_destroyed(KespImage* image);
void palette_import_image_renamed(KespImage* image);
// A gradient was chosen in the gradient selection dialog: shown and named
// in the dialog when its source is Gradient.
void palette_import_gradient_update(Gradient* gradient);
