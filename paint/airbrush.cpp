/*
 * Paints airbrush dabs that build up while the pointer rests. Each PAINT_MOTION paints one dab
 * through airbrush_motion and re-arms a GLib timeout, whose callback repeats the dab on the same
 * core and drawable until the stroke finishes or the rate drops to 0. The timer state is
 * file-wide, so one repeat runs at a time. airbrush_stroke takes another path, painting along
 * given points without a timer and passing its pressure through non_gui_pressure.
 */
#include "paint/airbrush.h"

#include "base/intl.h"
#include "display/qdisplay_update.h"
#include "model/drawable.h"
#include "model/image_projection.h"
#include "paint/paint_core.h"
#include "paint/paint_tools.h"
#include "tools/tools.h"

namespace {

// May be null; pressure then falls back to non_gui_pressure and the rate to 0, so no timer starts.
AirbrushOptions* options = nullptr;

// The repeat timer and what it paints on.
guint timer = 0;
gboolean timer_state = FALSE;
int timer_interval = 0;
// Borrowed pointers: no reference is taken here, and stop_timer leaves them set, so they mean
// something only while the timer runs.
PaintCore* timer_core = nullptr;
KespDrawable* timer_drawable = nullptr;

double non_gui_pressure = 10;

// Harmless when no timer is running, so callers need not check first.
void stop_timer() {
  if (timer_state && timer) g_source_remove(timer);
  timer = 0;
  timer_state = FALSE;
  timer_interval = 0;
}

void* airbrush_paint_func(PaintCore* pc, KespDrawable* drawable, int state) {
  if (!drawable) return nullptr;
  switch (state) {
    case PAINT_INIT:
      if (timer_state) {
        g_warning("%s %s", _("killing stray timer, please report to"),
                  "kesp-maintainers@kesp.invalid");
        stop_timer();
      }
      timer_state = FALSE;
      break;
    case PAINT_MOTION: {
      // Stopping first keeps a single timer alive and makes the next repeat count from this dab,
      // at the current rate.
      stop_timer();
      const double pressure = options ? options->pressure : non_gui_pressure;
      airbrush_motion(pc, drawable, pressure);
      const int interval = airbrush_repeat_interval(options ? options->rate : 0);
      if (interval > 0) {
        timer_core = pc;
        timer_drawable = drawable;
        timer = g_timeout_add(guint(interval), airbrush_time_out, nullptr);
        timer_interval = interval;
        timer_state = TRUE;
      }
      break;
    }
    case PAINT_FINISH:
      stop_timer();
      break;
    default:
      break;
  }
  return nullptr;
}

void* airbrush_non_gui_paint_func(PaintCore* pc, KespDrawable* drawable, int) {
  airbrush_motion(pc, drawable, non_gui_pressure);
  return nullptr;
}

// The adjustment keeps the field pointer as its handler's data, so the field must outlive it. With
// the discontinuous policy a drag reports its value on release, not at each step.
GtkObject* slider_row(GtkWidget* table, int row, const char* label, double value, double upper,
                      double* field) {
  GtkWidget* l = gtk_label_new(label);
  gtk_misc_set_alignment(GTK_MISC(l), 1.0, 1.0);
  gtk_table_attach(GTK_TABLE(table), l, 0, 1, row, row + 1, GTK_FILL, GTK_FILL, 0, 0);
  gtk_widget_show(l);
  GtkObject* adj = gtk_adjustment_new(value, 0.0, upper, 1.0, 1.0, 0.0);
  GtkWidget* scale = gtk_hscale_new(GTK_ADJUSTMENT(adj));
  gtk_scale_set_value_pos(GTK_SCALE(scale), GTK_POS_TOP);
  gtk_range_set_update_policy(GTK_RANGE(scale), GTK_UPDATE_DISCONTINUOUS);
  gtk_table_attach_defaults(GTK_TABLE(table), scale, 1, 2, row, row + 1);
  g_signal_connect(adj, "value_changed", G_CALLBACK(tool_options_double_adjustment_update), field);
  gtk_widget_show(scale);
  return adj;
}

AirbrushOptions* airbrush_options_new() {
  auto* o = g_new0(AirbrushOptions, 1);
  paint_options_init(&o->paint_options, AIRBRUSH, airbrush_options_reset);
  o->rate = o->rate_d = 80.0;
  o->pressure = o->pressure_d = 10.0;
  GtkWidget* table = gtk_table_new(2, 2, FALSE);
  gtk_table_set_col_spacing(GTK_TABLE(table), 0, 4);
  gtk_table_set_row_spacing(GTK_TABLE(table), 0, 2);
  gtk_box_pack_start(GTK_BOX(o->paint_options.tool_options.main_vbox), table, FALSE, FALSE, 0);
  o->rate_w = slider_row(table, 0, _("Rate:"), o->rate_d, 150.0, &o->rate);
  o->pressure_w = slider_row(table, 1, _("Pressure:"), o->pressure_d, 100.0, &o->pressure);
  gtk_widget_show(table);
  return o;
}

}  // namespace

Tool* tools_new_airbrush() {
  paint_tool_options(options, airbrush_options_new, AIRBRUSH, nullptr);
  return paint_tool_new(AIRBRUSH, airbrush_paint_func, TRUE);
}

void tools_free_airbrush(Tool* tool) {
  // The timer must stop before the core is freed, or a later timeout would paint with a dead core.
  stop_timer();
  timer_core = nullptr;
  timer_drawable = nullptr;
  paint_core_free(tool);
}

AirbrushOptions* airbrush_options() { return options; }

void airbrush_options_reset() {
  if (!options) return;
  paint_options_reset(&options->paint_options);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(options->rate_w), options->rate_d);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(options->pressure_w), options->pressure_d);
}

// Milliseconds between dabs, 0 for no repeat: rate 80 gives 125, rate 150 gives 66. The negated
// test also sends NaN to 0.
int airbrush_repeat_interval(double rate) {
  if (!(rate > 0)) return 0;
  return int(10000 / rate);
}

int airbrush_timer_interval() { return timer_state ? timer_interval : 0; }

gboolean airbrush_time_out(gpointer) {
  if (!timer_core || !timer_drawable) return FALSE;
  const double pressure = options ? options->pressure : non_gui_pressure;
  airbrush_motion(timer_core, timer_drawable, pressure);
  qdisplays_flush();
  // Returning TRUE keeps the interval set at the last motion, so a changed nonzero rate takes
  // effect at the next motion.
  if (options && options->rate != 0) return TRUE;
  // The rate went to 0 meanwhile: the timer ends with this call.
  timer = 0;
  // GLib removes the source on FALSE, so the id is cleared to keep stop_timer from removing it
  // again.
  timer_state = FALSE;
  timer_interval = 0;
  return FALSE;
}

void airbrush_motion(PaintCore* pc, KespDrawable* drawable, double pressure) {
  if (!drawable) return;
  if (!paint_tool_solid_canvas(pc, drawable, FALSE)) return;
  // Pressure 10 at curpressure 0.5 gives opacity 10, and at 1.0 gives 20; the clamp bounds the
  // result to 0..255.
  const int brush_opacity = CLAMP(int(pressure * pc->curpressure / 0.5), 0, 255);
  const PaintOptions* po = options ? &options->paint_options : nullptr;
  paint_core_paste_canvas(pc, drawable, brush_opacity, paint_tool_image_opacity(po),
                          paint_tool_paint_mode(po), SOFT, CONTINUOUS);
}

gboolean airbrush_stroke(KespDrawable* drawable, double pressure, int num_points,
                         const double* points) {
  // The paint callback has no pressure parameter, so the value travels in the static and is
  // restored afterwards for later fallback use.
  const double saved = non_gui_pressure;
  non_gui_pressure = pressure;
  gboolean ok = paint_core_stroke(drawable, num_points, points, airbrush_non_gui_paint_func);
  non_gui_pressure = saved;
  return ok;
}
