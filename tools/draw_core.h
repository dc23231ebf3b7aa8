// Self-erasing outlines: a tool's rubber band drawn straight onto a canvas
// window with an inverting graphics context, so drawing it twice erases it.
//
// A tool owns one core (made in its creation procedure, freed in its
// release procedure after a stop). The core remembers whether the outline is
// on screen and how often it is paused, and calls the tool's draw procedure
// for every draw and undraw; the draw procedure reads the tool's current
// geometry, so owners pause, change the geometry, resume. The outline is on
// screen exactly when draw_state is DRAW_ON; pauses and resumes nest and the
// owners pair them.
#pragma once

#include <gdk/gdk.h>

struct Tool;

enum { DRAW_OFF = 0, DRAW_ON = 1 };

struct DrawCore {
  GdkGC* gc;        // made at the first start, kept until freed
  GdkWindow* win;   // drawn into; not owned
  int draw_state;
  int line_width;   // set on the context at every start
  int line_style;
  int cap_style;
  int join_style;
  int paused_count;
  Tool* data;                  // handed to draw_func
  void (*draw_func)(Tool* tool);
};

DrawCore* draw_core_new(void (*draw_func)(Tool* tool));
// Shows the outline on the window (erasing it first from where it was).
void draw_core_start(DrawCore* core, GdkWindow* window, Tool* tool);
// Erases the outline when it is on screen.
void draw_core_stop(DrawCore* core, Tool* tool);
// The outermost pause erases, the matching resume draws again. A pause
// draws whatever the visible flag says, so only pair them around a shown
// outline.
void draw_core_pause(DrawCore* core, Tool* tool);
void draw_core_resume(DrawCore* core, Tool* tool);
// Releases the context and the record; none is accepted.
void draw_core_free(DrawCore* core);
