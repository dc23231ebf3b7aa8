#include "dialogs/lc_page.h"

namespace {

gboolean item_selected(GtkWidget* list_item) {
  return GTK_WIDGET_STATE(list_item) == GTK_STATE_SELECTED;
}

}  // namespace

GdkGC* lc_gc_of(GtkWidget* w, const GdkColor& c) {
  GdkGC* gc = gdk_gc_new(w->window);
  GdkColor col = c;
  gdk_gc_set_rgb_fg_color(gc, &col);
  return gc;
}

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

GtkWidget* lc_row_area(gpointer row, int w, int h, GCallback handler, int events) {
  GtkWidget* a = gtk_drawing_area_new();
  gtk_drawing_area_size(GTK_DRAWING_AREA(a), w, h);
  gtk_widget_set_events(a, events);
  gtk_object_set_user_data(GTK_OBJECT(a), row);
  g_signal_connect(a, "event", handler, nullptr);
  return a;
}

void lc_pack_centred(GtkWidget* box, GtkWidget* child) {
  GtkWidget* align = gtk_alignment_new(0.5, 0.5, 0.0, 0.0);
  gtk_container_add(GTK_CONTAINER(align), child);
  gtk_box_pack_start(GTK_BOX(box), align, FALSE, FALSE, 2);
  gtk_widget_show(child);
  gtk_widget_show(align);
}

GtkWidget* lc_page_list_new(GtkWidget* page, GtkSelectionMode mode, GCallback events) {
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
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
  GTK_WIDGET_UNSET_FLAGS(GTK_SCROLLED_WINDOW(scrolled)->vscrollbar, GTK_CAN_FOCUS);
  gtk_widget_show(list);
  gtk_widget_show(scrolled);
  return list;
}

void lc_page_attach_accels(GtkWidget* page, GtkAccelGroup* group, GtkWidget** window) {
  if (!group) return;
  GtkWidget* top = gtk_widget_get_toplevel(page);
  if (!GTK_IS_WINDOW(top) || *window == top) return;
  gtk_window_add_accel_group(GTK_WINDOW(top), group);
  *window = top;
}

void lc_page_detach_accels(GtkAccelGroup* group, GtkWidget** window) {
  if (!group || !*window) return;
  gtk_window_remove_accel_group(GTK_WINDOW(*window), group);
  *window = nullptr;
}

void lc_list_set_children(GtkWidget* list, GList* items) {
  GtkList* l = GTK_LIST(list);
  g_list_free(l->children);
  l->children = items;
  gtk_widget_queue_resize(list);
}
