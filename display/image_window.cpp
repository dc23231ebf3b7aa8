/*
 * Builds the GTK window of one display and wires its signals to the display code. The zoom is
 * fitted to the screen first, because the canvas size is computed from it; then the widgets are
 * created, stored in the QDisplay record, laid out in two nested tables above a status area, and
 * shown. The handlers are thin adapters that pass GTK's events on to the qdisplay functions. Most
 * get the QDisplay as a raw pointer, so the record must stay alive as long as the window can emit
 * signals. The image menu and its accelerator group are state shared by the image windows.
 */
#include "display/image_window.h"

#include <gtk/gtk.h>

#include "base/intl.h"
#include "base/settings.h"
#include "display/qdisplay.h"
#include "display/qdisplay_events.h"
#include "display/qdisplay_ops.h"
#include "pdb/pdb_ports.h"

namespace {

// The image menu, fetched by the first image window and shared.
GtkWidget* image_menu = nullptr;
GtkAccelGroup* image_accel_group = nullptr;
bool image_menu_fetched = false;

// Returning TRUE stops GTK's default answer to a delete event, which is to destroy the window;
// whether it goes away is left to qdisplay_close_window.
gboolean image_window_delete(GtkWidget*, GdkEvent*, gpointer data) {
  qdisplay_close_window(static_cast<QDisplay*>(data), FALSE);
  return TRUE;
}

// Runs when the shell is destroyed, whatever caused it, and removes the display's record then, so
// nothing may use the record through this window afterwards.
void image_window_destroy(GtkWidget*, gpointer data) {
  qdisplay_remove_and_delete(static_cast<QDisplay*>(data));
}

gboolean shell_event(GtkWidget* w, GdkEvent* event, gpointer data) {
  return qdisplay_shell_event(w, event, static_cast<QDisplay*>(data));
}

gboolean canvas_event(GtkWidget* canvas, GdkEvent* event, gpointer) {
  return qdisplay_canvas_event(canvas, event);
}

gboolean origin_press(GtkWidget* w, GdkEventButton* event, gpointer data) {
  return qdisplay_origin_press(w, event, static_cast<QDisplay*>(data));
}

// E cells take up spare space and may shrink with the window; F cells keep their natural size
// across that axis and only fill it.
const GtkAttachOptions E = GtkAttachOptions(GTK_EXPAND | GTK_SHRINK | GTK_FILL);
const GtkAttachOptions F = GTK_FILL;

GtkWidget* spaced_table() {
  GtkWidget* t = gtk_table_new(2, 2, FALSE);
  gtk_table_set_col_spacing(GTK_TABLE(t), 0, 1);
  gtk_table_set_row_spacing(GTK_TABLE(t), 0, 1);
  return t;
}

// The rulers' position marks follow the pointer over the whole window.
void forward_motion(GtkWidget* shell, GtkWidget* ruler) {
  // The swapped connection passes the ruler as the first argument, so the ruler class's own motion
  // handler runs as if the event, which arrives at the shell, had been its own.
  g_signal_connect_swapped(shell, "motion_notify_event",
                           G_CALLBACK(GTK_WIDGET_GET_CLASS(ruler)->motion_notify_event), ruler);
}

}  // namespace

// The scale packs the destination factor in the high bits and the source factor in the low byte,
// so 2:1 is 513. A zero in either part is raised to 1, which also keeps the division below valid.
// The products are 64-bit so that a large width times the factor cannot overflow.
int qdisplay_fit_scale(int scale, int width, int height, int screen_width, int screen_height) {
  int d = scale >> 8, s = scale & 0xff;
  if (d < 1) d = 1;
  if (s < 1) s = 1;
  auto fits = [&] {
    return (gint64)width * d / s <= screen_width && (gint64)height * d / s <= screen_height;
  };
  // A 4000 × 3000 image at 1:1 on a 1280 × 1024 screen gives 1333 pixels across at 1:3 and 1000 ×
  // 750 at 1:4, so 260 is returned. A 1000 × 800 image at 4:1 drops to 1:1. At 1:255 the loop ends
  // even if the image still does not fit.
  while (!fits()) {
    if (d > 1)
      d--;
    else if (s < 255)
      s++;
    else
      break;
  }
  return d * 256 + s;
}

void create_display_shell(QDisplay* d, int width, int height, const char* title, int) {
  // The fitted scale is written back to the record before sw and sh are derived from it, so canvas
  // and record agree on the zoom.
  d->scale = qdisplay_fit_scale(d->scale, width, height, gdk_screen_width(), gdk_screen_height());
  int sw = (int)((gint64)width * SCALEDEST(d->scale) / SCALESRC(d->scale));
  int sh = (int)((gint64)height * SCALEDEST(d->scale) / SCALESRC(d->scale));

  // The page size equals the whole range, so both scrollbars start with nothing to scroll.
  d->hsbdata = GTK_ADJUSTMENT(gtk_adjustment_new(0, 0, width, 1, 1, width));
  d->vsbdata = GTK_ADJUSTMENT(gtk_adjustment_new(0, 0, height, 1, 1, height));

  d->shell = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // This extra reference keeps the widget's memory valid after the window is destroyed, until
  // whoever holds the record drops it.
  g_object_ref(d->shell);
  gtk_window_set_title(GTK_WINDOW(d->shell), title);
  gtk_window_set_wmclass(GTK_WINDOW(d->shell), "image_window", "Kesp");
  // Shrinking is allowed because the canvas's size request would otherwise be the smallest size
  // the user could give the window.
  gtk_window_set_policy(GTK_WINDOW(d->shell), TRUE, TRUE, TRUE);
  gtk_object_set_user_data(GTK_OBJECT(d->shell), d);
  gtk_widget_set_events(d->shell, GDK_POINTER_MOTION_MASK | GDK_POINTER_MOTION_HINT_MASK |
                                      GDK_BUTTON_PRESS_MASK | GDK_KEY_PRESS_MASK |
                                      GDK_KEY_RELEASE_MASK);
  g_signal_connect(d->shell, "delete_event", G_CALLBACK(image_window_delete), d);
  g_signal_connect(d->shell, "destroy", G_CALLBACK(image_window_destroy), d);
  g_signal_connect(d->shell, "button_press_event", G_CALLBACK(shell_event), d);
  g_signal_connect(d->shell, "key_press_event", G_CALLBACK(shell_event), d);

  GtkWidget* vbox = gtk_vbox_new(FALSE, 2);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 2);
  gtk_container_add(GTK_CONTAINER(d->shell), vbox);

  GtkWidget* outer = spaced_table();
  gtk_box_pack_start(GTK_BOX(vbox), outer, TRUE, TRUE, 0);
  GtkWidget* inner = spaced_table();

  d->statusarea = gtk_hbox_new(FALSE, 2);
  gtk_box_pack_start(GTK_BOX(vbox), d->statusarea, FALSE, TRUE, 0);

  d->origin = gtk_button_new();
  GTK_WIDGET_UNSET_FLAGS(d->origin, GTK_CAN_FOCUS);
  gtk_widget_set_events(d->origin, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect(d->origin, "button_press_event", G_CALLBACK(origin_press), d);
  GtkWidget* arrow = gtk_arrow_new(GTK_ARROW_RIGHT, GTK_SHADOW_OUT);
  gtk_container_set_border_width(GTK_CONTAINER(d->origin), 0);
  gtk_container_add(GTK_CONTAINER(d->origin), arrow);

  d->hrule = gtk_hruler_new();
  gtk_widget_set_events(d->hrule, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  forward_motion(d->shell, d->hrule);
  g_signal_connect(d->hrule, "button_press_event", G_CALLBACK(qdisplay_hruler_press), d);
  d->vrule = gtk_vruler_new();
  gtk_widget_set_events(d->vrule, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  forward_motion(d->shell, d->vrule);
  g_signal_connect(d->vrule, "button_press_event", G_CALLBACK(qdisplay_vruler_press), d);

  d->hsb = gtk_hscrollbar_new(d->hsbdata);
  GTK_WIDGET_UNSET_FLAGS(d->hsb, GTK_CAN_FOCUS);
  d->vsb = gtk_vscrollbar_new(d->vsbdata);
  GTK_WIDGET_UNSET_FLAGS(d->vsb, GTK_CAN_FOCUS);

  d->canvas = gtk_drawing_area_new();
  gtk_widget_set_size_request(d->canvas, sw, sh);
  gtk_widget_set_events(d->canvas,
                        GDK_EXPOSURE_MASK | GDK_POINTER_MOTION_MASK | GDK_POINTER_MOTION_HINT_MASK |
                            GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_KEY_PRESS_MASK |
                            GDK_KEY_RELEASE_MASK | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK |
                            GDK_STRUCTURE_MASK | GDK_PROXIMITY_OUT_MASK);
  gtk_widget_set_extension_events(d->canvas, GDK_EXTENSION_EVENTS_ALL);
  GTK_WIDGET_SET_FLAGS(d->canvas, GTK_CAN_FOCUS);
  // Outlines are drawn and erased by inverting, straight on the window.
  gtk_widget_set_double_buffered(d->canvas, FALSE);
  // canvas_event receives no display through its handler data; the record is attached to the
  // canvas itself instead.
  gtk_object_set_user_data(GTK_OBJECT(d->canvas), d);
  // Handlers run in the order they are connected, and a TRUE result ends the emission. The shell's
  // handler therefore sees each canvas event first, and canvas_event gets only those it leaves
  // unhandled; swapping the two lines would change which one wins.
  g_signal_connect(d->canvas, "event", G_CALLBACK(shell_event), d);
  g_signal_connect(d->canvas, "event", G_CALLBACK(canvas_event), d);

  // The outer table holds the inner one with the scrollbars below and to the right. The inner
  // table puts the origin button in the corner, the rulers along the top and left, and the canvas
  // in the one cell that grows both ways.
  gtk_table_attach(GTK_TABLE(outer), inner, 0, 1, 0, 1, E, E, 0, 0);
  gtk_table_attach(GTK_TABLE(outer), d->hsb, 0, 1, 1, 2, E, F, 0, 0);
  gtk_table_attach(GTK_TABLE(outer), d->vsb, 1, 2, 0, 1, F, E, 0, 0);
  gtk_table_attach(GTK_TABLE(inner), d->origin, 0, 1, 0, 1, F, F, 0, 0);
  gtk_table_attach(GTK_TABLE(inner), d->hrule, 1, 2, 0, 1, E, F, 0, 0);
  gtk_table_attach(GTK_TABLE(inner), d->vrule, 0, 1, 1, 2, F, E, 0, 0);
  gtk_table_attach(GTK_TABLE(inner), d->canvas, 1, 2, 1, 2, E, E, 0, 0);

  if (!image_menu_fetched) {
    // The flag is set only when a menu came back, so after an empty fetch the next window tries
    // again.
    pdb_ports().menus.get("<Image>", &image_menu, &image_accel_group);
    image_menu_fetched = image_menu != nullptr;
  }

  gtk_container_set_resize_mode(GTK_CONTAINER(d->statusarea), GTK_RESIZE_QUEUE);
  GtkWidget* frame = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
  gtk_box_pack_start(GTK_BOX(d->statusarea), frame, FALSE, TRUE, 0);
  d->cursor_label = gtk_label_new(" ");
  gtk_container_add(GTK_CONTAINER(frame), d->cursor_label);
  // Realizing the label also realizes its ancestors up to the shell, so the shell's event mask has
  // to be set before this point.
  gtk_widget_realize(d->cursor_label);
  qdisplay_resize_cursor_label(d);

  d->statusbar = gtk_statusbar_new();
  // A requested width of 1 keeps long messages from widening the window; the bar gets its real
  // width by expanding in the box.
  gtk_widget_set_size_request(d->statusbar, 1, -1);
  gtk_container_set_resize_mode(GTK_CONTAINER(d->statusbar), GTK_RESIZE_QUEUE);
  gtk_box_pack_start(GTK_BOX(d->statusarea), d->statusbar, TRUE, TRUE, 0);
  GtkStatusbar* bar = GTK_STATUSBAR(d->statusbar);
  gtk_statusbar_push(bar, gtk_statusbar_get_context_id(bar, "title"), title);

  d->progressbar = gtk_progress_bar_new();
  gtk_widget_set_size_request(d->progressbar, 80, -1);
  gtk_box_pack_start(GTK_BOX(d->statusarea), d->progressbar, FALSE, TRUE, 0);

  d->cancelbutton = gtk_button_new_with_label(_("Cancel"));
  gtk_box_pack_start(GTK_BOX(d->statusarea), d->cancelbutton, FALSE, TRUE, 0);
  gtk_widget_set_sensitive(d->cancelbutton, FALSE);

  d->popup = image_menu;
  if (image_accel_group) gtk_window_add_accel_group(GTK_WINDOW(d->shell), image_accel_group);

  gtk_widget_show(arrow);
  // The arrow is shown regardless, and only the button around it depends on the setting, so
  // showing the button later is enough to make both appear.
  if (show_rulers) {
    gtk_widget_show(d->origin);
    gtk_widget_show(d->hrule);
    gtk_widget_show(d->vrule);
  }
  gtk_widget_show(d->hsb);
  gtk_widget_show(d->vsb);
  gtk_widget_show(d->canvas);
  gtk_widget_show(frame);
  gtk_widget_show(d->cursor_label);
  gtk_widget_show(d->statusbar);
  gtk_widget_show(d->progressbar);
  gtk_widget_show(d->cancelbutton);
  if (show_statusbar) gtk_widget_show(d->statusarea);
  gtk_widget_show(inner);
  gtk_widget_show(outer);
  gtk_widget_show(vbox);
  // The shell is shown after its contents, so the window appears complete and at its full size.
  gtk_widget_show(d->shell);

  // The canvas must be realized here because the next call needs its GdkWindow. With no background
  // pixmap the window system does not clear exposed areas before they are drawn, which avoids
  // flicker.
  gtk_widget_realize(d->canvas);
  gdk_window_set_back_pixmap(d->canvas->window, nullptr, FALSE);
  gtk_widget_grab_focus(d->canvas);
}
