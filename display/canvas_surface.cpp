/*
 * Sends a display's pixels through one process-wide table of three calls, whose GDK versions drop
 * the request when the canvas has no realized window. Each install starts again from the GDK
 * table, so nothing of a table installed earlier remains.
 */
#include "display/canvas_surface.h"

#include <gtk/gtk.h>

#include "display/qdisplay.h"
#include "display/rgb_buffer.h"

namespace {

GdkWindow* canvas_window(QDisplay* d) {
  return d && d->canvas && gtk_widget_get_realized(d->canvas) ? d->canvas->window : nullptr;
}

// The data pointer and rowstride are ignored: rgb_buffer_put takes neither, so this version can
// show only the staging buffer itself.
void gdk_put(QDisplay* d, int x, int y, int w, int h, const guchar*, int, int xdith, int ydith) {
  if (GdkWindow* win = canvas_window(d)) rgb_buffer_put(win, x, y, w, h, xdith, ydith);
}

void gdk_fill(QDisplay* d, int x, int y, int w, int h) {
  GdkWindow* win = canvas_window(d);
  if (!win || w <= 0 || h <= 0) return;
  gdk_draw_rectangle(win, d->canvas->style->bg_gc[GTK_STATE_NORMAL], TRUE, x, y, w, h);
}

gboolean gdk_copy(QDisplay* d, int sx, int sy, int dx, int dy, int w, int h) {
  GdkWindow* win = canvas_window(d);
  // FALSE means nothing was copied, so the caller has no graphics exposes to wait for.
  if (!win || !d->scroll_gc || w <= 0 || h <= 0) return FALSE;
  gdk_draw_drawable(win, d->scroll_gc, win, sx, sy, dx, dy, w, h);
  return TRUE;
}

const CanvasSurface gdk_surface = {gdk_put, gdk_fill, gdk_copy};
CanvasSurface surface = gdk_surface;

}  // namespace

void canvas_surface_install(const CanvasSurface* s) {
  surface = gdk_surface;
  if (!s) return;
  if (s->put_rgb) surface.put_rgb = s->put_rgb;
  if (s->fill_background) surface.fill_background = s->fill_background;
  if (s->copy_area) surface.copy_area = s->copy_area;
}

const CanvasSurface& canvas_surface() { return surface; }
