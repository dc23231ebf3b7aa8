// The gradient editor: one window, built on first request and only hidden
// afterwards, that lists the gradients, runs the list operations (New, Copy,
// Rename, Delete, Save, Refresh, the POV-Ray export) and edits the current
// gradient's segments in a preview and a control strip with a segment menu.
//
// The record is shared by three sources: gradient_editor.cpp (window, list,
// list operations, ed_refresh), gradient_editor_preview.cpp (preview, zoom,
// control strip) and gradient_editor_menu.cpp (segment menu, endpoint
// colours). The editor always edits current_gradient; every edit ends with
// ed_refresh.
#pragma once

#include <gtk/gtk.h>

#include "resources/gradients.h"

// Drag modes of the control strip.
enum {
  CONTROL_DRAG_NONE = 0,
  CONTROL_DRAG_HANDLE = 1,
  CONTROL_DRAG_MIDDLE = 2,
  CONTROL_DRAG_SEGMENT = 3
};

// ed_refresh flags; the combinations used are 1, 2, 3 and 5.
enum { REDRAW_PREVIEW = 1, REDRAW_CONTROL = 2, RESET_CONTROL = 4 };

// The preview and strip images keep these sizes whatever their windows get.
constexpr int GRAD_PREVIEW_WIDTH = 600;
constexpr int GRAD_PREVIEW_HEIGHT = 64;
constexpr int GRAD_CONTROL_HEIGHT = 10;
// The list pixmaps (48 × 16) in rows 18 high, first column 52 wide.
constexpr int GRAD_LIST_WIDTH = 48;
constexpr int GRAD_LIST_HEIGHT = 16;
constexpr int GRAD_NUM_SAVED_COLORS = 10;
// Load from: the two endpoint items, the foreground, the saved colours.
constexpr int GRAD_NUM_LOAD_ITEMS = 3 + GRAD_NUM_SAVED_COLORS;

struct GradientEditor {
  GtkWidget* window;
  GdkGC* gc;  // made once the window is realized; draws the list pixmaps
  GtkWidget* hint;
  GtkWidget* list;  // GtkCList: list pixmap, name
  GtkWidget* scrollbar;
  GtkWidget* preview;  // GtkPreview, 600 × 64
  GtkWidget* control;  // drawing area, 600 × 10
  GtkWidget* instant_toggle;  // the "Instant update" check button
  guint zoom;
  GtkObject* scroll;  // GtkAdjustment: value = left end shown, page size = width
  int instant_update;
  guchar* preview_rows[2];  // 3 × 600 bytes each, or null
  int preview_x;
  int preview_pressed;
  GdkPixmap* control_pixmap;
  GradientSegment* drag_segment;
  GradientSegment* sel_first;
  GradientSegment* sel_last;
  int drag_mode;
  guint32 press_time;
  int compress;
  int control_x;
  double drag_pos;
  double press_pos;

  // The segment menu and its parts.
  GtkWidget* control_main_popup;
  GtkWidget* control_blending_label;
  GtkWidget* control_coloring_label;
  GtkWidget* control_splitm_label;
  GtkWidget* control_splitu_label;
  GtkWidget* control_delete_menu_item;
  GtkWidget* control_delete_label;
  GtkWidget* control_recenter_label;
  GtkWidget* control_redistribute_label;
  GtkWidget* control_flip_label;
  GtkWidget* control_replicate_label;
  GtkWidget* control_blend_colors_menu_item;
  GtkWidget* control_blend_opacity_menu_item;
  GtkWidget* control_left_load_popup;
  GtkWidget* control_left_save_popup;
  GtkWidget* control_right_load_popup;
  GtkWidget* control_right_save_popup;
  GtkWidget* control_blending_popup;
  GtkWidget* control_coloring_popup;
  GtkWidget* control_sel_ops_popup;
  GtkAccelGroup* accel_group;
  GtkWidget* control_blending_items[6];
  GtkWidget* control_coloring_items[4];

  int split_parts;
  int replicate_times;

  double saved_colors[GRAD_NUM_SAVED_COLORS][4];  // r, g, b, a
  GtkWidget* left_load_swatches[GRAD_NUM_LOAD_ITEMS];
  GtkWidget* left_load_labels[GRAD_NUM_LOAD_ITEMS];
  GtkWidget* left_save_swatches[GRAD_NUM_SAVED_COLORS];
  GtkWidget* left_save_labels[GRAD_NUM_SAVED_COLORS];
  GtkWidget* right_load_swatches[GRAD_NUM_LOAD_ITEMS];
  GtkWidget* right_load_labels[GRAD_NUM_LOAD_ITEMS];
  GtkWidget* right_save_swatches[GRAD_NUM_SAVED_COLORS];
  GtkWidget* right_save_labels[GRAD_NUM_SAVED_COLORS];
  GtkWidget* left_swatch;
  GradientSegment* left_backup;
  int left_backup_dirty;
  GtkWidget* right_swatch;
  GradientSegment* right_backup;
  int right_backup_dirty;

  // The row of the gradient last found in the list (-1: none), searched
  // again only when another gradient is current.
  Gradient* list_gradient;
  int list_row;
  // The open delete confirmation and the gradient it asks about, or null.
  GtkWidget* delete_dialog;
  Gradient* delete_gradient;
  // Set while the editor's list has a row the selection dialogs do not have
  // yet (or lost one they still have): rows are not passed on meanwhile.
  int lists_out_of_step;
  // The open POV-Ray file selection and the gradient it exports, or null.
  GtkWidget* pov_dialog;
  Gradient* pov_gradient;
};

// The single editor, null until it is first built.
extern GradientEditor* gradient_editor;

// Builds the editor once (hidden unless show), else shows or raises it.
void gradient_editor_create(gboolean show);
// Selects the gradient's row in the editor's list (centred), which makes it
// the current gradient.
void gradient_editor_select(GradientEditor* editor, Gradient* gradient);

// Fills an emptied list with one row per gradient, selecting the row of
// gradient (null: the current one); returns that row, or -1.
int ed_fill_gradient_list(GdkGC* gc, GtkWidget* list, Gradient* gradient);
// Inserts a row for the gradient at pos (-1: append), selected and centred
// when select is set.
void ed_insert_gradient_row(GdkGC* gc, GtkWidget* list, int pos, Gradient* gradient,
                            gboolean select);
// Redraws the gradient's list pixmap and the name of row pos.
void ed_draw_gradient_row(GdkGC* gc, GtkWidget* list, Gradient* gradient, int pos);
// Renders the gradient over [left, right] into width × height RGB bytes
// over a 4-pixel check pattern; current_gradient is left as it was.
void ed_render_gradient_rgb(Gradient* gradient, guchar* buffer, int width, int height, double left,
                            double right);
// The redraw dispatcher every editing path ends with (REDRAW_* flags).
void ed_refresh(GradientEditor* editor, int flags);
// Sets the hint line to the translated text and shows it at once.
void ed_show_hint(GradientEditor* editor, const char* text);
// Redraws the current gradient's list row and tells the selection dialogs
// it changed. Run after every preview refresh while the preview shows.
void ed_update_current_row(GradientEditor* editor);
// The two-column list of gradients (pixmap, name; titles shown, rows 18
// high) in a scrolled window packed into box.
GtkWidget* ed_gradient_list_new(GtkWidget* box);
// A button with a translated label at the alignment; handler may be null.
GtkWidget* ed_make_button(const char* label, float xalign, float yalign, GtkSignalFunc handler,
                          gpointer data);
// Makes the editor window insensitive while one of its dialogs is open, and
// sensitive again when it closes.
void ed_set_busy(GradientEditor* editor, gboolean busy);

// The POV-Ray colour map of the gradient, as the export writes it.
char* ed_pov_text(Gradient* gradient);
// Writes it to filename whole or not at all; FALSE (the message shown)
// when the file could not be written.
gboolean ed_save_pov(Gradient* gradient, const char* filename);

// ---- Preview, zoom and control strip (gradient_editor_preview.cpp) ----
// Handlers the window connects: "value_changed" and "changed" of scroll;
// the zoom buttons and the Instant update toggle (data: the editor); the
// preview's and strip's events (data: the editor; they return FALSE).
void ed_scroll_changed(GtkAdjustment* adjustment, gpointer data);
void ed_zoom_reset_callback(GtkWidget* widget, gpointer data);
void ed_zoom_minus_callback(GtkWidget* widget, gpointer data);
void ed_zoom_plus_callback(GtkWidget* widget, gpointer data);
void ed_instant_toggle_callback(GtkWidget* widget, gpointer data);
gint ed_preview_event_handler(GtkWidget* widget, GdkEvent* event, gpointer data);
gint control_event_handler(GtkWidget* widget, GdkEvent* event, gpointer data);
// Reached through ed_refresh: the preview (recomputed when asked, and always
// when its buffers are new; ends with ed_update_current_row) and the strip
// (reset: the selection becomes the first segment).
void ed_preview_refresh(GradientEditor* editor, gboolean recompute);
void control_refresh(GradientEditor* editor, gboolean reset);
// Fills the preview rows with the current gradient over [left, right].
void ed_preview_render(GradientEditor* editor, int width, int height, double left, double right);

// ---- Segment menu and endpoint colours (gradient_editor_menu.cpp) ----
// Called once by gradient_editor_create, in this order, before the window
// is realized.
void ed_load_default_colors(GradientEditor* editor);
void segment_menu_create(GradientEditor* editor);
// Closes every open endpoint colour, split or replicate dialog as its
// Cancel does. Called before another gradient becomes current, and before
// the gradient list is emptied (Delete, Refresh), so that no dialog acts on
// a gradient it was not opened for.
void segment_dialogs_cancel(GradientEditor* editor);
