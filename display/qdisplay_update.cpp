/*
 * Collects changed rectangles per display and turns them into drawing when a flush comes. Update
 * areas go through qdisplay_paint_area, which has the image brought up to date and records the
 * matching screen rectangle as a display area; draw_display_areas then puts those on the canvas. A
 * deferred flush hands the update areas to an idle source that does the same chunk by chunk, while
 * display areas already recorded are drawn at once. The idle state holds the area in work, the
 * position in it and the waiting areas, and a new flush merges into it instead of adding a second
 * source.
 */
#include "display/qdisplay_update.h"

#include <gtk/gtk.h>

#include "base/flags.h"
#include "base/intl.h"
#include "display/canvas_surface.h"
#include "display/display_ports.h"
#include "display/image_render.h"
#include "display/info_window.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "display/qdisplay_events.h"
#include "display/qdisplay_guides.h"
#include "display/qdisplay_ops.h"
#include "display/rgb_buffer.h"
#include "display/selection_outline.h"
#include "model/image_projection.h"
#include "model/kesp_image.h"

namespace {

constexpr int kChunkWidth = 256;
constexpr int kChunkHeight = 128;
constexpr int kBlock = 256;
// In GLib a higher number means a lower priority. This is below the default idle level of 200, so
// input and window redraws go before background chunks.
constexpr int kIdlePriority = 300;

// Set for the length of a flush over all displays, so that a nested call is refused instead of
// walking the same lists again.
gboolean flushing = FALSE;

// 64-bit areas: a clamped rectangle of a large image can exceed an int.
gint64 area(const UpdateRect& r) { return (gint64)(r.x2 - r.x1) * (r.y2 - r.y1); }

void add_display_area(QDisplay* d, int x, int y, int w, int h, bool skip_empty) {
  // Both edges are clamped, not the size: x -10 and width 50 become 0 to 40. A rectangle wholly
  // outside collapses to an empty one, which is still listed unless skip_empty is set, and a
  // listed entry makes the next flush redraw the guides and restart the outline.
  UpdateRect r = {CLAMP(x, 0, d->disp_width), CLAMP(y, 0, d->disp_height),
                  CLAMP(x + w, 0, d->disp_width), CLAMP(y + h, 0, d->disp_height)};
  if (skip_empty && (r.x1 == r.x2 || r.y1 == r.y2)) return;
  d->display_areas = qdisplay_area_list_add(d->display_areas, r);
}

gboolean render_step(gpointer data);

// Takes the first waiting area; FALSE when none is left.
gboolean idle_next_area(QDisplay* d) {
  IdleRenderState& idle = d->idle;
  if (!idle.update_areas) return FALSE;
  auto* r = static_cast<UpdateRect*>(idle.update_areas->data);
  idle.update_areas = g_slist_delete_link(idle.update_areas, idle.update_areas);
  // basex is the column each new row of chunks goes back to, while x and y move through the area.
  idle.basex = idle.x = r->x1;
  idle.basey = idle.y = r->y1;
  idle.width = r->x2 - r->x1;
  idle.height = r->y2 - r->y1;
  g_free(r);
  return TRUE;
}

void draw_display_areas(QDisplay* d) {
  if (!d->display_areas) return;
  display_ports().tool_control(QDISPLAY_TOOL_PAUSE, d);
  // The list is detached before drawing, so an area recorded meanwhile starts a new list and is
  // not freed with this one.
  GSList* areas = d->display_areas;
  d->display_areas = nullptr;
  for (GSList* l = areas; l; l = l->next) {
    auto* r = static_cast<UpdateRect*>(l->data);
    qdisplay_display_area(d, r->x1, r->y1, r->x2 - r->x1, r->y2 - r->y1);
  }
  qdisplay_area_list_free(areas);
  // Guides, crosshair and outline lie over the image and may have been painted over, so they
  // follow after all the areas.
  qdisplay_draw_all_guides(d);
  if (d->have_cursor) qdisplay_draw_crosshair(d);
  if (d->select) selection_outline_start(d->select, TRUE);
  display_ports().tool_control(QDISPLAY_TOOL_RESUME, d);
}

// One chunk of the current area; FALSE when the last area is done.
gboolean render_chunk(QDisplay* d) {
  IdleRenderState& idle = d->idle;
  int w = kChunkWidth, h = kChunkHeight;
  // The last chunk of a row or column is cut to the area: a width of 600 gives 256, 256 and 88.
  if (idle.x + w > idle.basex + idle.width) w = idle.basex + idle.width - idle.x;
  if (idle.y + h > idle.basey + idle.height) h = idle.basey + idle.height - idle.y;
  qdisplay_paint_area(d, idle.x, idle.y, w, h);
  // Draws the screen rectangle that painting has just recorded, so the image appears chunk by
  // chunk.
  draw_display_areas(d);
  idle.x += kChunkWidth;
  if (idle.x >= idle.basex + idle.width) {
    idle.x = idle.basex;
    idle.y += kChunkHeight;
    // Reached after the last row of an area. The next waiting area is loaded on the spot, and
    // rendering ends when there is none.
    if (idle.y >= idle.basey + idle.height && !idle_next_area(d)) {
      idle.active = FALSE;
      return FALSE;
    }
  }
  return TRUE;
}

gboolean render_step(gpointer data) {
  auto* d = static_cast<QDisplay*>(data);
  if (render_chunk(d)) return TRUE;
  // Returning FALSE makes GLib drop the source. Its tag is cleared so that nobody removes it a
  // second time.
  d->idle.idle_tag = 0;
  return FALSE;
}

void start_idle_render(QDisplay* d) {
  IdleRenderState& idle = d->idle;
  // The rectangles are copied, because flush_display frees the update list afterwards.
  for (GSList* l = d->update_areas; l; l = l->next)
    idle.update_areas = qdisplay_area_list_add(idle.update_areas, *static_cast<UpdateRect*>(l->data));
  if (idle.active) {
    // The unfinished rest goes back in and the next area starts at once.
    UpdateRect rest = {idle.basex, idle.y, idle.basex + idle.width, idle.basey + idle.height};
    // The rest spans the full width from the current row, so chunks already done in that row are
    // rendered again. An area of 600 × 300 at the origin interrupted at y 128 goes back as 0 to
    // 600 by 128 to 300. The running source carries on, so none is added.
    idle.update_areas = qdisplay_area_list_add(idle.update_areas, rest);
    idle_next_area(d);
    return;
  }
  if (!idle.update_areas) {
    g_warning("Wanted to start idlerender thread with no update_areas. (+memleak)");
    return;
  }
  idle_next_area(d);
  idle.active = TRUE;
  idle.idle_tag = g_idle_add_full(kIdlePriority, render_step, d, nullptr);
}

void flush_display(QDisplay* d, gboolean now) {
  if (!d->select) return;  // its canvas has had no event yet
  if (now) {
    for (GSList* l = d->update_areas; l; l = l->next) {
      auto* r = static_cast<UpdateRect*>(l->data);
      if (r->x1 != r->x2 && r->y1 != r->y2)
        qdisplay_paint_area(d, r->x1, r->y1, r->x2 - r->x1, r->y2 - r->y1);
    }
  } else if (d->update_areas) {
    start_idle_render(d);
  }
  qdisplay_area_list_free(d->update_areas);
  d->update_areas = nullptr;
  // After an immediate flush this also draws the rectangles the paint calls above recorded, so it
  // has to come last.
  draw_display_areas(d);
  if (d->window_info_dialog) info_window_update(d->window_info_dialog, d);
  if (d == qdisplay_active()) qdisplay_set_menu_sensitivity(d);
}

void flush_all(gboolean now) {
  if (no_interface) return;
  if (flushing) {
    g_warning("%s", _("qdisplays_flush() called recursively."));
    return;
  }
  flushing = TRUE;
  for (GSList* l = qdisplay_list(); l; l = l->next) flush_display(static_cast<QDisplay*>(l->data), now);
  // Sent while the flag is still set: a handler that flushes all displays gets the warning and no
  // drawing.
  gtk_signal_emit_by_name(qdisplays(), "flushed");
  flushing = FALSE;
}

}  // namespace

GSList* qdisplay_area_list_add(GSList* list, const UpdateRect& rect) {
  auto* n = g_new(UpdateRect, 1);
  *n = rect;
  GSList* result = g_slist_prepend(nullptr, n);
  gint64 n_area = area(*n);
  // The kept nodes are moved to the front of the result as they are, so a
  // long list costs no allocation per comparison.
  GSList* l = list;
  while (l) {
    GSList* node = l;
    l = l->next;
    auto* e = static_cast<UpdateRect*>(node->data);
    UpdateRect box = {MIN(n->x1, e->x1), MIN(n->y1, e->y1), MAX(n->x2, e->x2), MAX(n->y2, e->y2)};
    gint64 box_area = area(box);
    // Two 10 × 10 rectangles starting at x 0 and x 12 have a box of 220: 245 is not above 250, so
    // they merge. Starting at 0 and 15 the box is 250, and 275 is above 250, so both stay. After a
    // merge the grown rectangle is compared with the nodes still to come, not with those already
    // kept, so listed areas may overlap.
    if (box_area + 25 > n_area + 25 + area(*e) + 25) {
      node->next = result;
      result = node;
    } else {
      *n = box;
      n_area = box_area;
      g_free(e);
      g_slist_free_1(node);
    }
  }
  return result;
}

void qdisplay_area_list_free(GSList* list) { g_slist_free_full(list, g_free); }

void qdisplay_add_update_area(QDisplay* d, int x, int y, int w, int h) {
  int iw = d->image->width, ih = d->image->height;
  // Needs a display with an image, whose size is read without a test.
  UpdateRect r = {CLAMP(x, 0, iw), CLAMP(y, 0, ih), CLAMP(x + w, 0, iw), CLAMP(y + h, 0, ih)};
  d->update_areas = qdisplay_area_list_add(d->update_areas, r);
}

void qdisplay_add_display_area(QDisplay* d, int x, int y, int w, int h) {
  add_display_area(d, x, y, w, h, false);
}
void qdisplay_expose_area(QDisplay* d, int x, int y, int w, int h) {
  add_display_area(d, x, y, w, h, false);
}
void qdisplay_expose_clamped(QDisplay* d, int x, int y, int w, int h) {
  add_display_area(d, x, y, w, h, true);
}
void qdisplay_expose_full(QDisplay* d) { qdisplay_add_display_area(d, 0, 0, d->disp_width, d->disp_height); }

void qdisplays_update_area(KespImage* image, int x, int y, int w, int h) {
  for (GSList* l = qdisplay_list(); l; l = l->next) {
    auto* d = static_cast<QDisplay*>(l->data);
    if (d->image == image) qdisplay_add_update_area(d, x, y, w, h);
  }
}

void qdisplays_update_full(KespImage* image) {
  bool first = true;
  for (GSList* l = qdisplay_list(); l; l = l->next) {
    auto* d = static_cast<QDisplay*>(l->data);
    if (d->image != image) continue;
    // Painting invalidates the image, which its displays share, so one update area is enough.
    if (first)
      qdisplay_add_update_area(d, 0, 0, image->width, image->height);
    else
      qdisplay_add_display_area(d, 0, 0, d->disp_width, d->disp_height);
    first = false;
  }
}

void qdisplays_expose_full() {
  for (GSList* l = qdisplay_list(); l; l = l->next) qdisplay_expose_full(static_cast<QDisplay*>(l->data));
}

void qdisplay_paint_area(QDisplay* d, int x, int y, int w, int h) {
  int iw = d->image->width, ih = d->image->height;
  int x1 = CLAMP(x, 0, iw), y1 = CLAMP(y, 0, ih);
  int x2 = CLAMP(x + w, 0, iw), y2 = CLAMP(y + h, 0, ih);
  int vx1, vy1, vx2, vy2;
  // The corners of the canvas in image coordinates tell kesp_image_invalidate which part is in
  // view.
  qdisplay_untransform_coords(d, 0, 0, &vx1, &vy1, FALSE, FALSE);
  qdisplay_untransform_coords(d, d->disp_width, d->disp_height, &vx2, &vy2, FALSE, FALSE);
  kesp_image_invalidate(d->image, x1, y1, x2 - x1, y2 - y1, vx1, vy1, vx2, vy2);
  int sx1, sy1, sx2, sy2;
  // The clamped image rectangle is turned into canvas coordinates. The drawing itself waits for
  // draw_display_areas.
  qdisplay_transform_coords(d, x1, y1, &sx1, &sy1, FALSE);
  qdisplay_transform_coords(d, x2, y2, &sx2, &sy2, FALSE);
  qdisplay_add_display_area(d, sx1, sy1, sx2 - sx1, sy2 - sy1);
}

void qdisplay_display_area(QDisplay* d, int x, int y, int w, int h) {
  const CanvasSurface& surface = canvas_surface();
  int sw = qdisplay_scaled_width(d), sh = qdisplay_scaled_height(d);
  int x1 = CLAMP(x, 0, d->disp_width), y1 = CLAMP(y, 0, d->disp_height);
  int x2 = CLAMP(x + w, 0, d->disp_width), y2 = CLAMP(y + h, 0, d->disp_height);
  // The image's right and bottom edges on the canvas, held within the int
  // range for images that scale past it.
  gint64 right = (gint64)d->disp_xoffset + sw, bottom = (gint64)d->disp_yoffset + sh;

  // Each margin test fills one strip and then pulls that edge in, so the block loop is left with
  // image pixels. With an image 200 wide centred on a canvas of 400, the right edge is 300: 300 to
  // 400 is filled and x2 becomes 300. The casts of right and bottom keep their values, as both are
  // below an int there.
  if (y1 < d->disp_yoffset) {
    surface.fill_background(d, x, y, w, d->disp_yoffset - y);
    y1 = d->disp_yoffset;
  }
  if (x1 < d->disp_xoffset) {
    surface.fill_background(d, x, y1, d->disp_xoffset - x, h);
    x1 = d->disp_xoffset;
  }
  if (x2 > right) {
    surface.fill_background(d, (int)right, y1, x2 - (int)right, h - (y1 - y));
    x2 = (int)right;
  }
  if (y2 > bottom) {
    surface.fill_background(d, x1, (int)bottom, x2 - x1, y2 - (int)bottom);
    y2 = (int)bottom;
  }

  for (int i = y1; i < y2; i += kBlock)
    for (int j = x1; j < x2; j += kBlock) {
      // A block may not exceed the staging buffer, and it has to be put on the canvas before the
      // next one overwrites it. The renderer counts from the image's corner on the canvas, hence
      // the subtracted margins.
      int dx = MIN(x2 - j, kBlock), dy = MIN(y2 - i, kBlock);
      render_display_area(d, j - d->disp_xoffset, i - d->disp_yoffset, dx, dy);
      surface.put_rgb(d, j, i, dx, dy, rgb_buffer_data(), rgb_buffer_rowstride(), d->offset_x,
                      d->offset_y);
    }
}

void qdisplay_flush(QDisplay* d) { flush_display(d, FALSE); }
void qdisplay_flush_now(QDisplay* d) { flush_display(d, TRUE); }
void qdisplays_flush() { flush_all(FALSE); }
void qdisplays_flush_now() { flush_all(TRUE); }

void qdisplays_finish_idle_render() {
  for (GSList* l = qdisplay_list(); l; l = l->next) {
    auto* d = static_cast<QDisplay*>(l->data);
    if (!d->idle.active) continue;
    // The loop below runs the chunks itself, so the source goes first and cannot be left behind
    // with no work.
    if (d->idle.idle_tag) g_source_remove(d->idle.idle_tag);
    d->idle.idle_tag = 0;
    while (render_chunk(d)) {
    }
  }
}

// The idle source holds the display as a bare pointer, so this has to run before the display is
// freed.
void qdisplay_stop_idle_render(QDisplay* d) {
  if (d->idle.idle_tag) g_source_remove(d->idle.idle_tag);
  d->idle.idle_tag = 0;
  d->idle.active = FALSE;
}
