// The paint core as the model's paint port: stroking a selection paints
// with the non-interactive paint core.
#include "paint/paint_core.h"
#include "model/model_ports.h"

namespace {

// The model's dab function of the stroke in progress.
KespDabFunc stroke_dab = nullptr;

// Adapts the model's dab function, which takes just the drawable, to the PaintFunc signature; the
// core and the state are dropped.
void* dab_paint_func(PaintCore*, KespDrawable* drawable, int) {
  if (stroke_dab) stroke_dab(drawable);
  return nullptr;
}

gboolean begin(KespDrawable* drawable, double x, double y, KespDabFunc dab) {
  PaintCore* pc = &non_interactive_paint_core;
  if (!paint_core_init(pc, drawable, x, y)) return FALSE;
  // Set only once the stroke has started, so a failed start leaves the previous function in place.
  // No dab is painted yet; painting begins with line_to.
  stroke_dab = dab;
  pc->paint_func = dab_paint_func;
  pc->startx = pc->lastx = x;
  pc->starty = pc->lasty = y;
  return TRUE;
}

// Moving cur and last together leaves no segment between the old and the new position, so the gap
// stays unpainted.
void move_to(double x, double y) {
  PaintCore* pc = &non_interactive_paint_core;
  pc->curx = pc->lastx = x;
  pc->cury = pc->lasty = y;
}

// Needs a begun stroke, and starts from wherever begin, move_to or the previous line_to left last.
void line_to(KespDrawable* drawable, double x, double y) {
  PaintCore* pc = &non_interactive_paint_core;
  pc->curx = x;
  pc->cury = y;
  paint_core_interpolate(pc, drawable);
  pc->lastx = pc->curx;
  pc->lasty = pc->cury;
}

void finish(KespDrawable* drawable) { paint_core_finish(&non_interactive_paint_core, drawable, -1); }

// Comes after finish when the stroke is to be undoable, since it frees the pre-stroke tiles that
// finish would hand over.
void cleanup() {
  paint_core_cleanup(&non_interactive_paint_core);
  stroke_dab = nullptr;
}

TempBuf* paint_area(KespDrawable* drawable) {
  return paint_core_get_paint_area(&non_interactive_paint_core, drawable);
}

void paste(KespDrawable* drawable, int brush_opacity, int image_opacity, int paint_mode,
           int brush_hardness, int application_mode) {
  paint_core_paste_canvas(&non_interactive_paint_core, drawable, brush_opacity, image_opacity,
                          paint_mode, brush_hardness, application_mode);
}

}  // namespace

ModelPaintPort paint_core_model_port() {
  return {.stroke_begin = begin,
          .stroke_move_to = move_to,
          .stroke_line_to = line_to,
          .stroke_finish = finish,
          .stroke_cleanup = cleanup,
          .paint_area = paint_area,
          .paste_canvas = paste};
}
