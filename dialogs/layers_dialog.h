// The layers page of the layers and channels window: one row per layer of
// the window's image (eye, link, layer and mask thumbnails, name), the mode,
// "Keep Trans." and opacity controls of the active layer, the command
// buttons, the "<Layers>" commands and their option dialogs.
//
// The page does not listen to the image: it is brought up to date by
// layers_dialog_flush, which the window runs after every flush of the
// displays, by comparing its rows with the image's layer stack. Every
// command therefore ends with a flush of the displays.
//
// One page exists at a time (layersD), owned by the window; the rows are
// owned by the page. The option dialogs are modeless and own their records;
// each watches its layer or image and closes as Cancel when it dies.
#pragma once

#include <gtk/gtk.h>

#include "dialogs/lc_page.h"
#include "model/layer.h"

struct KespImage;
struct KespChannel;

// A row: the shared part (eye, list item, label, image, layer as drawable,
// thumbnail size) and the layer's own toggles, thumbnails and mask state.
struct LayerRow : LcRow {
  GtkWidget* link_area;
  GtkWidget* clip_strip;
  GtkWidget* layer_preview;
  GtkWidget* mask_preview;

  KespLayer* layer;  // the row's drawable, referenced while the row exists
  GdkPixmap* layer_pixmap;
  GdkPixmap* mask_pixmap;

  int edit_target;  // 0 the layer thumbnail, 1 the mask's
  KespLayerMask* layer_mask;
  int apply_mask, edit_mask, show_mask;
};

// The page: the shared part (box, list, menu, thumbnail box, image, rows)
// and the controls of the active layer.
struct LayersDialog : LcPage {
  GtkWidget* mode_menu;
  GtkWidget* preserve_trans;
  GtkWidget* mode_row;
  GtkWidget* opacity_row;
  GtkObject* opacity_adjustment;
  GdkGC* red_pen;
  GdkGC* green_pen;

  KespLayer* active_layer;
  KespChannel* active_channel;
  KespLayer* floating_sel;
};

extern LayersDialog* layersD;

// ---- Called by the layers and channels window ----
GtkWidget* layers_dialog_create();  // a second call returns the same page
void layers_dialog_free();
void layers_dialog_update(KespImage* image);  // rebuild for another image
void layers_dialog_flush();
void layers_dialog_clear();
void layers_dialog_invalidate_previews(KespImage* image);

// The row showing the layer, or none.
LayerRow* layer_widget_get_ID(KespLayer* layer);

// ---- Thumbnails ----
// (The thumbnail box, layers_dialog_preview_extents, is shared: lc_page.h.)

// Where a layer's thumbnail lies in its box: size and offsets x ratio
// (truncated), the size at least 1.
struct PreviewPlacement {
  int x, y, width, height;
};
PreviewPlacement layers_dialog_preview_place(double ratio, int layer_width, int layer_height,
                                             int off_x, int off_y);

// Composes a preview buffer (1 to 4 bytes, alpha last with 2 or 4, placed at
// its own x and y, clipped to the box) into rows of out_bytes (1 grey or 3
// RGB) of the box, over the display renderer's check tables (render_setup
// must have run): checks outside a buffer with alpha, black outside one
// without. channel -1 shows colour buffers in colour; any other shows the
// buffer as grey from that byte. out has width x height x out_bytes bytes.
void render_preview_rows(TempBuf* buffer, guchar* out, int out_bytes, int width, int height,
                         int channel);
// The same into a toolkit preview widget (grey or colour), row by row.
void render_preview(TempBuf* buffer, GtkWidget* preview, int width, int height, int channel);
// The floating-selection picture, over the whole pixmap.
void render_fs_preview(GtkWidget* widget, GdkPixmap* pixmap);

// ---- Controls of the active layer ----

// The mode menu's entry of a mode; 0 (with "Unknown layer mode") for a mode
// it does not offer.
int paint_mode_menu_get_position(int mode);
// Opacity 0..255 from the scale's 0..100.
int layers_dialog_opacity_from_scale(double value);

// ---- Commands of the "<Layers>" menu and the buttons ----

// The state the sensitivity rules read.
struct LayersSensitivity {
  gboolean image;          // I
  gboolean layer;          // L: at least one layer
  gboolean no_floating;    // F
  gboolean no_channel;     // C
  gboolean alpha;          // A: the active layer has alpha
  gboolean mask;           // M
  gboolean above;          // U: a layer above the active one
  gboolean below;          // D
  gboolean below_alpha;    // DA
};

enum LayersCommand {
  LAYERS_NEW, LAYERS_PREVIOUS, LAYERS_NEXT, LAYERS_RAISE, LAYERS_LOWER, LAYERS_TO_TOP,
  LAYERS_TO_BOTTOM, LAYERS_DUPLICATE, LAYERS_ANCHOR, LAYERS_DELETE, LAYERS_SCALE,
  LAYERS_RESIZE, LAYERS_MERGE_VISIBLE, LAYERS_MERGE_DOWN, LAYERS_FLATTEN, LAYERS_ADD_MASK,
  LAYERS_APPLY_MASK, LAYERS_ALPHA_SELECT, LAYERS_MASK_SELECT, LAYERS_ADD_ALPHA,
  LAYERS_N_COMMANDS
};

// The "<Layers>" menu path of a command ("/Stack/Raise Layer").
const char* layers_command_path(int command);
// Whether the command is available in that state.
gboolean layers_command_sensitive(int command, const LayersSensitivity& s);
// The state of an image with its active layer and channel (image may be null).
LayersSensitivity layers_sensitivity_of(KespImage* image);

// Sets the menu entries (through the plug-in host's menus port) and the buttons
// from the state the page last stored; run by the flush.
void layers_dialog_set_menu_sensitivity();

// The commands, as menu handlers: they act on the page's image and its
// active layer, then flush the displays; nothing without a page or image.
void layers_dialog_new_layer_callback(GtkWidget* w, gpointer data);
void layers_dialog_previous_layer_callback(GtkWidget* w, gpointer data);
void layers_dialog_next_layer_callback(GtkWidget* w, gpointer data);
void layers_dialog_raise_layer_callback(GtkWidget* w, gpointer data);
void layers_dialog_lower_layer_callback(GtkWidget* w, gpointer data);
void layers_dialog_raise_layer_to_top_callback(GtkWidget* w, gpointer data);
void layers_dialog_lower_layer_to_bottom_callback(GtkWidget* w, gpointer data);
void layers_dialog_duplicate_layer_callback(GtkWidget* w, gpointer data);
void layers_dialog_anchor_layer_callback(GtkWidget* w, gpointer data);
void layers_dialog_delete_layer_callback(GtkWidget* w, gpointer data);
void layers_dialog_scale_layer_callback(GtkWidget* w, gpointer data);
void layers_dialog_resize_layer_callback(GtkWidget* w, gpointer data);
void layers_dialog_merge_layers_callback(GtkWidget* w, gpointer data);
void layers_dialog_merge_down_callback(GtkWidget* w, gpointer data);
void layers_dialog_flatten_image_callback(GtkWidget* w, gpointer data);
void layers_dialog_add_layer_mask_callback(GtkWidget* w, gpointer data);
void layers_dialog_apply_layer_mask_callback(GtkWidget* w, gpointer data);
void layers_dialog_alpha_select_callback(GtkWidget* w, gpointer data);
void layers_dialog_mask_select_callback(GtkWidget* w, gpointer data);
void layers_dialog_add_alpha_channel_callback(GtkWidget* w, gpointer data);
// Runs a command by its LayersCommand number (the menus' action numbers
// map onto it in table order, separators skipped).
void layers_dialog_run_command(int command);

// ---- Option dialogs ----
// Each returns its window (shown), or null when it did not open.

// The common form of the pages' option dialogs: a dialog at the mouse
// pointer with its title and class, a content box (*vbox, border 2), the
// record (g_malloc'd) freed with the dialog, and up to two objects watched:
// when one is destroyed the dialog is destroyed, as Cancel.
GtkWidget* option_dialog_new(const char* title, const char* wmclass, gpointer record,
                             GtkObject* object1, GtkObject* object2, GtkWidget** vbox);
// A "clicked" handler destroying the dialog given as data.
void destroy_dialog(GtkWidget* widget, gpointer dialog);

// The name and fill type New Layer Options remembers between uses.
const char* layers_dialog_last_layer_name();
int layers_dialog_last_fill_type();

GtkWidget* layers_dialog_new_layer_query(KespImage* image);
GtkWidget* layers_dialog_edit_layer_query(LayerRow* row);
GtkWidget* layers_dialog_add_mask_query(KespLayer* layer);
GtkWidget* layers_dialog_apply_mask_query(KespLayer* layer);
GtkWidget* layers_dialog_scale_layer_query(KespImage* image, KespLayer* layer);
GtkWidget* layers_dialog_resize_layer_query(KespImage* image, KespLayer* layer);
GtkWidget* layers_dialog_layer_merge_query(KespImage* image, gboolean merge_visible);
