// Offset: shifts a drawable's pixels by a vector, wrapping them around its
// edges or filling the vacated area; one undo step that keeps the old tile
// manager itself. And the "Offset" dialog of the image menu.
#pragma once

#include <gtk/gtk.h>

struct KespImage;
struct KespDrawable;

enum ChannelOffsetType { OFFSET_BACKGROUND = 0, OFFSET_TRANSPARENT = 1 };

// Nothing without a drawable or when the effective offset is (0, 0). With
// wrap_around the offsets count modulo the size (sign of the dividend);
// without, they are clamped to the size and the vacated area is filled with
// the background colour or with zero bytes.
void channel_ops_offset(KespImage* image, KespDrawable* drawable, gboolean wrap_around,
                        int fill_type, int offset_x, int offset_y);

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
