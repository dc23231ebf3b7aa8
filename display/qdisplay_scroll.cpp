/*
 * Turns zoom and scroll requests into a new ratio or new offsets, then brings the canvas size,
 * scrollbars, rulers and pixels into line. A zoom picks a ratio, tests the scaled size, moves the
 * offsets about the view centre and goes on through qdisplay_resize. Scrollbar moves,
 * middle-button drags and drags outside the canvas end in qdisplay_scroll, which shifts the view
 * and records the uncovered strips for redrawing. Offsets count scaled pixels, so they depend on
 * both ratio and canvas size and must be bounded before the scrollbars and rulers are set from
 * them.
 */
#include "display/qdisplay_scroll.h"

#include <math.h>

#include "base/check.h"
#include "base/kespunit.h"
#include "base/settings.h"
#include "display/canvas_surface.h"
#include "display/display_ports.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "display/qdisplay_update.h"
#include "display/cursor_util.h"
#include "model/kesp_image.h"

namespace {

constexpr int kMaxRatio = 16;
constexpr int kFleurCursor = 52;

// The start point of the middle-button drag, in scaled-image pixels.
int drag_start_x = 0, drag_start_y = 0;

void tool(QDisplay* d, int action) { display_ports().tool_control(action, d); }

// Converts with saturation, because casting a double outside the int range is undefined in C++.
// The negated test also catches NaN, which compares false with everything and so gives G_MININT.
int to_int(double v) {
  if (!(v > (double)G_MININT)) return G_MININT;
  if (v >= (double)G_MAXINT) return G_MAXINT;
  return (int)v;
}

// The image is scaled with the resolutions too: the width check uses the
// factors the display would get, not dest / src alone.
gboolean fits(QDisplay* d, int dest, int src) {
  // The candidate ratio is put into the display just for the two factor calls and taken out again
  // before returning. It is packed with dest above the low byte, so 2 : 1 is 2 × 256 + 1 = 513.
  int old = d->scale;
  d->scale = (dest << 8) + src;
  double w = (double)d->image->width * qdisplay_scale_x(d);
  double h = (double)d->image->height * qdisplay_scale_y(d);
  d->scale = old;
  return trunc(w) <= kMaxScaledSize && trunc(h) <= kMaxScaledSize;
}

void move_window(QDisplay* d, int win_w, int win_h, int bw, int bh) {
  if (!d->shell || !d->shell->window) return;
  GdkScreen* screen = gtk_widget_get_screen(d->shell);
  int sw = gdk_screen_get_width(screen), sh = gdk_screen_get_height(screen);
  int x = 0, y = 0;
  gdk_window_get_root_origin(d->shell->window, &x, &y);
  // MIN lets the window move left or up but not right or down. On a screen 1280 wide with win_w
  // 1000 and bw 20, a window at x 400 goes to 280, while one at 100 stays. If the window is wider
  // than the screen, bw is the limit.
  int nx = MIN(x, CLAMP(sw - win_w, bw, sw));
  int ny = MIN(y, CLAMP(sh - win_h, bh, sh));
  if (nx != x || ny != y) gtk_window_move(GTK_WINDOW(d->shell), nx, ny);
}

void set_canvas_size(QDisplay* d, int w, int h) {
  gtk_widget_set_size_request(d->canvas, w, h);
  gtk_widget_show(d->canvas);
}

void set_adjustment(GtkAdjustment* a, double value, double upper, double page, double page_inc,
                    double step) {
  if (!a) return;
  a->lower = 0;
  a->upper = upper;
  a->page_size = page;
  a->page_increment = page_inc;
  a->step_increment = step;
  a->value = value;
  // Emits "changed" but not "value_changed", so setting the scrollbars from the offsets does not
  // call the scroll handlers back.
  gtk_adjustment_changed(a);
}

void set_ruler(GtkWidget* ruler, double lower, double upper, double max_size) {
  if (!ruler) return;
  // The pointer mark is read back and passed on, so a new range leaves it where it was.
  double position = GTK_RULER(ruler)->position;
  gtk_ruler_set_range(GTK_RULER(ruler), lower, upper, position, max_size);
}

}  // namespace

// Steps through one sequence in which one side of the ratio stays 1: zooming in from 1 : 3 gives 1
// : 2, 1 : 1, 2 : 1. From a ratio such as 3 : 2, zooming in first lowers src, giving 3 : 1.
gboolean qdisplay_next_scale(int data, int dest, int src, int* new_dest, int* new_src) {
  int nd = dest, ns = src;
  switch (data) {
    case QDISPLAY_ZOOM_IN:
      if (ns > 1) ns--;
      else if (nd < kMaxRatio) nd++;
      break;
    case QDISPLAY_ZOOM_OUT:
      if (nd > 1) nd--;
      else if (ns < kMaxRatio) ns++;
      break;
    default:
      // 302 gives 3 : 2. A code of 2 has no hundreds, so its dest of 0 is raised to 1 and the
      // result is 1 : 2.
      ns = CLAMP(data % 100, 1, kMaxRatio);
      nd = CLAMP(data / 100, 1, kMaxRatio);
      break;
  }
  *new_dest = nd;
  *new_src = ns;
  return nd != dest || ns != src;
}

void qdisplay_change_scale(QDisplay* d, int data) {
  kesp_return_if_fail(d != nullptr && d->image != nullptr);
  int src = SCALESRC(d->scale), dest = SCALEDEST(d->scale);
  // Both are divisors below, so a zero part must not get through.
  if (src < 1) src = 1;
  if (dest < 1) dest = 1;
  // The view centre in unscaled coordinates, taken with the old ratio before d->scale changes.
  // With offset 100, a canvas 400 wide and 1 : 1, it is 300; at 2 : 1 it becomes 600, and the new
  // offset is 600 - 200 = 400.
  double cx = (d->offset_x + d->disp_width / 2.0) * src / dest;
  double cy = (d->offset_y + d->disp_height / 2.0) * src / dest;
  int nd, ns;
  if (!qdisplay_next_scale(data, dest, src, &nd, &ns)) return;
  if (!fits(d, nd, ns)) return;
  d->scale = (nd << 8) + ns;
  cx = cx * nd / ns;
  cy = cy * nd / ns;
  d->offset_x = to_int(trunc(cx - d->disp_width / 2));
  d->offset_y = to_int(trunc(cy - d->disp_height / 2));
  // The new offsets may lie outside the image until this call bounds them.
  qdisplay_resize(d, allow_resize_windows, TRUE);
}

void qdisplay_resize(QDisplay* d, gboolean resize_window, gboolean redisplay) {
  tool(d, QDISPLAY_TOOL_PAUSE);
  // Fitting comes first because it can change disp_width and disp_height, which the bounds, the
  // scrollbar pages and the ruler ranges are computed from.
  if (resize_window) qdisplay_fit_window(d);
  qdisplay_bound_offsets(d);
  qdisplay_setup_scrollbars_and_rulers(d);
  if (redisplay) {
    // The expose just records the canvas rectangle; the flush after it does the drawing.
    qdisplay_expose_full(d);
    qdisplays_flush();
    qdisplay_update_title(d);
  }
  tool(d, QDISPLAY_TOOL_RESUME);
}

// Keeps the same order as qdisplay_resize, but fits and redraws unconditionally and leaves the
// title alone.
void qdisplay_shrink_wrap(QDisplay* d) {
  tool(d, QDISPLAY_TOOL_PAUSE);
  qdisplay_fit_window(d);
  qdisplay_bound_offsets(d);
  qdisplay_setup_scrollbars_and_rulers(d);
  qdisplay_expose_full(d);
  qdisplays_flush();
  tool(d, QDISPLAY_TOOL_RESUME);
}

void qdisplays_shrink_wrap(KespImage* image) {
  for (GSList* l = qdisplay_list(); l; l = l->next) {
    auto* d = static_cast<QDisplay*>(l->data);
    if (d->image == image) qdisplay_shrink_wrap(d);
  }
}

void qdisplay_fit_window(QDisplay* d) {
  if (!d->shell || !d->canvas) {
    qdisplay_expose_full(d);
    return;
  }
  GdkScreen* screen = gtk_widget_get_screen(d->shell);
  int SW = gdk_screen_get_width(screen), SH = gdk_screen_get_height(screen);
  int w = qdisplay_scaled_width(d), h = qdisplay_scaled_height(d);
  int dw = d->disp_width, dh = d->disp_height;
  // The part of the shell around the canvas. It is held at 0 for a shell whose allocation is still
  // smaller than the canvas size on record.
  int bw = MAX(0, d->shell->allocation.width - dw), bh = MAX(0, d->shell->allocation.height - dh);
  // The canvas size used where the image does not fit the screen: 1280 wide with a frame of 80
  // gives 900.
  int mw = (int)((SW - bw) * 0.75), mh = (int)((SH - bh) * 0.75);
  // Sums of a saturated size and a frame stay in range as doubles.
  gboolean fits_w = (double)w + bw < SW, fits_h = (double)h + bh < SH;
  int nw = dw, nh = dh;
  // Each direction is decided separately. An image 600 wide that fits and too high for a screen of
  // 1024 with a frame of 124 gets a canvas of 600 × 675. When the canvas already has the scaled
  // size, no resize is asked for.
  if ((fits_w || fits_h) && (dw != w || dh != h)) {
    nw = fits_w ? w : mw;
    nh = fits_h ? h : mh;
    set_canvas_size(d, nw, nh);
    move_window(d, nw + bw, nh + bh, bw, bh);
  } else if (dw >= w && dh >= h) {
    qdisplay_expose_full(d);
  } else if (mw > dw || mh > dh) {
    // Reached when neither direction fits and the canvas is below three quarters in at least one
    // of them.
    nw = MIN(mw, w);
    nh = MIN(mh, h);
    set_canvas_size(d, nw, nh);
    move_window(d, (int)MIN((double)w + bw, G_MAXINT), (int)MIN((double)h + bh, G_MAXINT), bw, bh);
  } else {
    qdisplay_expose_full(d);
  }
  if (nw != dw || nh != dh) {
    d->disp_width = nw;
    d->disp_height = nh;
    // Half the size change goes to each side, so the view centre holds: growing from 400 to 600
    // lowers the offset by 100. That can make it negative, hence the bounding below.
    d->offset_x += (dw - nw) / 2;
    d->offset_y += (dh - nh) / 2;
    qdisplay_bound_offsets(d);
  }
}

void qdisplay_bound_offsets(QDisplay* d) {
  int sw = qdisplay_scaled_width(d), sh = qdisplay_scaled_height(d);
  // The inner MAX keeps the upper limit from going negative when the image is smaller than the
  // canvas; the offset is then 0. A scaled width of 1000 on a canvas of 400 allows 0 to 600.
  d->offset_x = CLAMP(d->offset_x, 0, MAX(sw - d->disp_width, 0));
  d->offset_y = CLAMP(d->offset_y, 0, MAX(sh - d->disp_height, 0));
}

double qdisplay_ruler_value(QDisplay* d, gboolean horizontal, double v) {
  if (d->dot_for_dot || !d->image) return v;
  double f = kesp_unit_get_factor(d->image->unit);
  // A unit without a factor is the pixel: the ruler counts pixels.
  if (!(f > 0.0)) return v;
  double res = horizontal ? d->image->xresolution : d->image->yresolution;
  // A zero, negative, infinite or NaN resolution would spoil the division, so 72 stands in for it.
  if (!(res > 0.0 && isfinite(res))) res = 72.0;
  return v * f / res;
}

void qdisplay_setup_scrollbars_and_rulers(QDisplay* d) {
  if (!d->image) return;
  double sx = qdisplay_scale_x(d), sy = qdisplay_scale_y(d);
  int sw = qdisplay_scaled_width(d), sh = qdisplay_scaled_height(d);
  // Upper minus page size is the largest offset qdisplay_bound_offsets allows, so the two must
  // agree. An image smaller than the canvas gets a page equal to its size, which leaves no room to
  // scroll. The step is one image pixel on screen.
  set_adjustment(d->hsbdata, d->offset_x, sw, MIN(sw, d->disp_width), d->disp_width / 2, sx);
  set_adjustment(d->vsbdata, d->offset_y, sh, MIN(sh, d->disp_height), d->disp_height / 2, sy);

  double hmax = qdisplay_ruler_value(d, TRUE, MAX(d->image->width, d->image->height));
  double vmax = qdisplay_ruler_value(d, FALSE, MAX(d->image->width, d->image->height));
  double hlo = 0, hup = qdisplay_ruler_value(d, TRUE, d->disp_width / sx);
  double vlo = 0, vup = qdisplay_ruler_value(d, FALSE, d->disp_height / sy);
  // The ruler's zero has to sit at the image's left edge. At 1 : 1 in pixels, an image 400 wide on
  // a canvas of 600 gets disp_xoffset 100 and a ruler from -100 to 500.
  if (sw < d->disp_width) {
    d->disp_xoffset = (int)((d->disp_width - sw) / 2.0);
    double shift = qdisplay_ruler_value(d, TRUE, d->disp_xoffset / sx);
    hlo -= shift;
    hup -= shift;
  } else {
    d->disp_xoffset = 0;
    double shift = qdisplay_ruler_value(d, TRUE, d->offset_x / sx);
    hlo += shift;
    hup += shift;
  }
  if (sh < d->disp_height) {
    d->disp_yoffset = (int)((d->disp_height - sh) / 2.0);
    double shift = qdisplay_ruler_value(d, FALSE, d->disp_yoffset / sy);
    vlo -= shift;
    vup -= shift;
  } else {
    d->disp_yoffset = 0;
    double shift = qdisplay_ruler_value(d, FALSE, d->offset_y / sy);
    vlo += shift;
    vup += shift;
  }
  set_ruler(d->hrule, hlo, hup, hmax);
  set_ruler(d->vrule, vlo, vup, vmax);
  if (d->hrule) gtk_widget_queue_draw(d->hrule);
  if (d->vrule) gtk_widget_queue_draw(d->vrule);
}

gboolean qdisplay_scroll(QDisplay* d, int dx, int dy) {
  int old_x = d->offset_x, old_y = d->offset_y;
  // Widened: a request near the int range must not wrap the offsets.
  d->offset_x = (int)CLAMP((gint64)old_x + dx, G_MININT, G_MAXINT);
  d->offset_y = (int)CLAMP((gint64)old_y + dy, G_MININT, G_MAXINT);
  qdisplay_bound_offsets(d);
  // From here dx and dy are the distances really moved after bounding. At the image's edge both
  // are 0 and nothing is redrawn.
  dx = d->offset_x - old_x;
  dy = d->offset_y - old_y;
  if (dx == 0 && dy == 0) return FALSE;

  qdisplay_setup_scrollbars_and_rulers(d);
  tool(d, QDISPLAY_TOOL_PAUSE);
  // The part that stays visible. With dx 30 on a canvas 400 wide, 370 columns move from x 30 to x
  // 0, and the strip from 370 to 400 is recorded. A jump of a whole canvas or more leaves nothing
  // to copy, and the strip then covers it all.
  int w = d->disp_width - ABS(dx), h = d->disp_height - ABS(dy);
  gboolean exposes = FALSE;
  if (w > 0 && h > 0)
    exposes = canvas_surface().copy_area(d, MAX(dx, 0), MAX(dy, 0), MAX(-dx, 0), MAX(-dy, 0), w, h);
  tool(d, QDISPLAY_TOOL_RESUME);

  if (dx) qdisplay_add_display_area(d, dx >= 0 ? d->disp_width - dx : 0, 0, ABS(dx), d->disp_height);
  if (dy) qdisplay_add_display_area(d, 0, dy >= 0 ? d->disp_height - dy : 0, d->disp_width, ABS(dy));
  qdisplays_flush();

  // Parts hidden under other windows come back as graphics exposes of the
  // copy: drawn at their new place.
  if (exposes && d->canvas && d->canvas->window) {
    while (GdkEvent* event = gdk_event_get_graphics_expose(d->canvas->window)) {
      gtk_widget_event(d->canvas, event);
      // A count of 0 marks the last event of the series. The loop also ends when GDK returns none,
      // as it does when the copy had no hidden parts.
      gboolean last = event->expose.count == 0;
      gdk_event_free(event);
      if (last) break;
    }
  }
  return TRUE;
}

gboolean qdisplay_hscrollbar_update(GtkAdjustment* a, QDisplay* d) {
  // The handler works from the difference to the current offset, so a value already equal to it
  // makes qdisplay_scroll return early.
  qdisplay_scroll(d, (int)(a->value - d->offset_x), 0);
  return FALSE;
}

gboolean qdisplay_vscrollbar_update(GtkAdjustment* a, QDisplay* d) {
  qdisplay_scroll(d, 0, (int)(a->value - d->offset_y));
  return FALSE;
}

void qdisplay_drag_scroll_start(QDisplay* d, GdkEventButton* event) {
  // Offset plus pointer position names a point of the scaled image that does not depend on later
  // scrolling.
  drag_start_x = to_int(trunc(d->offset_x + event->x));
  drag_start_y = to_int(trunc(d->offset_y + event->y));
  if (d->canvas && d->canvas->window) change_win_cursor(d->canvas->window, kFleurCursor);
}

void qdisplay_drag_scroll_motion(QDisplay* d, GdkEventMotion* event) {
  // With offset 100 and a press at 50 the start is 150. Moving the pointer to 30 asks for 150 - 30
  // - 100 = 20, and at offset 120 the same point is under it again.
  qdisplay_scroll(d, to_int(trunc(drag_start_x - event->x - d->offset_x)),
                  to_int(trunc(drag_start_y - event->y - d->offset_y)));
}

void qdisplay_drag_scroll_end(QDisplay* d, GdkEventButton*) {
  if (d->canvas && d->canvas->window) change_win_cursor(d->canvas->window, d->current_cursor);
}

void qdisplay_scroll_to_pointer(QDisplay* d, GdkEventMotion* event) {
  int dx = 0, dy = 0;
  // The scroll distance is how far the pointer is past the edge: 420 on a canvas 400 wide scrolls
  // by 20, so going further out scrolls faster.
  if (event->x < 0) dx = to_int(trunc(event->x));
  else if (event->x > d->disp_width) dx = to_int(trunc(event->x - d->disp_width));
  if (event->y < 0) dy = to_int(trunc(event->y));
  else if (event->y > d->disp_height) dy = to_int(trunc(event->y - d->disp_height));
  // Without this return the event would be put back for ever once the image's edge is reached.
  if (!qdisplay_scroll(d, dx, dy)) return;
  if (!d->canvas || !d->canvas->window) return;
  int px = 0, py = 0;
  gdk_window_get_pointer(d->canvas->window, &px, &py, nullptr);
  // A pointer that has moved on brings its own motion event, so the old one is put back just while
  // it rests.
  if (px == event->x && py == event->y)
    gdk_event_put(reinterpret_cast<GdkEvent*>(event));
}
