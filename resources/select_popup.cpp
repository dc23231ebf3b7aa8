/*
 * Keeps one popup window for reuse, moving, resizing and refilling it at each call, and paints a
 * grid buffer straight onto a widget's window; the caller's two pointers hold the state between
 * calls.
 */
#include "resources/select_popup.h"

#include <algorithm>

void select_popup_show(GtkWidget** window, GtkWidget** preview, GdkWindow* grid_window, int x,
                       int y, const guchar* pixels, int w, int h, int bpp) {
  // The bpp of the first call fixes the preview's type, so one window and preview pair has to keep
  // to one bpp.
  if (!*window) {
    *window = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_set_policy(GTK_WINDOW(*window), FALSE, FALSE, TRUE);
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_OUT);
    gtk_container_add(GTK_CONTAINER(*window), frame);
    *preview = gtk_preview_new(bpp == 1 ? GTK_PREVIEW_GRAYSCALE : GTK_PREVIEW_COLOR);
    gtk_container_add(GTK_CONTAINER(frame), *preview);
    gtk_widget_show(*preview);
    gtk_widget_show(frame);
  } else {
    gtk_widget_hide(*window);
  }
  gint ox = 0, oy = 0;
  if (grid_window) gdk_window_get_origin(grid_window, &ox, &oy);
  int left = int(ox + x - 0.5 * w), top = int(oy + y - 0.5 * h);
  // With w 100 on a screen 1024 wide, -30 becomes 0 and 1000 becomes 924; the outer max wins, so
  // an item wider than the screen starts at 0.
  left = std::max(0, std::min(left, gdk_screen_width() - w));
  top = std::max(0, std::min(top, gdk_screen_height() - h));
  gtk_widget_set_uposition(*window, left, top);
  gtk_preview_size(GTK_PREVIEW(*preview), w, h);
  gtk_widget_show(*window);
  for (int r = 0; r < h; ++r)
    gtk_preview_draw_row(GTK_PREVIEW(*preview), const_cast<guchar*>(pixels + size_t(r) * w * bpp),
                         0, r, w);
  gtk_widget_queue_draw(*preview);
}

void select_canvas_draw(GtkWidget* widget, const guchar* pixels, int w, int h, int bpp) {
  // A widget has no window to draw on until it is realized.
  if (!widget->window || !pixels) return;
  GdkGC* gc = widget->style->black_gc;
  if (bpp == 1)
    gdk_draw_gray_image(widget->window, gc, 0, 0, w, h, GDK_RGB_DITHER_NONE, pixels, w);
  else
    gdk_draw_rgb_image(widget->window, gc, 0, 0, w, h, GDK_RGB_DITHER_NONE, pixels, w * 3);
}
