// The New Image dialog: how the user makes an empty image. It proposes a
// size (in pixels and in a unit), x and y resolutions (linked by a chain),
// an image type and a fill, shows the memory the first layer takes, asks
// to confirm above "max-new-image-size", and makes the image with one layer
// "Background", a clean undo history and a display at 1:1 that becomes the
// active display.
//
// Each opening makes its own non-modal dialog and record; the record is
// freed when its dialog is cancelled or closed (the confirmation with it) or
// when the image is made. The values of the last image made are remembered
// for the whole run and proposed next time; after a cut or a copy the next
// dialog proposes the cut buffer's size instead.
#pragma once

#include <gtk/gtk.h>

struct KespSizeEntry;
struct KespChainButton;

struct ImageNewDialog {
  GtkWidget* dialog;
  GtkWidget* confirm_dialog;  // the open "Confirm Image Size", or null
  GtkWidget* size_frame;      // its title is the memory text
  KespSizeEntry* size_se;     // field 0 width, 1 height
  KespSizeEntry* resolution_se;  // field 0 x, 1 y
  KespChainButton* couple_resolutions;
  GtkWidget* type_w[2];   // "RGB", "Grayscale"
  GtkWidget* fill_type_w[4];  // "Foreground", "Background", "White", "Transparent"
  GtkWidget* ok_button;
  GtkWidget* reset_button;
  GtkWidget* cancel_button;
  GtkWidget* confirm_ok_button;  // while the confirmation is open
  GtkWidget* confirm_cancel_button;
  GtkWidget* confirm_label;

  int width, height;
  int unit;
  double xresolution, yresolution;
  double size;  // bytes of the first layer, as last computed
  int type;       // 0 RGB, 1 GRAY
  int fill_type;  // FOREGROUND_FILL .. TRANSPARENT_FILL

  // The resolutions this dialog saw last, for the chain: a change of x wins
  // over a change of y.
  double last_xres, last_yres;
};

// The File/New command: action 0 from the toolbox, 1 from an image window
// (which proposes the active display's image).
void file_new_cmd_callback(GtkWidget* widget, gpointer data, guint action);
// The next dialog proposes the cut buffer's size; the model's cut and copy
// call this whenever they fill the global buffer.
void file_new_reset_current_cut_buffer();

// The memory text of a byte count ("4032 Bytes", "4.00 KB", "2.86 MB"...),
// newly allocated.
char* file_new_print_size(double size);

// The record of an open New Image dialog window, or null.
ImageNewDialog* file_new_dialog_of(GtkWidget* window);
// Forgets the remembered values (as at start-up); for tests.
void file_new_forget();
