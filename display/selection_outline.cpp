#include "display/selection_outline.h"

#include <glib.h>

// STAND-IN: the record and its pause count only; nothing is drawn until the
// outline is built.
SelectionOutline* selection_outline_new(GdkWindow* window, QDisplay* display, int speed) {
  SelectionOutline* s = g_new0(SelectionOutline, 1);
  s->win = window;
  s->display = display;
  s->recalc = TRUE;
  s->speed = speed;
  return s;
}

// STAND-IN: as above.
void selection_outline_free(SelectionOutline* outline) { g_free(outline); }

// STAND-IN: as above.
void selection_outline_start(SelectionOutline* outline, gboolean recalc) {
  if (recalc) outline->recalc = TRUE;
  if (outline->paused > 0) return;
  outline->state = 1;
}

// STAND-IN: as above.
void selection_outline_pause(SelectionOutline* outline) { outline->paused++; }

// STAND-IN: as above.
void selection_outline_resume(SelectionOutline* outline) {
  if (outline->paused == 1) outline->state = 1;
  outline->paused--;
}
