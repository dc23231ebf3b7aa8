/*
 * Builds the Offset dialog and turns its entries and buttons into one channel_ops_offset call. The
 * OffsetDialog record is the data of the handlers: the toggles write its flags as they change,
 * while the offsets are read from the entries when OK is pressed. OK, Cancel and the destruction
 * of the image all end in gtk_widget_destroy on the window, whose "destroy" handler frees the
 * record. So no handler may touch the record after destroying the window.
 */
#include "model/ui/offset_dialog.h"

#include "base/check.h"
#include "base/intl.h"
#include "model/channel_ops_offset.h"
#include "model/drawable.h"
#include "model/kesp_image.h"

static void offset_dialog_free(OffsetDialog* od);

// The image pointer is cleared first, because destroying the window runs offset_dialog_free at
// once, and that would otherwise disconnect a handler from an image that is being destroyed.
static void image_destroyed(GtkObject*, gpointer data) {
  OffsetDialog* od = static_cast<OffsetDialog*>(data);
  od->qimage = nullptr;
  gtk_widget_destroy(od->dlg);
}

// Runs whenever the window goes, whoever closes it.
static void dialog_destroyed(GtkWidget*, gpointer data) {
  offset_dialog_free(static_cast<OffsetDialog*>(data));
}

// While the image lives on, its "destroy" handler must be disconnected before the record is freed.
// Left connected, it would later run with a dangling pointer. The disconnect matches on both the
// function and od, so other dialogs on the same image keep their handlers.
static void offset_dialog_free(OffsetDialog* od) {
  if (od->qimage)
    gtk_signal_disconnect_by_func(GTK_OBJECT(od->qimage), GTK_SIGNAL_FUNC(image_destroyed), od);
  g_free(od);
}

static void ok_callback(GtkWidget*, gpointer data) {
  OffsetDialog* od = static_cast<OffsetDialog*>(data);
  KespImage* image = od->qimage;
  if (image) {
    // The active drawable is looked up again here, so the offset goes to the drawable that is
    // active when OK is pressed, which may differ from the one at opening.
    KespDrawable* drawable = kesp_image_active_drawable(image);
    // The cast cuts fractions toward zero: "12.7" gives 12 and "-3.9" gives -3. Text without a
    // leading number gives 0. The decimal sign is a point in any locale.
    const int x = static_cast<int>(g_ascii_strtod(gtk_entry_get_text(GTK_ENTRY(od->off_x_entry)),
                                                  nullptr));
    const int y = static_cast<int>(g_ascii_strtod(gtk_entry_get_text(GTK_ENTRY(od->off_y_entry)),
                                                  nullptr));
    // The background flag is not consulted: transparent alone decides between the two fills.
    const int fill = od->transparent ? OFFSET_TRANSPARENT : OFFSET_BACKGROUND;
    channel_ops_offset(image, drawable, od->wrap_around, fill, x, y);
    image_set_flush();
  }
  gtk_widget_destroy(od->dlg);
}

static void cancel_callback(GtkWidget*, gpointer data) {
  gtk_widget_destroy(static_cast<OffsetDialog*>(data)->dlg);
}

// Wrapping leaves no area to fill, so the fill options are greyed out while it is on.
static void wrap_toggled(GtkWidget* w, gpointer data) {
  OffsetDialog* od = static_cast<OffsetDialog*>(data);
  od->wrap_around = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w));
  gtk_widget_set_sensitive(od->fill_options, !od->wrap_around);
}

static void toggle_flag(GtkWidget* w, gpointer data) {
  *static_cast<int*>(data) = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w));
}

static void halfway_callback(GtkWidget*, gpointer data) {
  OffsetDialog* od = static_cast<OffsetDialog*>(data);
  if (!od->qimage) return;
  char buf[32];
  // Integer division drops the odd pixel: an image 101 wide and 80 high gives 50 and 40. The size
  // is read at the click, so a resize since opening is taken into account.
  g_snprintf(buf, sizeof buf, "%d", od->qimage->width / 2);
  gtk_entry_set_text(GTK_ENTRY(od->off_x_entry), buf);
  g_snprintf(buf, sizeof buf, "%d", od->qimage->height / 2);
  gtk_entry_set_text(GTK_ENTRY(od->off_y_entry), buf);
}

OffsetDialog* channel_ops_offset_dialog(KespImage* image) {
  kesp_return_val_if_fail(image != NULL, nullptr);
  KespDrawable* drawable = kesp_image_active_drawable(image);
  if (!drawable) return nullptr;

  OffsetDialog* od = g_new0(OffsetDialog, 1);
  od->wrap_around = TRUE;
  // The initial fill follows the alpha channel: transparent with one, background without. The
  // radio buttons below must show the same choice.
  od->transparent = kesp_drawable_has_alpha(drawable) ? 1 : 0;
  od->background = !od->transparent;
  od->qimage = image;

  od->dlg = gtk_dialog_new();
  gtk_window_set_wmclass(GTK_WINDOW(od->dlg), "offset", "Kesp");
  gtk_window_set_title(GTK_WINDOW(od->dlg), _("Offset"));
  g_signal_connect(od->dlg, "destroy", G_CALLBACK(dialog_destroyed), od);
  gtk_signal_connect(GTK_OBJECT(image), "destroy", GTK_SIGNAL_FUNC(image_destroyed), od);

  GtkWidget* area = GTK_DIALOG(od->dlg)->action_area;
  GtkWidget* ok = gtk_button_new_with_label(_("OK"));
  GTK_WIDGET_SET_FLAGS(ok, GTK_CAN_DEFAULT);
  gtk_box_pack_start(GTK_BOX(area), ok, TRUE, TRUE, 0);
  g_signal_connect(ok, "clicked", G_CALLBACK(ok_callback), od);
  gtk_widget_grab_default(ok);
  gtk_widget_show(ok);
  GtkWidget* cancel = gtk_button_new_with_label(_("Cancel"));
  GTK_WIDGET_SET_FLAGS(cancel, GTK_CAN_DEFAULT);
  gtk_box_pack_start(GTK_BOX(area), cancel, TRUE, TRUE, 0);
  g_signal_connect(cancel, "clicked", G_CALLBACK(cancel_callback), od);
  gtk_widget_show(cancel);

  GtkWidget* vbox = gtk_vbox_new(FALSE, 1);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 1);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(od->dlg)->vbox), vbox, TRUE, TRUE, 0);

  GtkWidget* table = gtk_table_new(2, 2, FALSE);
  gtk_box_pack_start(GTK_BOX(vbox), table, FALSE, FALSE, 0);
  const char* labels[2] = {N_("Offset X:"), N_("Offset Y:")};
  // Addresses of the record's fields, so that one loop can build both rows and still store each
  // entry where ok_callback reads it.
  GtkWidget** entries[2] = {&od->off_x_entry, &od->off_y_entry};
  for (int i = 0; i < 2; i++) {
    GtkWidget* label = gtk_label_new(_(labels[i]));
    gtk_misc_set_alignment(GTK_MISC(label), 0.0, 0.5);
    gtk_table_attach(GTK_TABLE(table), label, 0, 1, i, i + 1, GtkAttachOptions(GTK_EXPAND | GTK_FILL),
                     GtkAttachOptions(GTK_EXPAND | GTK_FILL), 2, 2);
    gtk_widget_show(label);
    GtkWidget* entry = gtk_entry_new();
    gtk_widget_set_size_request(entry, 60, -1);
    gtk_entry_set_text(GTK_ENTRY(entry), "0");
    gtk_table_attach(GTK_TABLE(table), entry, 1, 2, i, i + 1, GtkAttachOptions(GTK_EXPAND | GTK_FILL),
                     GTK_SHRINK, 2, 2);
    gtk_widget_show(entry);
    *entries[i] = entry;
  }
  gtk_widget_show(table);

  GtkWidget* wrap = gtk_check_button_new_with_label(_("Wrap-Around"));
  gtk_box_pack_start(GTK_BOX(vbox), wrap, FALSE, FALSE, 0);
  gtk_widget_show(wrap);

  od->fill_options = gtk_frame_new(_("Fill Options"));
  gtk_frame_set_shadow_type(GTK_FRAME(od->fill_options), GTK_SHADOW_ETCHED_IN);
  gtk_box_pack_start(GTK_BOX(vbox), od->fill_options, FALSE, FALSE, 0);
  GtkWidget* fill_box = gtk_vbox_new(FALSE, 1);
  gtk_container_set_border_width(GTK_CONTAINER(fill_box), 5);
  gtk_container_add(GTK_CONTAINER(od->fill_options), fill_box);
  GtkWidget* bg = gtk_radio_button_new_with_label(nullptr, _("Background"));
  gtk_box_pack_start(GTK_BOX(fill_box), bg, FALSE, FALSE, 0);
  gtk_widget_show(bg);
  if (kesp_drawable_has_alpha(drawable)) {
    GtkWidget* tr = gtk_radio_button_new_with_label(
        gtk_radio_button_get_group(GTK_RADIO_BUTTON(bg)), _("Transparent"));
    gtk_box_pack_start(GTK_BOX(fill_box), tr, FALSE, FALSE, 0);
    // Activated before either "toggled" handler is connected, so this first switch away from
    // Background writes no flag. The values set above already agree with it.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(tr), od->transparent);
    g_signal_connect(tr, "toggled", G_CALLBACK(toggle_flag), &od->transparent);
    gtk_widget_show(tr);
  }
  g_signal_connect(bg, "toggled", G_CALLBACK(toggle_flag), &od->background);
  gtk_widget_show(fill_box);
  gtk_widget_show(od->fill_options);

  GtkWidget* half = gtk_button_new_with_label(_("Offset by (x/2),(y/2)"));
  gtk_box_pack_start(GTK_BOX(vbox), half, FALSE, FALSE, 0);
  g_signal_connect(half, "clicked", G_CALLBACK(halfway_callback), od);
  gtk_widget_show(half);

  // A new check button is off, so switching it on after connecting runs wrap_toggled once. That
  // handler uses fill_options, which therefore has to exist by now.
  g_signal_connect(wrap, "toggled", G_CALLBACK(wrap_toggled), od);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(wrap), TRUE);
  gtk_widget_set_sensitive(od->fill_options, FALSE);

  gtk_widget_show(vbox);
  gtk_widget_show(od->dlg);
  return od;
}
