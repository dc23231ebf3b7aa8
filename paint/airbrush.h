// The airbrush (tool row AIRBRUSH): sprays the foreground colour with the
// soft mask at a low opacity per dab, and keeps spraying at the pointer's
// place every trunc(10000 / rate) milliseconds while the button is held, so
// that paint builds up where the pointer rests.
//
// The repeat timer runs only between a dab and the next paint call of the
// same stroke, at most until the release, a halt or the tool's free. The
// options record is made at the first tools_new_airbrush and kept.
#pragma once

#include <gtk/gtk.h>

#include "tools/tool_options.h"

struct Tool;
struct PaintCore;
struct KespDrawable;

struct AirbrushOptions {
  PaintOptions paint_options;
  double rate, rate_d;          // 0 .. 150; 0: no repeat
  GtkObject* rate_w;
  double pressure, pressure_d;  // 0 .. 100, on the 0..255 opacity scale
  GtkObject* pressure_w;
};

Tool* tools_new_airbrush();
void tools_free_airbrush(Tool* tool);
void airbrush_options_reset();
// The record, or null before the first tools_new_airbrush.
AirbrushOptions* airbrush_options();

// The repeat interval for a rate, in milliseconds; 0 for no repeat.
int airbrush_repeat_interval(double rate);
// The interval of the repeat timer now running, 0 when none runs.
int airbrush_timer_interval();
// The repeat: one dab at the remembered core's current point, then all
// displays flushed; FALSE (the timer ends) once the rate is 0.
gboolean airbrush_time_out(gpointer data);

// One dab at the core's current point with brush opacity
// min(255, trunc(pressure × pen pressure / 0.5)).
void airbrush_motion(PaintCore* paint_core, KespDrawable* drawable, double pressure);
// Sprays the point list (n points x, y, ...) without interaction and without
// repeat, every dab with the pressure (0..100). FALSE when the stroke cannot
// start.
gboolean airbrush_stroke(KespDrawable* drawable, double pressure, int num_points,
                         const double* points);
