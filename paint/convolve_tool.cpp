/*
 * Filters the drawable under the brush one dab at a time, for the interactive tool and for a
 * scripted stroke. Both end in convolve_motion: the tool's callback hands it the values of the
 * options record, the scripted callback those of non_gui, which convolve_stroke fills first. Each
 * dab builds a kernel from the two pressures, filters the drawable's pixels into the paint core's
 * canvas and has the core put the result back. The tool's callbacks read the options record
 * without a test, so tools_new_convolve sets it up before the tool.
 */
#include "paint/convolve_tool.h"

#include <gdk/gdkkeysyms.h>

#include "base/intl.h"
#include "base/settings.h"
#include "model/drawable.h"
#include "model/model_ports.h"
#include "paint/paint_core.h"
#include "paint/paint_tools.h"
#include "pixel/pixel_region.h"
#include "tools/tools.h"

namespace {

ConvolveOptions* options = nullptr;

void convolve_options_reset() {
  paint_options_reset(&options->paint_options);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(options->pressure_w), options->pressure_d);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(options->type_w[options->type_d]), TRUE);
}

ConvolveOptions* convolve_options_new() {
  auto* o = g_new0(ConvolveOptions, 1);
  paint_options_init(&o->paint_options, CONVOLVE, convolve_options_reset);
  o->type = o->type_d = BLUR;
  o->pressure = o->pressure_d = 50.0;
  GtkWidget* vbox = o->paint_options.tool_options.main_vbox;
  o->pressure_w =
      paint_tool_slider_row(vbox, _("Pressure:"), o->pressure_d, 0.0, 100.0, &o->pressure);

  // The type value itself is the index into type_w, so both arrays must keep the order BLUR 0,
  // SHARPEN 1.
  static const char* labels[] = {N_("Blur"), N_("Sharpen")};
  static const int values[] = {BLUR, SHARPEN};
  paint_tool_radio_frame(vbox, _("Convolve Type"), &o->type, o->type_w, labels, values, 2,
                         o->type_d);
  return o;
}

// A scripted stroke can run before the tool was first made; there is no record then and null is
// passed on.
double tool_opacity() { return paint_tool_opacity(options ? &options->paint_options : nullptr); }

struct {
  int type;
  double pressure;
} non_gui;

void* convolve_non_gui_paint_func(PaintCore* pc, KespDrawable* drawable, int state) {
  convolve_motion(pc, drawable, non_gui.type, non_gui.pressure, tool_opacity());
  return nullptr;
}

}  // namespace

ConvolveOptions* convolve_tool_options() { return options; }

Tool* tools_new_convolve() {
  paint_tool_options(options, convolve_options_new, CONVOLVE, convolve_options_reset);
  Tool* tool = paint_tool_new(CONVOLVE, convolve_paint_func, FALSE);
  tool->modifier_key_func = convolve_modifier_key;
  return tool;
}

void tools_free_convolve(Tool* tool) { paint_core_free(tool); }

// Acts on any Control event without asking whether it is a press or a release, so a pair of them
// returns to the type it started from.
void convolve_modifier_key(Tool* tool, GdkEventKey* event, QDisplay* display) {
  if (event->keyval != GDK_Control_L && event->keyval != GDK_Control_R) return;
  const int other = options->type == BLUR ? SHARPEN : BLUR;
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(options->type_w[other]), TRUE);
}

void* convolve_paint_func(PaintCore* pc, KespDrawable* drawable, int state) {
  if (state == PAINT_MOTION) convolve_motion(pc, drawable, options->type, options->pressure, tool_opacity());
  return nullptr;
}

void convolve_motion(PaintCore* pc, KespDrawable* drawable, int type, double pressure,
                     double opacity) {
  if (!kesp_drawable_qimage(drawable) || kesp_drawable_indexed(drawable)) return;
  TempBuf* area = paint_core_get_paint_area(pc, drawable);
  if (!area) return;
  // Place and size come from the canvas area, which keeps source and canvas equal in size as
  // convolve_area requires.
  PixelRegion srcPR;
  pixel_region_init(&srcPR, kesp_drawable_data(drawable), area->x, area->y, area->width,
                    area->height, false);
  // The kernel lives for one dab: nothing of it is shared with another
  // stroke running in between.
  ConvolveKernel kernel;
  convolve_calculate_matrix(&kernel, type, pressure, pc->curpressure);
  convolve_area(kernel, &srcPR, kesp_drawable_has_alpha(drawable), area);
  paint_core_replace_canvas(pc, drawable, 255, int(opacity * 255), SOFT, INCREMENTAL);
}

gboolean convolve_stroke(KespDrawable* drawable, double pressure, int type, int n,
                         const double* points) {
  non_gui.type = type;
  non_gui.pressure = pressure;
  return paint_core_stroke(drawable, n, points, convolve_non_gui_paint_func);
}
