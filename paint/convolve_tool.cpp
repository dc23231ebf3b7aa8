#include "paint/convolve_tool.h"

#include <gdk/gdkkeysyms.h>

#include "base/intl.h"
#include "base/settings.h"
#include "model/drawable.h"
#include "model/model_ports.h"
#include "paint/paint_core.h"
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
  GtkWidget* hbox = gtk_hbox_new(FALSE, 4);
  gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 0);
  GtkWidget* label = gtk_label_new(_("Pressure:"));
  gtk_misc_set_alignment(GTK_MISC(label), 1.0, 1.0);
  gtk_box_pack_start(GTK_BOX(hbox), label, FALSE, FALSE, 0);
  o->pressure_w = gtk_adjustment_new(o->pressure_d, 0.0, 100.0, 1.0, 1.0, 0.0);
  GtkWidget* scale = gtk_hscale_new(GTK_ADJUSTMENT(o->pressure_w));
  gtk_box_pack_start(GTK_BOX(hbox), scale, TRUE, TRUE, 0);
  gtk_scale_set_value_pos(GTK_SCALE(scale), GTK_POS_TOP);
  gtk_range_set_update_policy(GTK_RANGE(scale), GTK_UPDATE_DELAYED);
  g_signal_connect(o->pressure_w, "value_changed",
                   G_CALLBACK(tool_options_double_adjustment_update), &o->pressure);
  gtk_widget_show_all(hbox);

  static const char* labels[] = {N_("Blur"), N_("Sharpen")};
  static const int values[] = {BLUR, SHARPEN};
  GtkWidget* frame = tool_options_radio_buttons_new(_("Convolve Type"), &o->type, o->type_w,
                                                    labels, values, 2);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->type_w[o->type_d]), TRUE);
  gtk_box_pack_start(GTK_BOX(vbox), frame, FALSE, FALSE, 0);
  gtk_widget_show(frame);
  return o;
}

double tool_opacity() {
  if (global_paint_options) return paint_options_get_global_opacity();
  return options ? options->paint_options.opacity : 1.0;
}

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
  if (!options) {
    options = convolve_options_new();
    tools_register(CONVOLVE, &options->paint_options.tool_options);
    convolve_options_reset();
  }
  Tool* tool = paint_core_new(CONVOLVE);
  tool->modifier_key_func = convolve_modifier_key;
  static_cast<PaintCore*>(tool->private_)->paint_func = convolve_paint_func;
  return tool;
}

void tools_free_convolve(Tool* tool) { paint_core_free(tool); }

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
  PaintCore* pc = &non_interactive_paint_core;
  if (!paint_core_init(pc, drawable, points[0], points[1])) return FALSE;
  non_gui.type = type;
  non_gui.pressure = pressure;
  pc->paint_func = convolve_non_gui_paint_func;
  pc->startx = pc->lastx = points[0];
  pc->starty = pc->lasty = points[1];
  if (n == 1) convolve_non_gui_paint_func(pc, drawable, PAINT_MOTION);
  for (int i = 1; i < n; i++) {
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
