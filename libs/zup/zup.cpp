// Small dialog helpers with one tooltips object.
#include "libs/zup/zup.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>

namespace {

// Null until zup_setup_tooltips runs; zup_set_tooltip tests it, so a tip given earlier is silently
// dropped.
GtkTooltips* tooltips = nullptr;

// The toolkit emits "toggled" on the button switched off as well as on the one switched on, so
// each button's own variable ends up right without a walk over the group.
void on_radio_toggled(GtkWidget* button, gpointer data) {
  *static_cast<gint*>(data) = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)) ? 1 : 0;
}

}  // namespace

extern "C" {

void zup_setup_tooltips(GtkWidget* parent) {
  tooltips = gtk_tooltips_new();
  // Takes over the floating reference, so the static pointer owns the object.
  g_object_ref_sink(tooltips);
  GdkColor fg = {0, 0, 0, 0};
  GdkColor bg = {0, 61669, 59113, 35979};
  GdkColormap* cmap = gtk_widget_get_colormap(parent);
  // Fills in the pixel value the style needs; FALSE asks for a shared read-only cell, TRUE accepts
  // the nearest colour available.
  gdk_colormap_alloc_color(cmap, &fg, FALSE, TRUE);
  gdk_colormap_alloc_color(cmap, &bg, FALSE, TRUE);
  // GTK 2 draws tooltips with the style of the widget named "gtk-tooltips".
  gtk_tooltips_force_window(tooltips);
  // The window is only there once gtk_tooltips_force_window has made it.
  GtkWidget* tip_window = tooltips->tip_window;
  gtk_widget_modify_bg(tip_window, GTK_STATE_NORMAL, &bg);
  gtk_widget_modify_fg(tip_window, GTK_STATE_NORMAL, &fg);
  // The text is drawn by the label, a widget with its own style, so colouring the window alone
  // would not change it.
  if (tooltips->tip_label) gtk_widget_modify_fg(tooltips->tip_label, GTK_STATE_NORMAL, &fg);
}

void zup_set_tooltip(GtkWidget* widget, const char* tip) {
  if (tip && tip[0] && tooltips) gtk_tooltips_set_tip(tooltips, widget, tip, nullptr);
}

void zup_add_action_button(const char* label, GCallback callback, GtkWidget* dialog,
                           const char* tip) {
  GtkWidget* button = gtk_button_new_with_label(label);
  // Without this flag the button cannot take the default below. It must also be packed first,
  // because the default belongs to the enclosing window. Each call grabs it, so the last button
  // added keeps it.
  GTK_WIDGET_SET_FLAGS(button, GTK_CAN_DEFAULT);
  if (callback) g_signal_connect(button, "clicked", callback, dialog);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->action_area), button, TRUE, TRUE, 0);
  gtk_widget_grab_default(button);
  gtk_widget_show(button);
  zup_set_tooltip(button, tip);
}

void zup_add_radio_button(GSList** group, const char* label, GtkWidget* box, gint* value,
                          const char* tip) {
  // A NULL *group starts a new group. The list head changes with each button, so callers pass the
  // same variable on every call.
  GtkWidget* button = gtk_radio_button_new_with_label(*group, label);
  *group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(button));
  gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
  // Connected before the state is set, so that a later button starting active makes the earlier
  // one's handler store 0. With two variables both 1, the first ends as 0 and the second as 1.
  g_signal_connect(button, "toggled", G_CALLBACK(on_radio_toggled), value);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), *value != 0);
  // The toolkit makes the first button of a group active whatever was
  // asked; the variable follows what the button shows.
  *value = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)) ? 1 : 0;
  gtk_widget_show(button);
  gtk_widget_show(box);
  zup_set_tooltip(button, tip);
}

void zup_add_label(const char* text, GtkWidget* table, gint left, gint right, gint top,
                   gint bottom) {
  GtkWidget* label = gtk_label_new(text);
  gtk_misc_set_alignment(GTK_MISC(label), 0.0, 0.5);
  gtk_table_attach(GTK_TABLE(table), label, left, right, top, bottom,
                   GtkAttachOptions(GTK_EXPAND | GTK_FILL), GTK_FILL, 5, 0);
  gtk_widget_show(label);
}

void zup_add_hscale(GtkWidget* table, gint width, gfloat lower, gfloat upper, gdouble* value,
                    gint left, gint right, gint top, gint bottom, const char* tip) {
  // The page size is 0 so that the slider can reach upper itself.
  GtkObject* adj = gtk_adjustment_new(*value, lower, upper, 1.0, 1.0, 0.0);
  GtkWidget* scale = gtk_hscale_new(GTK_ADJUSTMENT(adj));
  // The height keeps its natural size (-1; GTK 2 would take 0 literally).
  gtk_widget_set_size_request(scale, width, -1);
  gtk_table_attach(GTK_TABLE(table), scale, left, right, top, bottom,
                   GtkAttachOptions(GTK_EXPAND | GTK_FILL), GTK_FILL, 0, 0);
  gtk_scale_set_value_pos(GTK_SCALE(scale), GTK_POS_TOP);
  // Zero digits also rounds what the user drags to whole numbers, although the variable is a
  // double.
  gtk_scale_set_digits(GTK_SCALE(scale), 0);
  // During a drag the variable is updated after a short pause or on release, not at every
  // movement.
  gtk_range_set_update_policy(GTK_RANGE(scale), GTK_UPDATE_DELAYED);
  g_signal_connect(adj, "value_changed", G_CALLBACK(zup_scale_update), value);
  gtk_widget_show(scale);
  zup_set_tooltip(scale, tip);
}

void zup_scale_update(GtkAdjustment* adjustment, gdouble* value) {
  *value = gtk_adjustment_get_value(adjustment);
}

void zup_text_update(GtkWidget* entry, gint* value) {
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry));
  errno = 0;
  long n = strtol(text, nullptr, 10);
  // Matters where long is wider than int: "3000000000" becomes INT_MAX instead of wrapping in the
  // cast below.
  if (n > INT_MAX) n = INT_MAX;
  if (n < INT_MIN) n = INT_MIN;
  *value = gint(n);
}

void zup_close_callback(GtkWidget* widget, gpointer data) { gtk_main_quit(); }

// Does not leave the main loop itself; that takes a destroy handler on the widget, such as
// zup_close_callback.
void zup_cancel_callback(GtkWidget* widget, gpointer data) {
  gtk_widget_destroy(GTK_WIDGET(data));
}

}  // extern "C"
