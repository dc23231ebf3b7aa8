// The layers and channels window: one top-level window holding the layers,
// channels and paths pages for one image at a time, with an image menu of
// every open image (with thumbnails) and an "Auto" toggle that follows the
// image of the user context.
//
// The window exists at most once (created by lc_dialog_create, hidden when
// closed, re-created by lc_dialog_rebuild, destroyed by lc_dialog_free at
// shut-down). Every entry point does nothing while it does not exist. The
// pages are brought up to date by lc_dialog_flush, which runs after every
// flush of all displays: the shell connects it to the displays' "flushed"
// signal, and lc_dialog_preview_update to their "opened" (display/qdisplay.h,
// install_ports).
#pragma once

#include <gtk/gtk.h>

struct KespImage;
struct TempBuf;

struct LCDialog {
  GtkWidget* shell;
  GtkWidget* content_box;  // insensitive while no image exists
  GtkWidget* image_menu;
  GtkWidget* image_chooser;  // the option menu
  GtkWidget* auto_button;
  GtkWidget* notebook;
  KespImage* qimage;  // the image the pages show, or none
  gboolean follow_context;
  gulong add_handler, remove_handler;  // on the image set
};

extern LCDialog* lc_dialog;

// Opens the window (built, shown or raised) and switches it to the image
// when one is given.
void lc_dialog_create(KespImage* image);
// At shut-down: records the geometry and destroys the window.
void lc_dialog_free();
// The preview size changed: the window is made again on the same image.
void lc_dialog_rebuild(int new_preview_size);
// After every flush of the displays.
void lc_dialog_flush();
// A display was opened for the image: its thumbnails are made anew.
void lc_dialog_preview_update(KespImage* image);
// Rebuilds the image menu (an image was added, removed or renamed).
void lc_dialog_update_image_list();
// Switches the pages to the image (none clears nothing: see the list).
void lc_dialog_update(KespImage* image);
// The user context's image changed (the shell connects its "image_changed"
// here): followed while "Auto" is on.
void lc_dialog_change_image(KespImage* image);
// The image's menu thumbnail is re-rendered at idle; one refresh is pending
// per image however often this runs.
void lc_dialog_menu_preview_dirty(KespImage* image);

// The thumbnail box of the image menu: the box shrunk to the image's aspect
// ratio, each side at least 1.
void lc_dialog_thumb_fit(int image_width, int image_height, int* width, int* height);
// A composite preview (2 or 4 bytes with alpha, 1 or 3 without) as RGB rows
// of its width: over 4 x 4 checks of one third and two thirds grey, dark at
// the top-left. out has width x height x 3 bytes.
void lc_dialog_thumb_rows(TempBuf* composite, guchar* out);
void lc_dialog_fill_preview_with_thumb(GtkWidget* preview, KespImage* image, int width,
                                       int height);
// The label of an image's menu item: "%s-%d", base name and ID. A new string.
char* lc_dialog_image_label(KespImage* image);
