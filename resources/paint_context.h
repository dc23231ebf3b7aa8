// The paint context: what painting uses now — the active brush and pattern
// (resources/brushes.h, resources/patterns.h), the foreground and
// background colours (resources/palettes.h) and the active tool
// (tools/tools.h). Each stays with its owner; this one object announces
// their changes, so that what shows them (the toolbox's colour area and
// indicators, the Device Status window, the display colours) follows
// without the owners naming it. The shell connects those listeners in
// install_ports (app/ports.h); a listener reads the new value from the
// owner.
//
// Signals (run first, no arguments), emitted by the owners' setters:
//   "brush_changed"       brushes_set_active, also with the brush already active
//   "pattern_changed"     patterns_set_active, likewise
//   "foreground_changed"  palette_set_foreground, when there is an interface
//   "background_changed"  palette_set_background, likewise
//   "tool_changed"        tools_select
//
// paint_context() makes the one object on its first call and keeps it to
// the end of the program. Emitting needs no display.
#pragma once

#include <gtk/gtk.h>

enum PaintContextChange {
  PAINT_CONTEXT_BRUSH,
  PAINT_CONTEXT_PATTERN,
  PAINT_CONTEXT_FOREGROUND,
  PAINT_CONTEXT_BACKGROUND,
  PAINT_CONTEXT_TOOL
};

GtkObject* paint_context();
// Emits the change's signal on the paint context.
void paint_context_changed(PaintContextChange change);
