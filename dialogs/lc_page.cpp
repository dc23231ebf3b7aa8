/*
 * Keeps a list page in step with an image's drawables: one row per drawable after any fixed rows,
 * with the page's kind table supplying what differs between pages. lc_page_init and lc_page_finish
 * build the widgets; lc_page_set_image empties the page for an image, lc_page_set_rows fills it,
 * and lc_page_flush_rows later adds, removes and reorders rows. Three structures must agree:
 * page->rows, the GtkList's children in the same order, and rows_by_drawable, which leads from a
 * drawable to its row. Widgets lead back to their row through their user data, which is cleared
 * before the row is freed.
 */
#include "dialogs/lc_page.h"

#include <algorithm>

#include "base/settings.h"
#include "dialogs/lc_dialog.h"
#include "model/drawable.h"
#include "model/kesp_image.h"

namespace {

// Enter and leave are needed besides the buttons because a press-drag flips the toggle at each
// crossing of its edge.
constexpr int kToggleEvents = GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                              GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK;

// An insensitive row reads as unselected, since its widget state is then GTK_STATE_INSENSITIVE.
gboolean item_selected(GtkWidget* list_item) {
  return GTK_WIDGET_STATE(list_item) == GTK_STATE_SELECTED;
}

LcRow* row_of(gpointer data) { return static_cast<LcRow*>(data); }

// A page's list, in a 200 x 150 scrolled window packed into the page, its
// "event" the handler, the focus following the scrolling.
GtkWidget* page_list_new(GtkWidget* page, GtkSelectionMode mode, GCallback events) {
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  // The vertical bar is kept shown, so the width left for the rows does not change as rows come
  // and go.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_ALWAYS);
  gtk_widget_set_usize(scrolled, 200, 150);
  gtk_box_pack_start(GTK_BOX(page), scrolled, TRUE, TRUE, 2);
  GtkWidget* list = gtk_list_new();
  gtk_list_set_selection_mode(GTK_LIST(list), mode);
  gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(scrolled), list);
  g_signal_connect(list, "event", events, nullptr);
  gtk_container_set_focus_vadjustment(
      GTK_CONTAINER(list), gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled)));
  // Keyboard focus passes over the scroll bar and stays with the list.
  GTK_WIDGET_UNSET_FLAGS(GTK_SCROLLED_WINDOW(scrolled)->vscrollbar, GTK_CAN_FOCUS);
  gtk_widget_show(list);
  gtk_widget_show(scrolled);
  return list;
}

// The list's children become items (taken), in that order: the rows keep
// their windows, no item is removed and added again.
void list_set_children(GtkWidget* list, GList* items) {
  // Only the list links are freed: parents and references of the items stay as they were. So items
  // must hold exactly the widgets that were children before, in a new order. GTK does not notice
  // the direct write, hence the queued resize, which places the items anew.
  GtkList* l = GTK_LIST(list);
  g_list_free(l->children);
  l->children = items;
  gtk_widget_queue_resize(list);
}

// ---- The image ----

void image_gone(GtkObject*, gpointer data) {
  auto* page = static_cast<LcPage*>(data);
  // The image is being destroyed; with the id at zero, lc_page_forget_image makes no attempt to
  // disconnect from it.
  page->image_destroy_handler = 0;
  page->kind->clear();
}

// The accelerator group sits in the top-level window only while the page is mapped, so a notebook
// page that is not showing does not answer its shortcuts.
void page_map(GtkWidget* w, gpointer data) {
  auto* page = static_cast<LcPage*>(data);
  lc_page_attach_accels(w, page->accel_group, &page->accel_window);
}

void page_unmap(GtkWidget*, gpointer data) {
  auto* page = static_cast<LcPage*>(data);
  lc_page_detach_accels(page->accel_group, &page->accel_window);
}

// ---- Toggles ----

void end_drag(LcToggleDrag* drag, guint32 time) {
  // old_state and exclusive are left standing, because the release handler still reads them after
  // this call.
  drag->button_down = FALSE;
  drag->click_widget = nullptr;
  gdk_pointer_ungrab(time);
}

// Shift counts on an eye only (the other toggles flip alone): the row's
// drawable alone visible, or every one again when no other was. Only rows
// with a drawable take part; every eye is redrawn.
void exclusive_visible(LcRow* row) {
  if (!row->drawable) return;
  LcPage* page = row->page;
  // The decision is taken in a pass of its own, before any flag changes. With A and B visible and
  // C hidden, a step on B finds A visible and leaves B alone; the next step finds no other visible
  // and shows all three, C included.
  gboolean others = FALSE;
  for (GSList* l = page->rows; l; l = l->next) {
    LcRow* r = row_of(l->data);
    if (r != row && r->drawable && r->drawable->visible) others = TRUE;
  }
  for (GSList* l = page->rows; l; l = l->next) {
    LcRow* r = row_of(l->data);
    if (r->drawable) r->drawable->visible = r == row ? TRUE : !others;
    page->kind->toggle_redraw(r, r->eye_area);
  }
}

void toggle_step(LcRow* row, GtkWidget* toggle) {
  if (row->page->drag.exclusive)
    exclusive_visible(row);
  else
    row->page->kind->toggle(row, toggle);
}

gboolean toggle_events(GtkWidget* w, GdkEvent* event, gpointer) {
  LcRow* row = row_of(gtk_object_get_user_data(GTK_OBJECT(w)));
  if (!row) return FALSE;
  LcPage* page = row->page;
  LcToggleDrag& drag = page->drag;
  switch (event->type) {
    case GDK_EXPOSE:
      page->kind->toggle_redraw(row, w);
      return FALSE;
    case GDK_BUTTON_PRESS: {
      GdkEventButton* b = &event->button;
      if (b->button == 3) {
        lc_page_popup(page, b);
        return TRUE;
      }
      drag.button_down = TRUE;
      drag.click_widget = w;
      gdk_pointer_grab(w->window, FALSE,
                       GdkEventMask(GDK_BUTTON_RELEASE_MASK | GDK_ENTER_NOTIFY_MASK |
                                    GDK_LEAVE_NOTIFY_MASK),
                       nullptr, nullptr, b->time);
      // Read before the first step, so that the release can compare with the state from before the
      // press.
      drag.old_state = page->kind->toggle_state(row, w);
      // Settled at the press: letting go of Shift during the drag does not switch to the other
      // kind of step halfway.
      drag.exclusive = w == row->eye_area && (b->state & GDK_SHIFT_MASK) != 0;
      toggle_step(row, w);
      return TRUE;
    }
    case GDK_ENTER_NOTIFY:
    case GDK_LEAVE_NOTIFY:
      // Each crossing is one more step. A press on a hidden eye shows it, leaving hides it again
      // and coming back shows it once more; a release outside therefore finds the old state, and
      // toggle_done is told that nothing changed.
      if (drag.button_down && drag.click_widget == w) toggle_step(row, w);
      return FALSE;
    case GDK_BUTTON_RELEASE: {
      // No drag is under way after a press of button 3, or when forget_row_widgets has ended it.
      if (!drag.button_down) return FALSE;
      // Copied first, since end_drag clears click_widget.
      GtkWidget* clicked = drag.click_widget;
      end_drag(&drag, event->button.time);
      page->kind->toggle_done(row, clicked, drag.exclusive,
                              page->kind->toggle_state(row, clicked) != drag.old_state);
      return TRUE;
    }
    // The extra GDK_2BUTTON_PRESS of a double click ends here; its two plain presses have each
    // made their own step.
    default:
      return FALSE;
  }
}

// ---- Rows ----

void row_select_update(GtkWidget* item, gpointer) {
  LcRow* row = row_of(gtk_object_get_user_data(GTK_OBJECT(item)));
  // Only selections made by the user go on to the kind. Those signalled while suspend_notify is
  // above zero are dropped, and so are those on a page without an image.
  if (!row || row->page->suspend_notify > 0 || !row->page->qimage) return;
  row->page->kind->row_selected(row, item_selected(item));
}

void row_state_changed(GtkWidget*, GtkStateType, gpointer data) {
  LcRow* row = row_of(data);
  row->page->kind->row_state_changed(row);
}

// Any event still queued for the row's widgets finds no record, and a
// press-drag on one of them ends.
void forget_row_widgets(GtkWidget* w, gpointer data) {
  LcRow* row = row_of(data);
  if (gtk_object_get_user_data(GTK_OBJECT(w)) == row) {
    gtk_object_set_user_data(GTK_OBJECT(w), nullptr);
    if (row->page->drag.click_widget == w) end_drag(&row->page->drag, GDK_CURRENT_TIME);
  }
  // gtk_container_forall also visits internal children, which gtk_container_foreach would pass
  // over.
  if (GTK_IS_CONTAINER(w)) gtk_container_forall(GTK_CONTAINER(w), forget_row_widgets, row);
}

// Leaves page->rows alone: the caller takes the row out of it. row_free comes last because every
// earlier step still reads the row.
void row_delete(LcRow* row) {
  LcPage* page = row->page;
  // The table hashes the pointer itself, so the drawable is not looked into here.
  if (row->drawable) g_hash_table_remove(page->rows_by_drawable, row->drawable);
  forget_row_widgets(row->list_item, row);
  // This handler carries the row as its data and would still reach it during the destruction. The
  // select and deselect handlers need no such step: they go through the user data, already
  // cleared.
  g_signal_handlers_disconnect_by_func(row->list_item, (gpointer)row_state_changed, row);
  gtk_widget_destroy(row->list_item);
  // Drops the reference that lc_row_begin took.
  g_object_unref(row->list_item);
  page->kind->row_free(row);
}

// The position counts from the top of the whole list, fixed rows included.
void add_row(LcPage* page, LcRow* row, int position) {
  page->rows = g_slist_insert(page->rows, row, position);
  LcSuspend s(page);
  // GTK takes over this list of items, so it is not freed here; gtk_list_remove_items in
  // remove_row does not, and there it is.
  GList* items = g_list_append(nullptr, row->list_item);
  gtk_list_insert_items(GTK_LIST(page->list), items, position);
}

void remove_row(LcPage* page, LcRow* row) {
  {
    LcSuspend s(page);
    GList* items = g_list_append(nullptr, row->list_item);
    gtk_list_remove_items(GTK_LIST(page->list), items);
    g_list_free(items);
  }
  page->rows = g_slist_remove(page->rows, row);
  row_delete(row);
}

// Every row deleted and the list emptied.
void delete_rows(LcPage* page) {
  {
    LcSuspend s(page);
    // The items outlive their removal through the row's own reference, and row_delete destroys
    // them below.
    gtk_list_clear_items(GTK_LIST(page->list), 0, -1);
  }
  for (GSList* l = page->rows; l; l = l->next) row_delete(row_of(l->data));
  g_slist_free(page->rows);
  page->rows = nullptr;
}

// Every row after the fixed ones to its drawable's place. Moving each row
// once to its place does not sort after several reorders, so the rows are
// put in the drawables' order as a whole; the list items keep their windows
// (removing and inserting them would unrealize and realize every row).
void position_rows(LcPage* page, GSList* drawables, int fixed_rows) {
  // With one fixed row, rows F A B C and drawables C A B, the first comparison (A against C) fails
  // and the list is rebuilt as F C A B. When the order already holds, nothing is touched.
  bool in_order = true;
  GSList* r = g_slist_nth(page->rows, guint(fixed_rows));
  for (GSList* l = drawables; l && r && in_order; l = l->next, r = r->next)
    in_order = row_of(r->data)->drawable == l->data;
  if (in_order) return;
  GSList* rows = nullptr;
  GList* items = nullptr;
  GSList* f = page->rows;
  for (int i = 0; i < fixed_rows && f; i++, f = f->next) {
    rows = g_slist_prepend(rows, f->data);
    items = g_list_prepend(items, row_of(f->data)->list_item);
  }
  for (GSList* l = drawables; l; l = l->next) {
    // The lookup must succeed for each drawable. lc_page_flush_rows ensures it by adding and
    // removing rows first, which also makes the new list hold the same items as the old one, as
    // list_set_children requires.
    LcRow* row = lc_page_row_of(page, static_cast<KespDrawable*>(l->data));
    rows = g_slist_prepend(rows, row);
    items = g_list_prepend(items, row->list_item);
  }
  g_slist_free(page->rows);
  page->rows = g_slist_reverse(rows);
  list_set_children(page->list, g_list_reverse(items));
}

// ---- Pictures ----

void row_colours(GtkWidget* list_item, GtkWidget* w, GdkColor* bg, GdkColor* fg) {
  const GtkStateType state = lc_row_state(list_item);
  GtkStyle* style = w->style;
  *bg = state == GTK_STATE_NORMAL ? style->white : style->bg[state];
  *fg = style->fg[state];
}

void draw_eye(GtkWidget* w, GdkGC* gc) {
  const int cx = w->allocation.width / 2, cy = w->allocation.height / 2;
  // Arc angles are in 64ths of a degree, so 360 * 64 is the full turn. The pupil is 7 wide from cx
  // - 3, which puts its middle pixel on cx.
  gdk_draw_arc(w->window, gc, FALSE, cx - 8, cy - 5, 16, 10, 0, 360 * 64);
  gdk_draw_arc(w->window, gc, TRUE, cx - 3, cy - 3, 7, 7, 0, 360 * 64);
}

}  // namespace

// ---- The page ----

void lc_page_init(LcPage* page, const LcPageKind* kind) {
  page->kind = kind;
  // The table has no destroy functions: it owns neither the drawables nor the rows.
  page->rows_by_drawable = g_hash_table_new(g_direct_hash, g_direct_equal);
  page->vbox = gtk_vbox_new(FALSE, 1);
  gtk_container_set_border_width(GTK_CONTAINER(page->vbox), 2);
}

// The list and buttons are packed only now, so whatever the caller packs into the vbox after
// lc_page_init stands above them.
void lc_page_finish(LcPage* page, GtkSelectionMode mode, GCallback list_events,
                    GtkWidget* buttons) {
  page->list = page_list_new(page->vbox, mode, list_events);
  gtk_box_pack_start(GTK_BOX(page->vbox), buttons, FALSE, FALSE, 2);
  gtk_widget_show(buttons);
  // Connected before the page is shown, so that the first mapping already attaches the
  // accelerators.
  g_signal_connect(page->vbox, "map", G_CALLBACK(page_map), page);
  g_signal_connect(page->vbox, "unmap", G_CALLBACK(page_unmap), page);
  gtk_widget_show(page->vbox);
}

void lc_page_free(LcPage* page) {
  // Does nothing if the page is already unmapped, as the recorded window is then null.
  page_unmap(nullptr, page);
  lc_page_forget_image(page);
  // Works on the list widget, so the page must be freed while that still exists.
  delete_rows(page);
  g_hash_table_destroy(page->rows_by_drawable);
}

// Leaves the page without rows; lc_page_set_rows is the next step. With no image, the ratio and
// preview box keep their former values.
void lc_page_set_image(LcPage* page, KespImage* image) {
  lc_page_forget_image(page);
  page->qimage = image;
  if (image)
    page->image_destroy_handler = g_signal_connect(image, "destroy", G_CALLBACK(image_gone), page);
  delete_rows(page);
  if (!image) return;
  const PreviewExtents e = layers_dialog_preview_extents(image->width, image->height, preview_size);
  page->ratio = e.ratio;
  page->image_width = e.width;
  page->image_height = e.height;
  // The size the preview box was worked out for, against which lc_page_image_resized compares.
  // That function needs an image to be set.
  page->shown_image_width = image->width;
  page->shown_image_height = image->height;
}

void lc_page_forget_image(LcPage* page) {
  if (page->qimage && page->image_destroy_handler)
    g_signal_handler_disconnect(page->qimage, page->image_destroy_handler);
  page->image_destroy_handler = 0;
  page->qimage = nullptr;
}

void lc_page_clear(LcPage* page) {
  lc_page_forget_image(page);
  delete_rows(page);
}

gboolean lc_page_image_resized(LcPage* page) {
  return page->qimage->width != page->shown_image_width ||
         page->qimage->height != page->shown_image_height;
}

PreviewExtents layers_dialog_preview_extents(int image_width, int image_height, int size) {
  PreviewExtents e{};
  image_width = std::max(image_width, 1);
  image_height = std::max(image_height, 1);
  // The longer side gets the full size. At size 32, 256 x 64 has ratio 0.125 and gives 32 x 8;
  // 1024 x 16 has ratio 1/32, its height truncates to 0 and is raised to 1.
  e.ratio = double(size) / (image_width > image_height ? image_width : image_height);
  if (size <= 0) {
    e.width = e.height = LC_NO_PREVIEW_BOX;
  } else {
    e.width = std::max(1, int(image_width * e.ratio));
    e.height = std::max(1, int(image_height * e.ratio));
  }
  return e;
}

// ---- Rows ----

void lc_page_set_rows(LcPage* page, GSList* fixed_rows, GSList* drawables) {
  // Takes over fixed_rows. Reversed here and again after the prepending, the fixed rows end up
  // first, in their given order, followed by the drawables. page->rows is overwritten, so the page
  // must be empty beforehand.
  GSList* rows = g_slist_reverse(fixed_rows);
  for (GSList* l = drawables; l; l = l->next)
    rows = g_slist_prepend(rows, page->kind->row_new(page, static_cast<KespDrawable*>(l->data)));
  page->rows = g_slist_reverse(rows);
  GList* items = nullptr;
  for (GSList* l = page->rows; l; l = l->next)
    items = g_list_prepend(items, row_of(l->data)->list_item);
  LcSuspend s(page);
  gtk_list_insert_items(GTK_LIST(page->list), g_list_reverse(items), 0);
}

void lc_page_flush_rows(LcPage* page, GSList* drawables, int fixed_rows) {
  // Rows are marked, then the unmarked ones removed. With no fixed rows, rows A B and drawables C
  // B, C goes in at 0 to give C A B, B is marked, and A is taken out, leaving C B. New rows are
  // born marked by lc_row_begin.
  for (GSList* l = page->rows; l; l = l->next) row_of(l->data)->seen_in_flush = FALSE;
  int position = fixed_rows;
  for (GSList* l = drawables; l; l = l->next, position++) {
    auto* drawable = static_cast<KespDrawable*>(l->data);
    if (LcRow* row = lc_page_row_of(page, drawable))
      row->seen_in_flush = TRUE;
    else
      add_row(page, page->kind->row_new(page, drawable), position);
  }
  for (GSList* l = page->rows; l;) {
    LcRow* row = row_of(l->data);
    // Advanced first, because remove_row frees this link.
    l = l->next;
    // Fixed rows have no drawable and so stay.
    if (row->drawable && !row->seen_in_flush) remove_row(page, row);
  }
  position_rows(page, drawables, fixed_rows);
}

LcRow* lc_page_row_of(LcPage* page, KespDrawable* drawable) {
  if (!page || !drawable) return nullptr;
  return row_of(g_hash_table_lookup(page->rows_by_drawable, drawable));
}

// First half of building a row: the caller adds its own areas to the returned box, after the eye,
// and lc_row_end then appends the label and shows the whole.
GtkWidget* lc_row_begin(LcPage* page, LcRow* row, KespImage* image, KespDrawable* drawable) {
  row->page = page;
  row->qimage = image;
  row->drawable = drawable;
  row->width = row->height = -1;
  row->seen_in_flush = TRUE;

  row->list_item = gtk_list_item_new();
  // The row's own reference keeps the item alive when the GtkList lets go of it.
  g_object_ref_sink(row->list_item);
  gtk_object_set_user_data(GTK_OBJECT(row->list_item), row);
  g_signal_connect(row->list_item, "select", G_CALLBACK(row_select_update), nullptr);
  g_signal_connect(row->list_item, "deselect", G_CALLBACK(row_select_update), nullptr);
  g_signal_connect(row->list_item, "state_changed", G_CALLBACK(row_state_changed), row);

  GtkWidget* vbox = gtk_vbox_new(FALSE, 1);
  gtk_container_add(GTK_CONTAINER(row->list_item), vbox);
  GtkWidget* hbox = gtk_hbox_new(FALSE, 1);
  gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 1);
  row->eye_area = lc_row_toggle_area(row, LC_NO_PREVIEW_BOX, LC_NO_PREVIEW_BOX);
  lc_pack_centred(hbox, row->eye_area);
  return hbox;
}

void lc_row_end(LcRow* row, GtkWidget* hbox, const char* name) {
  row->label = gtk_label_new(name);
  gtk_box_pack_start(GTK_BOX(hbox), row->label, FALSE, FALSE, 2);
  gtk_widget_show(row->label);
  gtk_widget_show(hbox);
  gtk_widget_show(gtk_widget_get_parent(hbox));
  gtk_widget_show(row->list_item);
  // Entered only now, so lc_page_row_of does not find a half-built row. Fixed rows get no entry.
  if (row->drawable) g_hash_table_insert(row->page->rows_by_drawable, row->drawable, row);
}

GtkWidget* lc_row_toggle_area(LcRow* row, int w, int h) {
  return lc_row_area(row, w, h, G_CALLBACK(toggle_events), kToggleEvents);
}

gboolean lc_row_selected(const LcRow* row) { return item_selected(row->list_item); }

void lc_row_set_selected(LcRow* row, gboolean selected) {
  // selected must be exactly TRUE or FALSE, as it is compared with a 0 or 1 result.
  if (lc_row_selected(row) == selected) return;
  // Stops the change from coming back through row_select_update as a choice of the user.
  LcSuspend s(row->page);
  if (selected)
    gtk_list_select_child(GTK_LIST(row->page->list), row->list_item);
  else
    gtk_list_unselect_child(GTK_LIST(row->page->list), row->list_item);
}

void lc_row_set_sensitive(LcRow* row, gboolean sensitive) {
  if (GTK_WIDGET_IS_SENSITIVE(row->list_item) == sensitive) return;
  gtk_widget_set_sensitive(row->list_item, sensitive);
  gtk_widget_queue_draw(row->list_item);
}

void lc_row_set_label(LcRow* row, const char* name) {
  // Setting even the same text would queue a resize, and this can run for many rows.
  if (g_strcmp0(gtk_label_get_text(GTK_LABEL(row->label)), name) != 0)
    gtk_label_set_text(GTK_LABEL(row->label), name);
}

// Climbs from the widget under the event to the nearest list item. The result is null on the empty
// part of the list, and for an item whose row has been forgotten.
LcRow* lc_row_of_event(GdkEvent* event) {
  for (GtkWidget* w = gtk_get_event_widget(event); w; w = gtk_widget_get_parent(w))
    if (GTK_IS_LIST_ITEM(w)) return row_of(gtk_object_get_user_data(GTK_OBJECT(w)));
  return nullptr;
}

void lc_page_popup(LcPage* page, GdkEventButton* b) {
  if (page->ops_menu)
    gtk_menu_popup(GTK_MENU(page->ops_menu), nullptr, nullptr, nullptr, nullptr, b->button,
                   b->time);
}

// ---- Pictures ----

GdkGC* lc_gc_of(GtkWidget* w, const GdkColor& c) {
  // The widget must have its window by now, and the caller releases the GC. The colour is copied
  // because GDK takes a pointer to a non-const one.
  GdkGC* gc = gdk_gc_new(w->window);
  GdkColor col = c;
  gdk_gc_set_rgb_fg_color(gc, &col);
  return gc;
}

// Reversed against row_colours: white on a selected row and the selection colour on an unselected
// one, so the area stands out from its row.
void lc_no_preview_colours(GtkWidget* list_item, GtkWidget* w, GdkColor* bg, GdkColor* fg) {
  GtkStyle* style = w->style;
  if (!GTK_WIDGET_IS_SENSITIVE(list_item)) {
    *bg = style->bg[GTK_STATE_INSENSITIVE];
    *fg = style->fg[GTK_STATE_INSENSITIVE];
  } else if (item_selected(list_item)) {
    *bg = style->white;
    *fg = style->fg[GTK_STATE_NORMAL];
  } else {
    *bg = style->bg[GTK_STATE_SELECTED];
    *fg = style->fg[GTK_STATE_SELECTED];
  }
}

GtkStateType lc_row_state(GtkWidget* list_item) {
  if (!GTK_WIDGET_IS_SENSITIVE(list_item)) return GTK_STATE_INSENSITIVE;
  return item_selected(list_item) ? GTK_STATE_SELECTED : GTK_STATE_NORMAL;
}

void lc_area_fill(GtkWidget* w, const GdkColor& c) {
  GdkGC* gc = lc_gc_of(w, c);
  gdk_draw_rectangle(w->window, gc, TRUE, 0, 0, w->allocation.width, w->allocation.height);
  g_object_unref(gc);
}

void lc_row_toggle_redraw(GtkWidget* w, GtkWidget* list_item, gboolean on,
                          void (*draw)(GtkWidget* area, GdkGC* gc)) {
  // An area that is not mapped is skipped; its expose event paints it once it appears.
  if (!GTK_WIDGET_DRAWABLE(w)) return;
  GdkColor bg, fg;
  row_colours(list_item, w, &bg, &fg);
  lc_area_fill(w, bg);
  if (on) {
    GdkGC* gc = lc_gc_of(w, fg);
    draw(w, gc);
    g_object_unref(gc);
  }
}

void lc_row_eye_redraw(GtkWidget* w, GtkWidget* list_item, gboolean visible) {
  lc_row_toggle_redraw(w, list_item, visible, draw_eye);
}

GtkWidget* lc_row_area(gpointer row, int w, int h, GCallback handler, int events) {
  GtkWidget* a = gtk_drawing_area_new();
  gtk_drawing_area_size(GTK_DRAWING_AREA(a), w, h);
  // The event mask has to be set before the widget is realized.
  gtk_widget_set_events(a, events);
  gtk_object_set_user_data(GTK_OBJECT(a), row);
  g_signal_connect(a, "event", handler, nullptr);
  return a;
}

void lc_pack_centred(GtkWidget* box, GtkWidget* child) {
  // Scales of 0.0 keep the child at its requested size instead of stretching it to the row's
  // height.
  GtkWidget* align = gtk_alignment_new(0.5, 0.5, 0.0, 0.0);
  gtk_container_add(GTK_CONTAINER(align), child);
  gtk_box_pack_start(GTK_BOX(box), align, FALSE, FALSE, 2);
  gtk_widget_show(child);
  gtk_widget_show(align);
}

// ---- Shared by the three pages of the window ----

void lc_page_attach_accels(GtkWidget* page, GtkAccelGroup* group, GtkWidget** window) {
  if (!group) return;
  GtkWidget* top = gtk_widget_get_toplevel(page);
  // A page not yet inside a window yields a top-level that is no GtkWindow. The recorded window
  // keeps a second mapping from adding the group twice.
  if (!GTK_IS_WINDOW(top) || *window == top) return;
  gtk_window_add_accel_group(GTK_WINDOW(top), group);
  *window = top;
}

// Uses the recorded window, not the page's present top-level, so it works even after the page has
// been unparented.
void lc_page_detach_accels(GtkAccelGroup* group, GtkWidget** window) {
  if (!group || !*window) return;
  gtk_window_remove_accel_group(GTK_WINDOW(*window), group);
  *window = nullptr;
}

GtkWidget* lc_page_buttons_new(GtkWidget* parent, GtkTooltips** tooltips, OpsButton* buttons,
                               int type) {
  if (!*tooltips) {
    *tooltips = gtk_tooltips_new();
    // Tooltips start with a floating reference and no container adopts them, so the caller's
    // pointer holds the reference.
    g_object_ref_sink(*tooltips);
  }
  // While the layers window exists, its shell takes the place of the parent passed in.
  if (lc_dialog) parent = lc_dialog->shell;
  return ops_button_box_new(parent, *tooltips, buttons, type);
}
