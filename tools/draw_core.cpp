/*
 * Draws and erases through the same draw_func call, so the functions differ mainly in when they
 * make that call and how they change draw_state and paused_count.
 */
#include "tools/draw_core.h"

#include <glib.h>

DrawCore* draw_core_new(void (*draw_func)(Tool* tool)) {
  auto* core = g_new0(DrawCore, 1);
  core->draw_state = DRAW_OFF;
  core->draw_func = draw_func;
  return core;
}

void draw_core_start(DrawCore* core, GdkWindow* window, Tool* tool) {
  if (core->draw_state == DRAW_ON) draw_core_stop(core, tool);
  // Replaced only after the stop above, which must erase in the old window.
  core->win = window;
  core->data = tool;
  core->paused_count = 0;
  if (!core->gc) core->gc = gdk_gc_new(window);
  gdk_gc_set_function(core->gc, GDK_INVERT);
  GdkColor fg = {};
  fg.pixel = G_MAXUINT32;
  GdkColor bg = {};
  gdk_gc_set_foreground(core->gc, &fg);
  gdk_gc_set_background(core->gc, &bg);
  gdk_gc_set_line_attributes(core->gc, core->line_width, GdkLineStyle(core->line_style),
                             GdkCapStyle(core->cap_style), GdkJoinStyle(core->join_style));
  core->draw_func(tool);
  core->draw_state = DRAW_ON;
}

void draw_core_stop(DrawCore* core, Tool* tool) {
  // During a pause the state is already DRAW_OFF, so a stop then draws nothing; one more inversion
  // would bring the outline back.
  if (core->draw_state != DRAW_ON) return;
  core->draw_func(tool);
  core->draw_state = DRAW_OFF;
}

void draw_core_pause(DrawCore* core, Tool* tool) {
  if (core->paused_count == 0) {
    core->draw_state = DRAW_OFF;
    core->draw_func(tool);
  }
  core->paused_count++;
}

void draw_core_resume(DrawCore* core, Tool* tool) {
  if (core->paused_count > 0) core->paused_count--;
  // For pause, pause, resume, resume the count goes 1, 2, 1, 0: the first pause erases and only
  // the last resume draws.
  if (core->paused_count == 0) {
    core->draw_state = DRAW_ON;
    core->draw_func(tool);
  }
}

void draw_core_free(DrawCore* core) {
  if (!core) return;
  if (core->gc) g_object_unref(core->gc);
  g_free(core);
}
