// The marching selection outline of a display. Made on the first canvas
// event; the flush restarts it after redrawing, and a display without one
// has not been completed yet (its flushes wait).
#pragma once

#include <gdk/gdk.h>

struct QDisplay;

struct SelectionOutline {
  GdkWindow* win;
  QDisplay* display;
  int state;   // 0 stopped, 1 starting, 2 marching
  int paused;  // pause count
  gboolean recalc;
  int speed;   // milliseconds between steps
  gboolean hidden;
};

SelectionOutline* selection_outline_new(GdkWindow* window, QDisplay* display, int speed);
void selection_outline_free(SelectionOutline* outline);
void selection_outline_start(SelectionOutline* outline, gboolean recalc);
void selection_outline_pause(SelectionOutline* outline);
void selection_outline_resume(SelectionOutline* outline);
