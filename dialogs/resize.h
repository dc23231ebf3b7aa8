// The resize and scale dialog: one dialog for scaling an image or a layer
// and for changing an image's or a layer's canvas size.
//
// The caller builds it with resize_widget_new, shows `shell`, and acts in
// its OK callback by reading the result fields (width, height, offsets,
// ratios, resolutions, unit) of the record. The dialog itself changes
// nothing. The caller owns the record and ends it with resize_widget_free
// from its OK (after acting), Cancel and close callbacks; a caller that
// refuses the values in OK simply leaves the dialog open.
//
// The dialog watches the object it was made for (an image or a layer):
// when the layer is removed from its image, or the layer or the image is
// destroyed, the Cancel callback runs with the caller's data, after the
// dialog has let go of the object (so resize_widget_free from there is
// safe, and OK never sees a dead object).
#pragma once

#include <gtk/gtk.h>

#include "widgets/chain_button.h"
#include "widgets/size_entry.h"

enum ResizeType { ScaleWidget = 0, ResizeWidget = 1 };
enum ResizeTarget { ResizeImage = 0, ResizeLayer = 1 };

// The three callbacks run as button handlers: (the window, caller's data).
using ResizeCallback = void (*)(GtkWidget* widget, gpointer data);

struct ResizeDialogPrivate {
  GtkWidget* orig_width_label;
  GtkWidget* orig_height_label;
  GtkWidget* size_se;  // KespSizeEntry: field 0 width, field 1 height
  GtkObject* ratio_x_adj;
  GtkObject* ratio_y_adj;
  GtkWidget* constrain;  // KespChainButton of the ratios
  GtkWidget* offset_se;  // resize only
  GtkWidget* drawing_area;  // resize only
  GtkWidget* printsize_se;  // image scale only
  GtkWidget* resolution_se;  // image scale only
  GtkWidget* equal_res;  // image scale only: chain of the resolutions
  GtkObject* object;  // the watched image or layer; none once it is gone
  gulong object_removed_handler;  // a layer's "removed"
  gulong object_destroy_handler;
  GtkObject* image;  // a layer's image, watched for "destroy" as well
  gulong image_destroy_handler;
  double ratio;  // preview pixels per image pixel
  int old_width, old_height;
  double old_res_x, old_res_y;
  int area_width, area_height;
  int start_x, start_y;
  int orig_x, orig_y;

  ResizeCallback cancel_callback;
  gpointer user_data;
};

struct ResizeDialog {
  GtkWidget* shell;
  int type;    // ResizeType
  int target;  // ResizeTarget
  int width, height;  // pixels, at least 1
  double resolution_x, resolution_y;  // pixels per inch
  int unit;  // the display unit (image scale)
  double ratio_x, ratio_y;
  int offset_x, offset_y;  // the old content's corner in the new canvas
  ResizeDialogPrivate* private_part;
};

// Built, not shown. object is the image or layer (may be null); unit its
// unit; dot_for_dot makes the size and offset entries start in pixels.
// close_callback may be null.
ResizeDialog* resize_widget_new(int type, int target, GtkObject* object, int width, int height,
                                double resolution_x, double resolution_y, int unit,
                                gboolean dot_for_dot, ResizeCallback ok_callback,
                                ResizeCallback cancel_callback, ResizeCallback close_callback,
                                gpointer user_data);
// Lets go of the watched object, destroys the window, frees the record.
void resize_widget_free(ResizeDialog* resize);

// ---- The rules the dialog follows, as plain functions ----

// An offset clamped to its axis's range: new - old .. 0 when the new size
// is smaller, else 0 .. new - old.
int resize_bound_offset(int old_size, int new_size, int offset);
int resize_bound_off_x(ResizeDialog* resize, int off_x);
int resize_bound_off_y(ResizeDialog* resize, int off_y);

// Coupling through the ratio chain. The stored x ratio is the reference: a
// linked pair follows x when it differs from what is stored, else y. Sizes are
// doubles in pixels, clamped to 1 .. 16777216 where recomputed.
struct ResizeSize {
  double width, height, ratio_x, ratio_y;
};
// A new size typed (width and height as typed).
ResizeSize resize_couple_size(gboolean linked, int old_width, int old_height,
                              double stored_ratio_x, double width, double height);
// A ratio typed (both ratios as read from the spin buttons).
ResizeSize resize_couple_ratio(gboolean linked, int old_width, int old_height,
                               double stored_ratio_x, double ratio_x, double ratio_y);

// The preview of a canvas change, in preview pixels.
struct ResizePreview {
  double ratio;
  int area_width, area_height;
  int box_x, box_y, box_width, box_height;  // the old content
  gboolean outline;  // the new canvas is smaller in an axis
  int outline_x, outline_y, outline_width, outline_height;
};
ResizePreview resize_preview_geometry(int old_width, int old_height, int new_width,
                                      int new_height, int offset_x, int offset_y);

// New resolutions from the pixel size and the print size (pixels at the
// current resolutions), clamped to 1/65536 .. 65536 and coupled when linked
// (the side that differs from the stored resolution leads).
void resize_printsize_resolution(gboolean linked, double res_x, double res_y, double width,
                                 double height, double print_width, double print_height,
                                 double* new_res_x, double* new_res_y);

// The text of an old-size label: the pixel count, or the size in the unit
// with its digits plus one and its symbol. A new string.
char* resize_orig_label_text(int pixels, double resolution, int unit);
