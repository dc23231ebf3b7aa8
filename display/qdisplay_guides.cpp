/*
 * Every operation here rests on one conversion from a guide's image position to a screen row or
 * column: drawing, marking for redraw, finding and snapping all use it. A guide is therefore found
 * where its line is drawn, whatever the zoom or scroll. The drawing contexts are shared static
 * state, made on first use; everything else is read from the display and its image's guide list,
 * which this code does not change.
 */
#include "display/qdisplay_guides.h"

#include <math.h>
#include <stdlib.h>

#include <gtk/gtk.h>

#include "display/display_colours.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "display/qdisplay_update.h"
#include "model/guides.h"
#include "model/kesp_image.h"

namespace {

// Shared by all displays, made on the first guide drawn.
GdkGC* guide_gcs[2][2];  // [vertical][highlighted]

void make_gcs(GdkWindow* window) {
  static const gchar hbits[] = {gchar(0xF0)};
  static const gchar vbits[] = {gchar(0xF0), gchar(0xE1), gchar(0xC3), gchar(0x87),
                                gchar(0x0F), gchar(0x1E), gchar(0x3C), gchar(0x78)};
  GdkPixmap* hstipple = gdk_bitmap_create_from_data(window, hbits, 8, 1);
  GdkPixmap* vstipple = gdk_bitmap_create_from_data(window, vbits, 1, 8);
  for (int v = 0; v < 2; v++)
    for (int hl = 0; hl < 2; hl++) {
      GdkGC* gc = gdk_gc_new(window);
      GdkColor fg = {}, bg = {};
      fg.pixel = black_pixel;
      bg.pixel = hl ? guide_highlight_pixel : guide_normal_pixel;
      gdk_gc_set_foreground(gc, &fg);
      gdk_gc_set_background(gc, &bg);
      // An opaque stipple also paints the gaps between the dashes, in the background colour, so
      // the line stays visible over image parts of either colour.
      gdk_gc_set_fill(gc, GDK_OPAQUE_STIPPLED);
      gdk_gc_set_stipple(gc, v ? vstipple : hstipple);
      guide_gcs[v][hl] = gc;
    }
  // The contexts keep their stipples alive, so the local references can go.
  g_object_unref(hstipple);
  g_object_unref(vstipple);
}

gboolean snapping(QDisplay* d) { return d->draw_guides && d->snap_to_guides && d->image->guides; }

}  // namespace

int qdisplay_guide_screen_position(QDisplay* d, KespGuide* g) {
  // For example, position 100 at scale 2 with scroll offset 50 and no centring gives row 150;
  // unscrolled but centred by 20, it gives 220.
  if (g->orientation == HORIZONTAL)
    return (int)trunc(g->position * qdisplay_scale_y(d) - (d->offset_y - d->disp_yoffset));
  return (int)trunc(g->position * qdisplay_scale_x(d) - (d->offset_x - d->disp_xoffset));
}

void qdisplay_draw_guide(QDisplay* d, KespGuide* g, gboolean highlighted) {
  if (g->position < 0 || !d->canvas || !d->canvas->window) return;
  if (g->orientation != HORIZONTAL && g->orientation != VERTICAL) return;
  GdkWindow* win = d->canvas->window;
  // One context stands for all four, because they are made together.
  if (!guide_gcs[0][0]) make_gcs(win);
  int x1, y1, x2, y2;
  // The image's corners on the canvas, cut to the window below, limit the line to the visible
  // image. An image spanning -50 to 750 in a window 600 wide gets a line from 0 to 600.
  qdisplay_transform_coords(d, 0, 0, &x1, &y1, FALSE);
  qdisplay_transform_coords(d, d->image->width, d->image->height, &x2, &y2, FALSE);
  int ww = 0, wh = 0;
  gdk_drawable_get_size(win, &ww, &wh);
  x1 = MAX(x1, 0);
  y1 = MAX(y1, 0);
  x2 = MIN(x2, ww);
  y2 = MIN(y2, wh);
  int s = qdisplay_guide_screen_position(d, g);
  if (g->orientation == HORIZONTAL)
    gdk_draw_line(win, guide_gcs[0][highlighted ? 1 : 0], x1, s, x2, s);
  else
    gdk_draw_line(win, guide_gcs[1][highlighted ? 1 : 0], s, y1, s, y2);
}

void qdisplay_draw_all_guides(QDisplay* d) {
  if (!d->draw_guides || !d->image) return;
  for (GList* l = d->image->guides; l; l = l->next)
    qdisplay_draw_guide(d, static_cast<KespGuide*>(l->data), FALSE);
}

// The strip comes from the guide's present position, so code that moves a guide must call this
// both before and after the move, or the old line stays on screen.
void qdisplay_expose_guide(QDisplay* d, KespGuide* g) {
  if (g->position < 0) return;
  int s = qdisplay_guide_screen_position(d, g);
  if (g->orientation == HORIZONTAL)
    qdisplay_add_display_area(d, 0, s, d->disp_width, 1);
  else
    qdisplay_add_display_area(d, s, 0, 1, d->disp_height);
}

void qdisplays_expose_guide(KespImage* image, KespGuide* g) {
  for (GSList* l = qdisplay_list(); l; l = l->next) {
    auto* d = static_cast<QDisplay*>(l->data);
    if (d->image == image) qdisplay_expose_guide(d, g);
  }
}

KespGuide* qdisplay_find_guide(QDisplay* d, int x, int y) {
  if (!d->draw_guides) return nullptr;
  for (GList* l = d->image->guides; l; l = l->next) {
    auto* g = static_cast<KespGuide*>(l->data);
    if (g->position < 0) continue;
    int s = qdisplay_guide_screen_position(d, g);
    int at = g->orientation == HORIZONTAL ? y : x;
    if (g->orientation != HORIZONTAL && g->orientation != VERTICAL) continue;
    // With a reach of 5 and the pointer at 100, lines from 96 to 104 match.
    if (s > at - kGuideReach && s < at + kGuideReach) return g;
  }
  return nullptr;
}

void qdisplay_snap_point(QDisplay* d, double x, double y, double* tx, double* ty) {
  *tx = x;
  *ty = y;
  if (!snapping(d)) return;
  int min_x = G_MAXINT, min_y = G_MAXINT;
  for (GList* l = d->image->guides; l; l = l->next) {
    auto* g = static_cast<KespGuide*>(l->data);
    if (g->position < 0) continue;
    double s = qdisplay_guide_screen_position(d, g);
    if (g->orientation == HORIZONTAL && s > y - kGuideReach && s < y + kGuideReach) {
      // Distances are compared in whole pixels: for y 100.9, guides at 98 and 103 both count as 2
      // away, and the strict comparison keeps whichever is listed first.
      int dist = abs((int)trunc(s - y));
      if (dist < min_y) {
        min_y = dist;
        *ty = s;
      }
    } else if (g->orientation == VERTICAL && s > x - kGuideReach && s < x + kGuideReach) {
      int dist = abs((int)trunc(s - x));
      if (dist < min_x) {
        min_x = dist;
        *tx = s;
      }
    }
  }
}

void qdisplay_snap_rectangle(QDisplay* d, int x1, int y1, int x2, int y2, int* tx1, int* ty1) {
  *tx1 = x1;
  *ty1 = y1;
  if (!snapping(d)) return;
  double sx1, sy1, sx2, sy2;
  qdisplay_snap_point(d, x1, y1, &sx1, &sy1);
  qdisplay_snap_point(d, x2, y2, &sx2, &sy2);
  // A snapped right edge shifts the left one by the same amount, so the width is kept: with edges
  // 10 and 50 and a guide at 53, the new left is 13.
  if ((int)sx1 != x1)
    *tx1 = (int)sx1;
  else if ((int)sx2 != x2)
    *tx1 = (int)trunc(x1 + (sx2 - x2));
  if ((int)sy1 != y1)
    *ty1 = (int)sy1;
  else if ((int)sy2 != y2)
    *ty1 = (int)trunc(y1 + (sy2 - y2));
}
