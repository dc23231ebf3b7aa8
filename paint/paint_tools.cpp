#include "paint/paint_tools.h"

#include "base/settings.h"
#include "model/drawable.h"
#include "pixel/paint_funcs.h"
#include "pixel/temp_buf.h"
#include "tools/tool_options.h"

int paint_tool_image_opacity(const PaintOptions* options) {
  const double opacity = global_paint_options ? paint_options_get_global_opacity()
                         : options            ? options->opacity
                                              : 1.0;
  return int(CLAMP(opacity, 0.0, 1.0) * 255);
}

int paint_tool_paint_mode(const PaintOptions* options) {
  if (global_paint_options) return paint_options_get_global_paint_mode();
  return options ? options->paint_mode : 0;
}

void paint_tool_fill_canvas(TempBuf* canvas, const guchar* color) {
  color_pixels(temp_buf_data(canvas), color, canvas->width * canvas->height, canvas->bytes);
}

gboolean paint_core_stroke(KespDrawable* drawable, int num_points, const double* points,
                           PaintFunc paint_func) {
  g_return_val_if_fail(drawable != nullptr, FALSE);
  if (num_points < 1 || !points) return FALSE;
  PaintCore* pc = &non_interactive_paint_core;
  if (!paint_core_init(pc, drawable, points[0], points[1])) return FALSE;
  pc->paint_func = paint_func;
  pc->startx = pc->lastx = points[0];
  pc->starty = pc->lasty = points[1];
  if (num_points == 1) paint_func(pc, drawable, PAINT_MOTION);
  for (int i = 1; i < num_points; i++) {
    pc->curx = points[2 * i];
    pc->cury = points[2 * i + 1];
    paint_core_interpolate(pc, drawable);
    pc->lastx = pc->curx;
    pc->lasty = pc->cury;
  }
  paint_core_finish(pc, drawable, -1);
  paint_core_cleanup(pc);
  return TRUE;
}
