/*
 * Builds and runs the brush selection windows: a grid of brush masks with a scrollbar, name and
 * size labels, and controls for opacity, paint mode and spacing. The main dialog, made without a
 * title and kept in brush_select_dialog, works on the active brush and the global paint context; a
 * popup, made with a title, holds its own brush, opacity, spacing and mode and reports them to a
 * named procedure. Clicks, scrolling, resizing and brush changes redraw the grid into the pixel
 * buffer of the record, frame the chosen cell again and then queue the preview for exposure.
 * Closing hides the main dialog for later use but reports once more from a popup and frees it.
 */
#include "resources/brush_select.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "base/check.h"
#include "base/flags.h"
#include "base/intl.h"
#include "base/settings.h"
#include "model/model_ports.h"
#include "pdb/procedural_db.h"
#include "resources/brush_edit.h"
#include "resources/brush_generated.h"
#include "resources/brushes.h"
#include "resources/resources_ports.h"
#include "resources/select_popup.h"
#include "widgets/kesp_ui.h"
#include "widgets/widgets_ports.h"

// brush_select_free takes a record out of this list before deleting it, so
// brush_select_dialogs_check meets no freed entry.
GList* brush_popups = nullptr;

namespace {

constexpr int kCell = 24;
constexpr int kPopupDelayMs = 150;

// What the timeout needs to show the enlarged brush. There is one request for the whole program,
// so brush_popup_close compares its dialog before clearing it.
struct PopupRequest {
  BrushSelect* bsp;
  int x, y;
  KespBrush* brush;
};
PopupRequest brush_popup_request = {};
// One flag for all dialogs: while a brush procedure runs, no other brush report starts.
gboolean brush_callback_busy = FALSE;

bool is_main(const BrushSelect* bsp) { return bsp == brush_select_dialog; }

// The brush the dialog shows: a popup's own, else the active brush.
KespBrush* dialog_brush(BrushSelect* bsp) {
  if (bsp != brush_select_dialog && bsp->brush) return bsp->brush;
  return brushes_get_active();
}

int brush_count() { return brush_list ? kesp_brush_list_length(brush_list) : 0; }

// A view into the pixel buffer, one byte per pixel. It must be fetched again after the buffer is
// resized.
GridCanvas canvas_of(BrushSelect* bsp) {
  return {bsp->pixels.data(), bsp->canvas_width, bsp->canvas_height, 1};
}

// Does nothing while redraw is off, which brush_select_new uses to set up its first selection
// without queueing draws.
void push_to_screen(BrushSelect* bsp) {
  if (bsp->redraw && bsp->preview) gtk_widget_queue_draw(bsp->preview);
}

// Sets an adjustment without running this dialog's handler of it.
void set_quietly(GtkObject* adj, guint handler, double value) {
  // A handler id of 0 means nothing is connected yet, so there is nothing to block.
  if (handler) g_signal_handler_block(adj, handler);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(adj), value);
  if (handler) g_signal_handler_unblock(adj, handler);
}

// Goes back to the top and fits the range to the number of brushes, counted in pixels: 3 rows of
// 24 give an upper of 72, and a canvas 120 high then gets a page of 72, which leaves nothing to
// scroll.
void brush_select_update_scrollbar(BrushSelect* bsp) {
  bsp->grid.scroll_offset = 0;
  GtkAdjustment* adj = GTK_ADJUSTMENT(bsp->sbar_data);
  const int upper = select_grid_rows_for(brush_count(), bsp->grid.columns) * kCell;
  adj->upper = upper;
  adj->value = 0;
  adj->page_size = std::min(bsp->canvas_height, upper);
  adj->page_increment = bsp->canvas_height / 2;
  adj->step_increment = kCell;
  gtk_adjustment_changed(adj);
  // The fields were written directly, so the signal has to be emitted by hand. It runs
  // brush_select_scroll_update, which redraws the grid from the top.
  gtk_adjustment_value_changed(adj);
}

void brush_select_show_selected(BrushSelect* bsp, int row, int col) {
  GridCanvas canvas = canvas_of(bsp);
  // The old frame is painted over with the paper value 255 before the new one is drawn in 0. If
  // the cell is the same, there is nothing to wipe out.
  if (row != bsp->old_row || col != bsp->old_col)
    select_grid_frame(canvas, bsp->grid, bsp->old_row, bsp->old_col, 255);
  select_grid_frame(canvas, bsp->grid, row, col, 0);
  bsp->old_row = row;
  bsp->old_col = col;
  push_to_screen(bsp);
}

// Frames the dialog's brush again after the grid was drawn.
void frame_dialog_brush(BrushSelect* bsp) {
  KespBrush* brush = dialog_brush(bsp);
  if (!brush || !brush_list) return;
  const int index = kesp_brush_list_index_of(brush_list, brush);
  if (index < 0) return;
  // A freshly drawn grid carries no frame, so the old position is set to the new one and no cell
  // gets wiped. Index 7 in a grid of 5 columns is row 1, column 2.
  bsp->old_row = index / bsp->grid.columns;
  bsp->old_col = index % bsp->grid.columns;
  brush_select_show_selected(bsp, bsp->old_row, bsp->old_col);
}

// Fills the labels and the spacing slider from the popup's own brush, or from the active brush
// when the record holds none.
void brush_select_update_active_brush_field(BrushSelect* bsp) {
  KespBrush* brush = bsp->brush ? bsp->brush : brushes_get_active();
  if (!brush) return;
  gtk_label_set_text(GTK_LABEL(bsp->brush_name), kesp_brush_get_name(brush));
  TempBuf* mask = kesp_brush_get_mask(brush);
  // Two ints of up to 11 characters, the 5 fixed ones and the terminator make 28, which fits.
  char size[32];
  snprintf(size, sizeof size, "(%d X %d)", mask ? mask->width : 0, mask ? mask->height : 0);
  gtk_label_set_text(GTK_LABEL(bsp->brush_size), size);
  // Showing a brush never changes its spacing: the slider clamps to 1..1000,
  // so its handler is kept out of the sync.
  if (bsp != brush_select_dialog) bsp->spacing_value = kesp_brush_get_spacing(brush);
  set_quietly(bsp->spacing_scale_data, bsp->spacing_handler, kesp_brush_get_spacing(brush));
}

gint brush_popup_timeout(gpointer) {
  BrushSelect* bsp = brush_popup_request.bsp;
  KespBrush* brush = brush_popup_request.brush;
  // Returning FALSE ends the timeout, so its tag is cleared first; otherwise brush_popup_close
  // would try to remove a source that is gone.
  bsp->popup_timeout_tag = 0;
  TempBuf* mask = brush ? kesp_brush_get_mask(brush) : nullptr;
  if (!mask) return FALSE;
  const guchar* src = temp_buf_data(mask);
  std::vector<guchar> shown(size_t(mask->width) * mask->height);
  // The mask is high where the brush paints, so it is inverted to show dark on light: 255 becomes
  // 0 and 0 becomes 255.
  for (size_t i = 0; i < shown.size(); ++i) shown[i] = guchar(255 - src[i]);
  select_popup_show(&bsp->brush_popup, &bsp->brush_popup_preview, bsp->preview->window,
                    brush_popup_request.x, brush_popup_request.y, shown.data(), mask->width,
                    mask->height, 1);
  return FALSE;
}

void brush_popup_open(BrushSelect* bsp, int x, int y, KespBrush* brush) {
  // A timeout still pending would lose its tag here and could no longer be cancelled.
  kesp_return_if_fail(bsp->popup_timeout_tag == 0);
  brush_popup_request = {bsp, x, y, brush};
  bsp->popup_timeout_tag = g_timeout_add(kPopupDelayMs, brush_popup_timeout, nullptr);
}

// Cancels a popup that is still waiting and hides one that is shown. brush_select_free relies on
// this too, as the timeout would otherwise run with a deleted record.
void brush_popup_close(BrushSelect* bsp) {
  if (bsp->popup_timeout_tag) g_source_remove(bsp->popup_timeout_tag);
  bsp->popup_timeout_tag = 0;
  if (brush_popup_request.bsp == bsp) brush_popup_request = {};
  if (bsp->brush_popup) gtk_widget_hide(bsp->brush_popup);
}

// Works on the active brush, whichever dialog the call comes from. Only a newly built editor is
// given the brush here; an existing one is shown again or raised, and gets its brush from pick and
// from the new-brush callback.
void brush_select_edit_brush_callback(GtkWidget*, gpointer) {
  KespBrush* brush = brushes_get_active();
  if (!KESP_IS_BRUSH_GENERATED(brush)) {
    g_message(_("We are all fresh out of brush editors today,\n"
                "please write your own or try back tomorrow\n"));
    return;
  }
  if (!brush_edit_generated_dialog) {
    brush_edit_generated_dialog = brush_edit_generated_new();
    brush_edit_generated_set_brush(brush_edit_generated_dialog, brush);
  } else if (!GTK_WIDGET_VISIBLE(brush_edit_generated_dialog->shell)) {
    gtk_widget_show(brush_edit_generated_dialog->shell);
  } else {
    gdk_window_raise(brush_edit_generated_dialog->shell->window);
  }
}

void set_edit_sensitive(BrushSelect* bsp, KespBrush* brush) {
  // Popups keep the button off because editing goes to the active brush, not to the popup's own.
  gtk_widget_set_sensitive(bsp->edit_button, is_main(bsp) && KESP_IS_BRUSH_GENERATED(brush));
}

// Makes the brush the active one for the main dialog, or the popup's own for a popup, and passes
// the active brush on to an open editor.
void pick(BrushSelect* bsp, KespBrush* brush) {
  if (is_main(bsp)) {
    brushes_set_active(brush);
  } else {
    // The new reference is taken before the old one is dropped, so picking the same brush again
    // cannot destroy it in between.
    auto held = KespRef<KespBrush>::ref(brush);
    KespRef<KespBrush>::adopt(bsp->brush).reset();
    bsp->brush = held.release();
    // Must follow the assignment, because the labels are filled from bsp->brush and not from the
    // index.
    brush_select_select(bsp, kesp_brush_list_index_of(brush_list, brush));
  }
  set_edit_sensitive(bsp, brush);
  if (brush_edit_generated_dialog)
    brush_edit_generated_set_brush(brush_edit_generated_dialog, brushes_get_active());
}

// A press picks the brush under the pointer and may start the enlarged view; the release takes
// that view down and reports the choice. Other events return FALSE and go on to their own
// handlers, such as the one for exposure.
gint brush_select_events(GtkWidget* widget, GdkEvent* event, BrushSelect* bsp) {
  if (event->type == GDK_BUTTON_PRESS && event->button.button == 1) {
    const int index = select_grid_index_at(bsp->grid, int(event->button.x), int(event->button.y),
                                           brush_count());
    KespBrush* brush = index >= 0 ? kesp_brush_list_nth(brush_list, index) : nullptr;
    if (!brush) return FALSE;
    // With the pointer grabbed, the release arrives here even if it happens outside the preview,
    // so the enlarged view gets closed.
    gdk_pointer_grab(widget->window, FALSE,
                     GdkEventMask(GDK_POINTER_MOTION_HINT_MASK | GDK_BUTTON1_MOTION_MASK |
                                  GDK_BUTTON_RELEASE_MASK),
                     nullptr, nullptr, event->button.time);
    pick(bsp, brush);
    TempBuf* mask = kesp_brush_get_mask(brush);
    // A mask of 24 by 24 gets no enlarged view, one of 25 by 10 does.
    if (mask && (mask->width > kCell || mask->height > kCell))
      brush_popup_open(bsp, int(event->button.x), int(event->button.y), brush);
    return TRUE;
  }
  if (event->type == GDK_BUTTON_RELEASE && event->button.button == 1) {
    gdk_pointer_ungrab(event->button.time);
    brush_popup_close(bsp);
    brush_select_run_callback(bsp, FALSE);
    return TRUE;
  }
  return FALSE;
}

gint grid_expose(GtkWidget* widget, GdkEventExpose*, BrushSelect* bsp) {
  select_canvas_draw(widget, bsp->pixels.data(), bsp->canvas_width, bsp->canvas_height, 1);
  return TRUE;
}

void brush_select_resize(GtkWidget*, GtkAllocation* allocation, BrushSelect* bsp) {
  // An allocation of unchanged size returns early, which also keeps the scroll position.
  if (allocation->width == bsp->canvas_width && allocation->height == bsp->canvas_height) return;
  bsp->canvas_width = std::max(1, allocation->width);
  bsp->canvas_height = std::max(1, allocation->height);
  // The buffer and the column count must be new before the scrollbar is updated, as that already
  // draws through its signal. A width of 130 gives 5 columns; the minimum of 1 keeps later
  // divisions by the column count valid.
  bsp->pixels.assign(size_t(bsp->canvas_width) * bsp->canvas_height, 255);
  bsp->grid.columns = std::max(1, bsp->canvas_width / kCell);
  bsp->grid.rows = select_grid_rows_for(brush_count(), bsp->grid.columns);
  brush_select_update_scrollbar(bsp);
  brush_select_draw_brushes(bsp);
  frame_dialog_brush(bsp);
  push_to_screen(bsp);
}

void brush_select_scroll_update(GtkAdjustment* adj, BrushSelect* bsp) {
  bsp->grid.scroll_offset = int(adj->value);
  brush_select_draw_brushes(bsp);
  frame_dialog_brush(bsp);
  push_to_screen(bsp);
}

// The slider runs from 0 to 100, the stored opacity from 0 to 1: 45 becomes 0.45.
void opacity_changed(GtkAdjustment* adj, BrushSelect* bsp) {
  if (is_main(bsp)) {
    model_ports().context.set_global_opacity(adj->value / 100.0);
  } else {
    bsp->opacity_value = adj->value / 100.0;
    brush_select_run_callback(bsp, FALSE);
  }
}

void spacing_changed(GtkAdjustment* adj, BrushSelect* bsp) {
  if (is_main(bsp)) {
    if (KespBrush* active = brushes_get_active()) kesp_brush_set_spacing(active, int(adj->value));
  } else if (bsp->spacing_value != int(adj->value)) {
    bsp->spacing_value = int(adj->value);
    brush_select_run_callback(bsp, FALSE);
  }
}

void mode_activated(GtkWidget* item, gpointer mode) {
  // The menu item carries its dialog as user data, since the handler's data pointer is already
  // used for the mode number.
  auto* bsp = static_cast<BrushSelect*>(gtk_object_get_user_data(GTK_OBJECT(item)));
  if (!bsp) return;
  if (is_main(bsp)) {
    model_ports().context.set_global_paint_mode(GPOINTER_TO_INT(mode));
  } else {
    bsp->paint_mode = GPOINTER_TO_INT(mode);
    brush_select_run_callback(bsp, FALSE);
  }
}

void brush_select_new_brush_callback(GtkWidget* widget, gpointer data) {
  // Radius 10, hardness 0.5, no rotation, round. The list takes over the floating reference and
  // makes the name unique, so a second brush added under the default name becomes
  // "AAAGenerated#2".
  KespBrush* brush = kesp_brush_generated_new(10, 0.5f, 0, 1);
  kesp_brush_list_add(brush_list, brush);
  brushes_set_active(brush);
  if (brush_edit_generated_dialog)
    brush_edit_generated_set_brush(brush_edit_generated_dialog, brushes_get_active());
  // The brush just made is active and generated by now, so this opens the editor on it.
  brush_select_edit_brush_callback(widget, data);
}

void refresh_clicked(GtkWidget*, gpointer data) {
  auto* bsp = static_cast<BrushSelect*>(data);
  brushes_init(FALSE);
  // The reload may have changed the number of brushes, so rows and scrollbar are worked out again
  // before anything is drawn or framed.
  bsp->grid.rows = select_grid_rows_for(brush_count(), bsp->grid.columns);
  brush_select_update_scrollbar(bsp);
  brush_select_draw_brushes(bsp);
  if (KespBrush* active = brushes_get_active())
    brush_select_select(bsp, kesp_brush_list_index_of(brush_list, active));
  push_to_screen(bsp);
}

gint delete_event(GtkWidget* widget, GdkEvent*, gpointer data) {
  brush_select_close_callback(widget, data);
  // TRUE stops GTK from destroying the window itself: the close callback has hidden the main
  // dialog or destroyed the popup already.
  return TRUE;
}

// A changed mask alters one cell, but the whole grid is drawn again, and with it the frame, which
// the redraw wipes out.
void brush_dirty(KespBrush*, BrushSelect* bsp) {
  brush_select_draw_brushes(bsp);
  frame_dialog_brush(bsp);
  push_to_screen(bsp);
}

// Has the signature kesp_list_foreach calls with, so it serves both the members already listed and
// those added later.
void connect_dirty(gpointer brush, gpointer bsp) {
  gtk_signal_connect(GTK_OBJECT(brush), "dirty", GTK_SIGNAL_FUNC(brush_dirty), bsp);
}

void list_added(KespList*, KespBrush* brush, BrushSelect* bsp) {
  connect_dirty(brush, bsp);
  bsp->grid.rows = select_grid_rows_for(brush_count(), bsp->grid.columns);
  brush_select_update_scrollbar(bsp);
  brush_select_draw_brushes(bsp);
  frame_dialog_brush(bsp);
  push_to_screen(bsp);
}

void list_removed(KespList*, KespBrush* brush, BrushSelect* bsp) {
  gtk_signal_disconnect_by_data(GTK_OBJECT(brush), bsp);
  bsp->grid.rows = select_grid_rows_for(brush_count(), bsp->grid.columns);
  // The redraw comes with this call, through the adjustment's value_changed handler.
  brush_select_update_scrollbar(bsp);
}

GtkWidget* slider(GtkObject* adj) {
  GtkWidget* scale = gtk_hscale_new(GTK_ADJUSTMENT(adj));
  gtk_scale_set_value_pos(GTK_SCALE(scale), GTK_POS_TOP);
  // With delayed updates the value arrives once the slider rests, so dragging does not run a
  // popup's procedure for every step.
  gtk_range_set_update_policy(GTK_RANGE(scale), GTK_UPDATE_DELAYED);
  return scale;
}

GtkWidget* right_label(const char* text) {
  GtkWidget* label = gtk_label_new(text);
  gtk_misc_set_alignment(GTK_MISC(label), 1.0, 0.5);
  return label;
}

}  // namespace

// Builds the dialog, a null title making it the main one. The widgets come first, then the brush
// list is loaded if needed and the grid drawn, and last the first brush is selected and its values
// stored.
BrushSelect* brush_select_new(const char* title, const char* initial_brush, double opacity,
                              int spacing, int paint_mode) {
  auto* bsp = new BrushSelect{};
  bsp->grid = {kCell, kCell, 5, 5, 0};
  // Starts as 5 by 5 cells of 24 pixels, a canvas of 120 by 120; brush_select_resize adapts it to
  // the space the window gets.
  bsp->canvas_width = bsp->grid.columns * kCell;
  bsp->canvas_height = bsp->grid.rows * kCell;
  bsp->pixels.assign(size_t(bsp->canvas_width) * bsp->canvas_height, 255);
  bsp->opacity_value = 1.0;

  KespBrush* initial = nullptr;
  // Set before the handlers are connected, because they tell the main dialog from a popup by
  // comparing with this pointer.
  if (!title) brush_select_dialog = bsp;
  bsp->shell = gtk_dialog_new();
  gtk_window_set_wmclass(GTK_WINDOW(bsp->shell), "brushselection", "Kesp");
  gtk_window_set_policy(GTK_WINDOW(bsp->shell), FALSE, TRUE, FALSE);
  if (!title) {
    gtk_window_set_title(GTK_WINDOW(bsp->shell), _("Brush Selection"));
    widgets_ports().places.restore(bsp->shell, WINDOW_PLACE_BRUSHES);
  } else {
    gtk_window_set_title(GTK_WINDOW(bsp->shell), title);
    // A name that is not found leaves initial null. The popup then starts from the active brush
    // and the global opacity and mode, and the opacity, spacing and mode passed in are not used.
    if (initial_brush && initial_brush[0] && brush_list)
      initial = kesp_brush_list_find_by_name(brush_list, initial_brush);
  }
  gtk_signal_connect(GTK_OBJECT(bsp->shell), "delete_event", GTK_SIGNAL_FUNC(delete_event), bsp);

  GtkWidget* hbox = gtk_hbox_new(FALSE, 2);
  gtk_container_set_border_width(GTK_CONTAINER(hbox), 2);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(bsp->shell)->vbox), hbox, TRUE, TRUE, 0);

  bsp->left_box = gtk_hbox_new(FALSE, 0);
  gtk_box_pack_start(GTK_BOX(hbox), bsp->left_box, TRUE, TRUE, 0);
  bsp->grid_box = gtk_hbox_new(FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bsp->left_box), bsp->grid_box, TRUE, TRUE, 0);
  GtkWidget* frame = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
  gtk_box_pack_start(GTK_BOX(bsp->grid_box), frame, TRUE, TRUE, 0);
  bsp->sbar_data = gtk_adjustment_new(0, 0, bsp->canvas_height, 1, 1, bsp->canvas_height);
  gtk_signal_connect(bsp->sbar_data, "value_changed", GTK_SIGNAL_FUNC(brush_select_scroll_update),
                     bsp);
  GtkWidget* sbar = gtk_vscrollbar_new(GTK_ADJUSTMENT(bsp->sbar_data));
  gtk_box_pack_start(GTK_BOX(bsp->grid_box), sbar, FALSE, FALSE, 0);

  bsp->preview = gtk_drawing_area_new();
  gtk_widget_set_size_request(bsp->preview, bsp->canvas_width, bsp->canvas_height);
  gtk_widget_set_events(bsp->preview, GDK_EXPOSURE_MASK | GDK_ENTER_NOTIFY_MASK |
                                          GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                          GDK_BUTTON1_MOTION_MASK);
  gtk_signal_connect(GTK_OBJECT(bsp->preview), "event", GTK_SIGNAL_FUNC(brush_select_events), bsp);
  gtk_signal_connect(GTK_OBJECT(bsp->preview), "expose_event", GTK_SIGNAL_FUNC(grid_expose), bsp);
  gtk_signal_connect(GTK_OBJECT(bsp->preview), "size_allocate",
                     GTK_SIGNAL_FUNC(brush_select_resize), bsp);
  gtk_container_add(GTK_CONTAINER(frame), bsp->preview);

  bsp->right_column = gtk_vbox_new(FALSE, 2);
  gtk_box_pack_start(GTK_BOX(hbox), bsp->right_column, FALSE, FALSE, 0);
  GtkWidget* line = gtk_hbox_new(FALSE, 2);
  gtk_box_pack_start(GTK_BOX(bsp->right_column), line, FALSE, FALSE, 2);
  bsp->brush_name = gtk_label_new(_("Active"));
  gtk_box_pack_start(GTK_BOX(line), bsp->brush_name, FALSE, FALSE, 2);
  bsp->brush_size = gtk_label_new("(0 X 0)");
  gtk_box_pack_start(GTK_BOX(line), bsp->brush_size, FALSE, FALSE, 5);

  bsp->options_holder = gtk_vbox_new(FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bsp->right_column), bsp->options_holder, TRUE, TRUE, 0);
  bsp->options_box = gtk_vbox_new(FALSE, 2);
  gtk_box_pack_start(GTK_BOX(bsp->options_holder), bsp->options_box, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bsp->options_box), gtk_hseparator_new(), FALSE, FALSE, 2);
  GtkWidget* table = gtk_table_new(2, 2, FALSE);
  gtk_table_set_col_spacing(GTK_TABLE(table), 0, 4);
  gtk_box_pack_start(GTK_BOX(bsp->options_box), table, FALSE, FALSE, 0);
  bsp->opacity_data = gtk_adjustment_new(initial ? 100.0 * opacity : 100.0, 0, 100, 1, 1, 0);
  gtk_table_attach(GTK_TABLE(table), right_label(_("Opacity:")), 0, 1, 0, 1, GTK_FILL, GTK_FILL, 0, 0);
  gtk_table_attach_defaults(GTK_TABLE(table), slider(bsp->opacity_data), 1, 2, 0, 1);
  gtk_signal_connect(bsp->opacity_data, "value_changed", GTK_SIGNAL_FUNC(opacity_changed), bsp);
  gtk_table_attach(GTK_TABLE(table), right_label(_("Mode:")), 0, 1, 1, 2, GTK_FILL, GTK_FILL, 0, 0);
  bsp->option_menu = gtk_option_menu_new();
  if (GtkWidget* menu = resources_ports().paint_mode_menu_new(GTK_SIGNAL_FUNC(mode_activated), bsp))
    gtk_option_menu_set_menu(GTK_OPTION_MENU(bsp->option_menu), menu);
  gtk_table_attach_defaults(GTK_TABLE(table), bsp->option_menu, 1, 2, 1, 2);

  GtkWidget* buttons = gtk_hbox_new(TRUE, 2);
  gtk_box_pack_start(GTK_BOX(bsp->right_column), buttons, FALSE, FALSE, 2);
  bsp->edit_button = gtk_button_new_with_label(_("Edit Brush"));
  gtk_signal_connect(GTK_OBJECT(bsp->edit_button), "clicked",
                     GTK_SIGNAL_FUNC(brush_select_edit_brush_callback), bsp);
  gtk_box_pack_start(GTK_BOX(buttons), bsp->edit_button, TRUE, TRUE, 0);
  bsp->new_button = gtk_button_new_with_label(_("New Brush"));
  gtk_signal_connect(GTK_OBJECT(bsp->new_button), "clicked",
                     GTK_SIGNAL_FUNC(brush_select_new_brush_callback), bsp);
  gtk_box_pack_start(GTK_BOX(buttons), bsp->new_button, TRUE, TRUE, 0);
  // Both buttons act on the active brush, which a popup must leave alone.
  if (title) {
    gtk_widget_set_sensitive(bsp->edit_button, FALSE);
    gtk_widget_set_sensitive(bsp->new_button, FALSE);
  }

  GtkWidget* spacing_table = gtk_table_new(1, 2, FALSE);
  gtk_table_set_col_spacing(GTK_TABLE(spacing_table), 0, 4);
  gtk_box_pack_start(GTK_BOX(bsp->right_column), spacing_table, FALSE, FALSE, 2);
  gtk_table_attach(GTK_TABLE(spacing_table), right_label(_("Spacing:")), 0, 1, 0, 1, GTK_FILL,
                   GTK_FILL, 0, 0);
  bsp->spacing_scale_data = gtk_adjustment_new(0, 1, 1000, 1, 1, 0);
  gtk_table_attach_defaults(GTK_TABLE(spacing_table), slider(bsp->spacing_scale_data), 1, 2, 0, 1);
  // The id is kept so that set_quietly can block this handler while the slider is synchronised.
  bsp->spacing_handler = gtk_signal_connect(bsp->spacing_scale_data, "value_changed",
                                            GTK_SIGNAL_FUNC(spacing_changed), bsp);

  static ActionAreaButton main_buttons[] = {
      {"Refresh", refresh_clicked, nullptr, nullptr},
      {"Close", brush_select_close_callback, nullptr, nullptr}};
  static ActionAreaButton popup_buttons[] = {
      {"Close", brush_select_close_callback, nullptr, nullptr}};
  if (!title) {
    main_buttons[0].data = main_buttons[1].data = bsp;
    action_area_build(GTK_DIALOG(bsp->shell), main_buttons, 2, 1);
  } else {
    popup_buttons[0].data = bsp;
    action_area_build(GTK_DIALOG(bsp->shell), popup_buttons, 1, 0);
  }

  // Has to run before the count is taken, so that rows, scrollbar and grid match the list it
  // leaves behind.
  if (no_data) brushes_init(FALSE);
  bsp->grid.rows = select_grid_rows_for(brush_count(), bsp->grid.columns);
  brush_select_update_scrollbar(bsp);
  brush_select_draw_brushes(bsp);

  // Only the main dialog follows the list and its members; brush_select_free undoes these
  // connections under the same condition.
  if (!title && brush_list) {
    kesp_list_foreach(KESP_LIST(brush_list), connect_dirty, bsp);
    gtk_signal_connect(GTK_OBJECT(brush_list), "add", GTK_SIGNAL_FUNC(list_added), bsp);
    gtk_signal_connect(GTK_OBJECT(brush_list), "remove", GTK_SIGNAL_FUNC(list_removed), bsp);
  }

  KespBrush* brush = initial ? initial : brushes_get_active();
  // A popup owns a reference on its brush. The main dialog leaves the field null, which makes the
  // label code fall back on the active brush.
  if (title && brush) bsp->brush = KespRef<KespBrush>::ref(brush).release();
  if (brush) {
    bsp->redraw = FALSE;
    if (initial) {
      bsp->opacity_value = opacity;
      bsp->paint_mode = paint_mode;
    } else {
      bsp->opacity_value = model_ports().context.global_opacity();
      bsp->paint_mode = model_ports().context.global_paint_mode();
    }
    bsp->spacing_value = kesp_brush_get_spacing(brush);
    brush_select_select(bsp, brush_list ? kesp_brush_list_index_of(brush_list, brush) : -1);
    // brush_select_select ignores a negative index, so the labels of a brush outside the list are
    // filled in directly.
    if (!brush_list || kesp_brush_list_index_of(brush_list, brush) < 0)
      brush_select_update_active_brush_field(bsp);
    // Must come after the selection, which has just stored the brush's own spacing. A negative
    // spacing keeps that one.
    if (initial && spacing >= 0) {
      // Stores the popup's spacing; no report, the callback is not set yet.
      bsp->spacing_value = spacing;
      set_quietly(bsp->spacing_scale_data, bsp->spacing_handler, spacing);
    }
    bsp->redraw = TRUE;
    set_edit_sensitive(bsp, brush);
  } else {
    bsp->redraw = TRUE;
    gtk_widget_set_sensitive(bsp->edit_button, FALSE);
  }
  if (!title) brush_select_show_paint_options(bsp, global_paint_options);

  gtk_widget_show_all(bsp->shell);
  // gtk_widget_show_all has just shown the options again, so they are hidden a second time.
  if (!title && !global_paint_options) gtk_widget_hide(bsp->options_box);
  return bsp;
}

// The index moves only the frame; labels and spacing come from the dialog's brush, which callers
// set beforehand. A negative index, for a brush that is not listed, changes nothing.
void brush_select_select(BrushSelect* bsp, int index) {
  if (!bsp || index < 0) return;
  brush_select_update_active_brush_field(bsp);
  brush_select_show_selected(bsp, index / bsp->grid.columns, index % bsp->grid.columns);
}

// Draws the rows in view into the pixel buffer. It neither frames a cell nor queues the preview;
// callers do both afterwards.
void brush_select_draw_brushes(BrushSelect* bsp) {
  const int count = brush_count();
  if (count == 0) {
    gtk_widget_set_sensitive(bsp->right_column, FALSE);
    return;
  }
  gtk_widget_set_sensitive(bsp->right_column, TRUE);
  GridCanvas canvas = canvas_of(bsp);
  grid_canvas_fill(canvas, 255);
  int first = 0, last = 0;
  select_grid_visible_rows(bsp->grid, bsp->canvas_height, &first, &last);
  // The last row is exclusive and may be partly filled: rows 2 to 7 in 5 columns with 33 brushes
  // run from index 10 to 32, since 33 is less than 35.
  const int end = std::min(count, last * bsp->grid.columns);
  for (int i = first * bsp->grid.columns; i < end; ++i) {
    TempBuf* mask = kesp_brush_get_mask(kesp_brush_list_nth(brush_list, i));
    if (!mask) continue;
    brush_select_draw_brush(canvas, bsp->grid, temp_buf_data(mask), mask->width, mask->height,
                            i % bsp->grid.columns, i / bsp->grid.columns);
  }
}

// Releases what the record owns and then the record. The window is left standing, and
// brush_select_close_callback destroys it afterwards.
void brush_select_free(BrushSelect* bsp) {
  if (!bsp) return;
  if (bsp == brush_select_dialog) {
    // Done while the shell still exists and the canvas size can still be read from the record.
    widgets_ports().places.record(bsp->shell, WINDOW_PLACE_BRUSHES,
                                           bsp->canvas_width, bsp->canvas_height);
    if (brush_list) {
      gtk_signal_disconnect_by_data(GTK_OBJECT(brush_list), bsp);
      for (GSList* l = KESP_LIST(brush_list)->list; l; l = l->next)
        gtk_signal_disconnect_by_data(GTK_OBJECT(l->data), bsp);
    }
  }
  brush_popup_close(bsp);
  if (bsp->brush_popup) gtk_widget_destroy(bsp->brush_popup);
  g_free(bsp->callback_name);
  brush_popups = g_list_remove(brush_popups, bsp);
  // Adopting takes the popup's reference without adding one, so the reset gives back exactly that
  // one; the main dialog has a null here.
  KespRef<KespBrush>::adopt(bsp->brush).reset();
  // The window outlives the record: its handlers must not reach it.
  if (bsp->shell) gtk_signal_disconnect_by_data(GTK_OBJECT(bsp->shell), bsp);
  for (GtkObject* adj : {bsp->sbar_data, bsp->opacity_data, bsp->spacing_scale_data})
    gtk_signal_disconnect_by_data(adj, bsp);
  if (bsp->preview) gtk_signal_disconnect_by_data(GTK_OBJECT(bsp->preview), bsp);
  delete bsp;
}

// Sends the popup's state to its procedure. Without a callback name, with a report already
// running, or without a brush mask, nothing is sent.
void brush_select_run_callback(BrushSelect* bsp, gboolean closing) {
  if (!bsp || !bsp->callback_name || brush_callback_busy) return;
  brush_callback_busy = TRUE;
  KespBrush* brush = bsp->brush;
  TempBuf* mask = brush ? kesp_brush_get_mask(brush) : nullptr;
  if (procedural_db_lookup(bsp->callback_name) && mask) {
    int nvalues = 0;
    // The order is what the procedure receives: name, opacity, spacing, mode, width, height, byte
    // count, mask bytes, closing flag. A mask of 24 by 16 sends a count of 384.
    Argument* values = procedural_db_run_proc(
        bsp->callback_name, &nvalues, PDB_STRING, kesp_brush_get_name(brush), PDB_FLOAT,
        bsp->opacity_value, PDB_INT32, bsp->spacing_value, PDB_INT32, bsp->paint_mode, PDB_INT32,
        mask->width, PDB_INT32, mask->height, PDB_INT32, mask->width * mask->height,
        PDB_INT8ARRAY, temp_buf_data(mask), PDB_INT32, closing ? 1 : 0, PDB_END);
    if (!values || values[0].value.pdb_int != PDB_SUCCESS)
      g_message(_("failed to run brush callback function"));
    // The status in values[0] is not part of nvalues, hence the one more to destroy.
    procedural_db_destroy_args(values, nvalues + 1);
  }
  brush_callback_busy = FALSE;
}

// Moves the grid between the two columns: next to the options when they are shown, into the right
// column in their place when they are hidden. A null record means the main dialog, if there is
// one.
void brush_select_show_paint_options(BrushSelect* bsp, gboolean on) {
  if (!bsp) bsp = brush_select_dialog;
  if (!bsp) return;
  GtkWidget* hbox = gtk_widget_get_parent(bsp->left_box);
  // Removing the grid from its parent drops the parent's reference; this one keeps it alive until
  // it is packed again.
  gtk_widget_ref(bsp->grid_box);
  gtk_container_remove(GTK_CONTAINER(gtk_widget_get_parent(bsp->grid_box)), bsp->grid_box);
  if (on) {
    gtk_widget_show(bsp->options_box);
    gtk_box_pack_start(GTK_BOX(bsp->left_box), bsp->grid_box, TRUE, TRUE, 0);
    // The column that holds the grid gets the extra space, so enlarging the window enlarges the
    // grid.
    gtk_box_set_child_packing(GTK_BOX(hbox), bsp->left_box, TRUE, TRUE, 0, GTK_PACK_START);
    gtk_box_set_child_packing(GTK_BOX(hbox), bsp->right_column, FALSE, FALSE, 0, GTK_PACK_START);
    gtk_box_set_spacing(GTK_BOX(hbox), 2);
  } else {
    gtk_widget_hide(bsp->options_box);
    gtk_box_pack_start(GTK_BOX(bsp->options_holder), bsp->grid_box, TRUE, TRUE, 0);
    gtk_box_set_child_packing(GTK_BOX(hbox), bsp->left_box, FALSE, FALSE, 0, GTK_PACK_START);
    gtk_box_set_child_packing(GTK_BOX(hbox), bsp->right_column, TRUE, TRUE, 0, GTK_PACK_START);
    gtk_box_set_spacing(GTK_BOX(hbox), 0);
  }
  gtk_widget_unref(bsp->grid_box);
}

void brush_select_close_callback(GtkWidget*, gpointer data) {
  auto* bsp = static_cast<BrushSelect*>(data);
  if (GTK_WIDGET_VISIBLE(bsp->shell)) gtk_widget_hide(bsp->shell);
  if (bsp == brush_select_dialog) return;
  // The last report needs the brush and the callback name, so it must come before the record is
  // freed.
  brush_select_run_callback(bsp, TRUE);
  // Saved because the record is gone when the window is destroyed.
  GtkWidget* shell = bsp->shell;
  brush_select_free(bsp);
  gtk_widget_destroy(shell);
}

// Closes the popups whose procedure is no longer registered.
void brush_select_dialogs_check() {
  for (GList* l = brush_popups; l;) {
    auto* bsp = static_cast<BrushSelect*>(l->data);
    // Step on before closing, which takes the current entry out of the list.
    l = l->next;
    if (procedural_db_lookup(bsp->callback_name)) continue;
    brush_popups = g_list_remove(brush_popups, bsp);
    // The callback is gone: close without a report.
    g_free(bsp->callback_name);
    // With no name left, brush_select_run_callback returns at once, and freeing the record later
    // does not free the name twice.
    bsp->callback_name = nullptr;
    brush_select_close_callback(nullptr, bsp);
  }
}
