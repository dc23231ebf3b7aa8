// The By Color Select tool (row BY_COLOR_SELECT) and its one dialog, "By
// Color Selection": a press points the dialog at the display's image, the
// release selects by the colour under the press point; the dialog holds the
// threshold and the default operation and previews the image's selection,
// a click in the preview selecting by the colour of that pixel. The
// selection arithmetic is tools/select/by_color.h.
//
// The dialog is made by the first tool and kept for the run; it keeps its
// image between uses and touches it only while the image is open (in
// image_set).
#pragma once

#include <gtk/gtk.h>

struct KespImage;
struct QDisplay;
struct Tool;

struct ByColorDialog {
  GtkWidget* shell;
  GtkWidget* preview;     // grayscale, at most 256 × 256
  GtkWidget* image_name;  // label
  int threshold;          // 0..255
  int operation;          // when no modifier is held
  KespImage* image;       // shown and worked on, or none
  GtkObject* threshold_adj;
  int preview_width, preview_height;  // the preview's requested size
};

// The dialog, none before the first tool.
ByColorDialog* by_color_select_dialog();

Tool* by_color_select_new();
void by_color_select_free(Tool* tool);
// The row's initialisation: points the dialog at the display's image.
void by_color_select_initialize(QDisplay* display);

// Makes the image the one the dialog shows and marks it (an undo step of a
// marked image's selection calls it too). Nothing before the dialog exists.
void by_color_select_set_image(KespImage* image);
// Draws the image's selection into the preview, and shows it with the
// image's name.
void by_color_select_render(ByColorDialog* dialog, KespImage* image);
void by_color_select_draw(ByColorDialog* dialog, KespImage* image);
// Hides the dialog and lets go of its image (clearing its mark) when the
// image is still open.
void by_color_select_close(ByColorDialog* dialog);
