/*
 * Shows the loaded patterns as a scrolling grid of cells, in one main dialog and in popups that
 * report to a callback procedure. Drawing goes into the RGB bytes of pixels and reaches the window
 * only through an expose. A button press picks the pattern under the pointer; the release ends the
 * enlarged view and then runs the callback. Layout comes before drawing: the columns give the
 * rows, the rows give the scroll range, and the selection frame follows the cells because filling
 * the canvas wipes it.
 */
#include "resources/pattern_select.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "base/check.h"
#include "base/flags.h"
#include "base/intl.h"
#include "pdb/procedural_db.h"
#include "resources/select_popup.h"
#include "widgets/kesp_ui.h"
#include "widgets/widgets_ports.h"

// Entries are PatternSelect records. pattern_select_free takes a record out before deleting it, so
// the list keeps no pointer to a freed one.
GList* pattern_popups = nullptr;

namespace {

constexpr int kPopupDelayMs = 150;

// The one press waiting for its enlarged view, with the pointer position in preview coordinates.
// It is shared by all dialogs and read by popup_timeout, which gets no data of its own.
struct PopupRequest {
  PatternSelect* psp;
  int x, y;
};
PopupRequest pattern_popup_request = {};
// Shared by all dialogs: while one callback runs, a report from any other popup is dropped, not
// queued.
gboolean pattern_callback_busy = FALSE;

// Only queues an expose; grid_expose later copies pixels to the window, so several changes in a
// row can share one copy.
void push(PatternSelect* psp) { gtk_widget_queue_draw(psp->preview); }

// Scrolls back to the top and fits the range to the current rows. Setting value directly and
// emitting only "changed" does not run scroll_update, so the caller must redraw. With 40 patterns
// in 6 columns of 32-pixel cells there are 7 rows and upper is 224; a 192-pixel canvas then leaves
// 32 pixels to scroll.
void update_scrollbar(PatternSelect* psp) {
  psp->grid.scroll_offset = 0;
  GtkAdjustment* adj = GTK_ADJUSTMENT(psp->sbar_data);
  const int upper = psp->grid.cell_height * select_grid_rows_for(num_patterns, psp->grid.columns);
  adj->value = 0;
  adj->upper = upper;
  adj->page_size = std::min(psp->canvas_height, upper);
  adj->page_increment = psp->canvas_height / 2;
  adj->step_increment = psp->grid.cell_height;
  gtk_adjustment_changed(adj);
}

// Moves the black frame to a cell. White is enough to erase the old frame, because
// pattern_cell_draw leaves the outermost pixel ring of a cell free.
void show_selected(PatternSelect* psp, int row, int col) {
  GridCanvas canvas = {psp->pixels.data(), psp->canvas_width, psp->canvas_height, 3};
  if (row != psp->old_row || col != psp->old_col)
    select_grid_frame(canvas, psp->grid, psp->old_row, psp->old_col, 255);
  select_grid_frame(canvas, psp->grid, row, col, 0);
  psp->old_row = row;
  psp->old_col = col;
  push(psp);
}

// Frames the dialog's pattern after a full redraw. The old position is set to the new one first,
// so show_selected erases nothing on the fresh canvas. Index 14 in 6 columns is row 2, column 2.
void frame_pattern(PatternSelect* psp) {
  Pattern* p = pattern_select_pattern(psp);
  if (!p || psp->grid.columns <= 0) return;
  psp->old_row = p->index / psp->grid.columns;
  psp->old_col = p->index % psp->grid.columns;
  show_selected(psp, psp->old_row, psp->old_col);
}

void redraw_all(PatternSelect* psp) {
  pattern_select_draw(psp);
  frame_pattern(psp);
  push(psp);
}

// Runs once: returning FALSE makes GLib drop the source, and the tag is cleared first so that
// popup_close does not remove it again. The pattern is looked up now, not at the press.
gint popup_timeout(gpointer) {
  PatternSelect* psp = pattern_popup_request.psp;
  psp->popup_timeout_tag = 0;
  Pattern* p = pattern_select_pattern(psp);
  if (!p || !p->mask) return FALSE;
  TempBuf* buf = p->mask;
  const guchar* src = temp_buf_data(buf);
  std::vector<guchar> rgb(size_t(buf->width) * buf->height * 3);
  // One-byte patterns repeat their gray byte in all three channels; RGB ones are copied channel by
  // channel.
  for (size_t i = 0; i < size_t(buf->width) * buf->height; ++i)
    for (int k = 0; k < 3; ++k) rgb[i * 3 + k] = src[i * buf->bytes + (buf->bytes < 3 ? 0 : k)];
  select_popup_show(&psp->popup_shell, &psp->popup_preview, psp->preview->window,
                    pattern_popup_request.x, pattern_popup_request.y, rgb.data(), buf->width,
                    buf->height, 3);
  return FALSE;
}

// Expects no timeout to be pending, since there is only one tag per dialog to cancel it by.
void popup_open(PatternSelect* psp, int x, int y) {
  kesp_return_if_fail(psp->popup_timeout_tag == 0);
  pattern_popup_request = {psp, x, y};
  psp->popup_timeout_tag = g_timeout_add(kPopupDelayMs, popup_timeout, nullptr);
}

// Works at any stage: before the delay has passed it cancels the timeout, afterwards it hides the
// window. The shell is kept and destroyed only by pattern_select_free.
void popup_close(PatternSelect* psp) {
  if (psp->popup_timeout_tag) g_source_remove(psp->popup_timeout_tag);
  psp->popup_timeout_tag = 0;
  if (pattern_popup_request.psp == psp) pattern_popup_request = {};
  if (psp->popup_shell) gtk_widget_hide(psp->popup_shell);
}

gint grid_events(GtkWidget* widget, GdkEvent* event, PatternSelect* psp) {
  if (event->type == GDK_BUTTON_PRESS && event->button.button == 1) {
    const int index = select_grid_index_at(psp->grid, int(event->button.x),
                                           int(event->button.y), num_patterns);
    Pattern* p = pattern_list_get_by_index(index);
    if (!p) return FALSE;
    // The grab brings the release here even when the pointer has left the preview, so the enlarged
    // view is closed and the callback runs.
    gdk_pointer_grab(widget->window, FALSE,
                     GdkEventMask(GDK_BUTTON1_MOTION_MASK | GDK_BUTTON_RELEASE_MASK), nullptr,
                     nullptr, event->button.time);
    // In the main dialog patterns_set_active updates the labels and the frame itself. A popup
    // leaves the active pattern alone, stores a copy of the name and updates its own display.
    if (psp == pattern_select_dialog) {
      patterns_set_active(p);
    } else {
      g_free(psp->pattern);
      psp->pattern = g_strdup(p->name);
      pattern_select_select_index(psp, index);
    }
    // Only a pattern larger than its cell needs the enlarged view; one dimension is enough, as
    // with 64 x 20 in a 32-pixel cell.
    if (p->mask && (p->mask->width > psp->grid.cell_width || p->mask->height > psp->grid.cell_height))
      popup_open(psp, int(event->button.x), int(event->button.y));
    return TRUE;
  }
  if (event->type == GDK_BUTTON_RELEASE && event->button.button == 1) {
    gdk_pointer_ungrab(event->button.time);
    popup_close(psp);
    // Reported at the release, after the enlarged view is gone. The main dialog has no callback
    // name, so nothing happens there.
    pattern_select_run_callback(psp, FALSE);
    return TRUE;
  }
  return FALSE;
}

gint grid_expose(GtkWidget* widget, GdkEventExpose*, PatternSelect* psp) {
  select_canvas_draw(widget, psp->pixels.data(), psp->canvas_width, psp->canvas_height, 3);
  return TRUE;
}

// Rebuilds canvas and layout for a new size. An unchanged size returns early, which also keeps the
// scroll position that update_scrollbar would reset.
void grid_resize(GtkWidget*, GtkAllocation* a, PatternSelect* psp) {
  if (a->width == psp->canvas_width && a->height == psp->canvas_height) return;
  psp->canvas_width = std::max(1, a->width);
  psp->canvas_height = std::max(1, a->height);
  psp->pixels.assign(size_t(psp->canvas_width) * psp->canvas_height * 3, 255);
  const int cell = pattern_cell_size(psp->canvas_width);
  psp->grid.cell_width = psp->grid.cell_height = cell;
  // A canvas narrower than one cell still gets one column, so later divisions by columns hold.
  psp->grid.columns = std::max(1, psp->canvas_width / cell);
  psp->grid.rows = select_grid_rows_for(num_patterns, psp->grid.columns);
  update_scrollbar(psp);
  redraw_all(psp);
}

void scroll_update(GtkAdjustment* adj, PatternSelect* psp) {
  psp->grid.scroll_offset = int(adj->value);
  redraw_all(psp);
}

// Reloads the pattern files from the main dialog. Every earlier Pattern pointer is invalid after
// patterns_init, so the active pattern is fetched anew. It is selected only now because the
// indexes are assigned at the end of the load.
void refresh_clicked(GtkWidget*, gpointer data) {
  auto* psp = static_cast<PatternSelect*>(data);
  patterns_init(FALSE);
  psp->grid.rows = select_grid_rows_for(num_patterns, psp->grid.columns);
  update_scrollbar(psp);
  pattern_select_draw(psp);
  if (Pattern* active = patterns_get_active()) pattern_select_select_index(psp, active->index);
  push(psp);
}

void close_clicked(GtkWidget*, gpointer data) {
  pattern_select_close(static_cast<PatternSelect*>(data));
}

// TRUE keeps GTK from destroying the window itself; pattern_select_close decides whether to hide
// or destroy it.
gint delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  pattern_select_close(static_cast<PatternSelect*>(data));
  return TRUE;
}

}  // namespace

PatternSelect* pattern_select_new(const char* title, const char* initial_pattern) {
  // The braces zero every member; a null popup_shell, callback_name or pattern and a zero timeout
  // tag all mean "none" later on.
  auto* psp = new PatternSelect{};
  psp->grid = {32, 32, 6, 6, 0};
  psp->canvas_width = psp->canvas_height = 6 * 32;
  psp->pixels.assign(size_t(psp->canvas_width) * psp->canvas_height * 3, 255);
  // Set before the rest is built, because pattern_select_pattern tells the main dialog from a
  // popup by this pointer.
  if (!title) pattern_select_dialog = psp;

  psp->shell = gtk_dialog_new();
  gtk_window_set_wmclass(GTK_WINDOW(psp->shell), "patternselection", "Kesp");
  gtk_window_set_policy(GTK_WINDOW(psp->shell), FALSE, TRUE, FALSE);
  gtk_window_set_title(GTK_WINDOW(psp->shell), title ? title : _("Pattern Selection"));
  if (!title) widgets_ports().places.restore(psp->shell, WINDOW_PLACE_PATTERNS);
  gtk_signal_connect(GTK_OBJECT(psp->shell), "delete_event", GTK_SIGNAL_FUNC(delete_event), psp);

  GtkWidget* vbox = gtk_vbox_new(FALSE, 1);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 2);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(psp->shell)->vbox), vbox, TRUE, TRUE, 0);
  psp->options_box = gtk_hbox_new(FALSE, 0);
  gtk_box_pack_start(GTK_BOX(vbox), psp->options_box, FALSE, FALSE, 0);
  psp->pattern_name = gtk_label_new(_("Active"));
  gtk_box_pack_start(GTK_BOX(psp->options_box), psp->pattern_name, FALSE, FALSE, 2);
  psp->pattern_size = gtk_label_new("(0 X 0)");
  gtk_box_pack_start(GTK_BOX(psp->options_box), psp->pattern_size, FALSE, FALSE, 5);

  GtkWidget* hbox = gtk_hbox_new(FALSE, 0);
  gtk_box_pack_start(GTK_BOX(vbox), hbox, TRUE, TRUE, 0);
  GtkWidget* frame = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
  gtk_box_pack_start(GTK_BOX(hbox), frame, TRUE, TRUE, 0);
  psp->sbar_data = gtk_adjustment_new(0, 0, psp->canvas_height, 1, 1, psp->canvas_height);
  gtk_signal_connect(psp->sbar_data, "value_changed", GTK_SIGNAL_FUNC(scroll_update), psp);
  gtk_box_pack_start(GTK_BOX(hbox), gtk_vscrollbar_new(GTK_ADJUSTMENT(psp->sbar_data)), FALSE,
                     FALSE, 0);
  psp->preview = gtk_drawing_area_new();
  gtk_widget_set_size_request(psp->preview, psp->canvas_width, psp->canvas_height);
  // The event mask has to be chosen before the widget is realized.
  gtk_widget_set_events(psp->preview, GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK |
                                          GDK_BUTTON_RELEASE_MASK | GDK_BUTTON1_MOTION_MASK |
                                          GDK_ENTER_NOTIFY_MASK);
  gtk_signal_connect(GTK_OBJECT(psp->preview), "event", GTK_SIGNAL_FUNC(grid_events), psp);
  gtk_signal_connect(GTK_OBJECT(psp->preview), "expose_event", GTK_SIGNAL_FUNC(grid_expose), psp);
  gtk_signal_connect(GTK_OBJECT(psp->preview), "size_allocate", GTK_SIGNAL_FUNC(grid_resize), psp);
  gtk_container_add(GTK_CONTAINER(frame), psp->preview);

  static ActionAreaButton main_buttons[] = {{"Refresh", refresh_clicked, nullptr, nullptr},
                                            {"Close", close_clicked, nullptr, nullptr}};
  static ActionAreaButton popup_buttons[] = {{"Close", close_clicked, nullptr, nullptr}};
  if (!title) {
    main_buttons[0].data = main_buttons[1].data = psp;
    action_area_build(GTK_DIALOG(psp->shell), main_buttons, 2, 1);
  } else {
    popup_buttons[0].data = psp;
    action_area_build(GTK_DIALOG(psp->shell), popup_buttons, 1, 0);
    // If neither the given name nor an active pattern is found, pattern stays null and later
    // lookups use whatever is active then.
    if (initial_pattern && initial_pattern[0] &&
        pattern_list_find_by_name(patterns_list, initial_pattern))
      psp->pattern = g_strdup(initial_pattern);
    else if (Pattern* active = patterns_get_active())
      psp->pattern = g_strdup(active->name);
  }

  // Loading waits until the widgets exist: a file matching default_pattern becomes active during
  // the load, and that writes to the main dialog's labels.
  if (no_data) patterns_init(FALSE);
  psp->grid.rows = select_grid_rows_for(num_patterns, psp->grid.columns);
  update_scrollbar(psp);
  pattern_select_draw(psp);
  // Follows the drawing, which would otherwise paint over the frame.
  if (Pattern* p = pattern_select_pattern(psp)) pattern_select_select_index(psp, p->index);
  gtk_widget_show_all(psp->shell);
  return psp;
}

// A stored name that no longer matches is kept, so the popup returns to its own pattern if a later
// load brings it back.
Pattern* pattern_select_pattern(PatternSelect* psp) {
  if (psp != pattern_select_dialog && psp->pattern)
    if (Pattern* p = pattern_list_find_by_name(patterns_list, psp->pattern)) return p;
  return patterns_get_active();
}

// The labels come from the dialog's current pattern, not from index, so the choice must be stored
// before this call.
void pattern_select_select_index(PatternSelect* psp, int index) {
  if (!psp) return;
  if (Pattern* p = pattern_select_pattern(psp)) {
    gtk_label_set_text(GTK_LABEL(psp->pattern_name), p->name);
    // Two ints of at most 11 characters, the 5 fixed ones and the NUL need 28 bytes.
    char size[32];
    snprintf(size, sizeof size, "(%d X %d)", p->mask ? p->mask->width : 0,
             p->mask ? p->mask->height : 0);
    gtk_label_set_text(GTK_LABEL(psp->pattern_size), size);
  }
  if (index >= 0 && psp->grid.columns > 0)
    show_selected(psp, index / psp->grid.columns, index % psp->grid.columns);
}

// Repaints the whole canvas but draws only cells in view. With no patterns it greys the labels and
// leaves the pixels as they are.
void pattern_select_draw(PatternSelect* psp) {
  if (num_patterns == 0) {
    gtk_widget_set_sensitive(psp->options_box, FALSE);
    return;
  }
  gtk_widget_set_sensitive(psp->options_box, TRUE);
  GridCanvas canvas = {psp->pixels.data(), psp->canvas_width, psp->canvas_height, 3};
  grid_canvas_fill(canvas, 255);
  int first = 0, last = 0;
  select_grid_visible_rows(psp->grid, psp->canvas_height, &first, &last);
  const int cols = psp->grid.columns;
  // List order is cell order, so the walk starts at the first visible row: row 1 of 6 columns
  // begins at element 6. The list may end in the middle of the last row.
  GSList* l = g_slist_nth(patterns_list, guint(first * cols));
  for (int i = first * cols; l && i < last * cols; ++i, l = l->next) {
    auto* p = static_cast<Pattern*>(l->data);
    if (!p->mask) continue;
    pattern_cell_draw(canvas, psp->grid, temp_buf_data(p->mask), p->mask->width, p->mask->height,
                      p->mask->bytes, i % cols, i / cols);
  }
}

void pattern_select_free(PatternSelect* psp) {
  if (!psp) return;
  if (psp == pattern_select_dialog)
    widgets_ports().places.record(psp->shell, WINDOW_PLACE_PATTERNS, 0, 0);
  // A timeout left running would use the deleted record.
  popup_close(psp);
  if (psp->popup_shell) gtk_widget_destroy(psp->popup_shell);
  g_free(psp->callback_name);
  g_free(psp->pattern);
  pattern_popups = g_list_remove(pattern_popups, psp);
  // The window outlives the record: its handlers must not reach it.
  gtk_signal_disconnect_by_data(GTK_OBJECT(psp->shell), psp);
  gtk_signal_disconnect_by_data(GTK_OBJECT(psp->preview), psp);
  gtk_signal_disconnect_by_data(psp->sbar_data, psp);
  delete psp;
}

// The pattern must have pixels and the procedure must still be registered, otherwise nothing is
// sent. The last value is 1 for the final report of a closing popup and 0 for a pick.
void pattern_select_run_callback(PatternSelect* psp, gboolean closing) {
  if (!psp || !psp->callback_name || pattern_callback_busy) return;
  pattern_callback_busy = TRUE;
  Pattern* p = pattern_select_pattern(psp);
  if (procedural_db_lookup(psp->callback_name) && p && p->mask) {
    TempBuf* buf = p->mask;
    int nvalues = 0;
    // The byte count goes just before the array it measures: 64 x 64 RGB gives 12288.
    Argument* values = procedural_db_run_proc(
        psp->callback_name, &nvalues, PDB_STRING, p->name, PDB_INT32, buf->width, PDB_INT32,
        buf->height, PDB_INT32, buf->bytes, PDB_INT32, buf->width * buf->height * buf->bytes,
        PDB_INT8ARRAY, temp_buf_data(buf), PDB_INT32, closing ? 1 : 0, PDB_END);
    if (!values || values[0].value.pdb_int != PDB_SUCCESS)
      g_message("failed to run pattern callback function");
    // The status in values[0] comes on top of the nvalues results, hence one more entry to free.
    procedural_db_destroy_args(values, nvalues + 1);
  }
  pattern_callback_busy = FALSE;
}

// The main dialog is only hidden and keeps its record for the next showing. For a popup the order
// matters: the report needs the record, and shell is saved because pattern_select_free deletes the
// record holding it.
void pattern_select_close(PatternSelect* psp) {
  if (GTK_WIDGET_VISIBLE(psp->shell)) gtk_widget_hide(psp->shell);
  if (psp == pattern_select_dialog) return;
  pattern_select_run_callback(psp, TRUE);
  GtkWidget* shell = psp->shell;
  pattern_select_free(psp);
  gtk_widget_destroy(shell);
}

void pattern_select_dialogs_check() {
  for (GList* l = pattern_popups; l;) {
    auto* psp = static_cast<PatternSelect*>(l->data);
    // Advance first; the current node is about to be removed from the list.
    l = l->next;
    if (procedural_db_lookup(psp->callback_name)) continue;
    pattern_popups = g_list_remove(pattern_popups, psp);
    g_free(psp->callback_name);
    // Without a name, pattern_select_close makes no final report.
    psp->callback_name = nullptr;
    pattern_select_close(psp);
  }
}
