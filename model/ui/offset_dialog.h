// The "Offset" dialog of the image menu, for channel_ops_offset
// (model/channel_ops_offset.h).
#pragma once

#include <gtk/gtk.h>

struct KespImage;

// The dialog's record; one per open dialog, freed when it closes (also when
// its image goes away, which closes it).
struct OffsetDialog {
  GtkWidget* dlg;
  GtkWidget* fill_options;
  GtkWidget* off_x_entry;
  GtkWidget* off_y_entry;
  int wrap_around;
  int transparent;
  int background;
  KespImage* qimage;
};

// Opens the "Offset" dialog for the image's active drawable; null when the
// image has none.
OffsetDialog* channel_ops_offset_dialog(KespImage* image);
