/*
 * Draws and animates the outlines of the selection and the current layer on a canvas. A start call
 * arms a delay timer; when it fires, the boundaries are recomputed if needed, everything is drawn
 * once, and a repeating timer takes over for the march. The inner boundary is broken into points
 * sorted into eight diagonal buckets, so a step recolours two buckets instead of redrawing the
 * line. Outer and layer boundaries are drawn at the start of a cycle and then stand still. The one
 * timer field serves both phases, so it must be cleared or replaced whenever its source goes.
 */
#include "display/selection_outline.h"

#include <stdlib.h>

#include <initializer_list>

#include <glib.h>

#include "base/settings.h"
#include "display/display_colours.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "display/qdisplay_update.h"
#include "model/image_mask.h"
#include "model/image_stacks.h"
#include "pixel/boundary.h"

namespace {

// Diagonal bands 4 pixels wide; made once for the program.
GdkPixmap* stipple = nullptr;

GdkGC* solid_gc(GdkWindow* win, guint32 pixel) {
  GdkGC* gc = gdk_gc_new(win);
  GdkColor c = {};
  // GDK draws with the pixel value alone, so the red, green and blue parts can stay 0.
  c.pixel = pixel;
  gdk_gc_set_foreground(gc, &c);
  return gc;
}

GdkGC* stippled_gc(GdkWindow* win, guint32 fg_pixel, guint32 bg_pixel) {
  GdkGC* gc = solid_gc(win, fg_pixel);
  GdkColor bg = {};
  bg.pixel = bg_pixel;
  gdk_gc_set_background(gc, &bg);
  // Set bits of the stipple are drawn in the foreground and clear ones in the background, which
  // gives two-coloured dashes. The stipple itself is attached in selection_outline_start_step.
  gdk_gc_set_fill(gc, GDK_OPAQUE_STIPPLED);
  gdk_gc_set_line_attributes(gc, 1, GDK_LINE_SOLID, GDK_CAP_BUTT, GDK_JOIN_MITER);
  return gc;
}

void stop(SelectionOutline* s) {
  if (s->state != OUTLINE_STOPPED && s->timer) g_source_remove(s->timer);
  s->timer = 0;
  s->state = OUTLINE_STOPPED;
}

void free_segments(SelectionOutline* s) {
  g_free(s->segs_in);
  g_free(s->segs_out);
  g_free(s->segs_layer);
  s->segs_in = s->segs_out = s->segs_layer = nullptr;
  s->num_segs_in = s->num_segs_out = s->num_segs_layer = 0;
  // Only the counts go back to 0. The point arrays keep their size and are filled again by the
  // next compute.
  for (int i = 0; i < kOutlineBuckets; i++) s->num_points_in[i] = 0;
}

gboolean march_timeout(gpointer data) {
  selection_outline_march_step(static_cast<SelectionOutline*>(data));
  return TRUE;
}

gboolean start_timeout(gpointer data) {
  auto* s = static_cast<SelectionOutline*>(data);
  // This source ends with the FALSE below, so its id is forgotten before the march timer's id
  // takes its place.
  s->timer = 0;
  selection_outline_start_step(s);
  s->timer = g_timeout_add(s->speed, march_timeout, s);
  return FALSE;
}

void draw_segments(SelectionOutline* s, GdkGC* gc, const OutlineSegment* segs, int n) {
  GdkSegment* g = g_new(GdkSegment, n);
  for (int i = 0; i < n; i++) g[i] = {segs[i].x1, segs[i].y1, segs[i].x2, segs[i].y2};
  gdk_draw_segments(s->win, gc, g, n);
  g_free(g);
}

void draw_bucket(SelectionOutline* s, GdkGC* gc, int bucket) {
  if (s->num_points_in[bucket]) gdk_draw_points(s->win, gc, s->points_in[bucket], s->num_points_in[bucket]);
}

void draw(SelectionOutline* s) {
  if (s->hidden || !s->win) return;
  if (s->segs_layer && s->index_layer == 0) draw_segments(s, s->gc_layer, s->segs_layer, s->num_segs_layer);
  if (s->segs_in) {
    // The first drawing colours buckets 0 to 3 white and 4 to 7 black. At index 1 bucket 4 turns
    // white and bucket 0 black, so white covers 1 to 4 and the pattern has moved by one pixel with
    // two buckets drawn.
    if (s->index_in == 0) {
      for (int i = 0; i < 4; i++) draw_bucket(s, s->gc_white, i);
      for (int i = 4; i < 8; i++) draw_bucket(s, s->gc_black, i);
    } else {
      draw_bucket(s, s->gc_white, (s->index_in + 3) & 7);
      draw_bucket(s, s->gc_black, (s->index_in + 7) & 7);
    }
  }
  if (s->segs_out && s->index_out == 0) draw_segments(s, s->gc_out, s->segs_out, s->num_segs_out);
}

void add_point(SelectionOutline* s, int x, int y) {
  // Points on the same diagonal share a bucket. The mask also gives 0 to 7 for negative
  // differences: x 2 and y 5 give -3, which becomes 5.
  int b = (x - y) & 7;
  if (s->num_points_in[b] == s->max_points_in[b]) {
    s->max_points_in[b] += kOutlineBucketStep;
    s->points_in[b] = g_renew(GdkPoint, s->points_in[b], s->max_points_in[b]);
  }
  s->points_in[b][s->num_points_in[b]++] = {x, y};
}

}  // namespace

SelectionOutline* selection_outline_new(GdkWindow* window, QDisplay* display, int speed) {
  auto* s = g_new0(SelectionOutline, 1);
  s->win = window;
  s->display = display;
  // Makes the first start compute the segments, whatever its caller passes.
  s->recalc = TRUE;
  s->speed = speed;
  s->cycle = cycled_marching_ants;
  for (int i = 0; i < kOutlineBuckets; i++) {
    s->max_points_in[i] = kOutlineBucketStep;
    s->points_in[i] = g_new(GdkPoint, kOutlineBucketStep);
  }
  // Without a window there are no GCs, and draw returns before it would use one.
  if (window) {
    if (!s->cycle && !stipple) {
      static const gchar bits[] = {gchar(0xF0), gchar(0xE1), gchar(0xC3), gchar(0x87),
                                   gchar(0x0F), gchar(0x1E), gchar(0x3C), gchar(0x78)};
      stipple = gdk_bitmap_create_from_data(window, bits, 8, 8);
    }
    s->gc_out = stippled_gc(window, white_pixel, gray_pixel);
    s->gc_layer = stippled_gc(window, black_pixel, yellow_pixel);
    s->gc_white = solid_gc(window, white_pixel);
    s->gc_black = solid_gc(window, black_pixel);
  }
  return s;
}

void selection_outline_free(SelectionOutline* s) {
  if (!s) return;
  // The timers carry this pointer, so they have to be gone before the memory is freed.
  stop(s);
  for (GdkGC* gc : {s->gc_out, s->gc_layer, s->gc_white, s->gc_black})
    if (gc) g_object_unref(gc);
  free_segments(s);
  for (int i = 0; i < kOutlineBuckets; i++) g_free(s->points_in[i]);
  g_free(s);
}

void selection_outline_start(SelectionOutline* s, gboolean recalc) {
  // Noted even while paused, so the start after the last resume still recomputes. The flag stays
  // set until a start step has used it.
  if (recalc) s->recalc = TRUE;
  if (s->paused > 0) return;
  // Each call puts the delay off again, so a burst of calls ends in a single computation.
  if (s->timer) g_source_remove(s->timer);
  s->state = OUTLINE_STARTING;
  s->timer = g_timeout_add(kOutlineStartDelay, start_timeout, s);
}

void selection_outline_pause(SelectionOutline* s) {
  if (s->state != OUTLINE_STOPPED && s->timer) g_source_remove(s->timer);
  if (s->state != OUTLINE_STOPPED) s->timer = 0;
  // Pauses are counted: after two of them, one resume leaves the outline still and the second
  // restarts it. Calls therefore have to be paired.
  s->paused++;
}

void selection_outline_resume(SelectionOutline* s) {
  if (s->paused == 1) {
    if (s->timer) g_source_remove(s->timer);
    s->state = OUTLINE_STARTING;
    s->timer = g_timeout_add(kOutlineStartDelay, start_timeout, s);
  }
  s->paused--;
}

void selection_outline_invalidate(SelectionOutline* s) {
  stop(s);
  int x1, y1, x2, y2;
  // Recording the area is enough to bring the outline back, because drawing display areas ends
  // with a start. With no bounds nothing is recorded, so the start is made here.
  if (qdisplay_selection_screen_bounds(s->display, &x1, &y1, &x2, &y2))
    qdisplay_add_display_area(s->display, x1, y1, x2 - x1, y2 - y1);
  else
    selection_outline_start(s, TRUE);
}

void selection_outline_layer_boundary(SelectionOutline* s) {
  stop(s);
  // The box is read from the start of the first segment and the end of the fourth, which needs all
  // four sides present.
  if (s->num_segs_layer != 4) return;
  QDisplay* d = s->display;
  int x1 = s->segs_layer[0].x1, y1 = s->segs_layer[0].y1;
  int x2 = s->segs_layer[3].x2, y2 = s->segs_layer[3].y2;
  // Each side is covered by a strip 3 pixels thick, one pixel beyond the line on both sides. For
  // x1 10 and x2 50 the top strip starts at 9 and is 43 wide, so it ends at 51.
  qdisplay_add_display_area(d, x1 - 1, y1 - 1, x2 - x1 + 3, 3);
  qdisplay_add_display_area(d, x1 - 1, y1 + 1, 3, y2 - y1 - 1);
  qdisplay_add_display_area(d, x1 - 1, y2 - 1, x2 - x1 + 3, 3);
  qdisplay_add_display_area(d, x2 - 1, y1 + 1, 3, y2 - y1 - 1);
}

void selection_outline_toggle(SelectionOutline* s) {
  selection_outline_invalidate(s);
  selection_outline_layer_boundary(s);
  // Flipped after the old lines have been marked for redrawing. The start below then draws them
  // again or, when hidden, draws nothing.
  s->hidden = !s->hidden;
  selection_outline_start(s, TRUE);
}

void selection_outline_start_step(SelectionOutline* s) {
  if (s->recalc) {
    selection_outline_compute(s);
    s->recalc = FALSE;
  }
  // Index 0 makes draw put out the whole outline, not just the two buckets of a step.
  s->index_in = s->index_out = s->index_layer = 0;
  s->state = OUTLINE_MARCHING;
  if (!s->cycle && s->win) {
    gdk_gc_set_stipple(s->gc_out, stipple);
    gdk_gc_set_stipple(s->gc_layer, stipple);
  }
  draw(s);
}

void selection_outline_march_step(SelectionOutline* s) {
  s->index_in++;
  s->index_out++;
  s->index_layer++;
  if (!s->cycle) draw(s);
}

int selection_outline_convert(QDisplay* d, const BoundarySegment* segs, int n, OutlineSegment* out,
                              gboolean keep_all) {
  const int w = d->disp_width, h = d->disp_height;
  int kept = 0;
  for (int i = 0; i < n; i++) {
    int x1, y1, x2, y2;
    qdisplay_transform_coords(d, segs[i].x1, segs[i].y1, &x1, &y1, FALSE);
    qdisplay_transform_coords(d, segs[i].x2, segs[i].y2, &x2, &y2, FALSE);
    // A segment not marked open moves one pixel left or up: a vertical one at x 20 is drawn at x
    // 19.
    if (!segs[i].open) {
      if (x1 == x2)
        x1--, x2--;
      else
        y1--, y2--;
    }
    if (!keep_all) {
      // Tested before clamping, since a clamped segment would seem to touch the canvas. The out
      // array needs room for n entries, as every segment may be kept.
      bool outside = MAX(x1, x2) < 0 || MIN(x1, x2) >= w || MAX(y1, y2) < 0 || MIN(y1, y2) >= h;
      if (outside) continue;
    }
    // One pixel beyond each edge keeps a clipped line's visible part whole.
    out[kept++] = {gint16(CLAMP(x1, -1, w)), gint16(CLAMP(y1, -1, h)), gint16(CLAMP(x2, -1, w)),
                   gint16(CLAMP(y2, -1, h))};
  }
  return kept;
}

void selection_outline_add_points(SelectionOutline* s, const OutlineSegment* segs, int n) {
  for (int i = 0; i < n; i++) {
    int x = segs[i].x1, y = segs[i].y1, x2 = segs[i].x2, y2 = segs[i].y2;
    int dx = abs(x2 - x), dy = abs(y2 - y);
    int xinc = x2 > x ? 1 : -1, yinc = y2 > y ? 1 : -1;
    // Walks along the longer direction and steps sideways when the error reaches twice that
    // length. The end point is left out, so segments that meet do not add their corner twice: (10,
    // 5) to (14, 5) adds x 10 to 13.
    if (dy < dx) {
      int e = dy;
      do {
        add_point(s, x, y);
        x += xinc;
        e += dy;
        if (e >= 2 * dx) y += yinc, e -= 2 * dx;
      } while (x != x2);
    } else if (dy > dx) {
      int e = dx;
      do {
        add_point(s, x, y);
        y += yinc;
        e += dx;
        if (e >= 2 * dy) x += xinc, e -= 2 * dy;
      } while (y != y2);
    } else {
      // Equal distances, including a segment of no length, add just the start point.
      add_point(s, x, y);
    }
  }
}

void selection_outline_compute(SelectionOutline* s) {
  // This also empties the buckets. Otherwise the points of the old outline would be drawn along
  // with the new ones.
  free_segments(s);
  QDisplay* d = s->display;
  if (!d->image) return;
  BoundarySegment *in = nullptr, *out = nullptr;
  int n_in = 0, n_out = 0;
  if (qimage_mask_boundary(d->image, &in, &out, &n_in, &n_out)) {
    if (n_in) {
      s->segs_in = g_new(OutlineSegment, n_in);
      s->num_segs_in = selection_outline_convert(d, in, n_in, s->segs_in, FALSE);
      // Just the inner boundary gets points, as it is the one that marches.
      selection_outline_add_points(s, s->segs_in, s->num_segs_in);
    }
    if (n_out) {
      s->segs_out = g_new(OutlineSegment, n_out);
      s->num_segs_out = selection_outline_convert(d, out, n_out, s->segs_out, FALSE);
    }
  }
  BoundarySegment* layer = nullptr;
  int n_layer = 0;
  if (kesp_image_layer_boundary(d->image, &layer, &n_layer)) {
    if (n_layer) {
      s->segs_layer = g_new(OutlineSegment, n_layer);
      // All four sides stay, so the frame around the box can be redrawn.
      s->num_segs_layer = selection_outline_convert(d, layer, n_layer, s->segs_layer, TRUE);
    }
    g_free(layer);
  }
}

void qdisplays_selection_visibility(KespImage* image, int type) {
  for (GSList* l = qdisplay_list(); l; l = l->next) {
    auto* d = static_cast<QDisplay*>(l->data);
    // A display without an outline has nothing to show or hide yet. Types 3 and 4 change the pause
    // count, so they must be sent in pairs.
    if (d->image != image || !d->select) continue;
    switch (type) {
      case 0: selection_outline_invalidate(d->select); break;
      case 1: selection_outline_layer_boundary(d->select); break;
      case 2: selection_outline_start(d->select, TRUE); break;
      case 3: selection_outline_pause(d->select); break;
      case 4: selection_outline_resume(d->select); break;
      default: break;
    }
  }
}
