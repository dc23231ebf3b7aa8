/*
 * Turns brush dabs into pastes of a solid canvas in one fixed layer mode. The tool's callback
 * takes edge and method from the options record, the scripted one from non_gui, which
 * eraser_stroke sets before the paint core starts calling back. eraser_motion serves both and
 * copes with a missing record, so a script can erase before the tool was first made.
 */
#include "paint/eraser.h"

#include "base/intl.h"
#include "model/drawable.h"
#include "model/image_projection.h"
#include "paint/paint_core.h"
#include "paint/paint_tools.h"
#include "tools/tools.h"

namespace {

constexpr int kEraseMode = 16;

EraserOptions* options = nullptr;

struct NonGuiStroke {
  gboolean hard;
  gboolean incremental;
} non_gui;

void* eraser_paint_func(PaintCore* pc, KespDrawable* drawable, int state) {
  if (state == PAINT_MOTION && options)
    eraser_motion(pc, drawable, options->hard, options->incremental);
  return nullptr;
}

void* eraser_non_gui_paint_func(PaintCore* pc, KespDrawable* drawable, int) {
  eraser_motion(pc, drawable, non_gui.hard, non_gui.incremental);
  return nullptr;
}

GtkWidget* check_button(GtkWidget* box, const char* label, gboolean* value) {
  GtkWidget* b = gtk_check_button_new_with_label(label);
  gtk_box_pack_start(GTK_BOX(box), b, FALSE, FALSE, 0);
  // Connected before the state is set, so a TRUE start value runs the handler at once; a new
  // button is already off, so FALSE emits nothing. The handler keeps the pointer, which must stay
  // valid as long as the button.
  g_signal_connect(b, "toggled", G_CALLBACK(tool_options_toggle_update), value);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), *value);
  gtk_widget_show(b);
  return b;
}

EraserOptions* eraser_options_new() {
  auto* o = g_new0(EraserOptions, 1);
  paint_options_init(&o->paint_options, ERASER, eraser_options_reset);
  o->hard = o->hard_d = FALSE;
  o->incremental = o->incremental_d = FALSE;
  GtkWidget* vbox = o->paint_options.tool_options.main_vbox;
  o->hard_w = check_button(vbox, _("Hard edge"), &o->hard);
  o->incremental_w = check_button(vbox, _("Incremental"), &o->incremental);
  return o;
}

}  // namespace

Tool* tools_new_eraser() {
  paint_tool_options(options, eraser_options_new, ERASER, nullptr);
  return paint_tool_new(ERASER, eraser_paint_func, FALSE);
}

void tools_free_eraser(Tool* tool) { paint_core_free(tool); }

EraserOptions* eraser_options() { return options; }

void eraser_options_reset() {
  // The function is handed out while the record is still being built, before options is assigned,
  // hence the test.
  if (!options) return;
  paint_options_reset(&options->paint_options);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(options->hard_w), options->hard_d);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(options->incremental_w), options->incremental_d);
}

void eraser_motion(PaintCore* pc, KespDrawable* drawable, gboolean hard, gboolean incremental) {
  if (!paint_tool_solid_canvas(pc, drawable, TRUE)) return;
  const double g = paint_options_get_global_opacity();
  // With global opacity 0.5, pen pressure 0.25 gives 63, 0.5 gives 127 and 1.0 gives 255,
  // fractions being cut off. Higher products stop at 255, and the MAX below holds negative ones at
  // 0.
  const int brush_opacity = MIN(255, int(g * 255 * pc->curpressure / 0.5));
  const PaintOptions* po = options ? &options->paint_options : nullptr;
  paint_core_paste_canvas(pc, drawable, MAX(brush_opacity, 0), paint_tool_image_opacity(po),
                          kEraseMode, hard ? HARD : SOFT, incremental ? INCREMENTAL : CONTINUOUS);
}

gboolean eraser_stroke(KespDrawable* drawable, int num_points, const double* points,
                       int hardness, int method) {
  non_gui.hard = hardness != 0;
  // A method other than INCREMENTAL counts as CONTINUOUS.
  non_gui.incremental = method == INCREMENTAL;
  return paint_core_stroke(drawable, num_points, points, eraser_non_gui_paint_func);
}
