#include "model/channel_ops_offset.h"

#include <stdlib.h>

#include "base/check.h"
#include "base/intl.h"
#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/image_projection.h"
#include "model/kesp_image.h"
#include "model/services_stub.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"

static void copy_rect(TileManager* src, TileManager* dest, int sx, int sy, int w, int h, int dx,
                      int dy) {
  if (w <= 0 || h <= 0) return;
  PixelRegion srcPR, destPR;
  pixel_region_init(&srcPR, src, sx, sy, w, h, false);
  pixel_region_init(&destPR, dest, dx, dy, w, h, true);
  copy_region(&srcPR, &destPR);
}

static void fill_rect(TileManager* dest, int x, int y, int w, int h, const guchar* fill) {
  if (w <= 0 || h <= 0) return;
  PixelRegion destPR;
  pixel_region_init(&destPR, dest, x, y, w, h, true);
  color_region(&destPR, fill);
}

void channel_ops_offset(KespImage* image, KespDrawable* drawable, gboolean wrap_around,
                        int fill_type, int offset_x, int offset_y) {
  if (!drawable) return;
  const int W = kesp_drawable_width(drawable), H = kesp_drawable_height(drawable);
  const int bytes = kesp_drawable_bytes(drawable);
  if (W <= 0 || H <= 0) return;

  if (wrap_around) {
    offset_x %= W;  // C++ keeps the dividend's sign
    offset_y %= H;
  } else {
    offset_x = CLAMP(offset_x, -W, W);
    offset_y = CLAMP(offset_y, -H, H);
  }
  if (offset_x == 0 && offset_y == 0) return;

  TileManager* old_tiles = kesp_drawable_data(drawable);
  TileManager* new_tiles = tile_manager_new(W, H, bytes);
  const int ax = abs(offset_x), ay = abs(offset_y);

  // The part that stays inside the drawable.
  {
    const int sx = offset_x >= 0 ? 0 : -offset_x, dx = offset_x >= 0 ? offset_x : 0;
    const int sy = offset_y >= 0 ? 0 : -offset_y, dy = offset_y >= 0 ? offset_y : 0;
    copy_rect(old_tiles, new_tiles, sx, sy, MAX(W - ax, 0), MAX(H - ay, 0), dx, dy);
  }

  if (wrap_around) {
    // The three pieces that left the drawable come back in at the opposite edges.
    const int cx = offset_x >= 0 ? W - offset_x : 0;
    const int cy = offset_y >= 0 ? H - offset_y : 0;
    const int dx = (((cx + offset_x) % W) + W) % W;
    const int dy = (((cy + offset_y) % H) + H) % H;
    if (offset_x != 0 && offset_y != 0) copy_rect(old_tiles, new_tiles, cx, cy, ax, ay, dx, dy);
    if (offset_x != 0) {
      if (offset_y >= 0)
        copy_rect(old_tiles, new_tiles, cx, 0, ax, H - ay, dx, dy + offset_y);
      else
        copy_rect(old_tiles, new_tiles, cx, cy + ay, ax, H - ay, dx, 0);
    }
    if (offset_y != 0) {
      if (offset_x >= 0)
        copy_rect(old_tiles, new_tiles, 0, cy, W - ax, ay, dx + offset_x, dy);
      else
        copy_rect(old_tiles, new_tiles, cx + ax, cy, W - ax, ay, 0, dy);
    }
  } else {
    guchar fill[4] = {0, 0, 0, 0};
    if (fill_type == OFFSET_BACKGROUND) {
      kesp_image_get_background(image, drawable, fill);
      if (kesp_drawable_has_alpha(drawable)) fill[bytes - 1] = 255;
    }
    const int fx = offset_x >= 0 ? 0 : W + offset_x;
    const int fy = offset_y >= 0 ? 0 : H + offset_y;
    if (offset_x != 0 && offset_y != 0) fill_rect(new_tiles, fx, fy, ax, ay, fill);
    if (offset_x != 0) {
      if (offset_y >= 0)
        fill_rect(new_tiles, fx, fy + offset_y, ax, H - ay, fill);
      else
        fill_rect(new_tiles, fx, 0, ax, H - ay, fill);
    }
    if (offset_y != 0) {
      if (offset_x >= 0)
        fill_rect(new_tiles, fx + offset_x, fy, W - ax, ay, fill);
      else
        fill_rect(new_tiles, 0, fy, W - ax, ay, fill);
    }
  }

  // The undo record takes over the old tiles themselves (destroying them when
  // nothing may be recorded).
  drawable_push_undo(drawable, 0, 0, W, H, old_tiles, FALSE);
  drawable->tiles = new_tiles;
  // The mask caches cannot follow a pixel move.
  if (KESP_IS_CHANNEL(drawable)) channel_pixels_changed(KESP_CHANNEL(drawable));
  drawable_update(drawable, 0, 0, W, H);
}

// ---- The dialog ----

static void offset_dialog_free(OffsetDialog* od);

static void image_destroyed(GtkObject*, gpointer data) {
  OffsetDialog* od = static_cast<OffsetDialog*>(data);
  od->qimage = nullptr;
  gtk_widget_destroy(od->dlg);
}

// Runs whenever the window goes, whoever closes it.
static void dialog_destroyed(GtkWidget*, gpointer data) {
  offset_dialog_free(static_cast<OffsetDialog*>(data));
}

static void offset_dialog_free(OffsetDialog* od) {
  if (od->qimage)
    gtk_signal_disconnect_by_func(GTK_OBJECT(od->qimage), GTK_SIGNAL_FUNC(image_destroyed), od);
  g_free(od);
}

static void ok_callback(GtkWidget*, gpointer data) {
  OffsetDialog* od = static_cast<OffsetDialog*>(data);
  KespImage* image = od->qimage;
  if (image) {
    KespDrawable* drawable = kesp_image_active_drawable(image);
    const int x = static_cast<int>(g_ascii_strtod(gtk_entry_get_text(GTK_ENTRY(od->off_x_entry)),
                                                  nullptr));
    const int y = static_cast<int>(g_ascii_strtod(gtk_entry_get_text(GTK_ENTRY(od->off_y_entry)),
                                                  nullptr));
    const int fill = od->transparent ? OFFSET_TRANSPARENT : OFFSET_BACKGROUND;
    channel_ops_offset(image, drawable, od->wrap_around, fill, x, y);
    qdisplays_flush();
  }
  gtk_widget_destroy(od->dlg);
}

static void cancel_callback(GtkWidget*, gpointer data) {
  gtk_widget_destroy(static_cast<OffsetDialog*>(data)->dlg);
}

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

  g_signal_connect(wrap, "toggled", G_CALLBACK(wrap_toggled), od);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(wrap), TRUE);
  gtk_widget_set_sensitive(od->fill_options, FALSE);

  gtk_widget_show(vbox);
  gtk_widget_show(od->dlg);
  return od;
}
