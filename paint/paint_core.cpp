// The stroke engine: stroke start, dab spacing, the undo step, gradient
// colours and the colour picker.
#include "paint/paint_core.h"

#include <math.h>

#include "base/check.h"
#include "base/intl.h"
#include "model/drawable.h"
#include "model/kesp_image.h"
#include "model/undo.h"
#include "model/undo_types.h"
#include "resources/brush.h"
#include "resources/brushes.h"
#include "resources/gradients.h"
#include "resources/palettes.h"

PaintCore non_interactive_paint_core = {};

namespace {

// The brush painted with last, watched but not held (the paint core holds
// the stroke's brush): its "dirty" and its end make every derived mask stale.
KespBrush* stroke_brush = nullptr;
gulong stroke_brush_watch = 0;
gulong stroke_brush_end = 0;

void stroke_brush_gone(KespBrush* brush) {
  // A destroy may run twice; a later brush is not this one's to forget.
  if (brush != stroke_brush) return;
  stroke_brush = nullptr;
  stroke_brush_watch = stroke_brush_end = 0;
  // The next brush may be made where this one was.
  paint_core_invalidate_cache(brush);
}

void watch_stroke_brush(KespBrush* brush) {
  if (brush == stroke_brush) return;
  if (stroke_brush) {
    gtk_signal_disconnect(GTK_OBJECT(stroke_brush), stroke_brush_watch);
    gtk_signal_disconnect(GTK_OBJECT(stroke_brush), stroke_brush_end);
  }
  stroke_brush = brush;
  stroke_brush_watch = gtk_signal_connect(GTK_OBJECT(brush), "dirty",
                                          GTK_SIGNAL_FUNC(paint_core_invalidate_cache), nullptr);
  stroke_brush_end = gtk_signal_connect(GTK_OBJECT(brush), "destroy",
                                        GTK_SIGNAL_FUNC(stroke_brush_gone), nullptr);
  // Another brush: its mask may sit where a freed one was.
  paint_core_invalidate_cache(brush);
}

// A brush axis without a (finite) length keeps the one-pixel axis in out:
// a zero-radius brush would otherwise make every length 0 / 0.
void guard_axis(const double* axis, double* out) {
  const double l2 = axis[0] * axis[0] + axis[1] * axis[1];
  if (l2 > 0 && isfinite(l2)) {
    out[0] = axis[0];
    out[1] = axis[1];
  }
}

}  // namespace

gboolean paint_core_init(PaintCore* pc, KespDrawable* drawable, double x, double y) {
  kesp_return_val_if_fail(pc != nullptr && drawable != nullptr, FALSE);
  pc->curx = x;
  pc->cury = y;
  pc->startpressure = pc->curpressure = pc->lastpressure = 0.5;
  pc->startxtilt = pc->curxtilt = pc->lastxtilt = 0;
  pc->startytilt = pc->curytilt = pc->lastytilt = 0;

  KespBrush* brush = brushes_get_active();
  if (!brush) {
    g_message("%s", _("No brushes available for use with this tool."));
    return FALSE;
  }
  watch_stroke_brush(brush);

  pc->spacing = kesp_brush_get_spacing(brush) / 100.0;
  if (!(pc->spacing > 0)) {
    // Spacing 0 (or less) would never advance the dab loop: step one pixel
    // along the larger side of the brush instead.
    TempBuf* mask = kesp_brush_get_mask(brush);
    int side = mask ? MAX(mask->width, mask->height) : 1;
    pc->spacing = 1.0 / MAX(side, 1);
  }
  // The core keeps its own brush: a stroke procedure run between the events
  // of this stroke may change the active and the stroke brush.
  if (pc->brush.get() != brush) pc->brush = KespRef<KespBrush>::ref(brush);

  if (pc->undo_tiles) tile_manager_destroy(pc->undo_tiles);
  if (pc->canvas_tiles) tile_manager_destroy(pc->canvas_tiles);
  pc->undo_tiles = tile_manager_new_sparse(drawable->width, drawable->height, drawable->bytes);
  pc->canvas_tiles = tile_manager_new_sparse(drawable->width, drawable->height, 1);

  pc->x1 = pc->x2 = int(pc->curx);
  pc->y1 = pc->y2 = int(pc->cury);
  pc->distance = 0;
  return TRUE;
}

void paint_core_interpolate(PaintCore* pc, KespDrawable* drawable) {
  const double dx = pc->curx - pc->lastx;
  const double dy = pc->cury - pc->lasty;
  const double dpressure = pc->curpressure - pc->lastpressure;
  const double dxtilt = pc->curxtilt - pc->lastxtilt;
  const double dytilt = pc->curytilt - pc->lastytilt;
  if (dx == 0 && dy == 0 && dpressure == 0 && dxtilt == 0 && dytilt == 0) return;

  // Brush units: one brush width across, one brush height down.
  double xa[2] = {0.5, 0}, ya[2] = {0, 0.5};  // a one-pixel brush
  if (KespBrush* brush = pc->brush.get()) {
    guard_axis(brush->x_axis, xa);
    guard_axis(brush->y_axis, ya);
  }
  const double u = (dx * xa[0] + dy * xa[1]) / (xa[0] * xa[0] + xa[1] * xa[1]);
  const double v = (dx * ya[0] + dy * ya[1]) / (ya[0] * ya[0] + ya[1] * ya[1]);
  const double len = sqrt(u * u + v * v) / 2;

  const double begin = pc->distance;
  const double end = pc->distance + len;
  const double spacing = pc->spacing > 0 ? pc->spacing : 1.0;
  while (pc->distance < end) {
    const double k = floor(pc->distance / spacing + 1 + 0.00001);
    const double next = k * spacing;
    // A distance too large for the step to show must still move on.
    if (!(next > pc->distance)) break;
    pc->distance = next;
    if (pc->distance <= end) {
      const double t = (pc->distance - begin) / len;
      pc->curx = pc->lastx + dx * t;
      pc->cury = pc->lasty + dy * t;
      pc->curpressure = pc->lastpressure + dpressure * t;
      pc->curxtilt = pc->lastxtilt + dxtilt * t;
      pc->curytilt = pc->lastytilt + dytilt * t;
      if (pc->paint_func) pc->paint_func(pc, drawable, PAINT_MOTION);
    }
  }
  pc->distance = end;
  pc->curx = pc->lastx + dx;
  pc->cury = pc->lasty + dy;
  pc->curpressure = pc->lastpressure + dpressure;
  pc->curxtilt = pc->lastxtilt + dxtilt;
  pc->curytilt = pc->lastytilt + dytilt;
}

void paint_core_finish(PaintCore* pc, KespDrawable* drawable, int tool_ID) {
  kesp_return_if_fail(pc != nullptr && drawable != nullptr);
  KespImage* image = kesp_drawable_qimage(drawable);
  if (!image) return;
  if (pc->x1 == pc->x2 || pc->y1 == pc->y2) return;
  if (!pc->undo_tiles) return;

  undo_push_group_start(image, UNDO_GROUP_PAINT);
  auto* pu = g_new0(PaintUndoData, 1);
  pu->tool_ID = tool_ID;
  pu->lastx = pc->startx;
  pu->lasty = pc->starty;
  pu->lastpressure = pc->startpressure;
  pu->lastxtilt = pc->startxtilt;
  pu->lastytilt = pc->startytilt;
  undo_push_paint(image, pu);
  // The undo system owns the saved tiles from here, pushed or not.
  drawable_push_undo(drawable, pc->x1, pc->y1, pc->x2, pc->y2, pc->undo_tiles, TRUE);
  pc->undo_tiles = nullptr;
  undo_push_group_end(image);
  kesp_drawable_invalidate_preview(drawable);
}

void paint_core_cleanup(PaintCore* pc) {
  kesp_return_if_fail(pc != nullptr);
  if (pc->undo_tiles) tile_manager_destroy(pc->undo_tiles);
  if (pc->canvas_tiles) tile_manager_destroy(pc->canvas_tiles);
  pc->undo_tiles = nullptr;
  pc->canvas_tiles = nullptr;
  paint_core_free_buffers(pc);
  pc->brush.reset();
}

void paint_core_get_color_from_gradient(PaintCore* pc, double L, double* r, double* g, double* b,
                                        double* a, int mode) {
  double y = pc->distance / L;
  double f = 1.0;
  if (y / L > 1) {
    const double k = floor(y / L);
    const bool odd = fmod(k, 2.0) != 0;
    if (odd)
      y = y - k * L;
    else if (mode == 2)
      y = y - k * L;
    else if (mode == 3)
      y = L - fmod(y, L);
    if (mode == 0 || mode == 1) f = 0;
  } else if (mode == 0 || mode == 3) {
    y = L - y;
  }
  grad_get_color_at(y / L, r, g, b, a);
  *a *= f;
}

void paint_core_sample_color(KespDrawable* drawable, int x, int y, int state) {
  if (!drawable) return;
  if (x < 0 || y < 0 || x >= drawable->width || y >= drawable->height) return;
  guchar* color = kesp_drawable_get_color_at(drawable, x, y);
  if (!color) return;
  if (state & GDK_CONTROL_MASK)
    palette_set_foreground(color[0], color[1], color[2]);
  else
    palette_set_background(color[0], color[1], color[2]);
  g_free(color);
}
