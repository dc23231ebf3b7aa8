/*
 * Paints hard-edged dabs, with interactive strokes and point lists both ending in pencil_motion.
 * That function has the canvas filled with a solid colour, then pastes it with the tool's opacity
 * and paint mode.
 */
#include "paint/pencil.h"

#include "model/drawable.h"
#include "model/image_projection.h"
#include "paint/paint_core.h"
#include "paint/paint_tools.h"
#include "tools/tool_options.h"
#include "tools/tools.h"

namespace {

PaintOptions* pencil_options = nullptr;

void* pencil_paint_func(PaintCore* pc, KespDrawable* drawable, int state) {
  if (state == PAINT_MOTION) pencil_motion(pc, drawable);
  return nullptr;
}

// Ignores the state, so each call from the stroke paints a dab.
void* pencil_non_gui_paint_func(PaintCore* pc, KespDrawable* drawable, int) {
  pencil_motion(pc, drawable);
  return nullptr;
}

}  // namespace

Tool* tools_new_pencil() {
  if (!pencil_options) {
    pencil_options = paint_options_new(PENCIL, pencil_options_reset);
    tools_register(PENCIL, &pencil_options->tool_options);
  }
  return paint_tool_new(PENCIL, pencil_paint_func, TRUE);
}

void tools_free_pencil(Tool* tool) { paint_core_free(tool); }

void pencil_options_reset() {
  if (pencil_options) paint_options_reset(pencil_options);
}

void pencil_motion(PaintCore* pc, KespDrawable* drawable) {
  if (!paint_tool_solid_canvas(pc, drawable, FALSE)) return;
  // The brush opacity is a constant 255, as the pencil has no fade. pencil_options is still null
  // when pencil_stroke runs before the first tool is made.
  paint_core_paste_canvas(pc, drawable, 255, paint_tool_image_opacity(pencil_options),
                          paint_tool_paint_mode(pencil_options), HARD, CONTINUOUS);
}

gboolean pencil_stroke(KespDrawable* drawable, int num_points, const double* points) {
  return paint_core_stroke(drawable, num_points, points, pencil_non_gui_paint_func);
}
